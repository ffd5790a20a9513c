/*
 * Reads a profile's "prefs.js" from disk and resolves each account's mail folder: the constructor
 * hands the whole file to ParseText, which fills the account list, and the two folder methods turn
 * an account's relative or absolute setting into a full path, while HasMailAccounts checks a
 * profile folder without building a parser.
 */
#include "prefs.h"

#include "ansistr.h"
#include "l10n.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace kestrelle {

TPrefsParser::TPrefsParser(TPath fileName, bool parse) : FileName(std::move(fileName)) {
  if (parse) ParsePrefs();
}

void TPrefsParser::ParsePrefs() {
  if (!FileExists(FileName)) {
    throw fw::Exception(tbase::Utf8ToWide(L10n().GetText("Kestrelle14", "LANG_PREFS_JS_NOT_FOUND")));
  }
  ParseText(ReadWholeFile(FileName));
}

TPath TPrefsParserAccount::GetMailDirectory(const TPath& profileDir) const {
  const TPath relative = ReplaceFirst(DirectoryRel, "[ProfD]", profileDir + "/");
  if (DirectoryExists(relative)) return FullPathOf(relative);
  // Doubled backslashes, as the file stores them inside its strings, become single ones before the
  // check.
  const TPath absolute = ReplaceAll(Directory, "\\\\", "\\");
  if (DirectoryExists(absolute)) return FullPathOf(absolute);
  return {};
}

TPath TPrefsParserAccount::GetNamedMailDirectory(const TPath& profileDir) const {
  if (!DirectoryRel.empty()) return FullPathOf(ReplaceFirst(DirectoryRel, "[ProfD]", profileDir + "/"));
  if (!Directory.empty()) return FullPathOf(ReplaceAll(Directory, "\\\\", "\\"));
  return {};
}

bool HasMailAccounts(const TPath& profileFolder) {
  return HasMailAccountsText(ReadWholeFile(profileFolder + "prefs.js"));
}

}  // namespace kestrelle
