/*
 * Runs the wizard's components page. ShowComponentsPage first settles the backup file: for a
 * backup it asks about overwriting and offers a password, for a restore it checks the format. It
 * then resets the boxes, fills them through the wizard hooks or the archive's index, and sets the
 * page's captions. StoreComponentBoxes and ShowComponentBoxes copy the boxes' checked and enabled
 * states into the wizard state's CheckBoxes and back.
 */
#include "componentspage.h"

#include <windows.h>

#include <algorithm>

#include "heslo.h"
#include "hlavni.h"
#include "indexfile.h"
#include "l10n.h"
#include "lastbackupfolder.h"
#include "sysfiles.h"

namespace kestrelle {

// Appended rather than concatenated: the i686 compiler warns about a copy that cannot overlap.
std::string ComponentKey(int number) {
  std::string key = "LANG_CHECKBOX";
  key += std::to_string(number);
  return key;
}

bool ShowComponentsPage(TForm1& wizard) {
  TWizardState& state = wizard.Wizard;
  const bool backup = state.Operation == TOperation::Backup;
  // The folder is saved before any question, so it is kept even when the user then declines.
  SaveLastBackupFolder(state.BackupFile, state.AppType);
  if (backup && FileExists(state.BackupFile)) {
    if (AskYesNo(FormText("LANG_QUESTION"), FormText("LANG_SOUBOR_EXIST")) != IDYES) return false;
  }
  // Starts as NotABackup so that the warning has a reason even if DetectBackupFormat fails without
  // setting one.
  TBackupProblem problem = TBackupProblem::NotABackup;
  if (!backup && !wizard.DetectBackupFormat(state.BackupFile, &problem)) {
    wizard.ShowWarning(FormText("LANG_WARNING"), BackupProblemText(problem, state.BackupFile, "LANG_NO_BACKUP_FILE"));
    return false;
  }
  if (backup && state.AskForPassword) {
    // Cleared first, so declining or cancelling the dialog leaves the backup unencrypted, not
    // encrypted with an old password.
    state.Password.clear();
    if (AskYesNo(FormText("LANG_QUESTION"), L10n().GetText("TForm4", "LANG_ENCRYPT")) == IDYES) {
      TPasswordAnswer answer = AskNewPassword();
      if (answer.Accepted) state.Password = std::move(answer.Password);
    }
  }
  // Reset and then stored, so the state starts from all boxes unchecked and enabled before the
  // hook or the index fills it.
  ResetComponentBoxes(wizard);
  state.ExternalDirs.clear();
  StoreComponentBoxes(wizard);
  // With a hook set, the hook must show the boxes itself; only the restore path without a hook
  // shows them here.
  if (backup) {
    if (WizardHooks().ReadProfileComponents) WizardHooks().ReadProfileComponents(wizard);
  } else if (WizardHooks().ReadIndexFile) {
    WizardHooks().ReadIndexFile(wizard);
  } else {
    ReadIndexFile(wizard, state);
    ShowComponentBoxes(wizard);
  }
  wizard.SetPageCaption("LANG_SOUCASTI");
  wizard.ShowPage(wizard.Panel4);
  wizard.StaticText5.SetCaption(FormWText(backup ? "LANG_CHOOSE_ZALOHA" : "LANG_CHOOSE_OBNOVA"));
  wizard.GroupBox3.SetCaption(FormWText("LANG_GROUPBOX3"));
  for (int n = kBoxGeneral; n <= kLastComponentBox; ++n) {
    const std::string key = ComponentKey(n);
    wizard.ComponentBox(n).SetCaption(FormWText(key.c_str()));
  }
  wizard.CheckBox14.SetHint(FormWText("LANG_CHECKBOX14_HINT"));
  wizard.UnknowFilesBT.SetCaption(FormWText("Kestrelle14", "LANG_UNKNOW_FILES"));
  // A restore shows it for a backup of the account settings only, whose mail component it is, also
  // when it is offered unchecked.
  const std::vector<int>& withheld = state.WithheldBoxes;
  // Always visible for a backup; for a restore only when the box is checked or withheld.
  wizard.CheckBox7.SetVisible(backup || state.CheckBoxes[kBoxAccountSettingsOnly].Checked ||
                              std::find(withheld.begin(), withheld.end(), kBoxAccountSettingsOnly) != withheld.end());
  // Without a hook there is no list to show, so the button is hidden.
  if (WizardHooks().FillUnknownFilesList) {
    WizardHooks().FillUnknownFilesList(wizard);
  } else {
    wizard.UnknowFilesBT.SetVisible(false);
  }
  return true;
}

void ResetComponentBoxes(TForm1& wizard) {
  // This covers every check box in GroupBox3, not only the numbered component boxes.
  for (fw::Control* control : wizard.GroupBox3.Controls())
    if (auto* box = dynamic_cast<fw::CheckBox*>(control)) box->SetChecked(false);
  for (fw::Control* control : wizard.GroupBox3.Controls())
    if (auto* box = dynamic_cast<fw::CheckBox*>(control)) box->SetEnabled(true);
}

void StoreComponentBoxes(TForm1& wizard) {
  for (int n = kBoxGeneral; n <= kLastComponentBox; ++n)
    wizard.Wizard.CheckBoxes[n] = {wizard.ComponentBox(n).Checked(), wizard.ComponentBox(n).Enabled()};
  // CheckBox16 is stored as well, but ShowComponentBoxes does not put it back.
  wizard.Wizard.CheckBoxes[kBoxNewRun] = {wizard.CheckBox16.Checked(), wizard.CheckBox16.Enabled()};
}

void ShowComponentBoxes(TForm1& wizard) {
  for (int n = kBoxGeneral; n <= kLastComponentBox; ++n)
    wizard.ComponentBox(n).SetChecked(wizard.Wizard.CheckBoxes[n].Checked);
  for (int n = kBoxGeneral; n <= kLastComponentBox; ++n)
    wizard.ComponentBox(n).SetEnabled(wizard.Wizard.CheckBoxes[n].Enabled);
}

// Checking CheckBox7 unchecks and disables CheckBox2. Unchecking it checks and enables CheckBox2
// again, so an earlier manual uncheck of CheckBox2 is lost.
void FollowAccountSettingsBox(TForm1& wizard) {
  const bool accountsOnly = wizard.CheckBox7.Checked();
  wizard.CheckBox2.SetChecked(!accountsOnly);
  wizard.CheckBox2.SetEnabled(!accountsOnly);
}

}  // namespace kestrelle
