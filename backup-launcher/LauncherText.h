// The launcher's rules for texts and names in the ANSI code page, which its run and its pruning
// share: case as the system's code page has it, delimiters that skip the second bytes of
// double-byte characters, and the names of a directory search that cannot be used.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "handleowners.h"

namespace halvorin {

// An empty owner when nothing matches the pattern.
tbase::FindHandle FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW& entry);

std::string AnsiLowerCase(std::string s);
std::string AnsiUpperCase(std::string s);
bool AnsiSameText(std::string_view a, std::string_view b);
// Position of the last character of s that is one of delimiters, skipping the second bytes of
// double-byte characters, which may have a backslash's code; npos when there is none.
size_t LastDelimiter(std::string_view delimiters, const std::string& s);
bool EndsWithBackslash(const std::string& s);
// The path without its trailing backslashes, a drive's root ("C:\") kept whole.
std::string WithoutTrailingBackslashes(std::string path);
// Texts joined by appending: GCC 12 at -O3 misreads "literal" + temporary as an overlapping copy.
std::string Join(std::initializer_list<std::string_view> parts);
bool IsDigit(char c);

// Why a name that a directory search gave cannot be used, or empty when it can; ansi receives its
// form in the code page, with "?" for what the code page lacks. The launcher works with names in
// the code page, and a name it cannot hold would become another name: the system's own
// conversion puts in look-alikes, so that full-width reverse solidi and full stops lead out of
// the folder. What the system takes for a separator or a wildcard is no part of a name either.
std::string UnusableName(const std::wstring& name, std::string& ansi);

}  // namespace halvorin
