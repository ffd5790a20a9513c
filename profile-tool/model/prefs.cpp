#include "prefs.h"

#include "ansistr.h"
#include "codepage.h"
#include "l10n.h"
#include "sysfiles.h"
#include "sysutils.h"

namespace kestrelle {

TPrefsParser::TPrefsParser(std::string fileName, bool parse) : FileName(std::move(fileName)) {
  if (parse) ParsePrefs();
}

void TPrefsParser::ParsePrefs() {
  if (!FileExists(FileName)) {
    throw fw::Exception(tbase::AnsiToWide(L10n().GetText("Kestrelle14", "LANG_PREFS_JS_NOT_FOUND")));
  }
  ParseText(ReadWholeFile(FileName));
}

std::string TPrefsParserAccount::GetMailDirectory(const std::string& profileDir) const {
  const std::string relative = ReplaceFirst(DirectoryRel, "[ProfD]", profileDir + "/");
  if (DirectoryExists(relative)) return FullPathOf(relative);
  const std::string relativeConverted = tbase::Utf8ToAnsi(relative);
  if (DirectoryExists(relativeConverted)) return FullPathOf(relativeConverted);
  const std::string absolute = ReplaceAll(Directory, "\\\\", "\\");
  if (DirectoryExists(absolute)) return FullPathOf(absolute);
  const std::string absoluteConverted = tbase::Utf8ToAnsi(absolute);
  if (DirectoryExists(absoluteConverted)) return FullPathOf(absoluteConverted);
  return {};
}

bool HasMailAccounts(const std::string& profileFolder) {
  return HasMailAccountsText(ReadWholeFile(profileFolder + "prefs.js"));
}

}  // namespace kestrelle
