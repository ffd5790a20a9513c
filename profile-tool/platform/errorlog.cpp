#include "errorlog.h"

#include <windows.h>

#include "handleowners.h"
#include "okna.h"

namespace kestrelle {

std::string ErrorLogPath() {
  const std::string appData = GetSpecialFolder(kFolderAppData);
  return appData.empty() ? std::string() : appData + "\\Kestrelle\\error.log";
}

void WriteErrorLog(const std::string& message) {
  // Through the folder's own name: the log also reaches a user whose folder the code page cannot
  // hold, and it is what tells that user why the batch did nothing.
  const std::wstring appData = GetSpecialFolderWide(kFolderAppData);
  if (appData.empty()) return;
  const std::wstring folder = appData + L"\\Kestrelle";
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder && !CreateDirectoryW(folder.c_str(), nullptr)) return;
  tbase::FileHandle file(CreateFileW((folder + L"\\error.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  const std::string line = message + "\r\n";
  DWORD written = 0;
  WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace kestrelle
