// File helpers of the profile tool, on its paths (TPath), and those that the archive layer's file
// lists need for the UTF-8 text of their entries.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_set>

#include "pathname.h"

namespace kestrelle {

// The folder of the program file, with a trailing backslash.
TPath GetProgramFolder();

bool FileExists(const TPath& path);       // a file, not a folder
bool DirectoryExists(const TPath& path);  // a folder
// The first existing folder below base on the way to the file relative (backslashes) that is a
// reparse point, such as a folder link to elsewhere, or empty when there is none; base itself is
// not tested.
TPath LinkOnTheWay(const TPath& base, const TPath& relative);

// As above, for the UTF-8 text of the archive layer's file lists. Folders found plain or missing
// are remembered in known, when given, and not asked again.
bool FileExistsUtf8(const std::string& path);
bool DirectoryExistsUtf8(const std::string& path);
std::string LinkOnTheWayUtf8(const std::string& base, const std::string& relative,
                             std::unordered_set<std::string>* known = nullptr);
// The path as the wide functions take it.
std::wstring WidePath(const std::string& utf8Path);
// The whole file; raises fw::EInOutError when it cannot be opened or read.
std::string ReadWholeFile(const TPath& path);

}  // namespace kestrelle
