/*
 * Appends one CR LF-ended line to error.log in a Kestrelle folder below special folder 11,
 * creating that folder first when it is missing; if the folder cannot be created or the file
 * cannot be opened, the message is dropped without any report.
 */
#include "errorlog.h"

#include <windows.h>

#include "handleowners.h"
#include "okna.h"
#include "sysfiles.h"

namespace kestrelle {

std::string ErrorLogPath() {
  return GetSpecialFolder(11) + "\\Kestrelle\\error.log";
}

void WriteErrorLog(const std::string& message) {
  const std::string folder = GetSpecialFolder(11) + "\\Kestrelle";
  if (!DirectoryExists(folder) && !CreateDirectoryA(folder.c_str(), nullptr)) return;
  // OPEN_ALWAYS creates the log on first use, and FILE_APPEND_DATA makes every write land at the
  // current end of the file.
  tbase::FileHandle file(CreateFileA(ErrorLogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  const std::string line = message + "\r\n";
  DWORD written = 0;
  WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace kestrelle
