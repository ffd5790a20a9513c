/*
 * Each call builds an INI file object for the named file, reads or writes one Boolean, and drops
 * the object.
 */
#include "kx_ini.h"

#include "Brenmoor_INIFiles.h"

namespace kx {

bool IniReadBool(const std::wstring& fileName, const std::wstring& section, const std::wstring& key) {
  // False is the default, so a missing section or key reads as false.
  return TIniFile(fileName).ReadBool(section, key, false);
}

void IniWriteBool(const std::wstring& fileName, const std::wstring& section, const std::wstring& key, bool value) {
  TIniFile(fileName).WriteBool(section, key, value);
}

}  // namespace kx
