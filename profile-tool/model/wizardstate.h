// The state of the profile tool's wizard that the model fills and the wizard window shows: the
// table of installed applications, the profile list and the contents of the two list boxes.
// Names and paths are TPath, with every character they have; every other text is UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pathname.h"

namespace kestrelle {

// One application type's detection result; Programs is indexed by the type 1 to 9.
struct TProgram {
  bool Found = false;
  std::string Version;
  TPath InstallDir;  // without a trailing backslash
};

// One profile of the chosen application, in the order of its list file.
struct Profil {
  TPath Name;  // as the list file stores it
  TPath Path;  // without a trailing backslash
};

// What a list box of the wizard holds; the window shows Items and reports the selection.
struct TListState {
  std::vector<std::string> Items;  // UTF-8
  int ItemIndex = -1;              // -1: nothing selected

  void Clear() {
    Items.clear();
    ItemIndex = -1;
  }
  bool HasSelection() const { return ItemIndex >= 0 && static_cast<size_t>(ItemIndex) < Items.size(); }
  const std::string& Selected() const { return Items.at(static_cast<size_t>(ItemIndex)); }
};

// A check box of the wizard: the window shows it, the model reads and sets it.
struct TCheckBoxState {
  bool Checked = false;
  bool Enabled = true;
};

// A profile entry that the list of known names does not name: a file or a folder at the top of
// the profile.
class TUnknowItem {
 public:
  TUnknowItem(TPath name, bool isFolder) : FName(std::move(name)), FIsFolder(isFolder) {}
  const TPath& GetName() const { return FName; }
  bool IsFolder() const { return FIsFolder; }
  bool operator==(const TUnknowItem&) const = default;

 private:
  TPath FName;  // without a path
  bool FIsFolder;
};

// The application types by their numbers, which the wizard state, Programs, AppBackupDirs, the
// remembered folders ("Directory<n>") and the type tables are indexed by, and which older text
// backups and the index file's "Revize:" line store.
enum TAppType : uint8_t {
  kAppMozilla = 1,
  kAppFirefox = 2,
  kAppThunderbird = 3,
  kAppSunbird = 4,
  kAppFlock = 5,
  kAppNetscape = 6,
  kAppNetscapeMessenger = 7,
  kAppSpicebird = 8,
  kAppSongbird = 9,
};
constexpr int kFirstAppType = kAppMozilla;
constexpr int kLastAppType = kAppSongbird;

inline bool IsAppType(int type) {
  return type >= kFirstAppType && type <= kLastAppType;
}

// What the wizard was asked to do on its operation page; None until then.
enum class TOperation : uint8_t { None = 0, Backup = 1, Restore = 2 };

// The wizard's pages in the order of its Next button; None until the window shows its first page.
enum class TWizardStep : uint8_t {
  None = 0,
  Welcome = 1,
  Operation = 2,  // the operation and the application
  Profile = 3,    // the profile and the backup file
  Components = 4,
  Progress = 5,  // the progress, then the report
};

// What kind of file a restore reads.
enum class TBackupFormat : uint8_t {
  None = 0,
  LegacyText = 1,  // the older single-file text backup
  Zip = 2,         // a zip archive with an index file
};

// The component boxes by their number in CheckBoxes, which is that of the page's CheckBoxN. The
// index file's component line stores them in the order of kIndexComponentBoxes.
inline constexpr int kBoxGeneral = 1;
inline constexpr int kBoxMail = 2;
inline constexpr int kBoxAddressBooks = 3;
inline constexpr int kBoxBookmarks = 4;
inline constexpr int kBoxHistory = 5;
inline constexpr int kBoxSidebars = 6;
// The mail component's account settings without the messages: while it is checked, the page
// unchecks and disables kBoxMail, and the index marks the mail component as settings only.
inline constexpr int kBoxAccountSettingsOnly = 7;
inline constexpr int kBoxUserStyles = 8;
inline constexpr int kBoxPasswords = 9;
inline constexpr int kBoxCookies = 10;
inline constexpr int kBoxFormData = 11;
inline constexpr int kBoxDownloads = 12;
inline constexpr int kBoxCertificates = 13;
inline constexpr int kBoxExtensions = 14;
inline constexpr int kBoxCache = 15;
inline constexpr int kLastComponentBox = 15;
inline constexpr int kBoxNewRun = 16;  // the report page's "New backup or restore"

// The wizard's fields; the window keeps one instance for the whole run.
struct TWizardState {
  TOperation Operation = TOperation::None;
  TWizardStep Step = TWizardStep::None;
  TPath ProfileDir;  // with a trailing backslash
  std::string AppVersion;
  bool SkipExitQuestion = false;
  uint8_t AppType = 0;
  std::string AppName;
  TPath BackupFile;
  TBackupFormat BackupFormat = TBackupFormat::None;
  std::string Password;
  // Every external folder a backup collects, and every one its index names when it is restored.
  std::vector<TPath> ExternalDirs;
  std::vector<Profil> ProfileList;  // head first
  std::string FileNamePattern;
  TPath BackupDir;
  std::array<TPath, 10> AppBackupDirs;  // by application type 1 to 9
  bool PatternHasProfile = false;
  int32_t Monitor = 0;
  bool AskForPassword = false;
  TPath PortableProfileDir;

  std::vector<TUnknowItem> UnknownItems;  // restore: the unknown entries that the index names
  // Restore: the component boxes that the backup holds and the page offers unchecked, since the
  // backup comes from another application and the selected one has no use for them; the report
  // names each one left so. The mail of a backup of the account settings only is withheld as
  // CheckBox7, the box that offers it.
  std::vector<int> WithheldBoxes;

  TListState ListBox1;  // detected applications
  TListState ListBox2;  // profiles of the chosen application
  // The components page's CheckBox1 to CheckBox15 and the report page's CheckBox16, by number
  // (kBoxGeneral to kBoxNewRun); entry 0 is unused.
  std::array<TCheckBoxState, 17> CheckBoxes;
};

// By application type; entry 0 is unused. Lives for the whole run.
extern std::array<TProgram, 10> Programs;

}  // namespace kestrelle
