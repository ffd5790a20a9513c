/*
 * Tests paths by their attributes and reads whole files by ANSI path, turning open and read
 * failures into fw::EInOutError with the Windows error code and its system message.
 */
#include "sysfiles.h"

#include "codepage.h"
#include "handleowners.h"
#include "sysutils.h"

namespace kestrelle {

bool FileExists(const std::string& path) {
  // A missing path and one whose attributes cannot be read both give INVALID_FILE_ATTRIBUTES, so
  // both answer false.
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string ReadWholeFile(const std::string& path) {
  // FILE_SHARE_WRITE lets the file be read while another process still holds it open for writing.
  tbase::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    DWORD code = GetLastError();
    throw fw::EInOutError(L"Cannot open file \"" + tbase::AnsiToWide(path) + L"\". " + fw::SysErrorMessage(code), code);
  }
  std::string data;
  char buffer[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr)) {
      DWORD code = GetLastError();
      throw fw::EInOutError(L"Cannot read file \"" + tbase::AnsiToWide(path) + L"\". " + fw::SysErrorMessage(code),
                            code);
    }
    // Reads 64 KiB chunks until ReadFile reports zero bytes, which marks the end of the file on a
    // synchronous handle.
    if (got == 0) break;
    data.append(buffer, got);
  }
  return data;
}

}  // namespace kestrelle
