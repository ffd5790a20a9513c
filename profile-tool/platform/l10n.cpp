/*
 * Resolves the program's texts by section and key. Each call reads the language file through a
 * fresh TIniFile and falls back to the built-in text when the result is empty. Font and charset
 * are plain lookups under "Common".
 */
#include "l10n.h"

#include "inifile.h"
#include "sysfiles.h"

namespace kestrelle {

Tl10n::Tl10n() : FIniFile(GetProgramFolder() + "Default.lng") {}

Tl10n::Tl10n(TPath languageFile) : FIniFile(std::move(languageFile)) {}

std::string Tl10n::GetText(const std::string& section, const std::string& key) const {
  std::string text = TIniFile(FIniFile).ReadString(section, key, "");
  // An empty value in the file counts the same as a missing one.
  return text.empty() ? GetDefaultText(section, key) : text;
}

std::string Tl10n::GetTextFmt(const std::string& section, const std::string& key, const std::string& arg) const {
  return FormatFirst(GetText(section, key), arg);
}

std::string Tl10n::GetFontName() const {
  return GetText("Common", "Font");
}

int32_t Tl10n::GetCharset() const {
  return CharsetFromText(GetText("Common", "DefaultCharset"));
}

Tl10n& L10n() {
  static Tl10n instance;
  return instance;
}

}  // namespace kestrelle
