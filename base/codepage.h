// Text in the ANSI code page: the system's on Windows, Windows-1252 in the native build. One rule
// for every conversion into it: no best fit. A character that the code page cannot hold becomes
// "?", never a look-alike, because a look-alike ("L" for "\u0141", "\\" for a full-width reverse
// solidus) can make a path name some other file, while "?" can be part of no file name.
#pragma once

#include <string>
#include <string_view>

namespace tbase {

std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);

// A conversion together with the answer whether the text survived it exactly. A caller that goes
// on to open or create what the text names must refuse a text that did not survive.
struct AnsiText {
  std::string text;
  bool exact = true;
};
AnsiText ConvertToAnsi(std::wstring_view text);
bool SurvivesAnsi(std::wstring_view text);

// UTF-8 (Mozilla's files, zip entry names) and the ANSI code page; malformed UTF-8 becomes "?"
// like a character that the code page lacks, and does not count as surviving.
std::string Utf8ToAnsi(std::string_view text);
AnsiText ConvertUtf8ToAnsi(std::string_view text);
std::string AnsiToUtf8(std::string_view text);

}  // namespace tbase
