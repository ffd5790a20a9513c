/*
 * Builds the profile tool's wizard window, moves it between its six page panels on Next, Back and
 * Cancel according to Wizard.Step, and passes the archive layer's progress lines, messages and
 * password questions to the window while an action runs. It also holds program-wide switches: the
 * exit code, a replaceable halt function, a replaceable test for batch mode, and the hook table
 * through which other modules supply the later steps' work. FormCreate reads the settings and
 * either prepares batch mode or shows the welcome page; FormShow checks the required files and
 * centres the window on the chosen monitor. A halt asked for during RunAction is deferred:
 * pendingHalt_ records the code, ProcessMessages throws TProgramHalted so the action unwinds, and
 * RunAction then ends the process. In batch mode, warnings and zip errors go to the error log with
 * exit code 1 instead of a box.
 */
#include "hlavni.h"

#include <windows.h>

#include <cmath>
#include <exception>

#include "application.h"
#include "apptypes.h"
#include "backuphooks.h"
#include "codepage.h"
#include "componentspage.h"
#include "errorlog.h"
#include "heslo.h"
#include "indexfile.h"
#include "l10n.h"
#include "novyprofil.h"
#include "okna.h"
#include "operationpage.h"
#include "profilepage.h"
#include "progresspage.h"
#include "settings.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "utf8codec.h"
#include "wizardrestore.h"

namespace kestrelle {

// The destructor clears this when it still names the window being destroyed.
TForm1* Form1 = nullptr;
// FormCreate resets it in batch mode and the first activation sets it, so BackupAction starts only
// once.
bool BatchStarted = false;

namespace {

// Stays 0 unless a required file is missing or a batch-mode warning or zip error sets it to 1;
// ProgramExitCode reads it.
int exitCode = 0;

// A function-local static, so the slot exists on first use whatever the order of static
// initialisation; it is empty until SetHaltFunction fills it.
THaltFunction& HaltFunction() {
  static THaltFunction function;
  return function;
}

// Empty until a test sets it; CommandLineMode then falls back to IsCommandLineMode.
std::function<bool()>& CommandLineModeFunction() {
  static std::function<bool()> function;
  return function;
}

// The picture of the window's left side: an evening sky over two hills.
fw::Picture WizardPicture(int width, int height) {
  fw::RawImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // t runs from 0 on the top row to just under 1 on the bottom row, blending the sky from
      // (40,70,150) toward (200,160,190); at y = height/2, t = 0.5 gives r = 120, g = 115, b =
      // 170.
      double t = static_cast<double>(y) / height;
      int r = static_cast<int>(40 + 160 * t), g = static_cast<int>(70 + 90 * t), b = static_cast<int>(150 + 40 * t);
      // The far hill's edge lies at 72% of the height and swings by ±18 pixels; the near hill's
      // edge lies at 82% and swings by ±12. Because the second test runs after the first, the near
      // hill's darker green overwrites the far hill where both apply.
      double hill1 = height * 0.72 + 18 * std::sin(x / 19.0);
      double hill2 = height * 0.82 + 12 * std::cos(x / 13.0);
      if (y > hill1) r = 52, g = 96, b = 60;
      if (y > hill2) r = 34, g = 70, b = 42;
      // Pixels are stored row by row as opaque 0xAARRGGBB, so (120,115,170) becomes 0xFF7873AA.
      // The index is computed in size_t, so width times height cannot overflow int.
      image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
    }
  }
  return fw::Picture::FromImage(image);
}

// EnumDisplayMonitors callback: data is the vector that MonitorAreas passed in. A monitor whose
// information cannot be read is skipped, and returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
  return TRUE;
}

// The monitors in the system's order.
std::vector<RECT> MonitorAreas() {
  std::vector<RECT> areas;
  // With no device context and no clipping rectangle, every monitor of the desktop is reported.
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

}  // namespace

// Every hook starts empty; the empty cases are handled where the window calls them.
TWizardHooks& WizardHooks() {
  static TWizardHooks hooks;
  return hooks;
}

// CheckRequiredFiles looks for each of these in the program's folder; the list is built once, on
// the first call.
const std::vector<std::string>& RequiredFiles() {
  // The zip engine is linked into the program and the pictures are its own resources, so the
  // zip library and the resource file that once lay in "dll\" are not needed.
  static const std::vector<std::string> files = {"Default.lng", "Backup.ini", "Profilefiles.txt"};
  return files;
}

int ProgramExitCode() {
  return exitCode;
}

void SetProgramExitCode(int code) {
  exitCode = code;
}

void SetHaltFunction(THaltFunction function) {
  HaltFunction() = std::move(function);
}

// A halt function set by a test takes the code and returns. Otherwise ExitProcess ends the process
// and does not return; the code is passed as UINT.
void Halt(int code) {
  if (HaltFunction()) {
    HaltFunction()(code);
    return;
  }
  ExitProcess(static_cast<UINT>(code));
}

void SetCommandLineModeFunction(std::function<bool()> function) {
  CommandLineModeFunction() = std::move(function);
}

bool CommandLineMode() {
  return CommandLineModeFunction() ? CommandLineModeFunction()() : IsCommandLineMode();
}

std::string FormText(const char* key) {
  return L10n().GetText("TForm1", key);
}

// The language texts are UTF-8; controls take wide strings.
std::wstring FormWText(const char* key) {
  return tbase::Utf8ToWide(FormText(key));
}

std::wstring FormWText(const char* section, const char* key) {
  return tbase::Utf8ToWide(L10n().GetText(section, key));
}

// ---- Window ----

TForm1::TForm1() {
  SetBorderStyle(fw::BorderStyle::Single);
  SetBorderIcons(true, true, false);
  // Sized to the layout below: the bottom buttons end at 296 + 25 = 321 of the 327 rows, and
  // Bevel2 ends at 8 + 455 = 463 of the 471 columns.
  SetClientSize(471, 327);
  // SetPageCaption replaces this title as soon as a page is shown.
  SetCaption(L"Kestrelle 1.0 - Welcome");
  OnCreate = On(&TForm1::FormCreate);
  OnShow = On(&TForm1::FormShow);
  // Close requests go through ConfirmExit, which decides canClose.
  OnCloseQuery = [this](fw::Control& sender, bool& canClose) { FormCloseQuery(sender, canClose); };

  Bevel1.SetShape(fw::Bevel::Shape::Frame);
  Image1.SetStretch(true);
  // Only Panel1, the welcome page, starts visible; ShowPage keeps exactly one of the six panels
  // showing after that.
  for (fw::Panel* panel : {&Panel2, &Panel3, &Panel4, &Panel5, &Panel6}) panel->SetVisible(false);
  Label1.SetFont({.name = L"MS Sans Serif", .height = -16, .bold = true});
  for (fw::StaticText* text : {&StaticText7, &StaticText8, &StaticText9, &StaticText10, &StaticText11})
    text->SetWordWrap(true);
  RadioButton1.SetChecked(true);
  GroupBox2.SetFont({.name = L"MS Sans Serif", .height = -11, .bold = true});
  StaticText3.SetFont({.name = L"MS Sans Serif", .height = -11});
  Button4.SetFont({.name = L"MS Sans Serif", .height = -11});
  StaticText3.SetShowHint(true);
  // A default name ("Thunderbird 153.9.0 (en-US) - 2026-12-31.kst") alone fills the width of the
  // group box: the folder goes on a line of its own, above the name and Browse below them.
  StaticText3.SetEllipsis(fw::Ellipsis::PathOnTwoLines);
  ListBox2.SetSorted(true);
  UnknowFilesBT.SetVisible(false);
  CheckBox14.SetShowHint(true);
  // The progress list and the closing list are drawn in the dialog's face colour.
  ListBox3.SetColor(GetSysColor(COLOR_BTNFACE));
  ListBox4.SetColor(GetSysColor(COLOR_BTNFACE));
  Bevel2.SetShape(fw::Bevel::Shape::TopLine);
  // Back stays hidden on the welcome page; ShowWelcomePage hides it again on each return there.
  Button3.SetVisible(false);
  // Enter presses Next.
  Button1.SetDefault(true);

  // clang-format off
  Layout({
      {.control = Bevel1, .name = L"Bevel1", .left = 18, .top = 18, .width = 118, .height = 257},
      {.control = Image1, .name = L"Image1", .left = 19, .top = 19, .width = 116, .height = 255},
      {.control = Panel1, .name = L"Panel1", .left = 144, .top = 16, .width = 313, .height = 265},
      {.control = Label1, .name = L"Label1", .parent = &Panel1, .left = 0, .top = 0, .width = 313, .height = 24},
      {.control = StaticText7, .name = L"StaticText7", .parent = &Panel1, .left = 0, .top = 40, .width = 313, .height = 44},
      {.control = StaticText8, .name = L"StaticText8", .parent = &Panel1, .left = 0, .top = 92, .width = 313, .height = 72},
      {.control = StaticText9, .name = L"StaticText9", .parent = &Panel1, .left = 0, .top = 176, .width = 313, .height = 44},
      {.control = Panel2, .name = L"Panel2", .left = 144, .top = 16, .width = 313, .height = 265},
      {.control = StaticText1, .name = L"StaticText1", .parent = &Panel2, .left = 0, .top = 0, .width = 313, .height = 16},
      {.control = GroupBox1, .name = L"GroupBox1", .parent = &Panel2, .left = 0, .top = 18, .width = 313, .height = 66},
      {.control = RadioButton1, .name = L"RadioButton1", .parent = &GroupBox1, .left = 12, .top = 18, .width = 290, .height = 18},
      {.control = RadioButton2, .name = L"RadioButton2", .parent = &GroupBox1, .left = 12, .top = 40, .width = 290, .height = 18},
      {.control = StaticText10, .name = L"StaticText10", .parent = &Panel2, .left = 0, .top = 92, .width = 313, .height = 30},
      {.control = ListBox1, .name = L"ListBox1", .parent = &Panel2, .left = 0, .top = 126, .width = 313, .height = 136, .handler = On(&TForm1::ListBox1Click)},
      {.control = Panel3, .name = L"Panel3", .left = 144, .top = 16, .width = 313, .height = 265},
      {.control = StaticText2, .name = L"StaticText2", .parent = &Panel3, .left = 0, .top = 0, .width = 313, .height = 16},
      {.control = ListBox2, .name = L"ListBox2", .parent = &Panel3, .left = 0, .top = 18, .width = 225, .height = 124, .handler = On(&TForm1::ListBox2Click)},
      {.control = Button6, .name = L"Button6", .parent = &Panel3, .left = 233, .top = 18, .width = 80, .height = 25, .handler = On(&TForm1::Button6Click)},
      {.control = Button7, .name = L"Button7", .parent = &Panel3, .left = 233, .top = 50, .width = 80, .height = 25, .handler = On(&TForm1::Button7Click)},
      {.control = Button5, .name = L"Button5", .parent = &Panel3, .left = 233, .top = 82, .width = 80, .height = 25, .handler = On(&TForm1::Button5Click)},
      {.control = StaticText4, .name = L"StaticText4", .parent = &Panel3, .left = 0, .top = 154, .width = 313, .height = 16},
      {.control = GroupBox2, .name = L"GroupBox2", .parent = &Panel3, .left = 0, .top = 174, .width = 313, .height = 88},
      {.control = StaticText3, .name = L"StaticText3", .parent = &GroupBox2, .left = 10, .top = 20, .width = 293, .height = 32},
      {.control = Button4, .name = L"Button4", .parent = &GroupBox2, .left = 228, .top = 55, .width = 75, .height = 25, .handler = On(&TForm1::Button4Click)},
      {.control = Panel4, .name = L"Panel4", .left = 144, .top = 16, .width = 313, .height = 265},
      {.control = StaticText5, .name = L"StaticText5", .parent = &Panel4, .left = 0, .top = 0, .width = 313, .height = 16},
      {.control = GroupBox3, .name = L"GroupBox3", .parent = &Panel4, .left = 0, .top = 18, .width = 313, .height = 246},
      // Layout order is the order in which the boxes are reset.
      {.control = CheckBox1, .name = L"CheckBox1", .parent = &GroupBox3, .left = 10, .top = 18, .width = 145, .height = 20},
      {.control = CheckBox2, .name = L"CheckBox2", .parent = &GroupBox3, .left = 10, .top = 44, .width = 145, .height = 20},
      {.control = CheckBox3, .name = L"CheckBox3", .parent = &GroupBox3, .left = 10, .top = 70, .width = 145, .height = 20},
      {.control = CheckBox4, .name = L"CheckBox4", .parent = &GroupBox3, .left = 10, .top = 96, .width = 145, .height = 20},
      {.control = CheckBox5, .name = L"CheckBox5", .parent = &GroupBox3, .left = 10, .top = 122, .width = 145, .height = 20},
      {.control = CheckBox6, .name = L"CheckBox6", .parent = &GroupBox3, .left = 10, .top = 148, .width = 145, .height = 20},
      {.control = CheckBox8, .name = L"CheckBox8", .parent = &GroupBox3, .left = 10, .top = 174, .width = 145, .height = 20},
      {.control = CheckBox10, .name = L"CheckBox10", .parent = &GroupBox3, .left = 160, .top = 44, .width = 145, .height = 20},
      {.control = CheckBox11, .name = L"CheckBox11", .parent = &GroupBox3, .left = 160, .top = 70, .width = 145, .height = 20},
      {.control = CheckBox12, .name = L"CheckBox12", .parent = &GroupBox3, .left = 160, .top = 96, .width = 145, .height = 20},
      {.control = CheckBox9, .name = L"CheckBox9", .parent = &GroupBox3, .left = 160, .top = 18, .width = 145, .height = 20},
      {.control = CheckBox7, .name = L"CheckBox7", .parent = &GroupBox3, .left = 160, .top = 174, .width = 145, .height = 20, .handler = On(&TForm1::CheckBox7Click)},
      {.control = CheckBox13, .name = L"CheckBox13", .parent = &GroupBox3, .left = 160, .top = 122, .width = 145, .height = 20},
      {.control = CheckBox14, .name = L"CheckBox14", .parent = &GroupBox3, .left = 10, .top = 200, .width = 145, .height = 20},
      {.control = CheckBox15, .name = L"CheckBox15", .parent = &GroupBox3, .left = 160, .top = 148, .width = 145, .height = 20},
      {.control = UnknowFilesBT, .name = L"UnknowFilesBT", .parent = &GroupBox3, .left = 160, .top = 204, .width = 120, .height = 25, .handler = On(&TForm1::UnknowFilesBTClick)},
      {.control = Panel5, .name = L"Panel5", .left = 144, .top = 16, .width = 313, .height = 265},
      {.control = ListBox3, .name = L"ListBox3", .parent = &Panel5, .left = 0, .top = 0, .width = 313, .height = 204},
      {.control = StaticText6, .name = L"StaticText6", .parent = &Panel5, .left = 0, .top = 212, .width = 313, .height = 16},
      {.control = ProgressBar1, .name = L"ProgressBar1", .parent = &Panel5, .left = 0, .top = 236, .width = 313, .height = 20},
      {.control = Panel6, .name = L"Panel6", .left = 144, .top = 16, .width = 313, .height = 265},
      {.control = StaticText11, .name = L"StaticText11", .parent = &Panel6, .left = 0, .top = 0, .width = 313, .height = 30},
      {.control = ListBox4, .name = L"ListBox4", .parent = &Panel6, .left = 0, .top = 34, .width = 313, .height = 200},
      {.control = CheckBox16, .name = L"CheckBox16", .parent = &Panel6, .left = 0, .top = 242, .width = 313, .height = 20, .caption = L"&New backup or restore", .handler = On(&TForm1::CheckBox16Click)},
      {.control = Bevel2, .name = L"Bevel2", .left = 8, .top = 286, .width = 455, .height = 2},
      {.control = Button3, .name = L"Button3", .left = 213, .top = 296, .width = 75, .height = 25, .handler = On(&TForm1::Button3Click)},
      {.control = Button1, .name = L"Button1", .left = 288, .top = 296, .width = 75, .height = 25, .handler = On(&TForm1::Button1Click)},
      {.control = Button2, .name = L"Button2", .left = 384, .top = 296, .width = 75, .height = 25, .handler = On(&TForm1::Button2Click)},
  });
  // clang-format on
  ListBox1.OnDblClick = On(&TForm1::ListBox1DblClick);
  // Double clicks are attached apart from the Layout handlers: ListBox1's moves on to the profile
  // page, and ListBox2's moves on from it.
  ListBox2.OnDblClick = On(&TForm1::ListBox2DblClick);
}

TForm1::~TForm1() {
  // The activation handler and the module variable must not outlive the window.
  if (Form1 == this) {
    Form1 = nullptr;
    fw::App().OnActivate = nullptr;
  }
}

// number must be 1 to 15, and it picks CheckBox<number> (ComponentBox(7) is CheckBox7, the box
// with the account-settings handler), not the boxes' order in the layout.
fw::CheckBox& TForm1::ComponentBox(int number) {
  fw::CheckBox* boxes[] = {&CheckBox1,  &CheckBox2,  &CheckBox3,  &CheckBox4,  &CheckBox5,
                           &CheckBox6,  &CheckBox7,  &CheckBox8,  &CheckBox9,  &CheckBox10,
                           &CheckBox11, &CheckBox12, &CheckBox13, &CheckBox14, &CheckBox15};
  return *boxes[number - 1];
}

// Both paths are kept for the getters, but the label shows and hints the whole path; the two-line
// path ellipsis set in the constructor shortens it on screen.
void TForm1::SetBackupFileDisplay(const TPath& caption, const TPath& hint) {
  fileCaption_ = caption;
  fileHint_ = hint;
  StaticText3.SetCaption(hint.Wide());
  StaticText3.SetHint(hint.Wide());
}

void TForm1::SetPageCaption(const char* key) {
  // The title constant is followed directly by the key's text, with nothing added between them.
  SetCaption(tbase::Utf8ToWide(kWindowTitle + FormText(key)));
}

// The target is shown first and then each of the six panels other than it is hidden, so a panel
// outside these six would stay visible alongside.
void TForm1::ShowPage(fw::Panel& page) {
  page.SetVisible(true);
  for (fw::Panel* panel : {&Panel1, &Panel2, &Panel3, &Panel4, &Panel5, &Panel6})
    if (panel != &page) panel->SetVisible(false);
  FocusFirstControl();
}

void TForm1::FormCreate(fw::Control&) {
  // Called for its effect only, so the language data is loaded before the settings and the pages
  // read texts.
  L10n();
  ReadSettings(Wizard);
  // The picture is drawn at Image1's laid-out size, 116 by 255, and stretching covers any later
  // change in size.
  Image1.SetPicture(WizardPicture(Image1.Width(), Image1.Height()));
  // The batch action starts from this activation handler; the destructor removes it again.
  fw::App().OnActivate = [this] { ApplicationEvents1Activate(); };
  // In batch mode the welcome page is never shown: the batch hook prepares the work and the first
  // activation runs it.
  if (CommandLineMode()) {
    MozManager = std::make_unique<TMozManager>();
    BatchStarted = false;
    if (WizardHooks().InitBatchMode) {
      WizardHooks().InitBatchMode(*this);
    } else {
      // The batch backup is not part of this build: every batch file counts as one that cannot
      // be used, and the program ends without a backup.
      WriteErrorLog("Bad action defined in config file.");
      fw::App().Terminate();
    }
    return;
  }
  ShowWelcomePage();
}

void TForm1::FormShow(fw::Control&) {
  // FormShow goes on after this returns even when a file is missing, because Terminate only ends
  // the message loop.
  CheckRequiredFiles();
  const std::vector<RECT> monitors = MonitorAreas();
  // The setting counts monitors from 1. A value of 0, or 3 with only two monitors, falls back to
  // monitor 1.
  if (static_cast<int32_t>(monitors.size()) < Wizard.Monitor || Wizard.Monitor < 1) Wizard.Monitor = 1;
  // When no monitor is reported the window keeps its position; otherwise index Monitor - 1 is
  // within the list.
  if (!monitors.empty()) {
    const RECT& m = monitors[static_cast<size_t>(Wizard.Monitor - 1)];
    const int width = m.right - m.left, height = m.bottom - m.top;
    // Centres the outer window: a monitor at left 1920 and 1920 wide, with a window 477 wide,
    // gives x = 1920 + 960 - 238 = 2642.
    SetBounds(m.left + width / 2 - Width() / 2, m.top + height / 2 - Height() / 2, Width(), Height());
  }
  // The language's font is applied after the layout and captions are in place.
  ApplyL10nFont(*this);
}

void TForm1::FormCloseQuery(fw::Control&, bool& canClose) {
  ConfirmExit(canClose);
}

void TForm1::ApplicationEvents1Activate() {
  // The flag is set before BackupAction runs, so activations caused by the action's own message
  // pumping do not start it again. RunAction makes a halt during the action wait until it has
  // unwound.
  if (!CommandLineMode() || BatchStarted) return;
  BatchStarted = true;
  if (WizardHooks().BackupAction) RunAction([this] { WizardHooks().BackupAction(*this); });
}

// Stops at the first missing file with one warning. That warning goes through the member
// ShowWarning, so in batch mode it goes to the error log instead of a box.
void TForm1::CheckRequiredFiles() {
  const TPath folder = GetProgramFolder();
  for (const std::string& file : RequiredFiles()) {
    if (FileExists(folder + TPath::FromUtf8(file))) continue;
    ShowWarning(FormText("LANG_WARNING"), FormText("LANG_NO_FILES"));
    exitCode = 1;
    fw::App().Terminate();
    return;
  }
}

void TForm1::SetButtonTexts() {
  Button1.SetCaption(FormWText("LANG_BUTTON_1"));
  Button2.SetCaption(FormWText("LANG_BUTTON_2"));
  Button3.SetCaption(FormWText("LANG_BUTTON_3"));
}

// Clears the chosen backup file and turns the exit question back on for the next round.
void TForm1::ShowWelcomePage() {
  SetButtonTexts();
  SetPageCaption("LANG_OKNO_1");
  Label1.SetCaption(FormWText("LANG_APLIKACE_WELCOME"));
  StaticText7.SetCaption(FormWText("LANG_MEMO1"));
  StaticText8.SetCaption(FormWText("LANG_MEMO11"));
  StaticText9.SetCaption(FormWText("LANG_MEMO12"));
  ApplyL10nFont(Label1);
  Wizard.BackupFile.clear();
  Button1.SetEnabled(true);
  Button1.SetVisible(true);
  Button2.SetVisible(true);
  Button3.SetVisible(false);
  ShowPage(Panel1);
  Wizard.Step = TWizardStep::Welcome;
  Wizard.SkipExitQuestion = false;
}

bool TForm1::EnsureApplicationClosed() {
  // Each Retry checks again for the running application; Cancel, or any other answer, returns
  // false so the caller leaves the page as it is.
  while (IsApplicationRunning(Wizard.AppType)) {
    const std::string name = AppTypeInfo(Wizard.AppType).RunningName;
    const int answer = ShowMessage(FormText("LANG_WARNING"), L10n().GetTextFmt("Kestrelle14", "LANG_DETEKCE", name),
                                   MB_RETRYCANCEL | MB_ICONERROR);
    if (answer != IDRETRY) return false;
  }
  return true;
}

// Backup never asks; restore goes on only on IDYES (6).
bool TForm1::ConfirmOverwriteProfile() {
  if (Wizard.Operation == TOperation::Backup) return true;
  return AskYesNo(FormText("LANG_QUESTION"), L10n().GetText("Kestrelle14", "LANG_OVERWRITE_PROFILE")) == IDYES;
}

// The last page, or a step that set SkipExitQuestion, closes without a question.
void TForm1::ConfirmExit(bool& canClose) {
  if (Panel6.Visible() || Wizard.SkipExitQuestion) {
    canClose = true;
    return;
  }
  // In every other case the window refuses to close itself; a Yes leads to Halt(1), which ends the
  // process or, during an action, waits for the action to unwind.
  canClose = false;
  // Answered already: the action is stopping.
  if (pendingHalt_) return;
  const int answer = ShowMessage(FormText("LANG_END_PROGRAM"), FormText("LANG_END_TEXT"), MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return;
  // Nothing more can be asked of the window while the action stops.
  if (actionRunning_) Button2.SetEnabled(false);
  Halt(1);
}

// ---- Step machine ----

void TForm1::Button1Click(fw::Control&) {
  // Each case moves Wizard.Step only when the next page was actually shown, so a refused check
  // leaves both the page and the step where they were.
  switch (Wizard.Step) {
    case TWizardStep::Welcome:
      ShowOperationPage(*this);
      Wizard.Step = TWizardStep::Operation;
      break;
    case TWizardStep::Operation:
      SelectApplication(*this);
      if (EnsureApplicationClosed()) {
        ShowProfilePage(*this);
        Wizard.Step = TWizardStep::Profile;
      }
      break;
    case TWizardStep::Profile:
      NextFromProfilePage();
      break;
    case TWizardStep::Components:
      if (EnsureApplicationClosed() && ConfirmOverwriteProfile()) {
        ShowProgressPage(*this);
        // RunAction returns only after the whole backup or restore, so the step becomes Progress
        // afterwards; an exception rethrown by RunAction skips that assignment.
        RunAction([this] {
          if (Wizard.Operation == TOperation::Backup) {
            if (WizardHooks().BackupProfile) {
              WizardHooks().BackupProfile(*this);
            } else {
              BackupFromWizard(*this);
            }
          } else if (WizardHooks().RestoreProfile) {
            WizardHooks().RestoreProfile(*this);
          } else {
            RestoreFromWizard(*this);
          }
        });
        Wizard.Step = TWizardStep::Progress;
      }
      break;
    // On the progress page and the last page, Next does nothing.
    default:
      break;
  }
}

void TForm1::NextFromProfilePage() {
  // ShowComponentsPage returns false when the components page cannot be entered; the step then
  // stays at Profile.
  if (ShowComponentsPage(*this)) Wizard.Step = TWizardStep::Components;
}

void TForm1::Button3Click(fw::Control&) {
  // ShowWelcomePage sets the step itself; from the progress page onward, Back does nothing.
  switch (Wizard.Step) {
    case TWizardStep::Operation:
      ShowWelcomePage();
      break;
    case TWizardStep::Profile:
      ShowOperationPage(*this);
      Wizard.Step = TWizardStep::Operation;
      break;
    case TWizardStep::Components:
      ShowProfilePage(*this);
      Wizard.Step = TWizardStep::Profile;
      break;
    default:
      break;
  }
}

void TForm1::Button2Click(fw::Control&) {
  // With "New backup or restore" checked, Cancel starts the wizard again with both report lists
  // emptied; otherwise Close goes through ConfirmExit.
  if (CheckBox16.Checked()) {
    CheckBox16.SetChecked(false);
    ListBox3.Clear();
    ListBox4.Clear();
    Wizard.Step = TWizardStep::Welcome;
    ShowWelcomePage();
    Button1.SetFocus();
    return;
  }
  Close();
}

void TForm1::CheckBox16Click(fw::Control&) {
  // Checked, the button reads like Next; unchecked, it reads as the end button.
  Button2.SetCaption(FormWText(CheckBox16.Checked() ? "LANG_BUTTON_1" : "LANG_BUTTON_KONEC"));
}

void TForm1::ListBox1DblClick(fw::Control&) {
  // A double click with nothing selected is ignored; an empty AppName after SelectApplication also
  // stops the move.
  if (ListBox1.ItemIndex() < 0) return;
  SelectApplication(*this);
  if (!Wizard.AppName.empty() && EnsureApplicationClosed()) {
    ShowProfilePage(*this);
    Wizard.Step = TWizardStep::Profile;
  }
}

void TForm1::ListBox2DblClick(fw::Control&) {
  if (ListBox2.ItemIndex() < 0) return;
  NextFromProfilePage();
}

// ---- The pages' own events ----

void TForm1::ListBox1Click(fw::Control&) {
  UpdateNextForApplication(*this);
}

void TForm1::ListBox2Click(fw::Control&) {
  UpdateNextForProfile(*this);
  // The suggested backup path follows the selected profile only for a backup whose name pattern
  // contains the profile.
  if (Wizard.Operation == TOperation::Backup && Wizard.PatternHasProfile) UpdateBackupFilePath(*this);
}

void TForm1::Button4Click(fw::Control&) {
  ChooseBackupFile(*this);
}

void TForm1::Button5Click(fw::Control&) {
  CreateNewProfile();
}

void TForm1::Button6Click(fw::Control&) {
  RefreshProfileList(*this);
  // After the list is refreshed, Next stays off until a profile is clicked again, because
  // ListBox2Click re-enables it through UpdateNextForProfile.
  Button1.SetEnabled(false);
}

void TForm1::Button7Click(fw::Control&) {
  SelectPortableProfile();
}

void TForm1::CheckBox7Click(fw::Control&) {
  FollowAccountSettingsBox(*this);
}

void TForm1::UnknowFilesBTClick(fw::Control&) {
  // Without the hook the button does nothing; the constructor hides it until the unknown-files
  // hook shows it.
  if (WizardHooks().ShowUnknownFiles) WizardHooks().ShowUnknownFiles(*this);
}

// ---- What the archive layer asks of the window ----

bool TForm1::DetectBackupFormat(const TPath& file, TBackupProblem* problem) {
  // The hook path never fills problem; only the archive layer's check does.
  if (WizardHooks().DetectBackupFormat) return WizardHooks().DetectBackupFormat(*this, file);
  return kestrelle::DetectBackupFormat(*this, Wizard, file, problem);
}

void TForm1::AddProgressLine(const std::string& text) {
  ListBox3.AddItem(tbase::Utf8ToWide(text));
}

void TForm1::SetActionText(const std::string& text) {
  StaticText6.SetCaption(tbase::Utf8ToWide(text));
}

void TForm1::SetProgressPercent(int64_t done, int64_t total) {
  ProgressBar1.SetPosition(ProgressPercent(done, total));
}

void TForm1::ProcessMessages() {
  // The check before pumping stops the action at once when a halt is already pending, without
  // another round of messages.
  if (pendingHalt_) throw TProgramHalted(*pendingHalt_);
  fw::App().ProcessMessages();
  // The exit question may have been answered in there.
  if (pendingHalt_) throw TProgramHalted(*pendingHalt_);
}

bool TForm1::AskArchivePassword(std::string& password, TPasswordPrompt prompt) {
  TPasswordAnswer answer = kestrelle::AskArchivePassword(prompt);
  // On cancel the caller's password is left unchanged.
  if (answer.Accepted) password = std::move(answer.Password);
  return answer.Accepted;
}

// In the batch mode nobody is there to answer a box: the text goes to the error log, and the run
// counts as failed.
void TForm1::ShowWarning(const std::string& caption, const std::string& text) {
  if (CommandLineMode()) {
    WriteErrorLog(text);
    exitCode = 1;
    return;
  }
  // Outside batch mode this is a modal box, as kestrelle::ShowWarning describes.
  kestrelle::ShowWarning(caption, text);
}

void TForm1::ShowZipError(const std::string& text) {
  if (CommandLineMode()) {
    WriteErrorLog(text);
    exitCode = 1;
    return;
  }
  // The caption is the application's title, converted from wide to UTF-8.
  ShowMessage(tbase::WideToUtf8(fw::App().Title), text, MB_OK | MB_ICONERROR);
}

void TForm1::Halt(int code) {
  if (!actionRunning_) {
    kestrelle::Halt(code);
    return;
  }
  // During an action the first requested code wins; later requests are ignored until RunAction
  // handles it.
  if (!pendingHalt_) pendingHalt_ = code;
}

// Halts are deferred while actionRunning_ is true. TProgramHalted is absorbed as the expected
// unwind, and any other exception is held until a pending halt has been dealt with.
void TForm1::RunAction(const std::function<void()>& action) {
  actionRunning_ = true;
  std::exception_ptr failure;
  try {
    action();
  } catch (const TProgramHalted&) {
    // Unwound: the action's own files are gone.
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared before halting, so a Halt asked for after this point ends the process at once.
  actionRunning_ = false;
  if (pendingHalt_) {
    const int code = *pendingHalt_;
    // Reset before the call, so a halt function that returns, such as a test recorder, leaves no
    // stale halt for the next action, and any held failure is then rethrown.
    pendingHalt_.reset();
    kestrelle::Halt(code);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kestrelle
