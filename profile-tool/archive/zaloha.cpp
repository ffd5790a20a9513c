#include "zaloha.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "ansistr.h"
#include "codepage.h"
#include "componenttable.h"
#include "findfiles.h"
#include "folderwalk.h"
#include "handleowners.h"
#include "indexfile.h"
#include "l10n.h"
#include "pacedui.h"
#include "prefs.h"
#include "scopeguard.h"
#include "secretwipe.h"
#include "storednames.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "tempfiles.h"
#include "unknownfiles.h"
#include "zipfactory.h"

namespace kestrelle {

namespace {

std::string Text(const char* section, const char* key) {
  return L10n().GetText(section, key);
}

// Everything a backup reports in its progress lines: the archive's errors, which the window
// also shows, and the entries left out.
class TReportingUi : public TPacedUi {
 public:
  explicit TReportingUi(TWizardUi& inner) : TPacedUi(inner) {}
  void ShowZipError(const std::string& text) override {
    TPacedUi::AddProgressLine(text);
    if (FirstError.empty()) FirstError = text;
    TPacedUi::ShowZipError(text);
  }

  // A link that several components or masks meet is one item left out, told once.
  void LeftOut(const char* key, const std::string& path) {
    std::string line = FormatFirst(Text("Kestrelle14", key), path);
    if (!told_.insert(line).second) return;
    LeftOutLines.push_back(std::move(line));
    TPacedUi::AddProgressLine(LeftOutLines.back());
  }

  std::string FirstError;
  std::vector<std::string> LeftOutLines;

 private:
  std::set<std::string> told_;
};

const char* LeftOutKey(TSkipReason reason) {
  switch (reason) {
    case TSkipReason::FileLink:
      return "LANG_LEFT_OUT_FILE_LINK";
    case TSkipReason::Gone:
      return "LANG_LEFT_OUT_GONE";
    case TSkipReason::Link:
      break;
  }
  return "LANG_LEFT_OUT_LINK";
}

TArchiveFlush& ArchiveFlush() {
  static TArchiveFlush flush;
  return flush;
}

// Moves the finished archive over the old one, its data flushed first: a rename written through
// can reach the disk before the data, and a power cut then leaves an empty new archive where the
// old one was. A Windows error code, 0 when it took the old one's place.
DWORD ReplaceArchive(const TPath& partial, const TPath& target) {
  {
    tbase::FileHandle file(CreateFileW(partial.Wide().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return GetLastError();
    const BOOL flushed = ArchiveFlush() ? ArchiveFlush()(file.get()) : FlushFileBuffers(file.get());
    if (!flushed) return GetLastError();
  }
  if (!MoveFileExW(partial.Wide().c_str(), target.Wide().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

// A new, empty file of this run's own beside the archive to build the new archive in.
TPath NewPartialArchive(const TPath& archive) {
  TPath folder = ExtractFilePath(archive);
  if (folder.empty()) folder = ".\\";
  TPath name;
  if (!CreateTemporaryFile(folder, "kst", name)) {
    const DWORD code = GetLastError();
    throw fw::EInOutError(L"Cannot create a file in \"" + folder.Wide() + L"\". " + fw::SysErrorMessage(code), code);
  }
  return name;
}

void AddComponents(const TWizardState& state, TBackupTask& task) {
  for (const TBackupComponent& component : BackupComponents()) {
    if (!state.CheckBoxes[component.Box].Checked) continue;
    for (const std::string& file : component.Files) task.AddFile(file);
    for (const auto& [folder, mask] : component.Folders) task.AddFolder(folder, mask);
    if (component.Box == kBoxExtensions) AddExtensionData(task);
  }
  const bool settingsOnly = state.CheckBoxes[kBoxAccountSettingsOnly].Checked;
  if (!state.CheckBoxes[kBoxMail].Checked && !settingsOnly) return;
  for (const std::string& file : BackupMailFiles(settingsOnly)) task.AddFile(file);
}

// The chosen entries that still exist, added to the task; they are what the index names.
std::vector<TUnknowItem> AddUnknownEntries(TReportingUi& ui, const TWizardState& state, TBackupTask& task,
                                           const std::vector<TUnknowItem>& chosen) {
  std::vector<TUnknowItem> added;
  for (const TUnknowItem& item : chosen) {
    const TPath path = state.ProfileDir + item.GetName();
    if (item.IsFolder() ? !DirectoryExists(path) : !FileExists(path)) {
      ui.LeftOut("LANG_LEFT_OUT_GONE", path.Utf8());
      continue;
    }
    if (item.IsFolder()) {
      if (IsFolderLink(path)) {
        ui.LeftOut("LANG_LEFT_OUT_LINK", path.Utf8());
        continue;
      }
      task.AddFolder(item.GetName().Utf8(), "*.*");
      task.AddEmptyFolders(item.GetName().Utf8());
    } else {
      task.AddFile(item.GetName().Utf8());
    }
    added.push_back(item);
  }
  return added;
}

// Two different files under one stored name: the archive keeps the one added last, so the other
// is lost unless it is named. An account folder outside the profile that is called like a folder
// of the profile ("Mail") does that.
void ReportNameClashes(TReportingUi& ui, const TBackupTask& task) {
  std::map<std::string, std::string> stored;  // stored name -> the file that the archive keeps
  auto add = [&](const std::string& name, const std::string& path) {
    auto [entry, added] = stored.emplace(StoredNameOf(name), path);
    if (added || tbase::EqualsNoCaseAZ(entry->second, path)) return;
    ui.LeftOut("LANG_LEFT_OUT_CLASH", entry->second);
    entry->second = path;
  };
  for (const std::string& name : task.GetFiles()) add(name, JoinPath(task.GetProfileDir(), name));
  for (const TBackupTaskExternal& external : task.GetExternalFiles()) {
    add(external.GetFileName(), JoinPath(external.GetFolder(), external.GetFileName()));
  }
}

}  // namespace

void SetArchiveFlush(TArchiveFlush flush) {
  ArchiveFlush() = std::move(flush);
}

bool HasPrefsJs(const TPath& folder) {
  return FileExists(TPath::FromUtf8(JoinPath(folder.Utf8(), "prefs.js")));
}

void AddExtensionData(TBackupTask& task) {
  for (const TExtensionData& data : ExtensionDataList()) {
    if (data.IsFolder) {
      task.AddFolder(data.Name, "*.*");
    } else {
      task.AddFile(data.Name);
    }
  }
}

bool SplitAccountFolder(const TPath& path, TPath& folder, TPath& parent, TPath& name) {
  folder = path;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  // A drive ("C:") or a path without any folder before its name would be scanned whole.
  if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) return false;
  const size_t last = folder.rfind('\\');
  if (last == TPath::npos) return false;
  parent = folder.substr(0, last + 1);
  name = folder.substr(last + 1);
  if (name == "." || name == "..") return false;
  // "\\server" names a machine, not a folder.
  return parent.find_first_not_of('\\') != std::string::npos;
}

std::vector<std::string> AddMailFolders(TWizardUi& ui, TWizardState& state, TBackupTask& task, bool settingsOnly) {
  for (const auto& [folder, mask] : MailFolderMasks(settingsOnly)) task.AddFolder(folder, mask);
  std::vector<std::string> leftOut;
  const TPath profileFolder = FullPathOf(state.ProfileDir);
  const TPrefsParser prefs(state.ProfileDir + "prefs.js");
  for (const TPrefsParserAccount& account : prefs.GetAccounts()) {
    // The full path decides, so that "[ProfD]../" leads out of the profile as it does on disk.
    const TPath path = account.GetMailDirectory(state.ProfileDir);
    if (path.empty()) {
      // A folder missing now (on a drive that is not plugged in) gives nothing to take, and the
      // backup says so; one inside the profile would lie in the profile's own mail folders.
      const TPath named = account.GetNamedMailDirectory(state.ProfileDir);
      if (!named.empty() && !IsInsideFolder(named, profileFolder)) {
        leftOut.push_back(FormatFirst(Text("Kestrelle14", "LANG_LEFT_OUT_MAIL_MISSING"), named.Utf8()));
        ui.AddProgressLine(leftOut.back());
      }
      continue;
    }
    if (IsInsideFolder(path, profileFolder)) continue;
    TPath folder, parent, name;
    if (!SplitAccountFolder(path, folder, parent, name)) {
      leftOut.push_back(FormatFirst(Text("Kestrelle14", "LANG_LEFT_OUT_MAIL"), path.Utf8()));
      ui.AddProgressLine(leftOut.back());
      continue;
    }
    state.ExternalDirs.push_back(folder);
    for (const char* mask : ExternalMailMasks(settingsOnly)) {
      task.ScanFolder(name.Utf8(), mask, parent.Utf8());
    }
  }
  return leftOut;
}

bool HoldsNamedMailFolders(const TWizardState& state, const std::vector<std::string>& storedNames,
                           std::string& problem) {
  const bool settingsOnly = state.CheckBoxes[kBoxAccountSettingsOnly].Checked;
  if (!state.CheckBoxes[kBoxMail].Checked && !settingsOnly) return true;
  std::set<std::string> stored;
  for (const std::string& name : storedNames) stored.insert(tbase::LowerAZ(name));
  const TPath profileFolder = FullPathOf(state.ProfileDir);
  const TPrefsParser prefs(state.ProfileDir + "prefs.js");
  for (const TPrefsParserAccount& account : prefs.GetAccounts()) {
    TPath folder, parent, name;
    // A path that names no folder of its own is listed as left out.
    if (!SplitAccountFolder(account.GetMailDirectory(state.ProfileDir), folder, parent, name)) continue;
    std::vector<std::string> expected;
    if (IsInsideFolder(folder, profileFolder)) {
      // Settings of the profile's own folders are taken by masks from the top of "Mail", "ImapMail"
      // and "News", so a scan of one account folder need not find the same; the task's check holds.
      if (settingsOnly || folder.size() <= profileFolder.size()) continue;
      const TPath relative = folder.substr(profileFolder.size() + 1);
      // The backup listed what lies below a link as left out; the trailing backslash tests the
      // account folder too.
      if (!LinkOnTheWay(state.ProfileDir, relative + "\\").empty()) continue;
      const std::string& profile = state.ProfileDir.Utf8();
      TBackupTask scan(profile);
      scan.ScanFolder(relative.Utf8(), "*.*", profile);
      expected = scan.GetFiles();
    } else {
      if (std::find(state.ExternalDirs.begin(), state.ExternalDirs.end(), folder) == state.ExternalDirs.end()) {
        problem = "The index does not name the mail folder \"" + folder.Utf8() + "\".";
        return false;
      }
      // Every file below the folder lies below parent, so the scan lists them by their stored names.
      TBackupTask scan(parent.Utf8());
      for (const char* mask : ExternalMailMasks(settingsOnly)) {
        scan.ScanFolder(name.Utf8(), mask, parent.Utf8());
      }
      expected = scan.GetFiles();
    }
    for (const std::string& file : expected) {
      if (stored.count(tbase::LowerAZ(StoredNameOf(file))) != 0) continue;
      problem = "The archive lacks \"" + file + "\" of the mail folder \"" + folder.Utf8() + "\".";
      return false;
    }
  }
  return true;
}

bool VerifyBackupFile(TZipFactory& factory, const TBackupTask& task, std::string& problem, const TWizardState* mailOf) {
  std::vector<std::string> names;
  if (!factory.ReadBackAll(names, problem)) return false;
  const std::set<std::string> stored(names.begin(), names.end());
  auto missing = [&](const std::string& name) {
    if (stored.count(StoredNameOf(name)) != 0) return false;
    problem = "The archive lacks \"" + name + "\".";
    return true;
  };
  for (const std::string& name : task.GetFiles())
    if (missing(name)) return false;
  for (const TBackupTaskExternal& external : task.GetExternalFiles())
    if (missing(external.GetFileName())) return false;
  return mailOf == nullptr || HoldsNamedMailFolders(*mailOf, names, problem);
}

void ReadProfileComponents(TWizardUi& ui, TWizardState& state, bool batch) {
  auto refuse = [&ui]() {
    ui.ShowWarning(Text("TForm1", "LANG_WARNING"), Text("TForm1", "LANG_BAD_PROFIL"));
    ui.Halt(1);
    throw TProgramHalted(1);
  };
  try {
    TPath folder = batch ? state.ProfileDir : TPath();
    if (!batch) {
      if (state.ListBox2.HasSelection()) {
        const std::string& selected = state.ListBox2.Selected();
        auto match = std::find_if(state.ProfileList.begin(), state.ProfileList.end(),
                                  [&](const Profil& p) { return p.Name.Utf8() == selected; });
        if (match != state.ProfileList.end()) folder = Trim(match->Path) + "\\";
      }
      if (folder.empty() && !state.PortableProfileDir.empty()) {
        folder = TPath::FromUtf8(JoinPath(state.PortableProfileDir.Utf8(), "")) + "\\";
      }
      if (folder.empty()) refuse();
      state.ProfileDir = folder;
    }
    if (!HasPrefsJs(folder)) refuse();
    auto exists = [&](const std::vector<const char*>& files) {
      return std::any_of(files.begin(), files.end(),
                         [&](const char* f) { return FileExists(folder + TPath::FromUtf8(f)); });
    };
    auto matches = [&](const std::vector<const char*>& masks) {
      return std::any_of(masks.begin(), masks.end(),
                         [&](const char* mask) { return !ListFolder(folder + TPath::FromUtf8(mask)).Entries.empty(); });
    };
    std::vector<std::pair<int, bool>> available = {{kBoxGeneral, true}, {kBoxMail, HasMailAccounts(folder)}};
    for (const TComponentMarkers& markers : ComponentMarkers()) {
      available.emplace_back(markers.Box, matches(markers.Masks) || exists(markers.Files));
    }
    for (const auto& [box, present] : available) {
      if (present) {
        state.CheckBoxes[box].Checked = true;
      } else {
        state.CheckBoxes[box].Enabled = false;
      }
    }
    const bool extensions = DirectoryExists(folder + kExtensionsMarker);
    state.CheckBoxes[kBoxExtensions] = {extensions, extensions};
    // The cache is never offered checked.
    state.CheckBoxes[kBoxCache] = {false, DirectoryExists(folder + kCacheMarker)};
    if (!state.CheckBoxes[kBoxMail].Enabled) state.CheckBoxes[kBoxAccountSettingsOnly].Enabled = false;
  } catch (const TProgramHalted&) {
    throw;
  } catch (const std::exception&) {
    refuse();
  }
}

TBackupResult BackupProfile(TWizardUi& wizardUi, TWizardState& state, const std::vector<TUnknowItem>& chosenUnknown) {
  // The password served this one archive; a later backup asks for its own.
  const tbase::ScopeGuard wipePassword([&state] { tbase::WipeText(state.Password); });
  TReportingUi ui(wizardUi);
  TBackupResult result;
  state.ExternalDirs.clear();
  if (!HasPrefsJs(state.ProfileDir)) {
    result.Failure = Text("TForm1", "LANG_BAD_PROFIL2");
    return result;
  }
  // What a run that was ended half-way left goes first; this run's own list of folders goes
  // last, once its own files are gone.
  RemoveLeftovers(ui);
  const tbase::ScopeGuard forgetFolders([] { ForgetTemporaryFolders(); });
  // However the backup ends, the index's folder goes, and so does the new archive unless it has
  // taken the old one's place.
  TPath indexFolder, partialArchive;
  const tbase::ScopeGuard leftovers([&] {
    RemoveIndexFolder(indexFolder);
    if (!partialArchive.empty()) DeleteFileW(partialArchive.Wide().c_str());
  });
  try {
    partialArchive = NewPartialArchive(state.BackupFile);
    TBackupTask task(state.ProfileDir.Utf8(), [&ui] { ui.ProcessMessages(); });
    task.SetSkipReport([&ui](TSkipReason reason, const std::string& path) { ui.LeftOut(LeftOutKey(reason), path); });
    TZipFactory factory(ui, state, partialArchive, state.ProfileDir, state.Password);
    factory.SetReplaceArchive(true);
    factory.SetDisplayName(state.BackupFile);
    AddComponents(state, task);
    if (state.CheckBoxes[kBoxMail].Checked || state.CheckBoxes[kBoxAccountSettingsOnly].Checked) {
      const std::vector<std::string> mailLeftOut =
          AddMailFolders(ui, state, task, state.CheckBoxes[kBoxAccountSettingsOnly].Checked);
      ui.LeftOutLines.insert(ui.LeftOutLines.end(), mailLeftOut.begin(), mailLeftOut.end());
    }
    const std::vector<TUnknowItem> added = AddUnknownEntries(ui, state, task, chosenUnknown);
    indexFolder = WriteIndexFile(ui, state, task, added);
    ReportNameClashes(ui, task);
    const bool written = factory.AddTask(task);
    // The last file and the full bar, before the read-back.
    ui.Flush();
    if (!written) {
      result.Failure = ui.FirstError;
      return result;
    }
    std::string problem;
    if (!VerifyBackupFile(factory, task, problem, &state)) {
      ui.AddProgressLine(problem);
      const std::string invalid = Text("Kestrelle14", "LANG_INVALID_OUTPUT");
      ui.ShowWarning(Text("TForm1", "LANG_WARNING"), invalid);
      result.Failure = invalid;
      result.Reason = problem;
      return result;
    }
    if (const DWORD code = ReplaceArchive(partialArchive, state.BackupFile); code != ERROR_SUCCESS) {
      const std::string error = "Cannot write the archive \"" + state.BackupFile.Utf8() +
                                "\": " + tbase::WideToUtf8(fw::SysErrorMessage(code));
      ui.ShowZipError(error);
      result.Failure = error;
      return result;
    }
    partialArchive.clear();
    result.Succeeded = true;
    result.LeftOut = ui.LeftOutLines;
    if (!result.LeftOut.empty()) {
      result.Incomplete =
          FormatFirst(Text("Kestrelle14", "LANG_BACKUP_INCOMPLETE"), std::to_string(result.LeftOut.size()));
    }
  } catch (const TProgramHalted&) {
    throw;
  } catch (const fw::EInOutError&) {
    ui.ShowWarning(Text("TForm1", "LANG_WARNING"), Text("TForm1", "LANG_KONEC"));
    ui.Halt(1);
    throw TProgramHalted(1);
  } catch (const fw::Exception& error) {
    result.Failure = tbase::WideToUtf8(error.Message());
    ui.ShowZipError(result.Failure);
  } catch (const std::exception& error) {
    result.Failure = error.what();
    ui.ShowZipError(result.Failure);
  }
  return result;
}

}  // namespace kestrelle
