// The nine application types of the Mozilla family, their names, registry keys, folders and
// programs, and the detection of the installed ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regkey.h"
#include "wizardstate.h"

namespace kestrelle {

enum class TFolderBase { AppData, Windows };

struct TDefaultFolder {
  TFolderBase Base;
  const char* Suffix;  // begins with a backslash
};

struct TAppTypeInfo {
  const char* TypeName;          // AppTypeName, "<application>" of archive names
  const char* RegistryEntry;     // list entry when the registry names a version: this + version
  const char* FolderEntry;       // list entry when only a profile folder exists: this + "(profiles only)"
  const char* VersionKey;        // under HKLM, holds "CurrentVersion"
  const char* InstallPrefix;     // + version + "\Main" holds "Install Directory"
  const char* VendorVersionKey;  // second probe of types 1 to 3, else null
  const char* VendorInstallPrefix;
  std::vector<TDefaultFolder> DefaultFolders;
  std::vector<const char*> ProfileRoots;  // below AppData, each ending with a backslash
  const char* ProgramFile;                // appended to the install folder
  std::vector<const char*> ProcessNames;  // names that count as running
  const char* RunningName;                // the name in the running-application message
  const char* AppName;                    // the wizard's AppName of the type
};

// Types 1 to 9; anything else raises std::out_of_range.
const TAppTypeInfo& AppTypeInfo(int type);

// Empty for a number outside 1 to 9.
std::string AppTypeName(int type);

// When key holds a text value valueName: Programs[type] is found with that version and the type's
// registry entry joins list. Otherwise, with tryFolders, the default-folder probe runs. A value of
// another type than text counts as missing.
void ProbeApplicationKey(TRegistry& registry, const std::string& key, const std::string& valueName, int type,
                         bool tryFolders, std::vector<std::string>& list);
// Programs[type].InstallDir becomes the key's text value valueName when there is one.
void ReadInstallDirectory(TRegistry& registry, const std::string& key, const std::string& valueName, int type);
// Adds the folder-only entry when the type was not found and one of its default folders exists.
void CheckDefaultProfileFolder(int type, std::vector<std::string>& list);

// Fills Programs and the application list (ListBox1), which always ends with the entry for
// portable applications.
void DetectApplications(TWizardState& state);

// The folder of a default-folder entry on this machine.
TPath DefaultFolderPath(const TDefaultFolder& folder);

}  // namespace kestrelle
