/*
 * Runs the wizard's profile page and the choice of the backup file. ShowProfilePage takes the
 * operation from the radio buttons and sets the captions. It enables the new-profile button only
 * for a restore of an installed application, refreshes the profile list and proposes a backup
 * file. The state's copy of the profile list is rebuilt from the sorted list box after each
 * change, so an index means the same entry in both. DefaultBackupPath proposes the file, and
 * ChooseBackupFile lets a save or open dialog replace it. Both paths end by normalising the
 * backslashes and slashes of the path, caption and hint.
 */
#include "profilepage.h"

#include "ansistr.h"
#include "codepage.h"
#include "heslo.h"
#include "hlavni.h"
#include "indexfile.h"
#include "l10n.h"
#include "lastbackupfolder.h"
#include "okna.h"
#include "pathtext.h"
#include "profiles.h"
#include "settings.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace kestrelle {

namespace {

// Fills the list box from the state's UTF-8 entries, then refills the state in the box's order.
void ShowProfileEntries(TForm1& wizard) {
  TWizardState& state = wizard.Wizard;
  wizard.ListBox2.Clear();
  for (const std::string& item : state.ListBox2.Items) wizard.ListBox2.AddItem(tbase::Utf8ToWide(item));
  // The list box sorts; the state follows its order, so that an index means the same entry.
  state.ListBox2.Items.clear();
  for (int i = 0; i < wizard.ListBox2.Count(); ++i) {
    state.ListBox2.Items.push_back(tbase::WideToUtf8(wizard.ListBox2.Item(i)));
  }
  // Nothing is selected after a refresh, which keeps Next disabled.
  state.ListBox2.ItemIndex = -1;
}

void TakeChosenFile(TForm1& wizard, const TPath& chosen, bool changeExtension) {
  // A saved backup always gets ".kst": "D:\b\mine.zip" becomes "D:\b\mine.kst". A restored file
  // keeps its name.
  TPath file = changeExtension ? ChangeFileExt(chosen, ".kst") : chosen;
  // Two backslashes in a row become one: "D:\\x.kst" becomes "D:\x.kst".
  file = ReplaceAll(file, "\\\\", "\\");
  wizard.Wizard.BackupFile = file;
  wizard.SetBackupFileDisplay(ShortDisplay(file, 33), file);
}

}  // namespace

void RefreshProfileList(TForm1& wizard) {
  FillProfileList(wizard.Wizard);
  ShowProfileEntries(wizard);
}

void AddProfileEntry(TForm1& wizard, const std::string& entry) {
  // The list box places the new entry by its sorting, so the state is rebuilt from the box instead
  // of appending to it.
  wizard.ListBox2.AddItem(tbase::Utf8ToWide(entry));
  wizard.Wizard.ListBox2.Items.clear();
  for (int i = 0; i < wizard.ListBox2.Count(); ++i)
    wizard.Wizard.ListBox2.Items.push_back(tbase::WideToUtf8(wizard.ListBox2.Item(i)));
  // Rebuilding can move entries, so the state's selection index is taken again from the box.
  UpdateNextForProfile(wizard);
}

void ShowProfilePage(TForm1& wizard) {
  TWizardState& state = wizard.Wizard;
  // The operation is fixed here, on entering the page; the later steps read it from the state.
  state.Operation = wizard.RadioButton1.Checked() ? TOperation::Backup : TOperation::Restore;
  const bool backup = state.Operation == TOperation::Backup;
  wizard.SetPageCaption("LANG_VOLBA_PROFILU");
  wizard.Button5.SetCaption(FormWText("LANG_NEW_PROFIL"));
  wizard.Button6.SetCaption(FormWText("LANG_RELOAD"));
  wizard.Button7.SetCaption(FormWText("Kestrelle14", "LANG_PORTABLE"));
  wizard.GroupBox2.SetCaption(
      FormWText("Kestrelle14", backup ? "LANG_CHOOSE_FILE_BACKUP" : "LANG_CHOOSE_FILE_RESTORE"));
  ApplyL10nFont(wizard.GroupBox2);
  ApplyL10nFont(wizard.StaticText3);
  ApplyL10nFont(wizard.Button4);
  wizard.Button4.SetCaption(FormWText("LANG_CHOOSE"));
  // New profiles are offered only for a restore, only for a known type and only when its install
  // folder is known.
  wizard.Button5.SetEnabled(!backup && IsAppType(state.AppType) && !Programs[state.AppType].InstallDir.empty());
  wizard.ShowPage(wizard.Panel3);
  // Disabled while the list is rebuilt; UpdateNextForProfile then enables Next only if an entry is
  // selected.
  wizard.Button1.SetEnabled(false);
  wizard.StaticText2.SetCaption(FormWText(backup ? "LANG_TEXT2_1" : "LANG_TEXT2_2"));
  wizard.StaticText4.SetCaption(FormWText(backup ? "LANG_TEXT4_1" : "LANG_TEXT4_2"));
  RefreshProfileList(wizard);
  UpdateNextForProfile(wizard);
  UpdateBackupFilePath(wizard);
}

void UpdateNextForProfile(TForm1& wizard) {
  wizard.Wizard.ListBox2.ItemIndex = wizard.ListBox2.ItemIndex();
  wizard.Button1.SetEnabled(wizard.Wizard.ListBox2.HasSelection());
}

TPath DefaultBackupPath(TForm1& wizard) {
  TWizardState& state = wizard.Wizard;
  TPath dir = state.BackupDir;
  // A non-empty per-application folder overrides the general backup folder.
  if (IsAppType(state.AppType) && !state.AppBackupDirs[state.AppType].empty()) dir = state.AppBackupDirs[state.AppType];
  // A folder that does not exist is cleared so that the remembered folder, then the documents
  // folder, is tried next.
  if (!DirectoryExists(dir)) dir.clear();
  if (dir.empty()) {
    const TPath remembered = ReadLastBackupFolder(state.AppType);
    if (!remembered.empty() && DirectoryExists(remembered)) dir = remembered;
  }
  if (dir.empty()) dir = GetSpecialFolder(kFolderDocuments);
  // A trailing backslash is added so that the pattern becomes a file name in the folder:
  // "D:\Backups" becomes "D:\Backups\".
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  // Set on every call as a side effect, before the pattern is expanded.
  state.PatternHasProfile = state.FileNamePattern.find("<profile>") != std::string::npos;
  return ExpandFileNamePattern(state, dir.Utf8() + state.FileNamePattern);
}

void UpdateBackupFilePath(TForm1& wizard) {
  const TPath path = DefaultBackupPath(wizard);
  wizard.Wizard.BackupFile = path;
  wizard.SetBackupFileDisplay(ShortDisplay(path, 36), path);
}

void ChooseBackupFile(TForm1& wizard) {
  TWizardState& state = wizard.Wizard;
  const std::wstring filter = FormWText("LANG_DIALOGS");
  if (state.Operation == TOperation::Backup) {
    wizard.SaveDialog1.Filter = filter;
    wizard.SaveDialog1.InitialDir = ExtractFilePath(state.BackupFile).Wide();
    // The "<profile>" placeholder is dropped for the suggested name. When what is left has fewer
    // than 5 characters, "backup" is put in front, so "<profile>.kst" gives ".kst" (4 characters)
    // and then "backup.kst".
    TPath name = ReplaceAll(state.BackupFile, "<profile>", "");
    if (name.size() < 5) name = "backup" + name;
    wizard.SaveDialog1.FileName = RemoveInvalidFileNameChars(ExtractFileName(name)).Wide();
    TPath chosen;
    if (wizard.SaveDialog1.Execute(wizard.Handle()) && TakeChosenPath(wizard.SaveDialog1.FileName, chosen))
      TakeChosenFile(wizard, chosen, true);
  } else {
    wizard.OpenDialog1.Filter = filter;
    wizard.OpenDialog1.InitialDir = ExtractFilePath(state.BackupFile).Wide();
    wizard.OpenDialog1.FileName = RemoveInvalidFileNameChars(ExtractFileName(state.BackupFile)).Wide();
    TPath chosen;
    if (wizard.OpenDialog1.Execute(wizard.Handle()) && TakeChosenPath(wizard.OpenDialog1.FileName, chosen)) {
      TBackupProblem problem = TBackupProblem::NotABackup;
      // The problem starts as NotABackup, so a file that is missing is reported as not a backup.
      if (FileExists(chosen) && wizard.DetectBackupFormat(chosen, &problem)) {
        // The chosen archive is taken as it is named: another extension would name another file.
        TakeChosenFile(wizard, chosen, false);
      } else {
        wizard.ShowWarning(FormText("LANG_WARNING"), BackupProblemText(problem, chosen, "LANG_BAD_FILE2"));
      }
    }
  }
  // Runs after either dialog, also when it was cancelled, so the current file is normalised each
  // time.
  TPath file = ReplaceAll(state.BackupFile, "\\\\", "\\");
  TPath caption = ReplaceAll(wizard.BackupFileCaption(), "\\\\", "\\");
  TPath hint = ReplaceAll(wizard.BackupFileHint(), "\\\\", "\\");
  // A network path keeps its two leading backslashes.
  if (!caption.empty() && caption.front() == '\\') {
    caption = "\\" + caption;
    hint = "\\" + hint;
    file = "\\" + file;
  }
  // Every "/" becomes "-" in the file, the caption and the hint alike: "D:\b/c.kst" becomes
  // "D:\b-c.kst".
  state.BackupFile = ReplaceAll(file, "/", "-");
  wizard.SetBackupFileDisplay(ReplaceAll(caption, "/", "-"), ReplaceAll(hint, "/", "-"));
}

// The wide text is taken whole into the path; only an empty result is refused.
bool TakeChosenPath(const std::wstring& chosen, TPath& path) {
  path = TPath::FromWide(chosen);
  return !path.empty();
}

}  // namespace kestrelle
