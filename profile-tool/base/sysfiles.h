// File helpers of the profile tool, all with ANSI paths.
#pragma once

#include <windows.h>

#include <string>

namespace kestrelle {

bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);  // a folder
// The whole file; raises fw::EInOutError when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

}  // namespace kestrelle
