// Text helpers of the profile tool, which works in the ANSI code page; builds natively, where
// the ANSI code page is taken to be Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelle {

// Names and paths in Mozilla's files are UTF-8; the tool keeps them in the ANSI code page.
// Characters that the code page lacks become "?", malformed UTF-8 included.
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiToUtf8(std::string_view text);
std::wstring AnsiToWide(std::string_view text);

// Removes blanks and control characters (everything up to the blank) at both ends.
std::string Trim(std::string_view text);

// Makes the letters A to Z lower case and leaves every other byte alone.
std::string LowerAZ(std::string_view text);

// The class library's integer conversion: leading blanks, a sign, decimal digits or a hexadecimal
// number after "$", "x" or "0x"; nothing may follow, and the value must fit in 32 bits.
bool TryStrToInt(std::string_view text, int32_t& value);
int32_t StrToIntDef(std::string_view text, int32_t fallback);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to);

// Substring test of the class library: an empty needle is never found.
bool Contains(std::string_view text, std::string_view needle);

// Compares the letters A to Z without regard to case and every other byte exactly.
bool StartsWithNoCaseAZ(std::string_view text, std::string_view prefix);
bool EqualsNoCaseAZ(std::string_view a, std::string_view b);

// The folder part of a path up to and including its last backslash or colon, and the rest.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);

// Splits text into lines at LF and at CR LF; a final line without a line end counts.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace kestrelle
