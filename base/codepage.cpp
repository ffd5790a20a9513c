// The rules shared by the system's conversion and the native one.
#include "codepage.h"

#include "utf8codec.h"

namespace tbase {

AnsiText ConvertToAnsi(std::wstring_view text) {
  AnsiText out;
  out.text = WideToAnsi(text);
  // A round trip catches every loss, whatever the code page: a "?" that stands in for a character,
  // and a sequence that a multi-byte code page reads back differently.
  out.exact = AnsiToWide(out.text) == text;
  return out;
}

bool SurvivesAnsi(std::wstring_view text) {
  return ConvertToAnsi(text).exact;
}

std::string Utf8ToAnsi(std::string_view text) {
  return WideToAnsi(Utf8ToWide(text));
}

AnsiText ConvertUtf8ToAnsi(std::string_view text) {
  AnsiText out = ConvertToAnsi(Utf8ToWide(text));
  out.exact = out.exact && IsValidUtf8(text);
  return out;
}

std::string AnsiToUtf8(std::string_view text) {
  return WideToUtf8(AnsiToWide(text));
}

}  // namespace tbase
