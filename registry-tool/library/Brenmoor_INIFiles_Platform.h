// What the INI files need from the system: the user's locale and whole-file
// reading and replacing. Brenmoor_INIFiles.cpp implements it over Win32; the native build (tests
// under sanitizers) has a stand-in with the United States locale. The ANSI code page comes from the base (codepage.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::inifile::platform {

// Upper case by the user locale's rules.
std::wstring UpperCase(const std::wstring& text);
// Equal without regard to case, by the user locale's comparison.
bool SameText(const std::wstring& a, const std::wstring& b);

struct LocaleFormats {
  std::wstring shortDate;  // a picture such as "M/d/yyyy"
  wchar_t dateSeparator;
  wchar_t timeSeparator;
  wchar_t decimalSeparator;
  std::wstring am, pm;
};
LocaleFormats UserFormats();
// Empty when the system cannot format the value.
std::wstring FormatShortDate(int year, int month, int day);
std::wstring FormatLongTime(int hour, int minute, int second);
void LocalNow(int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);

// A file, not a folder.
bool FileExists(const std::wstring& path);
// The whole file, opened for reading while others may read but not write; throws
// fw::EInOutError "Cannot open file "<full path>". <reason>".
std::vector<uint8_t> ReadWholeFile(const std::wstring& path);
// Writes a new file beside the path and renames it over the old one; throws fw::EInOutError
// "Cannot create file "<full path>". <reason>".
void ReplaceWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes);

}  // namespace kx::inifile::platform
