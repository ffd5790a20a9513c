#include "errorlog.h"

#include <windows.h>

#include "codepage.h"
#include "handleowners.h"
#include "okna.h"

namespace kestrelle {

TPath ErrorLogPath() {
  const TPath appData = GetSpecialFolder(kFolderAppData);
  return appData.empty() ? TPath() : appData + "\\Kestrelle\\error.log";
}

std::string ErrorLogLine(const std::string& message) {
  const tbase::AnsiText ansi = tbase::ConvertUtf8ToAnsi(message);
  return (ansi.exact ? ansi.text : message) + "\r\n";
}

void WriteErrorLog(const std::string& message) {
  const TPath appData = GetSpecialFolder(kFolderAppData);
  if (appData.empty()) return;
  const std::wstring folder = (appData + "\\Kestrelle").Wide();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder && !CreateDirectoryW(folder.c_str(), nullptr)) return;
  tbase::FileHandle file(CreateFileW((folder + L"\\error.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  const std::string line = ErrorLogLine(message);
  DWORD written = 0;
  WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace kestrelle
