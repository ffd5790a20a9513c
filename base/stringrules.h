// The class library's rules for trimming, reading integers and ignoring the case of letters, for
// ANSI text and for wide text alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tbase {

// Removes blanks and control characters (every character up to the blank) at both ends.
std::string Trim(std::string_view text);
std::wstring Trim(std::wstring_view text);

// Leading blanks, a sign, then decimal digits or a hexadecimal number after "$", "x" or "0x";
// nothing may follow. A decimal value must fit a signed 32-bit integer; a hexadecimal one may
// use all 32 bits, so "$FFFFFFFF" is -1. `value` is left alone when the text is no number.
bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt(std::wstring_view text, int32_t& value);
int32_t StrToIntDef(std::string_view text, int32_t fallback);
int32_t StrToIntDef(std::wstring_view text, int32_t fallback);

// Changes the letters A to Z only, so that the result does not depend on the user's locale and a
// byte of a multi-byte character is never changed.
char LowerAZ(char c);
wchar_t LowerAZ(wchar_t c);
char UpperAZ(char c);
wchar_t UpperAZ(wchar_t c);
std::string LowerAZ(std::string_view text);
std::wstring LowerAZ(std::wstring_view text);
std::string UpperAZ(std::string_view text);
std::wstring UpperAZ(std::wstring_view text);
// Compares A to Z without regard to case and every other character exactly.
bool EqualsNoCaseAZ(std::string_view a, std::string_view b);
bool EqualsNoCaseAZ(std::wstring_view a, std::wstring_view b);
bool StartsWithNoCaseAZ(std::string_view text, std::string_view prefix);
bool StartsWithNoCaseAZ(std::wstring_view text, std::wstring_view prefix);

}  // namespace tbase
