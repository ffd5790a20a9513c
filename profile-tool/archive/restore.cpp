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
#include "componenttable.h"
#include "diskname.h"
#include "findfiles.h"
#include "folderwalk.h"
#include "handleowners.h"
#include "indexfile.h"
#include "l10n.h"
#include "legacy.h"
#include "okna.h"
#include "prefs.h"
#include "scopeguard.h"
#include "secretwipe.h"
#include "storednames.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "tempfiles.h"
#include "zipfactory.h"

namespace kestrelle {

namespace {

// The progress bar of a zip restore shows the bytes written of all that the chosen components
// take from the archive: a mailbox of gigabytes moves it for as long as it is written.
constexpr int kProgressMax = 100;

constexpr char kChromeRdf[] = "chrome\\chrome.rdf";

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
  TCollectingUi(TWizardUi& ui, const TPath& archive, TRestoreRun& run)
      : TForwardingUi(ui), ofArchive_(" of the archive \"" + archive.Utf8() + "\""), run_(run) {}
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
  // The bar is told once per step it moves, not once per file.
  void SetProgressPercent(int64_t done, int64_t total) override {
    const int percent =
        total > 0 ? static_cast<int>(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) * 1000) : 0;
    if (percent == shownPermille_) return;
    shownPermille_ = percent;
    TForwardingUi::SetProgressPercent(done, total);
  }

 private:
  std::string ofArchive_;
  TRestoreRun& run_;
  int shownPermille_ = -1;
};

// The report line of a file or folder that a step left alone because of a link.
std::string UntouchedLine(const TPath& path) {
  return FormatFirst(L10n().GetText("Kestrelle14", "LANG_NOT_CHANGED_LINK"), path.Utf8());
}

// A failed component lists what went wrong instead of its done text; one from which the archive
// held nothing says so.
void ReportComponent(TRestoreUi& ui, TRestoreRun& run, const std::string& doneText, const std::string& caption,
                     int32_t extracted) {
  const std::vector<std::string>& failures = run.Failures;
  const bool clean = failures.empty() && run.Untouched.empty();
  if (run.DiskFullUntoldHere > 0) run.Incomplete = true;
  if (clean && run.DiskFullUntoldHere > 0) return;
  if (clean && extracted > 0) {
    ui.AddProgressLine(doneText);
    return;
  }
  run.Incomplete = true;
  for (const std::string& failure : failures) {
    ui.AddProgressLine(L10n().GetText("Kestrelle14", "LANG_NOT_RESTORED") + failure);
  }
  for (const std::string& line : run.Untouched) ui.AddProgressLine(line);
  if (extracted == 0 && clean) {
    ui.AddProgressLine(L10n().GetText("Kestrelle14", "LANG_NOT_IN_BACKUP") + caption);
  }
}

int32_t ExtractPiece(TZipFactory& zip, const TComponentPiece& piece, const TWizardState& state) {
  if (piece.HoldsUserStyles && !state.CheckBoxes[kBoxUserStyles].Checked) {
    // Left out, not deleted afterwards: the profile's own styles stay as they are.
    return zip.ExtractFolderExcept(piece.Folder, piece.Mask, UserStyles());
  }
  if (piece.Files.empty()) return zip.ExtractFolder(piece.Folder, piece.Mask);
  return zip.ExtractList(PieceFiles(piece));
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
bool IsTopLevelName(const TPath& name) {
  std::string relative;
  return name.find('\\') == TPath::npos && SafeEntryPath(name.Utf8(), relative) && relative == name.Utf8();
}

int32_t RestoreUnknownItems(TRestoreUi& ui, TWizardState& state, TZipFactory& zip, TRestoreRun& run) {
  std::vector<const TUnknowItem*> chosen;
  std::vector<std::string> specs;
  for (size_t i = 0; i < state.UnknownItems.size(); ++i) {
    if (!ui.UnknownItemChecked(i)) continue;
    const TUnknowItem& item = state.UnknownItems[i];
    if (!IsTopLevelName(item.GetName()) || IsComponentEntry(item.GetName())) {
      run.Failures.push_back(item.GetName().Utf8());
      continue;
    }
    // The extraction would refuse each entry below it; one line tells the folder instead.
    if (item.IsFolder() && !LinkInProfile(state.ProfileDir, item.GetName() + "\\").empty()) {
      run.Untouched.push_back(UntouchedLine(state.ProfileDir + item.GetName()));
      continue;
    }
    chosen.push_back(&item);
    specs.push_back(item.IsFolder() ? item.GetName().Utf8() + "\\*.*" : item.GetName().Utf8());
  }
  if (specs.empty()) return 0;
  // An entry that the archive holds nothing of cannot be placed: an older index written in
  // another code page names one so, as read here.
  const std::vector<bool> held = zip.HeldSpecs(specs);
  std::vector<std::string> extracted;
  for (size_t i = 0; i < specs.size(); ++i) {
    if (held[i]) extracted.push_back(specs[i]);
  }
  // One pass over the archive for all of them: every pass reads the name of every entry.
  int32_t count = extracted.empty() ? 0 : zip.ExtractList(extracted);
  for (size_t i = 0; i < chosen.size(); ++i) {
    const TUnknowItem& item = *chosen[i];
    // A folder that was empty is an entry of its own in the archive, but older backups stored
    // nothing for it: one whose name reads alike on every code page is made again, as it always was.
    if (!held[i] && (!item.IsFolder() || !ReadsAlikeOnEveryCodePage(item.GetName()))) {
      run.Failures.push_back(item.GetName().Utf8());
      continue;
    }
    if (!item.IsFolder()) continue;
    const TPath path = state.ProfileDir + item.GetName();
    if (DirectoryExists(path)) {
      ++count;
    } else if (!FileExists(path) && CreateDirectoryW(path.Wide().c_str(), nullptr)) {
      ++count;
    } else {
      run.Failures.push_back(path.Utf8());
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

bool IsWithheld(const TWizardState& state, int box) {
  return std::find(state.WithheldBoxes.begin(), state.WithheldBoxes.end(), box) != state.WithheldBoxes.end();
}

// The box that offers the component: the mail of a backup of the account settings only has its own,
// checked, or withheld unchecked.
int OfferedBox(const TComponent& component, const TWizardState& state) {
  return component.Box == kBoxMail && (SettingsOnlyMail(state) || IsWithheld(state, kBoxAccountSettingsOnly))
             ? kBoxAccountSettingsOnly
             : component.Box;
}

std::string CaptionOf(const TComponent& component, const TWizardState& state) {
  return L10n().GetText("TForm1", "LANG_CHECKBOX" + std::to_string(OfferedBox(component, state)));
}

// The specs of every extraction that the chosen components will run, for the bytes the bar is
// to show. It is the bar's whole, not an account of what is written: the mail folders outside
// the profile count as if the user lets them be written and the user styles that the extraction
// leaves out count too, so the bar may leap to its end when the last step is done.
std::vector<std::vector<std::string>> PlannedExtractions(TRestoreUi& ui, const TWizardState& state) {
  const auto folderSpec = [](const std::string& folder, const std::string& mask) {
    return folder.empty() ? mask : folder + "\\" + mask;
  };
  std::vector<std::vector<std::string>> planned;
  for (const TComponent& component : ComponentTable()) {
    if (!Chosen(state, component.Box)) continue;
    for (const TComponentPiece& piece : component.Pieces) {
      planned.push_back(piece.Files.empty() ? std::vector<std::string>{folderSpec(piece.Folder, piece.Mask)}
                                            : PieceFiles(piece));
    }
    if (component.FollowUp == TFollowUp::MailFolders) {
      for (const char* folder : kMailFolders) planned.push_back({folderSpec(folder, "*.*")});
      for (const TPath& dir : state.ExternalDirs) {
        planned.push_back({folderSpec(SplitPath(dir, TPathPart::Name).Utf8(), "*.*")});
      }
    } else if (component.FollowUp == TFollowUp::ExtensionSteps) {
      for (const TExtensionData& data : ExtensionDataList()) {
        planned.push_back({data.IsFolder ? folderSpec(data.Name, "*.*") : std::string(data.Name)});
      }
    }
  }
  std::vector<std::string> unknown;
  for (size_t i = 0; i < state.UnknownItems.size(); ++i) {
    const TUnknowItem& item = state.UnknownItems[i];
    if (!ui.UnknownItemChecked(i) || !IsTopLevelName(item.GetName()) || IsComponentEntry(item.GetName())) continue;
    unknown.push_back(item.IsFolder() ? folderSpec(item.GetName().Utf8(), "*.*") : item.GetName().Utf8());
  }
  if (!unknown.empty()) planned.push_back(std::move(unknown));
  return planned;
}

void RestoreZipBackup(TRestoreUi& ui, TWizardState& state, TRestoreRun& run) {
  TCollectingUi zipUi(ui, state.BackupFile, run);
  // The password typed when the backup was opened serves the whole restore.
  TZipFactory zip(zipUi, state, state.BackupFile, state.ProfileDir, state.Password);
  // Only a "prefs.js" that came from the backup is filtered afterwards, whichever extraction
  // wrote it.
  zip.SetOnExtracted([&state, &run](const std::string& path) {
    if (IsProfilePrefsPath(state.ProfileDir, TPath::FromUtf8(path))) run.PrefsRestored = true;
  });
  ui.SetProgressMax(kProgressMax);
  ui.SetProgressPosition(0);
  zip.FollowExtractionBytes(zip.SizeOfExtractions(PlannedExtractions(ui, state)));
  for (const TComponent& component : ComponentTable()) {
    if (!Chosen(state, component.Box) && IsWithheld(state, OfferedBox(component, state))) {
      ui.AddProgressLine(L10n().GetTextFmt("Kestrelle14", "LANG_NOT_FOR_APP", CaptionOf(component, state)));
    }
    // What the user chose is restored, whatever the application: the page did not offer what
    // would not suit it.
    if (Chosen(state, component.Box)) {
      ui.SetActionText(L10n().GetText("TForm1", TaskKeyOf(component, state)));
      run.Failures.clear();
      run.Untouched.clear();
      run.DiskFullUntoldHere = 0;
      int32_t extracted = 0;
      for (const TComponentPiece& piece : component.Pieces) extracted += ExtractPiece(zip, piece, state);
      if (component.FollowUp == TFollowUp::MailFolders) {
        extracted += RestoreMailFolders(ui, state, zip, run);
      } else if (component.FollowUp == TFollowUp::ExtensionSteps) {
        extracted += RestoreExtensionData(zip);
        if (!FixChromeRdf(state)) run.Untouched.push_back(UntouchedLine(state.ProfileDir + kChromeRdf));
      }
      ReportComponent(ui, run, L10n().GetText("Kestrelle14", DoneKeyOf(component, state)), CaptionOf(component, state),
                      extracted);
    }
  }
  if (!state.UnknownItems.empty() && AnyUnknownItemChecked(ui, state)) {
    ui.SetActionText(L10n().GetText("Kestrelle14", "LANG_UNKNOW"));
    run.Failures.clear();
    run.Untouched.clear();
    run.DiskFullUntoldHere = 0;
    const int32_t extracted = RestoreUnknownItems(ui, state, zip, run);
    ReportComponent(ui, run, L10n().GetText("Kestrelle14", "LANG_AKCE_UNKNOW_R_OK"),
                    L10n().GetText("Kestrelle14", "LANG_UNKNOW_FILES"), extracted);
  }
  if (run.DiskFullUntold > 0) {
    ui.AddProgressLine(L10n().GetTextFmt("Kestrelle14", "LANG_DISK_FULL_MORE", std::to_string(run.DiskFullUntold)));
  }
  // What was planned and not written (a refused folder, a failed entry) is behind the run too.
  ui.SetProgressPosition(kProgressMax);
}

// The selected profile, else the portable one; a restore never falls back to a folder an earlier
// step left behind.
void SelectProfileDir(TRestoreUi& ui, TWizardState& state) {
  if (state.ListBox2.HasSelection()) {
    for (const Profil& profile : state.ProfileList) {
      if (profile.Name.Utf8() == state.ListBox2.Selected()) {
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
  TPath Path;
  bool Outside;
};

// The index line that names the folder of a ".directory" value: the value itself, as older
// versions wrote it, or its full path, as the backup writes it now. Empty when none does.
TPath IndexedFolder(const TPath& path, const std::vector<TPath>& externalDirs) {
  if (IsExternalDir(path, externalDirs)) return path;
  const TPath full = FullPathOf(path);
  return IsExternalDir(full, externalDirs) ? full : TPath();
}

// The path with the names of its existing folders in their long form, so that "PROGRA~1" is
// compared as the folder it names; what does not exist yet has no short name.
TPath LongFormOf(const TPath& path) {
  size_t end = path.size();
  while (end > 3 && GetFileAttributesW(path.substr(0, end).Wide().c_str()) == INVALID_FILE_ATTRIBUTES) {
    const size_t last = path.rfind('\\', end - 1);
    if (last == TPath::npos || last < 2) return path;
    end = last == 2 ? 3 : last;  // "C:\", never the drive-relative "C:"
  }
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetLongPathNameW(path.substr(0, end).Wide().c_str(), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return path;
  TPath result = TPath::FromWide(std::wstring_view(buffer, length));
  TPath rest = path.substr(end);
  if (!result.empty() && result.back() == '\\' && !rest.empty() && rest.front() == '\\') rest = rest.substr(1);
  return result + rest;
}

// The Windows folder and every Program Files folder, the 64-bit one of a 32-bit process too.
std::vector<TPath> SystemFolders() {
  std::vector<TPath> folders = {GetWindowsDir()};
  for (int id : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path))) {
      folders.push_back(TPath::FromWide(path));
    }
  }
  for (const wchar_t* variable : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"}) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) folders.push_back(TPath::FromWide(std::wstring_view(path, length)));
  }
  std::erase_if(folders, [](const TPath& folder) { return folder.size() < 3; });
  for (TPath& folder : folders) {
    folder = LongFormOf(folder);
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  }
  return folders;
}

// Mail written into the Windows folder or among the installed programs could replace what
// Windows or a program runs; no backup has a reason to put mail there.
bool IsInSystemFolder(const TPath& longPath) {
  const std::vector<TPath> folders = SystemFolders();
  return std::any_of(folders.begin(), folders.end(),
                     [&](const TPath& folder) { return IsInsideFolder(longPath, folder); });
}

}  // namespace

void ReplaceFileContent(const TPath& path, std::string_view text) {
  auto fail = [&](const char* what, DWORD code) {
    throw fw::EInOutError(tbase::Utf8ToWide(what) + L" \"" + path.Wide() + L"\". " + fw::SysErrorMessage(code), code);
  };
  TPath temp;
  tbase::FileHandle file = CreateTemporaryFile(ExtractFilePath(path), "~kst", temp);
  if (!file) fail("Cannot write file", GetLastError());
  // Whatever fails from here on, only the new file goes; the old one is touched by the move alone.
  tbase::ScopeGuard dropTemp([&] {
    file.reset();
    DeleteFileW(temp.Wide().c_str());
  });
  {
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(file.get())) {
      fail("Cannot write file", GetLastError());
    }
    file.reset();
  }
  if (!MoveFileExW(temp.Wide().c_str(), path.Wide().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail("Cannot replace file", GetLastError());
  }
  dropTemp.Dismiss();
}

void CreatePath(const TPath& path) {
  for (size_t pos = path.find('\\'); pos != TPath::npos; pos = path.find('\\', pos + 1)) {
    const TPath level = path.substr(0, pos + 1);
    if (!DirectoryExists(level)) CreateDirectoryW(level.Wide().c_str(), nullptr);
  }
  if (!DirectoryExists(path)) CreateDirectoryW(path.Wide().c_str(), nullptr);
}

int32_t RestoreMailFolders(TRestoreUi& ui, TWizardState& state, TZipFactory& zip, TRestoreRun& run) {
  int32_t count = 0;
  for (const char* folder : kMailFolders) count += zip.ExtractFolder(folder, "*.*");
  // Each folder that the index names and that no setting of the restored "prefs.js" leads to stays
  // in the archive: an older index written in another code page names folders so, as read here.
  std::set<TPath> taken;
  const auto tellUnplaced = [&] {
    for (const TPath& dir : state.ExternalDirs) {
      if (taken.insert(dir).second) run.Failures.push_back(dir.Utf8());
    }
  };
  // The profile's own "prefs.js" names its own folders; only the backup's is followed.
  if (!run.PrefsRestored) {
    tellUnplaced();
    return count;
  }
  const TPath prefsPath = state.ProfileDir + "prefs.js";
  if (!LinkInProfile(state.ProfileDir, "prefs.js").empty()) {
    run.Untouched.push_back(UntouchedLine(prefsPath));
    tellUnplaced();
    return count;
  }
  std::vector<std::string> lines = SplitLines(ReadWholeFile(prefsPath));

  std::vector<TMailTarget> targets;
  std::string outsideList;
  TPath profileFolder = LongFormOf(state.ProfileDir);
  while (profileFolder.size() > 3 && profileFolder.back() == '\\') profileFolder.pop_back();
  auto take = [&](size_t line, const TPath& path) {
    if (!taken.insert(path).second) return;
    if (!IsSafeExternalDir(path)) {
      run.Failures.push_back(path.Utf8());
      return;
    }
    const TPath longPath = LongFormOf(path);
    const bool outside = !IsInsideFolder(longPath, profileFolder);
    // Whatever the answer to the question would be.
    if (outside && IsInSystemFolder(longPath)) {
      run.Failures.push_back(path.Utf8());
      return;
    }
    // Inside the profile a link on the way would carry the folder and its files elsewhere.
    if (!outside && longPath.size() > profileFolder.size() &&
        !LinkInProfile(profileFolder + "\\", longPath.substr(profileFolder.size() + 1) + "\\").empty()) {
      run.Untouched.push_back(UntouchedLine(path));
      return;
    }
    if (outside) outsideList += "\r\n" + path.Utf8();
    targets.push_back({line, path, outside});
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!Contains(line, "user_pref(\"mail.server.server") || !Contains(line, ".directory\"")) continue;
    const TPath path = IndexedFolder(PrefValueToPath(TPrefsParser::GetValue(line)), state.ExternalDirs);
    if (!path.empty()) take(i, path);
  }
  // A folder that only a "[ProfD]" setting names, taken against the profile restored into.
  for (const std::string& line : lines) {
    if (!Contains(line, "user_pref(\"mail.server.server") || !Contains(line, ".directory-rel\"")) continue;
    const TPath relative = PrefValueToPath(TPrefsParser::GetValue(line));
    if (!relative.starts_with("[ProfD]")) continue;
    const TPath path = FullPathOf(state.ProfileDir + relative.substr(7));
    if (IsExternalDir(path, state.ExternalDirs)) take(std::string::npos, path);
  }
  tellUnplaced();
  // Folders outside the profile are written only when the user agrees, once for all of them.
  const bool writeOutside =
      outsideList.empty() ||
      ui.ShowMessageBox(L10n().GetText("TForm1", "LANG_QUESTION"),
                        L10n().GetText("Kestrelle14", "LANG_OUTSIDE_QUESTION") + "\r\n" + outsideList,
                        MB_YESNO | MB_ICONQUESTION) == IDYES;
  bool changed = false;
  for (const TMailTarget& target : targets) {
    if (target.Outside && !writeOutside) {
      run.Failures.push_back(target.Path.Utf8());
      continue;
    }
    CreatePath(target.Path);
    if (!DirectoryExists(target.Path)) {
      ui.ShowMessageBox(L10n().GetText("Kestrelle14", "LANG_ERROR"),
                        L10n().GetText("Kestrelle14", "LANG_CANNOT_RESTORE_ORIG_EXT") + " " + target.Path.Utf8(),
                        MB_OK | MB_ICONERROR);
      run.Failures.push_back(target.Path.Utf8());
      continue;
    }
    // The folder as the index names it and the user accepted it is the target, a link too, as the
    // backup read it; below it the extraction refuses links, as the backup left them out. A name
    // that reaches another item (a short name of it, or one it was cut to) is no such folder.
    if (const TReach::TKind reached = Reach(target.Path.Utf8()).Kind;
        reached == TReach::TKind::Other || reached == TReach::TKind::Unlisted) {
      run.Failures.push_back(target.Path.Utf8());
      continue;
    }
    const TPath parent = SplitPath(target.Path, TPathPart::Parent);
    const TPath name = SplitPath(target.Path, TPathPart::Name);
    const size_t failuresBefore = run.Failures.size(), untoldBefore = run.DiskFullUntoldHere;
    const int32_t written = zip.ExtractFolderInto(name.Utf8(), target.Path + "\\");
    count += written;
    if (target.Line != std::string::npos) {
      lines[target.Line] = ReplacePrefValue(lines[target.Line], PathToPrefValue(parent + "\\" + name));
      changed = true;
    }
    if (!target.Outside) continue;
    // Restored when something came out, or when the archive held nothing for the folder but itself.
    if (written > 0 || (run.Failures.size() == failuresBefore && run.DiskFullUntoldHere == untoldBefore)) {
      ui.AddProgressLine(L10n().GetText("Kestrelle14", "LANG_OUTSIDE_RESTORED") + target.Path.Utf8());
    } else {
      run.Failures.push_back(target.Path.Utf8());
    }
  }
  if (changed) ReplaceFileContent(prefsPath, JoinLines(lines, true));
  return count;
}

bool FixChromeRdf(const TWizardState& state) {
  const TPath path = state.ProfileDir + kChromeRdf;
  if (!FileExists(path)) return true;
  if (!LinkInProfile(state.ProfileDir, kChromeRdf).empty()) return false;
  std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
  for (std::string& line : lines) line = FixChromeRdfLine(line, state.ProfileDir);
  ReplaceFileContent(path, JoinLines(lines, false));
  return true;
}

int32_t RestoreExtensionData(TZipFactory& zip) {
  int32_t count = 0;
  for (const TExtensionData& data : ExtensionDataList()) {
    count += data.IsFolder ? zip.ExtractFolder(data.Name, "*.*") : zip.Extract(data.Name);
  }
  return count;
}

bool FilterRestoredPrefs(const TWizardState& state) {
  const TPath path = state.ProfileDir + "prefs.js";
  // A copy that an older version left behind would otherwise stay in the profile for good.
  DeleteFileW((state.ProfileDir + "prefs.zal").Wide().c_str());
  if (!FileExists(path)) return true;
  if (!LinkInProfile(state.ProfileDir, "prefs.js").empty()) return false;
  std::vector<std::string> kept;
  for (std::string& line : SplitLines(ReadWholeFile(path))) {
    if (!DropsPrefLine(line, state.AppType, state.CheckBoxes)) kept.push_back(std::move(line));
  }
  ReplaceFileContent(path, JoinLines(kept, false));
  return true;
}

void RestoreProfile(TRestoreUi& ui, TWizardState& state) {
  // The password opened this one backup; a later run asks for its own.
  const tbase::ScopeGuard wipePassword([&state] { tbase::WipeText(state.Password); });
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
      if (!FilterRestoredPrefs(state)) {
        ui.AddProgressLine(UntouchedLine(state.ProfileDir + "prefs.js"));
        run.Incomplete = true;
      }
    } catch (const fw::EInOutError&) {
      Fatal(ui, "LANG_NOT_FOUND2");
    }
  }
  ui.ShowFinalPage(run.Incomplete ? L10n().GetText("Kestrelle14", "LANG_RESTORE_INCOMPLETE") : std::string());
}

}  // namespace kestrelle
