/*
 * Registry helpers on raw Win32 calls: a backup-mode opener that undoes any key it had to create,
 * a name lookup for the predefined roots, and the value write, subkey delete and subkey test of
 * the context-menu verbs. The last three share one path. FromRoot makes the key path relative,
 * ViewFlag chooses the registry view, and tbase::RegKey holders close each handle when they leave
 * scope. Deletion is recursive, removing the children before their parent.
 */
#include "kx_rgf.h"

#include <vector>

#include "handleowners.h"
#include "stringrules.h"
#include "sysutils.h"

namespace kx {

namespace {

// true selects the 64-bit view; false adds no flag, so the process's own view applies.
REGSAM ViewFlag(bool view64) {
  return view64 ? KEY_WOW64_64KEY : 0;
}

// Key paths are taken from the root; a leading backslash says so and is not part of the name.
std::wstring FromRoot(const std::wstring& path) {
  // Example: "\\Software\\X" becomes "Software\\X". Only one leading backslash is dropped, and an
  // empty path stays empty.
  return !path.empty() && path.front() == L'\\' ? path.substr(1) : path;
}

bool OpenExisting(HKEY root, const std::wstring& path, REGSAM access, tbase::RegKey& key) {
  return RegOpenKeyExW(root, FromRoot(path).c_str(), 0, access, key.out()) == ERROR_SUCCESS;
}

// Opening with read rights serves as the existence test; the handle closes again when sub leaves
// scope.
bool SubKeyOpensForReading(HKEY key, const std::wstring& subKey, REGSAM view) {
  tbase::RegKey sub;
  return RegOpenKeyExW(key, subKey.c_str(), 0, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view,
                       sub.out()) == ERROR_SUCCESS;
}

// Windows refuses to delete a key that has subkeys, so the tree goes deepest first.
bool DeleteKeyTree(HKEY parent, const std::wstring& name, REGSAM view) {
  // All names are gathered before any child is deleted, so the index loop runs over an unchanged
  // key.
  std::vector<std::wstring> children;
  {
    tbase::RegKey key;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | view, key.out()) ==
        ERROR_SUCCESS) {
      DWORD maxLength = 0;
      // The longest subkey name in characters, without its terminator; the buffer gets one more.
      RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, &maxLength, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
      std::wstring buffer(maxLength + 1, L'\0');
      for (DWORD index = 0;; ++index) {
        // RegEnumKeyExW overwrites length with the name's length, so it is reset to the buffer
        // size on every pass.
        DWORD length = static_cast<DWORD>(buffer.size());
        if (RegEnumKeyExW(key.get(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
          // The end of the list and any other error both stop the enumeration here.
          break;
        }
        children.emplace_back(buffer.data(), length);
      }
      // Results of the children are not checked; a child that remains makes the final delete of
      // this key fail.
      for (const std::wstring& child : children) DeleteKeyTree(key.get(), child, view);
    }
  }
  // The enumeration handle is already closed here. This also runs when the key could not be opened
  // for enumeration.
  return RegDeleteKeyExW(parent, name.c_str(), view, 0) == ERROR_SUCCESS;
}

// The platform's integer conversion; a text that is no integer is a conversion error.
int32_t ToInteger(const std::wstring& text) {
  int32_t value = 0;
  if (!tbase::TryStrToInt(text, value)) throw fw::EConvertError(L"'" + text + L"' is not a valid integer value");
  return value;
}

void SetValue(HKEY key, const std::wstring& name, DWORD type, const BYTE* data, DWORD size) {
  if (RegSetValueExW(key, name.c_str(), 0, type, data, size) != ERROR_SUCCESS) {
    throw fw::Exception(L"Failed to set data for '" + name + L"'");
  }
}

}  // namespace

LONG OpenKeyForBackup(HKEY root, const std::wstring& subkey, uint8_t view, HKEY& key) {
  // Any view above 1 is refused before the registry is touched.
  if (view > 1) return ERROR_ACCESS_DENIED;
  const REGSAM viewFlag = view == 1 ? KEY_WOW64_64KEY : 0;
  // Creating a key below a missing parent would create the parent as well, and only the last
  // level could be taken back: a missing parent means the key is missing.
  size_t lastSeparator = subkey.find_last_of(L'\\');
  // A separator at position 0 leaves an empty parent, so no parent is checked. For "A\\B" the
  // parent "A" is checked.
  if (lastSeparator != std::wstring::npos && lastSeparator > 0) {
    tbase::RegKey parent;
    LONG rc = RegOpenKeyExW(root, subkey.substr(0, lastSeparator).c_str(), 0, KEY_QUERY_VALUE | viewFlag, parent.out());
    // Only a missing parent stops here; any other result of opening it goes on to the create.
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_FILE_NOT_FOUND;
  }
  DWORD disposition = 0;
  HKEY opened = nullptr;
  LONG rc = RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_BACKUP_RESTORE, KEY_ALL_ACCESS | viewFlag,
                            nullptr, &opened, &disposition);
  if (rc != ERROR_SUCCESS) return rc;
  // Example: for "A\\New", with A present and New absent, the create reports REG_CREATED_NEW_KEY.
  // The handle is closed, New is deleted again, and the caller sees ERROR_FILE_NOT_FOUND.
  if (disposition == REG_CREATED_NEW_KEY) {
    RegCloseKey(opened);
    RegDeleteKeyExW(root, subkey.c_str(), viewFlag, 0);
    return ERROR_FILE_NOT_FOUND;
  }
  // The open handle now belongs to the caller.
  key = opened;
  return ERROR_SUCCESS;
}

std::wstring RootKeyName(HKEY root) {
  struct Root {
    HKEY key;
    const wchar_t* name;
  };
  static const Root kRoots[] = {
      {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},         {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
      {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},       {HKEY_USERS, L"HKEY_USERS"},
      {HKEY_PERFORMANCE_DATA, L"HKEY_PERFORMANCE_DATA"}, {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG"},
  };
  for (const Root& r : kRoots) {
    // Compared by handle value, so a key opened below a root gives an empty name.
    if (r.key == root) return r.name;
  }
  return {};
}

bool WriteRegistryValue(bool view64, const std::wstring& valueType, HKEY root, const std::wstring& keyPath,
                        const std::wstring& valueName, const std::wstring& value) {
  tbase::RegKey key;
  // Missing keys along the path are created, so a write can build new keys. A failure to open or
  // create returns false and throws nothing.
  if (RegCreateKeyExW(root, FromRoot(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS | ViewFlag(view64), nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  if (valueType == L"String") {
    // The size counts the terminator: "abc" is (3 + 1) * 2 = 8 bytes.
    SetValue(key.get(), valueName, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  } else if (valueType == L"Integer") {
    // The signed value keeps its bit pattern, so "-1" is stored as 0xFFFFFFFF.
    DWORD number = static_cast<DWORD>(ToInteger(value));
    SetValue(key.get(), valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
  }
  // Success is judged by finding the value afterwards. For a type other than String or Integer
  // nothing is written, and this only tells whether the value already existed.
  return RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool DeleteRegistrySubKey(bool view64, HKEY root, const std::wstring& keyPath, const std::wstring& subKey) {
  tbase::RegKey key;
  // A missing parent key and a missing subkey both report false, the same as a failed delete.
  if (!OpenExisting(root, keyPath, KEY_ALL_ACCESS | ViewFlag(view64), key)) return false;
  if (!SubKeyOpensForReading(key.get(), subKey, ViewFlag(view64))) return false;
  return DeleteKeyTree(key.get(), subKey, ViewFlag(view64));
}

bool RegistrySubKeyExists(bool view64, HKEY root, const std::wstring& keyPath, const std::wstring& subKey) {
  tbase::RegKey key;
  // The parent must open with full access; otherwise the subkey is reported missing.
  if (!OpenExisting(root, keyPath, KEY_ALL_ACCESS | ViewFlag(view64), key)) return false;
  return SubKeyOpensForReading(key.get(), subKey, ViewFlag(view64));
}

}  // namespace kx
