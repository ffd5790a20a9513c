/*
 * Derives the program's folder from its module file path; the temp folder and settings file are
 * built on that folder.
 */
#include "kx_paths.h"

#include <windows.h>

#include "kx_fad.h"

namespace kx {

namespace {

std::wstring ProgramFilePath() {
  // The program may live below a long path; grow the buffer until the name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // When the buffer is too small the name is truncated and n equals the buffer size. For
    // example, a 300-character path in 260 slots returns 260, the buffer doubles to 520, and the
    // next call fits.
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    // Gives up once a buffer of 32768 or more still did not fit.
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::wstring TBApplicationPaths::GetApplicationFolder() {
  std::wstring folder = ProgramFilePath();
  // Cuts after the last backslash or colon: "C:\Tools\defrag.exe" gives "C:\Tools\", and "C:x.exe"
  // gives "C:", which becomes "C:\" below.
  size_t cut = folder.find_last_of(L"\\:");
  folder.resize(cut == std::wstring::npos ? 0 : cut + 1);
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder;
}

std::wstring TBApplicationPaths::GetTempFolder() {
  std::wstring folder = GetApplicationFolder() + L"Temp\\";
  // The existence check runs with redirection off; MakeDirectory throws when creation fails.
  if (!TBDirectoriesX64::DirectoryExists(folder)) TBDirectories::MakeDirectory(folder);
  return folder;
}

std::wstring TBApplicationPaths::GetSettingsFile() {
  return GetApplicationFolder() + L"info.ini";
}

}  // namespace kx
