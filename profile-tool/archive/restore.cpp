#include "restore.h"

#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "ansistr.h"
#include "backuptask.h"
#include "codepage.h"
#include "handleowners.h"
#include "indexfile.h"
#include "l10n.h"
#include "legacy.h"
#include "okna.h"
#include "prefs.h"
#include "scopeguard.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "tempfiles.h"
#include "zaloha.h"
#include "zipfactory.h"

namespace kestrelle {

namespace {

// One extraction of a component: a list of files, or a folder (empty: the mask alone) and a mask.
struct TPiece {
  std::vector<std::string> Files = {};
  std::string Folder = {};
  std::string Mask = {};
  // The folder holds the user styles, which come only with their own component.
  bool HoldsUserStyles = false;
};

enum class TFollowUp { None, MailFolders, ExtensionSteps };

struct TComponent {
  int Box;
  uint8_t NotForType;  // the application type that lacks it; 0: every type has it
  const char* TaskKey;
  const char* DoneKey;
  std::vector<TPiece> Pieces;
  TFollowUp FollowUp = TFollowUp::None;
};

TPiece Files(std::vector<std::string> names) {
  return {.Files = std::move(names)};
}
TPiece Folder(std::string folder, std::string mask = "*.*") {
  return {.Folder = std::move(folder), .Mask = std::move(mask)};
}
TPiece FolderWithUserStyles(std::string folder) {
  return {.Folder = std::move(folder), .Mask = "*.*", .HoldsUserStyles = true};
}

const std::vector<std::string>& UserStyles() {
  static const std::vector<std::string> styles = {"chrome\\userContent.css", "chrome\\userChrome.css"};
  return styles;
}

// The components in the order in which they are restored, with the type that lacks each.
const std::vector<TComponent>& Components() {
  static const std::vector<TComponent> components = {
      {kBoxGeneral,
       0,
       "LANG_AKCE_OBECNE1",
       "LANG_AKCE_OBECNE_R_OK",
       {Files({"prefs.js",
               "cookperm.txt",
               "hostperm.1",
               "permissions.sqlite",
               "mimeTypes.rdf",
               "user.js",
               "ac-weights.txt",
               "localstore.rdf",
               "persdict.dat",
               "search.rdf",
               "search.json",
               "search.sqlite",
               "listing-downloaded.xml",
               "listing-uploaded.xml",
               "sessionstore.js",
               "urlclassifier.sqlite",
               "urlclassifier2.sqlite",
               "urlclassifier3.sqlite",
               "kf.txt",
               "webappsstore.sqlite",
               "blocklist.xml",
               "metrics.xml",
               "metrics-config.xml",
               "content-prefs.sqlite",
               "urlclassifierkey3.txt",
               "urlclassifierkey4.txt"}),
        Folder("microsummary-generators")}},
      {kBoxMail,
       kAppFirefox,
       "LANG_AKCE_MAIL1",
       "LANG_AKCE_MAIL_R_OK",
       {Files({"prefs.js", "mailViews.dat", "panacea.dat", "training.dat", "virtualFolders.dat",
               "global-messages-db.sqlite", "folderTree.json", "traits.dat"})},
       TFollowUp::MailFolders},
      {kBoxAddressBooks, kAppFirefox, "LANG_KONTATKY1", "LANG_AKCE_KONTAKTY_R_OK", {Folder("", "*.mab")}},
      {kBoxBookmarks,
       kAppThunderbird,
       "LANG_FAVORITES1",
       "LANG_AKCE_FAVORITES_R_OK",
       {Files({"bookmarks.html", "bookmarks.bak", "bookmarks_history.sqlite", "places.sqlite", "places.sqlite-journal",
               "bookmarks.postplaces.html", "bookmarks.preplaces.html"}),
        Folder("bookmarkbackups")}},
      {kBoxHistory,
       kAppThunderbird,
       "LANG_HISTORIE1",
       "LANG_AKCE_HISTORIE_R_OK",
       {Files({"history.dat", "bookmarks_history.sqlite", "places.sqlite", "places.sqlite-journal", "url-data.txt",
               "urlbarhistory.sqlite"})}},
      {kBoxSidebars, kAppThunderbird, "LANG_PANELY1", "LANG_AKCE_PANELY_R_OK", {Files({"panels.rdf"})}},
      {kBoxUserStyles, 0, "LANG_STYLY1", "LANG_AKCE_STYLY_R_OK", {Files(UserStyles())}},
      {kBoxPasswords,
       0,
       "LANG_HESLA1",
       "LANG_AKCE_HESLA_R_OK",
       {Folder("", "*.s"), Files({"signons.txt", "signons2.txt", "signons3.txt", "signons4.txt", "signons5.txt",
                                  "signons.sqlite", "key3.db"})}},
      {kBoxCookies,
       kAppThunderbird,
       "LANG_COOKIES1",
       "LANG_AKCE_COOKIES_R_OK",
       {Files({"cookies.txt", "cookies.sqlite", "cookies.sqlite-journal"})}},
      {kBoxFormData,
       kAppThunderbird,
       "LANG_FORMULAR1",
       "LANG_AKCE_FORMULARE_R_OK",
       {Files({"formhistory.dat", "formhistory.sqlite", "URL.tbl"}), Folder("", "*.w")}},
      {kBoxDownloads,
       kAppThunderbird,
       "LANG_DOWNLOAD1",
       "LANG_AKCE_SOUBORY_R_OK",
       {Files({"downloads.rdf", "downloads.sqlite"})}},
      {kBoxCertificates,
       0,
       "LANG_CERTIF1",
       "LANG_CERTIF_R_OK",
       {Files({"cert7.db", "cert8.db", "key3.db", "secmod.db", "cert_override.txt"}), Folder("cert7.dir"),
        Folder("cert8.dir")}},
      {kBoxExtensions,
       kAppMozilla,
       "LANG_EXTENSIONS1",
       "LANG_AKCE_EXTENSIONS_R_OK",
       {Files({"extensions.rdf", "extensions.log"}), Folder("extensions"), FolderWithUserStyles("chrome"),
        Folder("searchplugins")},
       TFollowUp::ExtensionSteps},
      {kBoxCache, kAppMozilla, "LANG_CACHE1", "LANG_AKCE_CACHE_R_OK", {Folder("cache")}},
  };
  return components;
}

}  // namespace

std::vector<std::string> RestoreComponentFiles(int box) {
  std::vector<std::string> files;
  for (const TComponent& component : Components()) {
    if (component.Box != box) continue;
    for (const TPiece& piece : component.Pieces) files.insert(files.end(), piece.Files.begin(), piece.Files.end());
  }
  return files;
}

namespace {

// The mail folders of the Emails component, which it restores whole.
constexpr const char* kMailFolders[] = {"ImapMail", "Mail", "News"};

// The progress bar of a zip restore moves by one step after each component but the general one,
// whether it was chosen or not, and by one after the unknown items: fourteen steps in all.
constexpr int kComponentStep = 10;
constexpr int kZipProgressMax = 14 * kComponentStep;

[[noreturn]] void Fatal(TRestoreUi& ui, const char* textKey) {
  ui.ShowWarning(L10n().GetText("TForm1", "LANG_WARNING"), L10n().GetText("TForm1", textKey));
  ui.Halt(1);
  throw TProgramHalted(1);
}

// Whether text is the language file's text of key with its "%s" filled in.
bool IsTextOf(const std::string& text, const char* section, const char* key) {
  const std::string form = L10n().GetText(section, key);
  const size_t at = form.find("%s");
  if (at == std::string::npos) return text == form;
  const std::string_view before(form.data(), at), after(form.data() + at + 2, form.size() - at - 2);
  return text.size() >= before.size() + after.size() && text.starts_with(before) && text.ends_with(after);
}

// The factory reports its errors here, so that the restore lists them under the component that
// met them instead of one box each.
class TCollectingUi : public TForwardingUi {
 public:
  TCollectingUi(TWizardUi& ui, const std::string& archive, TRestoreRun& run)
      : TForwardingUi(ui), ofArchive_(" of the archive \"" + archive + "\""), run_(run) {}
  void ShowZipError(const std::string& text) override {
    if (IsTextOf(text, "Kestrelle14", "LANG_DISK_FULL")) {
      if (run_.DiskFullTold) {
        ++run_.DiskFullUntold;
        ++run_.DiskFullUntoldHere;
        return;
      }
      run_.DiskFullTold = true;
    }
    // Every line is about the one archive; without its name the reason fits the report's width.
    run_.Failures.push_back(ReplaceAll(text, ofArchive_, ""));
  }

 private:
  std::string ofArchive_;
  TRestoreRun& run_;
};

void AdvanceProgress(TRestoreUi& ui) {
  ui.SetProgressPosition(ui.ProgressPosition() + kComponentStep);
}

// A failed component lists what went wrong instead of its done text; one from which the archive
// held nothing says so.
void ReportComponent(TRestoreUi& ui, TRestoreRun& run, const std::string& doneText, const std::string& caption,
                     int32_t extracted) {
  const std::vector<std::string>& failures = run.Failures;
  if (run.DiskFullUntoldHere > 0) run.Incomplete = true;
  if (failures.empty() && run.DiskFullUntoldHere > 0) return;
  if (failures.empty() && extracted > 0) {
    ui.AddProgressLine(doneText);
    return;
  }
  run.Incomplete = true;
  for (const std::string& failure : failures) {
    ui.AddProgressLine(L10n().GetText("Kestrelle14", "LANG_NOT_RESTORED") + failure);
  }
  if (extracted == 0 && failures.empty()) {
    ui.AddProgressLine(L10n().GetText("Kestrelle14", "LANG_NOT_IN_BACKUP") + caption);
  }
}

int32_t ExtractPiece(TZipFactory& zip, const TPiece& piece, const TWizardState& state) {
  if (piece.HoldsUserStyles && !state.CheckBoxes[kBoxUserStyles].Checked) {
    // Left out, not deleted afterwards: the profile's own styles stay as they are.
    return zip.ExtractFolderExcept(piece.Folder, piece.Mask, UserStyles());
  }
  if (piece.Files.empty()) return zip.ExtractFolder(piece.Folder, piece.Mask);
  return zip.ExtractList(piece.Files);
}

// The mail component of a backup of the account settings only, offered as their box.
bool SettingsOnlyMail(const TWizardState& state) {
  return !state.CheckBoxes[kBoxMail].Checked && state.CheckBoxes[kBoxAccountSettingsOnly].Checked;
}

// The mail component of an "Accounts settings only" backup is offered as that box.
bool Chosen(const TWizardState& state, int box) {
  return state.CheckBoxes[static_cast<size_t>(box)].Checked ||
         (box == kBoxMail && state.CheckBoxes[kBoxAccountSettingsOnly].Checked);
}

// An unknown entry is a name at the top of the profile; anything else would select other entries.
bool IsTopLevelName(const std::string& name) {
  std::string relative;
  return name.find('\\') == std::string::npos && SafeEntryPath(tbase::AnsiToUtf8(name), relative) &&
         relative == tbase::AnsiToUtf8(name);
}

int32_t RestoreUnknownItems(TRestoreUi& ui, TWizardState& state, TZipFactory& zip, TRestoreRun& run) {
  std::vector<std::string> specs;
  for (size_t i = 0; i < state.UnknownItems.size(); ++i) {
    if (!ui.UnknownItemChecked(i)) continue;
    const TUnknowItem& item = state.UnknownItems[i];
    if (!IsTopLevelName(item.GetName()) || IsComponentEntry(item.GetName())) {
      run.Failures.push_back(item.GetName());
      continue;
    }
    specs.push_back(item.IsFolder() ? item.GetName() + "\\*.*" : item.GetName());
  }
  // One pass over the archive for all of them: every pass reads the name of every entry.
  int32_t count = specs.empty() ? 0 : zip.ExtractList(specs);
  // A folder that was empty has no entry of its own, and an application may need it there.
  for (const std::string& spec : specs) {
    if (!spec.ends_with("\\*.*")) continue;
    const std::string name = spec.substr(0, spec.size() - 4);
    const std::string path = state.ProfileDir + name;
    if (DirectoryExists(path)) {
      ++count;
    } else if (!FileExists(path) && CreateDirectoryA(path.c_str(), nullptr)) {
      ++count;
    } else {
      run.Failures.push_back(path);
    }
  }
  return count;
}

bool AnyUnknownItemChecked(TRestoreUi& ui, const TWizardState& state) {
  for (size_t i = 0; i < state.UnknownItems.size(); ++i) {
    if (ui.UnknownItemChecked(i)) return true;
  }
  return false;
}

// The mail component of a backup of the account settings only brings those back, and says so.
const char* TaskKeyOf(const TComponent& component, const TWizardState& state) {
  return component.Box == kBoxMail && SettingsOnlyMail(state) ? "LANG_AKCE_MAIL_SETTINGS1" : component.TaskKey;
}
const char* DoneKeyOf(const TComponent& component, const TWizardState& state) {
  return component.Box == kBoxMail && SettingsOnlyMail(state) ? "LANG_AKCE_MAIL_SETTINGS_R_OK" : component.DoneKey;
}

void RestoreZipBackup(TRestoreUi& ui, TWizardState& state, TRestoreRun& run) {
  TCollectingUi zipUi(ui, state.BackupFile, run);
  // The password typed when the backup was opened serves the whole restore.
  TZipFactory zip(zipUi, state, state.BackupFile, state.ProfileDir, state.Password);
  // Only a "prefs.js" that came from the backup is filtered afterwards, whichever extraction
  // wrote it.
  zip.SetOnExtracted([&state, &run](const std::string& path) {
    if (IsProfilePrefsPath(state.ProfileDir, tbase::Utf8ToAnsi(path))) run.PrefsRestored = true;
  });
  ui.SetProgressMax(kZipProgressMax);
  ui.SetProgressPosition(0);
  for (const TComponent& component : Components()) {
    if (Chosen(state, component.Box) && state.AppType != component.NotForType) {
      ui.SetActionText(L10n().GetText("TForm1", TaskKeyOf(component, state)));
      run.Failures.clear();
      run.DiskFullUntoldHere = 0;
      int32_t extracted = 0;
      for (const TPiece& piece : component.Pieces) extracted += ExtractPiece(zip, piece, state);
      if (component.FollowUp == TFollowUp::MailFolders) {
        extracted += RestoreMailFolders(ui, state, zip, run);
      } else if (component.FollowUp == TFollowUp::ExtensionSteps) {
        extracted += RestoreExtensionData(zip);
        FixChromeRdf(state);
      }
      const int captionBox =
          component.Box == kBoxMail && SettingsOnlyMail(state) ? kBoxAccountSettingsOnly : component.Box;
      const std::string caption = L10n().GetText("TForm1", "LANG_CHECKBOX" + std::to_string(captionBox));
      ReportComponent(ui, run, L10n().GetText("Kestrelle14", DoneKeyOf(component, state)), caption, extracted);
    }
    if (component.Box != kBoxGeneral) AdvanceProgress(ui);
  }
  if (!state.UnknownItems.empty() && AnyUnknownItemChecked(ui, state)) {
    ui.SetActionText(L10n().GetText("Kestrelle14", "LANG_UNKNOW"));
    run.Failures.clear();
    run.DiskFullUntoldHere = 0;
    const int32_t extracted = RestoreUnknownItems(ui, state, zip, run);
    ReportComponent(ui, run, L10n().GetText("Kestrelle14", "LANG_AKCE_UNKNOW_R_OK"),
                    L10n().GetText("Kestrelle14", "LANG_UNKNOW_FILES"), extracted);
  }
  if (run.DiskFullUntold > 0) {
    ui.AddProgressLine(L10n().GetTextFmt("Kestrelle14", "LANG_DISK_FULL_MORE", std::to_string(run.DiskFullUntold)));
  }
  AdvanceProgress(ui);
  ui.SetProgressMax(100);
}

// The selected profile, else the portable one; a restore never falls back to a folder an earlier
// step left behind.
void SelectProfileDir(TRestoreUi& ui, TWizardState& state) {
  if (state.ListBox2.HasSelection()) {
    for (const Profil& profile : state.ProfileList) {
      if (profile.Name == state.ListBox2.Selected()) {
        state.ProfileDir = profile.Path + "\\";
        return;
      }
    }
  }
  if (!state.PortableProfileDir.empty()) {
    state.ProfileDir = state.PortableProfileDir;
    if (state.ProfileDir.back() != '\\') state.ProfileDir += '\\';
    return;
  }
  Fatal(ui, "LANG_BAD_PROFIL");
}

struct TMailTarget {
  size_t Line;  // the ".directory" line to rewrite, or npos: the folder was named relative to the profile
  std::string Path;
  bool Outside;
};

// The index line that names the folder of a ".directory" value: the value itself, as older
// versions wrote it, or its full path, as the backup writes it now. Empty when none does.
std::string IndexedFolder(const std::string& path, const std::vector<std::string>& externalDirs) {
  if (IsExternalDir(path, externalDirs)) return path;
  const std::string full = FullPathOf(path);
  return IsExternalDir(full, externalDirs) ? full : std::string();
}

// The path with the names of its existing folders in their long form, so that "PROGRA~1" is
// compared as the folder it names; what does not exist yet has no short name.
std::string LongFormOf(const std::string& path) {
  size_t end = path.size();
  while (end > 3 && GetFileAttributesA(path.substr(0, end).c_str()) == INVALID_FILE_ATTRIBUTES) {
    const size_t last = path.rfind('\\', end - 1);
    if (last == std::string::npos || last < 2) return path;
    end = last == 2 ? 3 : last;  // "C:\", never the drive-relative "C:"
  }
  char buffer[MAX_PATH] = {};
  const DWORD length = GetLongPathNameA(path.substr(0, end).c_str(), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return path;
  std::string result(buffer, length);
  std::string rest = path.substr(end);
  if (!result.empty() && result.back() == '\\' && !rest.empty() && rest.front() == '\\') rest.erase(0, 1);
  return result + rest;
}

// The Windows folder and every Program Files folder, the 64-bit one of a 32-bit process too.
std::vector<std::string> SystemFolders() {
  std::vector<std::string> folders = {GetWindowsDir()};
  for (int id : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
    char path[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path))) folders.emplace_back(path);
  }
  for (const char* variable : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
    char path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(variable, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) folders.emplace_back(path, length);
  }
  std::erase_if(folders, [](const std::string& folder) { return folder.size() < 3; });
  for (std::string& folder : folders) {
    folder = LongFormOf(folder);
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  }
  return folders;
}

// Mail written into the Windows folder or among the installed programs could replace what
// Windows or a program runs; no backup has a reason to put mail there.
bool IsInSystemFolder(const std::string& longPath) {
  const std::vector<std::string> folders = SystemFolders();
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::string& folder) { return IsInsideFolder(longPath, folder); });
}

}  // namespace

bool IsComponentEntry(const std::string& name) {
  const auto owns = [&name](std::string_view entry) {
    return tbase::EqualsNoCaseAZ(entry, name) || tbase::StartsWithNoCaseAZ(entry, name + "\\");
  };
  for (const TComponent& component : Components()) {
    for (const TPiece& piece : component.Pieces) {
      for (const std::string& file : piece.Files) {
        if (owns(file)) return true;
      }
      if (piece.Folder.empty() ? MatchesFileSpec(name, piece.Mask) : owns(piece.Folder)) return true;
    }
  }
  return std::any_of(std::begin(kMailFolders), std::end(kMailFolders), owns);
}

bool IsProfilePrefsPath(const std::string& profileDir, const std::string& path) {
  // As Windows resolves them: trailing dots and blanks dropped, "." and ".." followed.
  const auto full = [](const std::string& name) {
    char buffer[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(name.c_str(), MAX_PATH, buffer, nullptr);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(buffer, length);
  };
  const std::string prefs = full(profileDir + "prefs.js");
  // Only A to Z can change case in that name.
  return !prefs.empty() && tbase::EqualsNoCaseAZ(full(path), prefs);
}

void ReplaceFileContent(const std::string& path, std::string_view text) {
  auto fail = [&](const char* what, DWORD code) {
    throw fw::EInOutError(
        tbase::AnsiToWide(what) + L" \"" + tbase::AnsiToWide(path) + L"\". " + fw::SysErrorMessage(code), code);
  };
  std::string temp;
  tbase::FileHandle file = CreateTemporaryFile(ExtractFilePath(path), "~kst", temp);
  if (!file) fail("Cannot write file", GetLastError());
  // Whatever fails from here on, only the new file goes; the old one is touched by the move alone.
  tbase::ScopeGuard dropTemp([&] {
    file.reset();
    DeleteFileA(temp.c_str());
  });
  {
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(file.get())) {
      fail("Cannot write file", GetLastError());
    }
    file.reset();
  }
  if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail("Cannot replace file", GetLastError());
  }
  dropTemp.Dismiss();
}

void CreatePath(const std::string& path) {
  for (size_t pos = path.find('\\'); pos != std::string::npos; pos = path.find('\\', pos + 1)) {
    const std::string level = path.substr(0, pos + 1);
    if (!DirectoryExists(level)) CreateDirectoryA(level.c_str(), nullptr);
  }
  if (!DirectoryExists(path)) CreateDirectoryA(path.c_str(), nullptr);
}

int32_t RestoreMailFolders(TRestoreUi& ui, TWizardState& state, TZipFactory& zip, TRestoreRun& run) {
  int32_t count = 0;
  for (const char* folder : kMailFolders) count += zip.ExtractFolder(folder, "*.*");
  // The profile's own "prefs.js" names its own folders; only the backup's is followed.
  if (!run.PrefsRestored) return count;
  const std::string prefsPath = state.ProfileDir + "prefs.js";
  std::vector<std::string> lines = SplitLines(ReadWholeFile(prefsPath));

  std::vector<TMailTarget> targets;
  std::string outsideList;
  std::string profileFolder = LongFormOf(state.ProfileDir);
  while (profileFolder.size() > 3 && profileFolder.back() == '\\') profileFolder.pop_back();
  std::set<std::string> taken;
  auto take = [&](size_t line, const std::string& path) {
    if (!taken.insert(path).second) return;
    if (!IsSafeExternalDir(path)) {
      run.Failures.push_back(path);
      return;
    }
    const std::string longPath = LongFormOf(path);
    const bool outside = !IsInsideFolder(longPath, profileFolder);
    // Whatever the answer to the question would be.
    if (outside && IsInSystemFolder(longPath)) {
      run.Failures.push_back(path);
      return;
    }
    if (outside) outsideList += "\r\n" + path;
    targets.push_back({line, path, outside});
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!Contains(line, "user_pref(\"mail.server.server") || !Contains(line, ".directory\"")) continue;
    const std::string path = IndexedFolder(PrefPathToAnsi(TPrefsParser::GetValue(line)), state.ExternalDirs);
    if (!path.empty()) take(i, path);
  }
  // A folder that only a "[ProfD]" setting names, taken against the profile restored into.
  for (const std::string& line : lines) {
    if (!Contains(line, "user_pref(\"mail.server.server") || !Contains(line, ".directory-rel\"")) continue;
    const std::string relative = PrefPathToAnsi(TPrefsParser::GetValue(line));
    if (!relative.starts_with("[ProfD]")) continue;
    const std::string path = FullPathOf(state.ProfileDir + relative.substr(7));
    if (IsExternalDir(path, state.ExternalDirs)) take(std::string::npos, path);
  }
  // Folders outside the profile are written only when the user agrees, once for all of them.
  const bool writeOutside =
      outsideList.empty() ||
      ui.ShowMessageBox(L10n().GetText("TForm1", "LANG_QUESTION"),
                        L10n().GetText("Kestrelle14", "LANG_OUTSIDE_QUESTION") + "\r\n" + outsideList,
                        MB_YESNO | MB_ICONQUESTION) == IDYES;
  bool changed = false;
  for (const TMailTarget& target : targets) {
    if (target.Outside && !writeOutside) {
      run.Failures.push_back(target.Path);
      continue;
    }
    CreatePath(target.Path);
    if (!DirectoryExists(target.Path)) {
      ui.ShowMessageBox(L10n().GetText("Kestrelle14", "LANG_ERROR"),
                        L10n().GetText("Kestrelle14", "LANG_CANNOT_RESTORE_ORIG_EXT") + " " + target.Path,
                        MB_OK | MB_ICONERROR);
      run.Failures.push_back(target.Path);
      continue;
    }
    const std::string parent = SplitPath(target.Path, TPathPart::Parent);
    const std::string name = SplitPath(target.Path, TPathPart::Name);
    count += zip.ExtractFolderTo(name, "*.*", parent + "\\");
    if (target.Line != std::string::npos) {
      lines[target.Line] = ReplacePrefValue(lines[target.Line], AnsiPathToPref(parent + "\\" + name));
      changed = true;
    }
    if (target.Outside) ui.AddProgressLine(L10n().GetText("Kestrelle14", "LANG_OUTSIDE_RESTORED") + target.Path);
  }
  if (changed) ReplaceFileContent(prefsPath, JoinLines(lines, true));
  return count;
}

void FixChromeRdf(const TWizardState& state) {
  const std::string path = state.ProfileDir + "chrome\\chrome.rdf";
  if (!FileExists(path)) return;
  std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
  for (std::string& line : lines) line = FixChromeRdfLine(line, state.ProfileDir);
  ReplaceFileContent(path, JoinLines(lines, false));
}

int32_t RestoreExtensionData(TZipFactory& zip) {
  int32_t count = 0;
  for (const TExtensionData& data : ExtensionDataList()) {
    count += data.IsFolder ? zip.ExtractFolder(data.Name, "*.*") : zip.Extract(data.Name);
  }
  return count;
}

void FilterRestoredPrefs(const TWizardState& state) {
  const std::string path = state.ProfileDir + "prefs.js";
  // A copy that an older version left behind would otherwise stay in the profile for good.
  DeleteFileA((state.ProfileDir + "prefs.zal").c_str());
  if (!FileExists(path)) return;
  std::vector<std::string> kept;
  for (std::string& line : SplitLines(ReadWholeFile(path))) {
    if (!DropsPrefLine(line, state.AppType, state.CheckBoxes)) kept.push_back(std::move(line));
  }
  ReplaceFileContent(path, JoinLines(kept, false));
}

void RestoreProfile(TRestoreUi& ui, TWizardState& state) {
  // The password opened this one backup; a later run asks for its own.
  const tbase::ScopeGuard wipePassword([&state] { WipeText(state.Password); });
  // This run's list of folders goes once the writers have removed every file of their own.
  const tbase::ScopeGuard forgetFolders([] { ForgetTemporaryFolders(); });
  if (!FileExists(state.BackupFile)) {
    ui.ShowMessageBox(L10n().GetText("TForm1", "LANG_QUESTION"), L10n().GetText("TForm1", "LANG_NOT_FOUND_FILE"),
                      MB_OK | MB_ICONQUESTION);
    ui.Halt(1);
    throw TProgramHalted(1);
  }
  SelectProfileDir(ui, state);
  // What a run that was ended half-way left, inside this profile or elsewhere, goes first.
  RemoveLeftovers(ui);
  TRestoreRun run;
  try {
    if (state.BackupFormat == TBackupFormat::LegacyText) {
      RestoreLegacyBackup(ui, state, run);
    } else if (state.BackupFormat == TBackupFormat::Zip) {
      RestoreZipBackup(ui, state, run);
    }
  } catch (const fw::EInOutError&) {
    Fatal(ui, "LANG_KONEC");
  }
  if (run.PrefsRestored) {
    try {
      FilterRestoredPrefs(state);
    } catch (const fw::EInOutError&) {
      Fatal(ui, "LANG_NOT_FOUND2");
    }
  }
  ui.ShowFinalPage(run.Incomplete ? L10n().GetText("Kestrelle14", "LANG_RESTORE_INCOMPLETE") : std::string());
}

}  // namespace kestrelle
