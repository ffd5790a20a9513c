/*
 * Holds a fixed table of nine Mozilla-family application types, numbered from 1, and detects which
 * ones are installed. DetectApplications clears the install folders of types 1 to 3, then reads
 * each type's version from the registry and its install folder from a key built with that version.
 * Types 1 to 3 fall back to their vendor keys when no install folder was found. A found version,
 * or failing that an existing default profile folder, adds an entry to the application list, and
 * the results land in the shared Programs array.
 */
#include "apptypes.h"

#include <stdexcept>

#include "l10n.h"
#include "okna.h"
#include "sysfiles.h"

namespace kestrelle {

namespace {

constexpr TFolderBase A = TFolderBase::AppData;
constexpr TFolderBase W = TFolderBase::Windows;

// Types 1 to 3 have a second pair of keys under the vendor's domain-named key "mozilla.org", which
// older installers of the suite, the browser and the mail client wrote.
const std::vector<TAppTypeInfo>& Table() {
  // Built once on first use; row n - 1 describes type n, with the fields in the order of
  // TAppTypeInfo.
  static const std::vector<TAppTypeInfo> table = {
      {"SeaMonkey",
       "SeaMonkey",
       "SeaMonkey/Mozilla ",
       "SOFTWARE\\mozilla\\SeaMonkey\\",
       "SOFTWARE\\mozilla\\SeaMonkey\\",
       "SOFTWARE\\mozilla.org\\SeaMonkey\\",
       "SOFTWARE\\mozilla.org\\SeaMonkey\\",
       {{A, "\\Mozilla\\Profiles"}, {W, "\\Mozilla\\Profiles"}},
       {"\\Mozilla\\SeaMonkey\\", "\\Mozilla\\"},
       "\\mozilla.exe",
       {"mozilla.exe", "seamonkey.exe", "Netscp.exe"},
       "SeaMonkey",
       "Mozilla"},
      {"Firefox",
       "Mozilla Firefox ",
       "Mozilla Firefox ",
       "SOFTWARE\\mozilla\\Mozilla Firefox",
       "SOFTWARE\\mozilla\\Mozilla Firefox\\",
       "SOFTWARE\\mozilla.org\\Mozilla Firefox",
       "SOFTWARE\\mozilla.org\\Mozilla Firefox\\",
       {{A, "\\Mozilla\\Firefox\\Profiles"},
        {A, "\\Firefox\\Profiles"},
        {A, "\\Phoenix\\Profiles"},
        {W, "\\Phoenix\\Profiles"}},
       {"\\Mozilla\\Firefox\\"},
       "\\firefox.exe",
       {"MozillaFirebird", "MozillaFirebird.exe", "MOZILL~1.EXE", "firefox.exe"},
       "Firefox",
       "Firefox"},
      {"Thunderbird",
       "Mozilla Thunderbird ",
       "Mozilla Thunderbird ",
       "SOFTWARE\\mozilla\\Mozilla Thunderbird",
       "SOFTWARE\\mozilla\\Mozilla Thunderbird\\",
       "SOFTWARE\\mozilla.org\\Mozilla Thunderbird",
       "SOFTWARE\\mozilla.org\\Mozilla Thunderbird\\",
       {{A, "\\Thunderbird\\Profiles"}, {W, "\\Thunderbird\\Profiles"}},
       {"\\Thunderbird\\"},
       "\\thunderbird.exe",
       {"thunderbird.exe"},
       "Thunderbird",
       "Thunderbird"},
      {"Sunbird",
       "Mozilla Sunbird ",
       "Mozilla Sunbird ",
       "SOFTWARE\\mozilla\\Mozilla Sunbird",
       "SOFTWARE\\mozilla\\Mozilla Sunbird\\",
       nullptr,
       nullptr,
       {{A, "\\Mozilla\\Sunbird\\Profiles"}, {W, "\\Sunbird\\Profiles"}},
       {"\\Mozilla\\Sunbird\\"},
       "\\sunbird.exe",
       {"sunbird.exe"},
       "Sunbird",
       "Sunbird"},
      {"Flock",
       "Flock ",
       "Flock ",
       "SOFTWARE\\Flock",
       "SOFTWARE\\Flock\\Flock\\",
       nullptr,
       nullptr,
       {{A, "\\Flock\\Browser\\Profiles"}},
       {"\\Flock\\Browser\\"},
       "\\flock.exe",
       {"flock.exe"},
       "Flock",
       "Flock"},
      {"Netscape",
       "Netscape ",
       "Netscape ",
       "SOFTWARE\\mozilla\\Netscape Navigator",
       "SOFTWARE\\mozilla\\Netscape Navigator\\",
       nullptr,
       nullptr,
       {{A, "\\Netscape\\Navigator\\Profiles"}},
       {"\\Netscape\\Navigator\\"},
       "\\netscape.exe",
       {"navigator.exe"},
       "Netscape",
       "Netscape"},
      {"Messanger",
       "Netscape Messenger ",
       "Netscape Messenger ",
       "SOFTWARE\\mozilla\\Netscape Messenger",
       "SOFTWARE\\mozilla\\Netscape Messenger\\",
       nullptr,
       nullptr,
       {{A, "\\Netscape\\Messenger\\Profiles"}},
       {"\\Netscape\\Messenger\\"},
       "\\messenger.exe",
       {"messenger.exe"},
       "Netscape Messenger",
       "Netscape Messenger"},
      {"Spicebird",
       "Spicebird ",
       "Spicebird ",
       "SOFTWARE\\mozilla\\Spicebird",
       "SOFTWARE\\mozilla\\Spicebird\\",
       nullptr,
       nullptr,
       {{A, "\\Spicebird\\Profiles"}},
       {"\\Spicebird\\"},
       "\\spicebird.exe",
       {"spicebird.exe"},
       "Spicebird",
       "Spicebird"},
      // Songbird's installer records its version in a key of its own name, shaped like the others.
      {"Songbird",
       "Songbird ",
       "Songbird ",
       "SOFTWARE\\Songbird",
       "SOFTWARE\\Songbird\\",
       nullptr,
       nullptr,
       {{A, "\\Songbird2\\Profiles"}},
       {"\\Songbird2\\"},
       "\\songbird.exe",
       {"songbird.exe"},
       "Songbird",
       "Songbird"},
  };
  return table;
}

}  // namespace

// Refuses any number IsAppType rejects before indexing; type 1 reads row 0 (SeaMonkey) and type 9
// reads row 8 (Songbird).
const TAppTypeInfo& AppTypeInfo(int type) {
  if (!IsAppType(type)) throw std::out_of_range("application type");
  return Table()[static_cast<size_t>(type - 1)];
}

// Checks the range first so that a bad type gives an empty name instead of the exception
// AppTypeInfo would raise.
std::string AppTypeName(int type) {
  return IsAppType(type) ? AppTypeInfo(type).TypeName : "";
}

// An AppData base comes from GetSpecialFolder(kFolderAppData) and a Windows base from
// GetWindowsDir; the suffix, with its leading backslash, is appended to it.
TPath DefaultFolderPath(const TDefaultFolder& folder) {
  const TPath base = folder.Base == TFolderBase::AppData ? GetSpecialFolder(kFolderAppData) : GetWindowsDir();
  // Without its base the suffix alone would name a folder below the current drive's root.
  return base.empty() ? TPath() : base + TPath::FromUtf8(folder.Suffix);
}

// When the version is found, the type is marked found and the list gets its registry entry plus
// the version, e.g. "Mozilla Firefox " + "3.6" gives "Mozilla Firefox 3.6". The key is closed on
// every path, so the one registry object can serve the next probe.
void ProbeApplicationKey(TRegistry& registry, const std::string& key, const std::string& valueName, int type,
                         bool tryFolders, std::vector<std::string>& list) {
  std::optional<std::string> version;
  // A missing key, a missing value and a value that is not text all leave version empty.
  if (registry.OpenKeyReadOnly(key)) version = registry.ReadText(valueName);
  if (version) {
    Programs[type].Found = true;
    Programs[type].Version = *version;
    list.push_back(AppTypeInfo(type).RegistryEntry + *version);
  } else if (tryFolders) {
    CheckDefaultProfileFolder(type, list);
  }
  registry.CloseKey();
}

// Leaves InstallDir as it was when the key or the value is absent.
void ReadInstallDirectory(TRegistry& registry, const std::string& key, const std::string& valueName, int type) {
  if (registry.OpenKeyReadOnly(key)) {
    if (auto dir = registry.ReadText(valueName)) Programs[type].InstallDir = TPath::FromUtf8(std::move(*dir));
  }
  registry.CloseKey();
}

// Stops at the first default folder that exists, and adds the folder-only entry only when the type
// is not yet found. For example, a type whose first probe found a version but no install folder
// gets no second entry from the fallback.
void CheckDefaultProfileFolder(int type, std::vector<std::string>& list) {
  const TAppTypeInfo& info = AppTypeInfo(type);
  for (const auto& folder : info.DefaultFolders) {
    if (DirectoryExists(DefaultFolderPath(folder))) {
      if (!Programs[type].Found) list.push_back(info.FolderEntry + L10n().GetText("TForm1", "LANG_ONLYPROFIL"));
      return;
    }
  }
}

void DetectApplications(TWizardState& state) {
  // These three are cleared because an empty InstallDir below is what selects their vendor-key
  // fallback.
  for (int type = 1; type <= 3; ++type) Programs[type].InstallDir.clear();
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  std::vector<std::string>& list = state.ListBox1.Items;
  state.ListBox1.Clear();
  for (int type = 1; type <= 3; ++type) {
    const TAppTypeInfo& info = AppTypeInfo(type);
    ProbeApplicationKey(registry, info.VersionKey, "CurrentVersion", type, false, list);
    // The key embeds Programs[type].Version, e.g. "SOFTWARE\mozilla\Mozilla Firefox\" + "3.6" +
    // "\Main"; the version key of the same row has no trailing backslash, but this prefix does.
    ReadInstallDirectory(registry, info.InstallPrefix + Programs[type].Version + "\\Main", "Install Directory", type);
    // The vendor keys are tried only when the first keys gave no install folder, and only this
    // second probe falls back to the default profile folders.
    if (Programs[type].InstallDir.empty()) {
      ProbeApplicationKey(registry, info.VendorVersionKey, "CurrentVersion", type, true, list);
      ReadInstallDirectory(registry, info.VendorInstallPrefix + Programs[type].Version + "\\Main", "Install Directory",
                           type);
    }
  }
  // Types 4 to 9 have a single pair of keys, so their only probe also checks the default folders.
  for (int type = 4; type <= 9; ++type) {
    const TAppTypeInfo& info = AppTypeInfo(type);
    ProbeApplicationKey(registry, info.VersionKey, "CurrentVersion", type, true, list);
    ReadInstallDirectory(registry, info.InstallPrefix + Programs[type].Version + "\\Main", "Install Directory", type);
  }
  // Added after every probe, so the portable entry always comes last.
  list.push_back(L10n().GetText("Kestrelle14", "LANG_PORTABLE_APPS"));
}

}  // namespace kestrelle
