// File helpers of the profile tool, with ANSI paths, and those that the archive layer needs for
// paths in UTF-8, which hold any name.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_set>

namespace kestrelle {

// The folder of the program file, with a trailing backslash.
std::string GetProgramFolder();

bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);  // a folder
// The first existing folder below base on the way to the file relative (backslashes) that is a
// reparse point, such as a folder link to elsewhere, or empty when there is none; base itself is
// not tested. Folders found plain or missing are remembered in known, when given, and not asked
// again.
std::string LinkOnTheWay(const std::string& base, const std::string& relative,
                         std::unordered_set<std::string>* known = nullptr);

// As above, for paths in UTF-8; known then holds UTF-8 paths too.
bool FileExistsUtf8(const std::string& path);
bool DirectoryExistsUtf8(const std::string& path);
std::string LinkOnTheWayUtf8(const std::string& base, const std::string& relative,
                             std::unordered_set<std::string>* known = nullptr);
// The path as the wide functions take it.
std::wstring WidePath(const std::string& utf8Path);
// The whole file; raises fw::EInOutError when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

}  // namespace kestrelle
