/*
 * Remembers, per application type, the folder of the last backup in the current user's registry
 * and reads it back. Reading opens the key read-only and yields an empty path when the key or the
 * value is missing. Saving opens "Software", creates the "Kestrelle" subkey, closes that handle
 * and opens the subkey again for writing. It then stores the folder part of the path as a wide
 * REG_SZ value.
 */
#include "lastbackupfolder.h"

#include <windows.h>

#include "ansistr.h"
#include "handleowners.h"
#include "regkey.h"
#include "sysutils.h"
#include "utf8codec.h"
#include "wizardstate.h"

namespace kestrelle {

namespace {

// Appended rather than concatenated: the i686 compiler warns about a copy that cannot overlap.
std::string ValueName(uint8_t appType) {
  // The uint8_t is promoted to int by std::to_string, so a type prints as digits: type 3 gives
  // "Directory3".
  std::string name = "Directory";
  name += std::to_string(appType);
  return name;
}

}  // namespace

TPath ReadLastBackupFolder(uint8_t appType) {
  TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
  if (!registry.OpenKeyReadOnly("Software\\Kestrelle")) return {};
  return TPath::FromUtf8(registry.ReadText(ValueName(appType)).value_or(""));
}

bool SaveLastBackupFolder(const TPath& path, uint8_t appType) {
  tbase::RegKey software;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_WRITE | KEY_READ, software.out()) != ERROR_SUCCESS) {
    return false;
  }
  tbase::RegKey created;
  LONG result = RegCreateKeyExA(software.get(), "Kestrelle", 0, nullptr, 0, KEY_WRITE, nullptr, created.out(), nullptr);
  if (result != ERROR_SUCCESS) throw fw::EOSError(L"Failed to create key Kestrelle", static_cast<uint32_t>(result));
  created.reset();
  tbase::RegKey key;
  if (RegOpenKeyExA(software.get(), "Kestrelle", 0, KEY_WRITE, key.out()) != ERROR_SUCCESS) return false;
  if (IsAppType(appType)) {
    const std::wstring value = ExtractFilePath(path).Wide();
    const std::wstring name = tbase::Utf8ToWide(ValueName(appType));
    // The byte count includes the terminating null. A five-character folder such as "D:\b\" takes
    // (5 + 1) * 2 = 12 bytes.
    RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  return true;
}

}  // namespace kestrelle
