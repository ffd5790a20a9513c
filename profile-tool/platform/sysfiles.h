// File helpers of the profile tool, on its paths (TPath), and those that the archive layer's file
// lists need for the UTF-8 text of their entries.
#pragma once

#include <windows.h>

#include <string>

#include "pathname.h"

namespace kestrelle {

// The folder of the program file, with a trailing backslash.
TPath GetProgramFolder();

bool FileExists(const TPath& path);       // a file, not a folder
bool DirectoryExists(const TPath& path);  // a folder

// As above, for the UTF-8 text of the archive layer's file lists.
bool FileExistsUtf8(const std::string& path);
bool DirectoryExistsUtf8(const std::string& path);
// The path as the wide functions take it.
std::wstring WidePath(const std::string& utf8Path);
// The whole file; raises fw::EInOutError when it cannot be opened or read.
std::string ReadWholeFile(const TPath& path);

}  // namespace kestrelle
