// Registry keys opened in backup mode, root key names and the small key and value routines of
// the context-menu verbs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace kx {

// Opens (and creates when missing) root\subkey with REG_OPTION_BACKUP_RESTORE. View 0 is the
// process's own view, 1 the 64-bit view; any other view returns ERROR_ACCESS_DENIED (5). A key
// that did not exist and was created only by this call is deleted again and reported as
// ERROR_FILE_NOT_FOUND, so a key test never leaves new keys behind. The caller closes the key.
LONG OpenKeyForBackup(HKEY root, const std::wstring& subkey, uint8_t view, HKEY& key);

// "HKEY_LOCAL_MACHINE" and the other predefined roots' names; empty for any other handle.
std::wstring RootKeyName(HKEY root);

bool WriteRegistryValue(bool view64, const std::wstring& valueType, HKEY root, const std::wstring& keyPath,
                        const std::wstring& valueName, const std::wstring& value);
bool DeleteRegistrySubKey(bool view64, HKEY root, const std::wstring& keyPath, const std::wstring& subKey);
bool RegistrySubKeyExists(bool view64, HKEY root, const std::wstring& keyPath, const std::wstring& subKey);

}  // namespace kx
