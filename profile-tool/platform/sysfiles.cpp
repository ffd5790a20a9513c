/*
 * File-system helpers that take UTF-8 paths and call the wide Windows functions, so names outside
 * the code page reach the right files. The existence tests split on the directory attribute.
 * ReadWholeFile reads in blocks until a read returns zero bytes, and it turns an open or read
 * failure into fw::EInOutError carrying the system message.
 */
#include "sysfiles.h"

#include "ansistr.h"
#include "codepage.h"
#include "handleowners.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace kestrelle {

TPath GetProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  // Starts at MAX_PATH and doubles while the name fills the buffer: a result equal to the size
  // means the name was cut. For example, 260 of 260 retries with 520.
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // 0 means failure and gives an empty path.
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Drops the file name and keeps the trailing backslash.
  return ExtractFilePath(TPath::FromWide(path));
}

bool FileExists(const TPath& path) {
  return FileExistsUtf8(path.Utf8());
}

bool DirectoryExists(const TPath& path) {
  return DirectoryExistsUtf8(path.Utf8());
}

std::wstring WidePath(const std::string& utf8Path) {
  return tbase::Utf8ToWide(utf8Path);
}

bool FileExistsUtf8(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  // INVALID_FILE_ATTRIBUTES covers a missing path and any other failure, so both give false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExistsUtf8(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string ReadWholeFile(const TPath& path) {
  // Shared write access lets a file that another program holds open for writing still be read.
  tbase::FileHandle file(CreateFileW(path.Wide().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    DWORD code = GetLastError();
    throw fw::EInOutError(L"Cannot open file \"" + path.Wide() + L"\". " + fw::SysErrorMessage(code), code);
  }
  std::string data;
  char buffer[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr)) {
      DWORD code = GetLastError();
      throw fw::EInOutError(L"Cannot read file \"" + path.Wide() + L"\". " + fw::SysErrorMessage(code), code);
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    data.append(buffer, got);
  }
  return data;
}

}  // namespace kestrelle
