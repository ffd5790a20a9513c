// The profile lists of the Mozilla applications ("profiles.ini" and the older "registry.dat"),
// read for the wizard's profile list and for the batch mode's application objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wizardstate.h"

namespace kestrelle {

// ---- Wizard side ----

// Refills ListBox2 and ProfileList for the wizard's AppType; ProfileDir becomes the type's
// profile root.
void FillProfileList(TWizardState& state);
// Replaces ProfileList with the profiles listed in rootDir (which ends with a backslash) and
// appends their names to ListBox2.
void ListProfiles(TWizardState& state, const TPath& rootDir);

// ---- Readers of the list files; no system calls ----

// One "Profile<N>" section holding both "name" and "path", as stored (UTF-8).
struct TProfilesIniEntry {
  TPath Name;
  TPath Path;
  int32_t IsRelative = 0;
};
// Sections "Profile0", "Profile1", ... up to the first one missing.
std::vector<TProfilesIniEntry> ReadProfilesIni(std::string_view text);
// The wizard's nodes: relative when the low byte of IsRelative is not 0.
std::vector<Profil> WizardProfilesFromIni(std::string_view text, const TPath& rootDir);

// One profile record of "registry.dat", as stored (UTF-8).
struct TRegistryDatProfile {
  TPath Name;
  TPath Path;
};
// The walk stops at the first record whose offsets or lengths leave the file, whose value scan
// finds no start, or that was met before; the profiles read up to there are kept.
std::vector<TRegistryDatProfile> ReadRegistryDat(std::string_view data);
// Count bytes at offset, zero bytes dropped; what lies beyond the end of data is not there.
std::string ReadRegistryText(std::string_view data, uint64_t offset, uint64_t count);

// ---- Batch mode's object model ----

class TAppProfile {
 public:
  TAppProfile(TPath name, TPath relativePath, TPath path)
      : Name(std::move(name)), RelativePath(std::move(relativePath)), Path(std::move(path)) {}
  const TPath& GetName() const { return Name; }
  const TPath& GetRelativePath() const { return RelativePath; }
  const TPath& GetPath() const { return Path; }

 private:
  TPath Name;
  TPath RelativePath;
  TPath Path;
};

// The profiles of a "profiles.ini" at iniFile: relative ones (IsRelative exactly 1) below its
// folder, each Path with a trailing backslash.
std::vector<TAppProfile> AppProfilesFromIni(std::string_view text, const TPath& iniFile);
std::vector<TAppProfile> AppProfilesFromRegistryDat(std::string_view data, const TPath& datFile);

// An application of the batch mode. Made by Create<T>(), which runs the definition, the
// detection and the profile loading on the finished object, so that the subclass's steps run.
class TMozApp {
 public:
  virtual ~TMozApp() = default;

  template <class T>
  static std::unique_ptr<TMozApp> Create() {
    std::unique_ptr<TMozApp> app = std::make_unique<T>();
    app->InitDefinition();
    app->DetectInstallation();
    app->LoadProfiles();
    return app;
  }

  int32_t GetAppType() const { return AppType; }
  const std::string& GetShortName() const { return ShortName; }
  const std::string& GetDisplayName() const { return DisplayName; }
  const std::vector<TPath>& GetProfileRoots() const { return ProfileRoots; }
  const std::vector<std::string>& GetExeNames() const { return ExeNames; }
  const std::string& GetVersion() const { return Version; }
  const TPath& GetInstallDir() const { return InstallDir; }
  bool IsInstalled() const { return Installed; }
  // Null until a profile root with a list file was found.
  const std::vector<TAppProfile>* GetProfiles() const { return Profiles ? &*Profiles : nullptr; }

  // A text (UTF-8) in the form in which names compare: the batch mode folds the case of every
  // letter, as the file system does.
  using TNameFold = std::function<std::string(std::string_view)>;
  // The last profile whose name, folded, contains query (UTF-8), folded alike; null for none and
  // for an empty query.
  const TAppProfile* FindProfile(std::string_view query, const TNameFold& fold) const;

  void LoadProfiles();
  void LoadProfilesIni(const TPath& iniFile);
  void LoadRegistryDat(const TPath& datFile);

 protected:
  virtual void InitDefinition() = 0;
  virtual void DetectInstallation() = 0;
  // The registry probes of the type under key, then under the vendor-domain key when no install
  // folder was found there.
  void DetectFromRegistry(const std::string& key, const std::string& vendorKey);

  int32_t AppType = 0;
  std::string DisplayName;
  std::string Version;
  std::string ShortName;
  std::vector<TPath> ProfileRoots;  // may hold "[AppData]"
  std::vector<std::string> ExeNames;
  TPath InstallDir;
  bool Installed = false;
  std::optional<std::vector<TAppProfile>> Profiles;
};

class TFirefoxApp : public TMozApp {
 protected:
  void InitDefinition() override;
  void DetectInstallation() override;
};

class TThunderbirdApp : public TMozApp {
 protected:
  void InitDefinition() override;
  void DetectInstallation() override;
};

class TMozManager {
 public:
  // Detects Firefox, then Thunderbird, and loads their profiles.
  TMozManager() { CreateApps(); }
  void CreateApps();
  // The last application whose short name contains query with A to Z made lower case; null for
  // none and for an empty query.
  TMozApp* FindApp(std::string_view query) const;
  const std::vector<std::unique_ptr<TMozApp>>& GetApps() const { return Apps; }

 private:
  std::vector<std::unique_ptr<TMozApp>> Apps;
};

}  // namespace kestrelle
