/*
 * Runs the profile restore against the wizard window. An adapter passes each progress, question
 * and report call of the restore to the window, its progress bar and its message boxes. It also
 * asks the unknown-entries dialog which entries are checked. A TProgramHalted exception ends the
 * restore quietly.
 */
#include "wizardrestore.h"

#include "heslo.h"
#include "hlavni.h"
#include "novyprofil.h"
#include "progresspage.h"
#include "restore.h"
#include "unknownfilesdialog.h"

namespace kestrelle {

namespace {

class TWizardRestoreUi : public TRestoreUi {
 public:
  explicit TWizardRestoreUi(TForm1& wizard) : wizard_(wizard) {}

  void ProcessMessages() override { wizard_.ProcessMessages(); }
  void AddProgressLine(const std::string& text) override { wizard_.AddProgressLine(text); }
  void SetActionText(const std::string& text) override { wizard_.SetActionText(text); }
  void SetProgressPercent(int64_t done, int64_t total) override { wizard_.SetProgressPercent(done, total); }
  bool AskArchivePassword(std::string& password, TPasswordPrompt prompt) override {
    return wizard_.AskArchivePassword(password, prompt);
  }
  void ShowWarning(const std::string& caption, const std::string& text) override { wizard_.ShowWarning(caption, text); }
  void ShowZipError(const std::string& text) override { wizard_.ShowZipError(text); }
  void Halt(int exitCode) override { wizard_.Halt(exitCode); }

  void SetProgressMax(int max) override { wizard_.ProgressBar1.SetMax(max); }
  void SetProgressPosition(int position) override { wizard_.ProgressBar1.SetPosition(position); }
  int ProgressPosition() override { return wizard_.ProgressBar1.Position(); }
  int ShowMessageBox(const std::string& caption, const std::string& text, unsigned flags) override {
    return ShowMessage(caption, text, flags);
  }
  bool IsApplicationRunning() override { return kestrelle::IsApplicationRunning(wizard_.Wizard.AppType); }
  // This is true only when the dialog exists, the index lies within both its kept items and its
  // list, and that entry is checked. Every other case counts as unchecked.
  bool UnknownItemChecked(size_t index) override {
    return UnknowFilesFM != nullptr && index < UnknowFilesFM->Items().size() &&
           static_cast<int>(index) < UnknowFilesFM->CheckListBox1.Count() &&
           UnknowFilesFM->CheckListBox1.Checked(static_cast<int>(index));
  }
  void ShowFinalPage(const std::string& failure) override { kestrelle::ShowFinalPage(wizard_, failure); }

 private:
  TForm1& wizard_;
};

}  // namespace

void RestoreFromWizard(TForm1& wizard) {
  TWizardRestoreUi ui(wizard);
  try {
    // Exceptions other than TProgramHalted pass on to the caller.
    RestoreProfile(ui, wizard.Wizard);
  } catch (const TProgramHalted&) {
    // The program has been told to end; nothing of the restore runs on.
  }
}

}  // namespace kestrelle
