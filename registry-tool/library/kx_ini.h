// One Boolean of an INI file per call, through the direct INI file: nothing is cached between two
// calls, and every write reaches the file at once.
#pragma once

#include <string>

namespace kx {

// "1", "2", "-1" or "0x1" read as true; a missing value, "0" or a text that is not an integer
// (such as "true") read as false.
bool IniReadBool(const std::wstring& fileName, const std::wstring& section, const std::wstring& key);
// Writes "1" or "0"; a write that Windows refuses throws EIniFileException "Unable to write to ...".
void IniWriteBool(const std::wstring& fileName, const std::wstring& section, const std::wstring& key, bool value);

}  // namespace kx
