#include "errorlog.h"

#include <windows.h>

#include <exception>
#include <string_view>

#include "handleowners.h"
#include "l10n.h"
#include "okna.h"
#include "stringrules.h"

namespace kestrelle {

std::string ReasonAlone(const std::string& message) {
  const std::string endings[] = {L10n().GetText("Kestrelle14", "LANG_REPORT_BELOW"),
                                 L10n().GetText("Kestrelle14", "LANG_PROGRAM_WILL_EXIT")};
  std::string reason = tbase::Trim(message);
  for (bool cut = true; cut;) {
    cut = false;
    for (const std::string& ending : endings) {
      const std::string sentence = tbase::Trim(ending);
      if (sentence.empty() || reason.size() <= sentence.size() || !reason.ends_with(sentence)) continue;
      reason = tbase::Trim(std::string_view(reason).substr(0, reason.size() - sentence.size()));
      cut = true;
    }
  }
  return reason;
}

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
  std::string line = message;
  try {
    line = ReasonAlone(message);
  } catch (const std::exception&) {
    // Without the texts the whole message is still the best the log can get.
  }
  line += "\r\n";
  DWORD written = 0;
  WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace kestrelle
