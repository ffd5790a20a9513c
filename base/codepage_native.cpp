// The native build takes the ANSI code page to be Windows-1252.
#include "codepage.h"
#include "utf8codec.h"
#include "windows1252.h"

namespace tbase {

std::wstring AnsiToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char c : text) out += static_cast<wchar_t>(Windows1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string WideToAnsi(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : WideToCodePoints(text)) {
    const auto byte = UnicodeToWindows1252(c);
    out += byte ? static_cast<char>(*byte) : '?';
  }
  return out;
}

}  // namespace tbase
