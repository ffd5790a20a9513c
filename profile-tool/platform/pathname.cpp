// Names and paths in UTF-8; builds natively.
#include "pathname.h"

#include "ansistr.h"
#include "stringrules.h"
#include "utf8codec.h"

namespace kestrelle {

// Every conversion ends in UTF-8, so all members work on one encoding.
TPath TPath::FromWide(std::wstring_view wide) {
  return FromUtf8(tbase::WideToUtf8(wide));
}

TPath TPath::FromAnsi(std::string_view ansi) {
  return FromUtf8(tbase::AnsiToUtf8(ansi));
}

std::wstring TPath::Wide() const {
  return tbase::Utf8ToWide(utf8_);
}

// The result's exact flag reports whether every character fitted the code page; SurvivesAnsi reads
// it.
tbase::AnsiText TPath::Ansi() const {
  return tbase::ConvertUtf8ToAnsi(utf8_);
}

TPath ExtractFilePath(const TPath& path) {
  // The lambda takes string_view, so it calls the text rule of the same name; a string_view does
  // not convert to TPath.
  return path.Apply([](std::string_view text) { return ExtractFilePath(text); });
}

TPath ExtractFileName(const TPath& path) {
  return path.Apply([](std::string_view text) { return ExtractFileName(text); });
}

TPath FullPathOf(const TPath& path) {
  return path.Apply([](std::string_view text) { return FullPathOf(text); });
}

TPath Trim(const TPath& path) {
  return path.Apply([](std::string_view text) { return tbase::Trim(text); });
}

// Works on the raw bytes. A valid UTF-8 "from" can only match starting at a character boundary.
TPath ReplaceAll(const TPath& text, const TPath& from, const TPath& to) {
  return TPath::FromUtf8(ReplaceAll(text.Utf8(), from.Utf8(), to.Utf8()));
}

TPath ReplaceFirst(const TPath& text, const TPath& from, const TPath& to) {
  return TPath::FromUtf8(ReplaceFirst(text.Utf8(), from.Utf8(), to.Utf8()));
}

}  // namespace kestrelle
