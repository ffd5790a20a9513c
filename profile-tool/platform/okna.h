// What the profile tool asks Windows: folders, the names of the running processes and the Windows
// version. Every function answers failure with an empty text or list and never raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pathname.h"

namespace kestrelle {

// The folders are read from the system's wide functions and keep every character of their names,
// whatever the code page holds: an account named outside it ("G\u0119\u015B") has all of its
// folders there. An empty path: the folder cannot be read.

// With the trailing backslash that the system gives.
TPath GetTempDir();
// Without a trailing backslash.
TPath GetWindowsDir();
// The numbers of the special folders that the program asks for.
inline constexpr uint8_t kFolderWindows = 0;
inline constexpr uint8_t kFolderDocuments = 2;
inline constexpr uint8_t kFolderAppData = 11;
inline constexpr uint8_t kFolderTemp = 15;

// 0 the Windows folder, 1 to 14 and 16 to 21 shell folders, 15 the temporary folder (with its
// backslash). 22 and above: empty.
TPath GetSpecialFolder(uint8_t number);

// Executable file names from a process snapshot, in the system's order.
std::vector<std::string> ListProcessNames();
// The main module's base name; empty when the process cannot be opened or read.
std::string GetProcessBaseName(uint32_t processId);
// One line per process of the process-status interface, empty for processes that cannot be opened.
std::vector<std::string> ListProcessNamesPsapi();

// 0 unknown, 1 Windows 95 B, 2 Windows 95, 3 Windows 98, 4 Windows 98 A, 5 Me, 6 NT 3, 7 NT 4,
// 8 Windows 2000, 9 XP, 10 Server 2003, 11 Vista or later.
uint8_t GetWinVersionNumber();
uint8_t WinVersionCode(uint32_t platformId, uint32_t major, uint32_t minor, std::string_view servicePack);

}  // namespace kestrelle
