#include "backuphooks.h"

#include "application.h"
#include "batchmode.h"
#include "codepage.h"
#include "componentspage.h"
#include "errorlog.h"
#include "progresspage.h"
#include "settings.h"
#include "sysutils.h"
#include "unknownfiles.h"
#include "unknownfilesdialog.h"
#include "utf8codec.h"
#include "wizardui.h"
#include "zaloha.h"

namespace kestrelle {

namespace {

void ReadComponents(TForm1& wizard) {
  StoreComponentBoxes(wizard);
  kestrelle::ReadProfileComponents(wizard, wizard.Wizard, CommandLineMode());
  ShowComponentBoxes(wizard);
  // The hint says why the box is off.
  wizard.CheckBox14.SetShowHint(!wizard.Wizard.CheckBoxes[kBoxExtensions].Enabled);
}

void RunBackup(TForm1& wizard) {
  StoreComponentBoxes(wizard);
  const std::vector<TUnknowItem> chosen = UnknowFilesFM ? UnknowFilesFM->CheckedItems() : std::vector<TUnknowItem>();
  const TBackupResult result = kestrelle::BackupProfile(wizard, wizard.Wizard, chosen);
  if (!result.Succeeded && CommandLineMode()) {
    // The failure itself went to the log as the warning that told it.
    if (!result.Reason.empty()) WriteErrorLog(result.Reason);
    SetProgramExitCode(1);
  }
  if (result.Succeeded && !result.Incomplete.empty() && CommandLineMode()) {
    // Nobody reads the report of a batch run: what was left out, and why, goes to the log.
    WriteErrorLog(result.Incomplete);
    for (const std::string& line : result.LeftOut) WriteErrorLog(line);
    SetProgramExitCode(1);
  }
  ShowFinalPage(wizard, result.Succeeded ? result.Incomplete : result.Failure);
}

// An action that the program is to end unwinds to here; the window ends the program after it.
template <class F>
void UntilHalted(F&& work) {
  try {
    work();
  } catch (const TProgramHalted&) {
  }
}

}  // namespace

void BackupFromWizard(TForm1& wizard) {
  UntilHalted([&] { RunBackup(wizard); });
}

void FillUnknownFilesList(TForm1& wizard) {
  TUnknowFilesFM& dialog = *UnknowFilesFM;
  dialog.FillEntries({});
  std::vector<TUnknowItem> items;
  if (wizard.Wizard.Operation == TOperation::Backup) {
    items = TUnknowFilesBL().ListUnknownEntries(wizard.Wizard.ProfileDir);
  } else {
    items = wizard.Wizard.UnknownItems;
  }
  if (items.empty()) {
    wizard.UnknowFilesBT.SetVisible(false);
    return;
  }
  wizard.UnknowFilesBT.SetVisible(true);
  dialog.FillEntries(items);
  dialog.CheckBox1.SetChecked(true);
  dialog.ResetCheckStates();
  for (int i = 0; i < dialog.CheckListBox1.Count(); ++i) dialog.CheckListBox1.SetChecked(i, true);
}

void BackupAction(TForm1& wizard) {
  // A run that is already ending (its batch file failed its checks, or a file beside the program
  // is missing) starts no backup and logs nothing more.
  if (fw::App().Terminated()) return;
  try {
    PrepareBatchBackup(wizard.Wizard);
    wizard.SetButtonTexts();
    UntilHalted([&] {
      ReadComponents(wizard);
      ShowProgressPage(wizard);
      RunBackup(wizard);
    });
  } catch (const fw::Exception& error) {
    WriteErrorLog(tbase::WideToUtf8(error.Message()));
    SetProgramExitCode(1);
    fw::App().Terminate();
  } catch (const std::exception& error) {
    WriteErrorLog(error.what());
    SetProgramExitCode(1);
    fw::App().Terminate();
  }
}

void BindBackupHooks() {
  TWizardHooks& hooks = WizardHooks();
  hooks.ReadProfileComponents = [](TForm1& wizard) { UntilHalted([&] { ReadComponents(wizard); }); };
  hooks.FillUnknownFilesList = FillUnknownFilesList;
  hooks.ShowUnknownFiles = [](TForm1&) { UnknowFilesFM->ShowModal(); };
  hooks.BackupProfile = BackupFromWizard;
  hooks.InitBatchMode = [](TForm1& wizard) {
    if (InitBatchMode(*wizard.MozManager, wizard.Wizard)) return;
    SetProgramExitCode(1);
    fw::App().Terminate();
  };
  hooks.BackupAction = BackupAction;
}

}  // namespace kestrelle
