/*
 * Wraps the system's ANSI routines so that case, comparison and delimiter search follow the user's
 * code page, and checks names from a directory search before the launcher uses them. LastDelimiter
 * walks the bytes and steps over the trail byte after each lead byte, so EndsWithBackslash and
 * WithoutTrailingBackslashes never take a trail byte for a backslash.
 */
#include "LauncherText.h"

#include "codepage.h"

namespace halvorin {

tbase::FindHandle FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW& entry) {
  return tbase::FindHandle(FindFirstFileW(pattern.c_str(), &entry));
}

std::string AnsiLowerCase(std::string s) {
  // Converts in place over the string's own bytes; an empty string is returned as it is.
  if (!s.empty()) CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

std::string AnsiUpperCase(std::string s) {
  if (!s.empty()) CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

size_t LastDelimiter(std::string_view delimiters, const std::string& s) {
  size_t found = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lead byte in the last position has no trail byte, so it is tested as an ordinary
    // character.
    if (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (delimiters.find(s[i]) != std::string_view::npos) found = i;
  }
  return found;
}

bool EndsWithBackslash(const std::string& s) {
  return !s.empty() && LastDelimiter("\\", s) == s.size() - 1;
}

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string UnusableName(const std::wstring& name, std::string& ansi) {
  const tbase::AnsiText converted = tbase::ConvertToAnsi(name);
  ansi = converted.text;
  // The conversion comes first so that ansi is set even when the name is refused.
  if (!converted.exact) return "the code page cannot hold its name exactly";
  if (name.find_first_of(L"\\/:*?") != std::wstring::npos) return "its name holds \\, /, :, * or ?";
  return {};
}

std::string WithoutTrailingBackslashes(std::string path) {
  while (path.size() > 3 && EndsWithBackslash(path)) path.pop_back();
  return path;
}

}  // namespace halvorin
