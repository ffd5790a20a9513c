/*
 * Writes one line per error message to error.log under the user's application data folder.
 * ReasonAlone strips the localized closing sentences. ErrorLogLine converts the rest to the code
 * page when that conversion is exact, and otherwise keeps UTF-8. WriteErrorLog creates the folder
 * if it is missing and appends the line.
 */
#include "errorlog.h"

#include <windows.h>

#include <exception>
#include <string_view>

#include "codepage.h"
#include "handleowners.h"
#include "l10n.h"
#include "okna.h"
#include "stringrules.h"

namespace kestrelle {

std::string ReasonAlone(const std::string& message) {
  const std::string endings[] = {L10n().GetText("Kestrelle14", "LANG_REPORT_BELOW"),
                                 L10n().GetText("Kestrelle14", "LANG_PROGRAM_WILL_EXIT")};
  std::string reason = tbase::Trim(message);
  // Passes repeat until nothing is cut, so both sentences go whichever order they end the message
  // in.
  for (bool cut = true; cut;) {
    cut = false;
    for (const std::string& ending : endings) {
      const std::string sentence = tbase::Trim(ending);
      // Requiring reason to be longer than the sentence keeps a message made of that sentence
      // alone.
      if (sentence.empty() || reason.size() <= sentence.size() || !reason.ends_with(sentence)) continue;
      reason = tbase::Trim(std::string_view(reason).substr(0, reason.size() - sentence.size()));
      cut = true;
    }
  }
  return reason;
}

TPath ErrorLogPath() {
  const TPath appData = GetSpecialFolder(kFolderAppData);
  // An empty path means no application data folder was found.
  return appData.empty() ? TPath() : appData + "\\Kestrelle\\error.log";
}

std::string ErrorLogLine(const std::string& message) {
  std::string reason = message;
  try {
    reason = ReasonAlone(message);
  } catch (const std::exception&) {
    // Without the texts the whole message is still the best the log can get.
  }
  const tbase::AnsiText ansi = tbase::ConvertUtf8ToAnsi(reason);
  return (ansi.exact ? ansi.text : reason) + "\r\n";
}

void WriteErrorLog(const std::string& message) {
  const TPath appData = GetSpecialFolder(kFolderAppData);
  if (appData.empty()) return;
  const std::wstring folder = (appData + "\\Kestrelle").Wide();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder && !CreateDirectoryW(folder.c_str(), nullptr)) return;
  // OPEN_ALWAYS creates the file or opens the existing one, FILE_APPEND_DATA writes at its end,
  // and FILE_SHARE_READ lets readers open it meanwhile.
  tbase::FileHandle file(CreateFileW((folder + L"\\error.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  const std::string line = ErrorLogLine(message);
  DWORD written = 0;
  // The WriteFile result is ignored; the handle owner closes the file on return.
  WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace kestrelle
