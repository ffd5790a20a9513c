/*
 * Finds the Mozilla profile lists on disk and turns them into the wizard's profile list and the
 * batch mode's application objects. FillProfileList builds the root from the application data
 * folder and the app type, trying further roots until one yields profiles, and ListProfiles
 * prefers "profiles.ini" over "registry.dat". TMozApp's loaders read only the first root that has
 * either list file. DetectFromRegistry fills Version and InstallDir from the shared Programs
 * table, and TMozManager creates the Firefox object, then the Thunderbird one, through Create.
 */
#include "profiles.h"

#include "ansistr.h"
#include "apptypes.h"
#include "l10n.h"
#include "okna.h"
#include "regkey.h"
#include "sysfiles.h"
#include "sysutils.h"

namespace kestrelle {

namespace {

// The system's INI functions give nothing for a file that cannot be read, and the list file is
// treated the same way.
std::string ReadListFileQuietly(const TPath& path) {
  try {
    return ReadWholeFile(path);
  } catch (const fw::EInOutError&) {
    // An unreadable list file becomes empty text, which yields no profiles rather than an error.
    return {};
  }
}

}  // namespace

void ListProfiles(TWizardState& state, const TPath& rootDir) {
  state.ProfileList.clear();
  const TPath ini = rootDir + "profiles.ini";
  const TPath dat = rootDir + "registry.dat";
  if (FileExists(ini)) {
    state.ProfileList = WizardProfilesFromIni(ReadListFileQuietly(ini), rootDir);
    // ListBox2 is not cleared here; FillProfileList clears it before the first call.
    for (const auto& node : state.ProfileList) state.ListBox2.Items.push_back(node.Name.Utf8());
  } else if (FileExists(dat)) {
    // Unlike the ini branch, a read failure here propagates to the caller.
    for (const auto& p : ReadRegistryDat(ReadWholeFile(dat))) {
      state.ProfileList.push_back({p.Name, p.Path});
      // Only the suite's salted profile folders are offered; the others stay in the list.
      if (Contains(p.Path.Utf8(), ".slt")) state.ListBox2.Items.push_back(p.Name.Utf8());
    }
  }
}

void FillProfileList(TWizardState& state) {
  state.ListBox2.Clear();
  const TPath appData = GetSpecialFolder(kFolderAppData);
  // Without the application data folder the roots alone would name folders below the current
  // drive's root.
  if (appData.empty()) {
    state.ProfileList.clear();
    state.ProfileDir.clear();
  } else if (IsAppType(state.AppType)) {
    const TAppTypeInfo& info = AppTypeInfo(state.AppType);
    // ProfileDir keeps the first root even when a later root supplies the profiles.
    state.ProfileDir = appData + TPath::FromUtf8(info.ProfileRoots.front());
    ListProfiles(state, state.ProfileDir);
    // Stops at the first further root whose list gives at least one profile.
    for (size_t i = 1; i < info.ProfileRoots.size() && state.ProfileList.empty(); ++i) {
      ListProfiles(state, appData + TPath::FromUtf8(info.ProfileRoots[i]));
    }
  }
  // The portable entry always comes last in ListBox2.
  if (!state.PortableProfileDir.empty()) {
    state.ListBox2.Items.push_back(L10n().GetText("Kestrelle14", "LANG_PORTABLE_PROFILE"));
  }
}

void TMozApp::LoadProfiles() {
  const TPath appData = GetSpecialFolder(kFolderAppData);
  if (appData.empty()) return;
  for (const TPath& entry : ProfileRoots) {
    // The trailing backslash lets the list file names be appended directly.
    const TPath root = ReplaceAll(entry, "[AppData]", appData) + "\\";
    const bool hasIni = FileExists(root + "profiles.ini");
    if (!hasIni && !FileExists(root + "registry.dat")) continue;
    // Emplacing marks the root as found, so GetProfiles is non-null even when the list file holds
    // no profiles.
    Profiles.emplace();
    if (hasIni) {
      LoadProfilesIni(root + "profiles.ini");
    } else {
      LoadRegistryDat(root + "registry.dat");
    }
    return;
  }
}

void TMozApp::LoadProfilesIni(const TPath& iniFile) {
  // These loaders append and may be called without LoadProfiles, so they create the list when it
  // is absent.
  if (!Profiles) Profiles.emplace();
  for (auto& p : AppProfilesFromIni(ReadListFileQuietly(iniFile), iniFile)) Profiles->push_back(std::move(p));
}

void TMozApp::LoadRegistryDat(const TPath& datFile) {
  if (!Profiles) Profiles.emplace();
  for (auto& p : AppProfilesFromRegistryDat(ReadWholeFile(datFile), datFile)) Profiles->push_back(std::move(p));
}

void TMozApp::DetectFromRegistry(const std::string& key, const std::string& vendorKey) {
  // The wizard's application list is filled by its own detection; these probes' entries go nowhere.
  std::vector<std::string> entries;
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  ProbeApplicationKey(registry, key, "CurrentVersion", AppType, false, entries);
  // The probe above sets the version, which forms this key's path, so the order of the two calls
  // matters.
  ReadInstallDirectory(registry, key + "\\" + Programs[AppType].Version + "\\Main", "Install Directory", AppType);
  // The vendor key is tried only when the first key gave no install folder.
  if (Programs[AppType].InstallDir.empty()) {
    ProbeApplicationKey(registry, vendorKey, "CurrentVersion", AppType, true, entries);
    ReadInstallDirectory(registry, vendorKey + "\\" + Programs[AppType].Version + "\\Main", "Install Directory",
                         AppType);
  }
  Installed = Programs[AppType].Found;
  // Version and InstallDir are copied only for a found installation and otherwise keep their
  // previous values.
  if (Installed) {
    Version = Programs[AppType].Version;
    InstallDir = Programs[AppType].InstallDir;
  }
}

void TFirefoxApp::InitDefinition() {
  AppType = kAppFirefox;
  DisplayName = "Mozilla Firefox";
  ShortName = "firefox";
  ProfileRoots = {"[AppData]/Mozilla/Firefox"};
  ExeNames = {"firefox.exe"};
}

void TFirefoxApp::DetectInstallation() {
  DetectFromRegistry("SOFTWARE\\mozilla\\Mozilla Firefox", AppTypeInfo(kAppFirefox).VendorVersionKey);
}

void TThunderbirdApp::InitDefinition() {
  AppType = kAppThunderbird;
  DisplayName = "Mozilla Thunderbird";
  ShortName = "thunderbird";
  ProfileRoots = {"[AppData]/Thunderbird"};
  ExeNames = {"thunderbird.exe"};
}

void TThunderbirdApp::DetectInstallation() {
  DetectFromRegistry("SOFTWARE\\mozilla\\Mozilla Thunderbird", AppTypeInfo(kAppThunderbird).VendorVersionKey);
}

void TMozManager::CreateApps() {
  Apps.clear();
  Apps.push_back(TMozApp::Create<TFirefoxApp>());
  Apps.push_back(TMozApp::Create<TThunderbirdApp>());
}

}  // namespace kestrelle
