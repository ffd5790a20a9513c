// Texts of the profile tool by section and word key, from "Default.lng" beside the program, with
// built-in English texts for every key. Every text comes back in UTF-8, as the profile tool's texts
// travel; the file itself stays in the code page (or says otherwise by a byte-order mark).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pathname.h"

namespace kestrelle {

struct TBuiltinText {
  const char* Section;  // the section in which the program asks for the key
  const char* Key;
  const char* Text;
};

class Tl10n {
 public:
  // On the program folder's "Default.lng"; the file need not exist.
  Tl10n();
  explicit Tl10n(TPath languageFile);

  // The file's text, or the built-in one when the file gives none or an empty one.
  std::string GetText(const std::string& section, const std::string& key) const;
  // GetText with its first "%s" replaced by arg; arg is inserted as it stands.
  std::string GetTextFmt(const std::string& section, const std::string& key, const std::string& arg) const;
  // Empty: keep the window's own font.
  std::string GetFontName() const;
  // A "DefaultCharset" that is not a whole number gives 1, the system default character set.
  int32_t GetCharset() const;

  // Keys compare exactly; the section matters for LANG_CAPTION alone.
  static std::string GetDefaultText(std::string_view section, std::string_view key);
  static const std::vector<TBuiltinText>& BuiltinTexts();

  const TPath& FileName() const { return FIniFile; }

 private:
  TPath FIniFile;
};

// The one instance, created on first use on the program folder and never replaced.
Tl10n& L10n();

// The first "%s" of text replaced by arg.
std::string FormatFirst(std::string_view text, std::string_view arg);
// The character set number of a "DefaultCharset" text.
int32_t CharsetFromText(std::string_view text);

}  // namespace kestrelle
