// The folder of the last backup of each application, remembered for the next run in
// HKEY_CURRENT_USER "Software\Kestrelle", values "Directory1" to "Directory9", written and read
// through the wide functions so that a folder keeps every character of its name.
#pragma once

#include <cstdint>
#include <string>

#include "pathname.h"

namespace kestrelle {

// Empty when nothing is remembered for the type.
TPath ReadLastBackupFolder(uint8_t appType);
// Remembers the folder part of path for a type 1 to 9 (another type writes nothing); false when
// the key cannot be opened. A key that cannot be created raises fw::EOSError.
bool SaveLastBackupFolder(const TPath& path, uint8_t appType);

}  // namespace kestrelle
