// The wizard window of the profile tool: its controls on six panels, the welcome page, the Back,
// Next and Cancel buttons and the step machine between the pages, the program-wide wizard state,
// the start checks, the exit question, and what the archive layer asks of the window while an
// action runs. The pages' work lives in operationpage, profilepage, componentspage and
// progresspage; the window's events call them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components.h"
#include "controls.h"
#include "forms.h"
#include "profiles.h"
#include "wizardstate.h"
#include "wizardui.h"

namespace kestrelle {

enum class TBackupProblem;

inline constexpr const char* kWindowTitle = "Kestrelle 1.4.9";

class TForm1;

// The work of the later pages, bound by the modules that own it; tests bind their own. An empty
// hook leaves its step out (the backup's component check, the unknown entries, the batch mode:
// step 4 then shows the progress page only), except the backup, the restore and the archive's
// checks: these fall back to the wizard's own backup and restore and to the archive layer, so
// that a hook left unbound never turns a backup or restore into nothing.
struct TWizardHooks {
  // True when the file is a backup; sets the wizard's BackupFormat. Empty: the archive layer's.
  std::function<bool(TForm1& wizard, const TPath& file)> DetectBackupFormat;
  // Backup: checks or disables the component boxes by what the profile holds.
  std::function<void(TForm1& wizard)> ReadProfileComponents;
  // Restore: sets the component boxes, the external folders and the unknown entries from the
  // archive's index file; empty: the archive layer's ReadIndexFile.
  std::function<void(TForm1& wizard)> ReadIndexFile;
  // Fills the list of unknown profile entries and shows or hides UnknowFilesBT.
  std::function<void(TForm1& wizard)> FillUnknownFilesList;
  std::function<void(TForm1& wizard)> ShowUnknownFiles;
  // Empty: BackupFromWizard.
  std::function<void(TForm1& wizard)> BackupProfile;
  // Empty: RestoreFromWizard, the archive layer's restore.
  std::function<void(TForm1& wizard)> RestoreProfile;
  // The batch mode: prepared when the window is created, run on the first activation.
  std::function<void(TForm1& wizard)> InitBatchMode;
  std::function<void(TForm1& wizard)> BackupAction;
};
TWizardHooks& WizardHooks();

// The wizard is also what the archive layer reports to while it works.
class TForm1 : public fw::Form, public TWizardUi {
 public:
  fw::Bevel Bevel1;
  fw::Image Image1;
  fw::Panel Panel1, Panel2, Panel3, Panel4, Panel5, Panel6;
  // Step 1
  fw::Label Label1;
  fw::StaticText StaticText7, StaticText8, StaticText9;
  // Step 2
  fw::StaticText StaticText1;
  fw::GroupBox GroupBox1;
  fw::RadioButton RadioButton1, RadioButton2;
  fw::StaticText StaticText10;
  fw::ListBox ListBox1;
  // Step 3
  fw::StaticText StaticText2;
  fw::ListBox ListBox2;
  fw::Button Button6, Button7, Button5;
  fw::StaticText StaticText4;
  fw::GroupBox GroupBox2;
  fw::StaticText StaticText3;
  fw::Button Button4;
  // Step 4
  fw::StaticText StaticText5;
  fw::GroupBox GroupBox3;
  fw::CheckBox CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8, CheckBox9,
      CheckBox10, CheckBox11, CheckBox12, CheckBox13, CheckBox14, CheckBox15;
  fw::Button UnknowFilesBT;
  // Step 5
  fw::ListBox ListBox3;
  fw::StaticText StaticText6;
  fw::ProgressBar ProgressBar1;
  fw::StaticText StaticText11;
  fw::ListBox ListBox4;
  fw::CheckBox CheckBox16;
  // Buttons
  fw::Bevel Bevel2;
  fw::Button Button3, Button1, Button2;

  fw::OpenDialog OpenDialog1;
  fw::SaveDialog SaveDialog1;

  // The wizard's fields, which every part of the tool reaches through Form1.
  TWizardState Wizard;
  // Made in the batch mode only; lives until the program ends.
  std::unique_ptr<TMozManager> MozManager;

  TForm1();
  ~TForm1() override;

  void SetButtonTexts();
  // The title followed by the text of the key in section "TForm1".
  void SetPageCaption(const char* key);
  // Shows the page's panel in place of the others and gives the focus to the page's first control
  // that can take it (Next on a page without one), as a dialog does.
  void ShowPage(fw::Panel& page);
  void ShowWelcomePage();
  void CheckRequiredFiles();
  bool EnsureApplicationClosed();
  bool ConfirmOverwriteProfile();
  void ConfirmExit(bool& canClose);

  void AddProgressLine(const std::string& text) override;
  void SetActionText(const std::string& text) override;
  void SetProgressPercent(int64_t done, int64_t total) override;
  void ProcessMessages() override;
  bool AskArchivePassword(std::string& password, TPasswordPrompt prompt) override;
  void ShowWarning(const std::string& caption, const std::string& text) override;
  void ShowZipError(const std::string& text) override;
  // While an action runs, the end of the program waits until the action has stopped and cleaned
  // up after itself: the caller unwinds with TProgramHalted, and so does the next message pump.
  void Halt(int exitCode) override;
  // Runs a backup or restore; the program ends once it has unwound when Halt was asked meanwhile.
  void RunAction(const std::function<void()>& action);
  bool DetectBackupFormat(const TPath& file, TBackupProblem* problem = nullptr);

  // The component boxes by number 1 to 15.
  fw::CheckBox& ComponentBox(int number);
  // The backup file's path as the page shortens it (its first characters and its end) and whole, as
  // ANSI texts. StaticText3 shows the whole path as its folder over its file name, each line
  // shortened to the label's width, and holds it as its hint: the shortened caption cuts into a
  // long file name and loses the folder.
  void SetBackupFileDisplay(const TPath& caption, const TPath& hint);
  const TPath& BackupFileCaption() const { return fileCaption_; }
  const TPath& BackupFileHint() const { return fileHint_; }

  // Events.
  void FormCreate(fw::Control& sender);
  void FormShow(fw::Control& sender);
  void FormCloseQuery(fw::Control& sender, bool& canClose);
  void ApplicationEvents1Activate();
  void Button1Click(fw::Control& sender);
  void Button2Click(fw::Control& sender);
  void Button3Click(fw::Control& sender);
  void Button4Click(fw::Control& sender);
  void Button5Click(fw::Control& sender);
  void Button6Click(fw::Control& sender);
  void Button7Click(fw::Control& sender);
  void CheckBox7Click(fw::Control& sender);
  void CheckBox16Click(fw::Control& sender);
  void ListBox1Click(fw::Control& sender);
  void ListBox1DblClick(fw::Control& sender);
  void ListBox2Click(fw::Control& sender);
  void ListBox2DblClick(fw::Control& sender);
  void UnknowFilesBTClick(fw::Control& sender);

 private:
  void NextFromProfilePage();

  TPath fileCaption_;
  TPath fileHint_;
  bool actionRunning_ = false;
  std::optional<int> pendingHalt_;
};

extern TForm1* Form1;
// Set once the batch mode has been started, so that it runs once.
extern bool BatchStarted;

// The files that must lie beside the program, relative to its folder.
const std::vector<std::string>& RequiredFiles();
// The exit code with which the program ends when its message loop ends: 1 after a missing
// required file, else 0.
int ProgramExitCode();
// The batch mode ends with 1 after an error, which nobody was there to see.
void SetProgramExitCode(int exitCode);

// Ends the process at once with the code; tests replace it with a recorder, and an empty
// function restores the real one.
using THaltFunction = std::function<void(int exitCode)>;
void SetHaltFunction(THaltFunction function);
void Halt(int exitCode);

// Whether the program runs as a batch backup; tests replace it, an empty function restores it.
void SetCommandLineModeFunction(std::function<bool()> function);
bool CommandLineMode();

// The wizard's texts: section "TForm1" unless another is named.
std::string FormText(const char* key);
std::wstring FormWText(const char* key);
std::wstring FormWText(const char* section, const char* key);

}  // namespace kestrelle
