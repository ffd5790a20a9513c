// What the profile tool asks Windows: folders, the names of the running processes and the Windows
// version. Every function answers failure with an empty text or list and never raises.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelle {

// The folders are read from the system's wide functions and come back empty, as a folder that
// cannot be read does, when the code page cannot hold their names exactly: the system's own
// conversion would give a look-alike ("Lukasz" for a user "\u0141ukasz"), the name of another
// folder, and a "?" in its place would match other folders in a search.

// With the trailing backslash that the system gives.
std::string GetTempDir();
// Without a trailing backslash.
std::string GetWindowsDir();
// The numbers of the special folders that the program asks for.
inline constexpr uint8_t kFolderWindows = 0;
inline constexpr uint8_t kFolderDocuments = 2;
inline constexpr uint8_t kFolderAppData = 11;
inline constexpr uint8_t kFolderTemp = 15;

// 0 the Windows folder, 1 to 14 and 16 to 21 shell folders, 15 the temporary folder (with its
// backslash). 22 and above: empty.
std::string GetSpecialFolder(uint8_t number);
// The same folder as the system names it, whatever the code page holds: for what the program
// writes for itself alone (the error log), and to tell which folder cannot be used.
std::wstring GetSpecialFolderWide(uint8_t number);
// The folders among numbers that exist for the system but whose names the code page cannot hold,
// in that order, each with "?" for what the code page lacks: what a user is told cannot be used.
std::vector<std::string> UnheldSpecialFolders(std::initializer_list<uint8_t> numbers);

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
