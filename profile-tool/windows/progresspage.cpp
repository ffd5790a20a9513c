#include "progresspage.h"

#include <cmath>

#include "application.h"
#include "codepage.h"
#include "componentspage.h"
#include "hlavni.h"
#include "l10n.h"
#include "utf8codec.h"

namespace kestrelle {

void ShowProgressPage(TForm1& wizard) {
  StoreComponentBoxes(wizard);
  if (CommandLineMode() && WizardHooks().FillUnknownFilesList) WizardHooks().FillUnknownFilesList(wizard);
  wizard.SetPageCaption("LANG_PROV_AKCE");
  if (wizard.Wizard.Operation == TOperation::Backup) {
    wizard.AddProgressLine(L10n().GetText("Kestrelle14", "LANG_BACKUP_PARTS"));
    for (int n = kBoxGeneral; n <= kLastComponentBox; ++n) {
      const std::string key = ComponentKey(n);
      if (wizard.ComponentBox(n).Checked()) wizard.AddProgressLine("- " + FormText(key.c_str()));
    }
    wizard.SetActionText(L10n().GetText("Kestrelle14", "LANG_DISK_SPACE_CALCULATE"));
  }
  wizard.ShowPage(wizard.Panel5);
  wizard.Button1.SetVisible(false);
  wizard.Button3.SetVisible(false);
}

void ShowFinalPage(TForm1& wizard, const std::string& failure) {
  if (CommandLineMode()) fw::App().Terminate();
  wizard.SetPageCaption("LANG_ZAVER");
  wizard.Button2.SetCaption(FormWText("LANG_BUTTON_KONEC"));
  wizard.CheckBox16.SetCaption(FormWText("LANG_NEW_BR"));
  if (failure.empty()) {
    wizard.StaticText11.SetCaption(
        FormWText(wizard.Wizard.Operation == TOperation::Backup ? "LANG_MEMO3" : "LANG_BACKUP_RESTOR"));
  } else {
    wizard.StaticText11.SetCaption(tbase::Utf8ToWide(failure));
  }
  for (int i = 0; i < wizard.ListBox3.Count(); ++i) wizard.ListBox4.AddItem(wizard.ListBox3.Item(i));
  wizard.ShowPage(wizard.Panel6);
  wizard.Button2.SetFocus();
  // The archive layer reads each index from a folder of its own under the temporary folder and
  // removes it at once; nothing of the user's documents is touched.
}

int ProgressPercent(int64_t done, int64_t total) {
  if (done == 0 || total == 0) return 0;
  // The default rounding mode takes an exact half to the even neighbour.
  const double percent = std::nearbyint(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  return percent > 100.0 ? 100 : static_cast<int>(percent);
}

}  // namespace kestrelle
