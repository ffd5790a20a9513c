#include "hlavni.h"

#include <windows.h>

#include <cfenv>
#include <cmath>
#include <exception>

#include "ansistr.h"
#include "application.h"
#include "apptypes.h"
#include "codepage.h"
#include "editbox.h"
#include "errorlog.h"
#include "handleowners.h"
#include "heslo.h"
#include "indexfile.h"
#include "l10n.h"
#include "novyprofil.h"
#include "okna.h"
#include "regkey.h"
#include "settings.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "wizardrestore.h"

namespace kestrelle {

TForm1* Form1 = nullptr;
bool BatchStarted = false;

namespace {

int exitCode = 0;

THaltFunction& HaltFunction() {
  static THaltFunction function;
  return function;
}

std::function<bool()>& CommandLineModeFunction() {
  static std::function<bool()> function;
  return function;
}

bool CommandLineMode() {
  return CommandLineModeFunction() ? CommandLineModeFunction()() : IsCommandLineMode();
}

std::string Text(const char* key) {
  return L10n().GetText("TForm1", key);
}
std::wstring WText(const char* key) {
  return tbase::AnsiToWide(Text(key));
}
std::wstring WText(const char* section, const char* key) {
  return tbase::AnsiToWide(L10n().GetText(section, key));
}

// The shortened display of a backup path: whole below 40 characters, else the first three, "..."
// and the last `tail`.
std::string ShortDisplay(const std::string& path, size_t tail) {
  if (path.size() < 40) return path;
  return path.substr(0, 3) + "..." + path.substr(path.size() - tail);
}

// The picture of the window's left side: an evening sky over two hills.
fw::Picture WizardPicture(int width, int height) {
  fw::RawImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double t = static_cast<double>(y) / height;
      int r = static_cast<int>(40 + 160 * t), g = static_cast<int>(70 + 90 * t), b = static_cast<int>(150 + 40 * t);
      double hill1 = height * 0.72 + 18 * std::sin(x / 19.0);
      double hill2 = height * 0.82 + 12 * std::cos(x / 13.0);
      if (y > hill1) r = 52, g = 96, b = 60;
      if (y > hill2) r = 34, g = 70, b = 42;
      image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
    }
  }
  return fw::Picture::FromImage(image);
}

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
  return TRUE;
}

// The monitors in the system's order.
std::vector<RECT> MonitorAreas() {
  std::vector<RECT> areas;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

// Appended rather than concatenated: the i686 compiler warns about a copy that cannot overlap.
std::string ComponentKey(int number) {
  std::string key = "LANG_CHECKBOX";
  key += std::to_string(number);
  return key;
}

struct TAppEntryRule {
  const char* Needle;
  const char* AppName;
  uint8_t AppType;
};

}  // namespace

TWizardHooks& WizardHooks() {
  static TWizardHooks hooks;
  return hooks;
}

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

// ---- Window ----

TForm1::TForm1() {
  SetBorderStyle(fw::BorderStyle::Single);
  SetBorderIcons(true, true, false);
  SetClientSize(471, 327);
  SetCaption(L"Kestrelle 1.0 - Welcome");
  OnCreate = On(&TForm1::FormCreate);
  OnShow = On(&TForm1::FormShow);
  OnCloseQuery = [this](fw::Control& sender, bool& canClose) { FormCloseQuery(sender, canClose); };

  Bevel1.SetShape(fw::Bevel::Shape::Frame);
  Image1.SetStretch(true);
  for (fw::Panel* panel : {&Panel2, &Panel3, &Panel4, &Panel5, &Panel6}) panel->SetVisible(false);
  Label1.SetFont({.name = L"MS Sans Serif", .height = -16, .bold = true});
  for (fw::StaticText* text : {&StaticText7, &StaticText8, &StaticText9, &StaticText10, &StaticText11})
    text->SetWordWrap(true);
  RadioButton1.SetChecked(true);
  GroupBox2.SetFont({.name = L"MS Sans Serif", .height = -11, .bold = true});
  StaticText3.SetFont({.name = L"MS Sans Serif", .height = -11});
  Button4.SetFont({.name = L"MS Sans Serif", .height = -11});
  StaticText3.SetShowHint(true);
  // The shortened path may still be wider than the room beside Browse in the language's font: it
  // then loses more of its middle, and keeps the file name as far as it fits.
  StaticText3.SetEllipsis(fw::Ellipsis::Path);
  ListBox2.SetSorted(true);
  UnknowFilesBT.SetVisible(false);
  CheckBox14.SetShowHint(true);
  ListBox3.SetColor(GetSysColor(COLOR_BTNFACE));
  ListBox4.SetColor(GetSysColor(COLOR_BTNFACE));
  Bevel2.SetShape(fw::Bevel::Shape::TopLine);
  Button3.SetVisible(false);
  Button1.SetDefault(true);

  Layout({
      {Bevel1, L"Bevel1", nullptr, 18, 18, 118, 257},
      {Image1, L"Image1", nullptr, 19, 19, 116, 255},
      {Panel1, L"Panel1", nullptr, 144, 16, 313, 265},
      {Label1, L"Label1", &Panel1, 0, 0, 313, 24},
      {StaticText7, L"StaticText7", &Panel1, 0, 40, 313, 44},
      {StaticText8, L"StaticText8", &Panel1, 0, 92, 313, 72},
      {StaticText9, L"StaticText9", &Panel1, 0, 176, 313, 44},
      {Panel2, L"Panel2", nullptr, 144, 16, 313, 265},
      {StaticText1, L"StaticText1", &Panel2, 0, 0, 313, 16},
      {GroupBox1, L"GroupBox1", &Panel2, 0, 18, 313, 66},
      {RadioButton1, L"RadioButton1", &GroupBox1, 12, 18, 290, 18},
      {RadioButton2, L"RadioButton2", &GroupBox1, 12, 40, 290, 18},
      {StaticText10, L"StaticText10", &Panel2, 0, 92, 313, 30},
      {ListBox1, L"ListBox1", &Panel2, 0, 126, 313, 136, {}, On(&TForm1::ListBox1Click)},
      {Panel3, L"Panel3", nullptr, 144, 16, 313, 265},
      {StaticText2, L"StaticText2", &Panel3, 0, 0, 313, 16},
      {ListBox2, L"ListBox2", &Panel3, 0, 18, 225, 124, {}, On(&TForm1::ListBox2Click)},
      {Button6, L"Button6", &Panel3, 233, 18, 80, 25, {}, On(&TForm1::Button6Click)},
      {Button7, L"Button7", &Panel3, 233, 50, 80, 25, {}, On(&TForm1::Button7Click)},
      {Button5, L"Button5", &Panel3, 233, 82, 80, 25, {}, On(&TForm1::Button5Click)},
      {StaticText4, L"StaticText4", &Panel3, 0, 154, 313, 16},
      {GroupBox2, L"GroupBox2", &Panel3, 0, 174, 313, 60},
      {StaticText3, L"StaticText3", &GroupBox2, 10, 26, 210, 16},
      {Button4, L"Button4", &GroupBox2, 228, 20, 75, 25, {}, On(&TForm1::Button4Click)},
      {Panel4, L"Panel4", nullptr, 144, 16, 313, 265},
      {StaticText5, L"StaticText5", &Panel4, 0, 0, 313, 16},
      {GroupBox3, L"GroupBox3", &Panel4, 0, 18, 313, 246},
      // Layout order is the order in which the boxes are reset.
      {CheckBox1, L"CheckBox1", &GroupBox3, 10, 18, 145, 20},
      {CheckBox2, L"CheckBox2", &GroupBox3, 10, 44, 145, 20},
      {CheckBox3, L"CheckBox3", &GroupBox3, 10, 70, 145, 20},
      {CheckBox4, L"CheckBox4", &GroupBox3, 10, 96, 145, 20},
      {CheckBox5, L"CheckBox5", &GroupBox3, 10, 122, 145, 20},
      {CheckBox6, L"CheckBox6", &GroupBox3, 10, 148, 145, 20},
      {CheckBox8, L"CheckBox8", &GroupBox3, 10, 174, 145, 20},
      {CheckBox10, L"CheckBox10", &GroupBox3, 160, 44, 145, 20},
      {CheckBox11, L"CheckBox11", &GroupBox3, 160, 70, 145, 20},
      {CheckBox12, L"CheckBox12", &GroupBox3, 160, 96, 145, 20},
      {CheckBox9, L"CheckBox9", &GroupBox3, 160, 18, 145, 20},
      {CheckBox7, L"CheckBox7", &GroupBox3, 160, 174, 145, 20, {}, On(&TForm1::CheckBox7Click)},
      {CheckBox13, L"CheckBox13", &GroupBox3, 160, 122, 145, 20},
      {CheckBox14, L"CheckBox14", &GroupBox3, 10, 200, 145, 20},
      {CheckBox15, L"CheckBox15", &GroupBox3, 160, 148, 145, 20},
      {UnknowFilesBT, L"UnknowFilesBT", &GroupBox3, 160, 204, 120, 25, {}, On(&TForm1::UnknowFilesBTClick)},
      {Panel5, L"Panel5", nullptr, 144, 16, 313, 265},
      {ListBox3, L"ListBox3", &Panel5, 0, 0, 313, 204},
      {StaticText6, L"StaticText6", &Panel5, 0, 212, 313, 16},
      {ProgressBar1, L"ProgressBar1", &Panel5, 0, 236, 313, 20},
      {Panel6, L"Panel6", nullptr, 144, 16, 313, 265},
      {StaticText11, L"StaticText11", &Panel6, 0, 0, 313, 30},
      {ListBox4, L"ListBox4", &Panel6, 0, 34, 313, 200},
      {CheckBox16, L"CheckBox16", &Panel6, 0, 242, 313, 20, L"&New backup or restore", On(&TForm1::CheckBox16Click)},
      {Bevel2, L"Bevel2", nullptr, 8, 286, 455, 2},
      {Button3, L"Button3", nullptr, 213, 296, 75, 25, {}, On(&TForm1::Button3Click)},
      {Button1, L"Button1", nullptr, 288, 296, 75, 25, {}, On(&TForm1::Button1Click)},
      {Button2, L"Button2", nullptr, 384, 296, 75, 25, {}, On(&TForm1::Button2Click)},
  });
  ListBox1.OnDblClick = On(&TForm1::ListBox1DblClick);
  ListBox2.OnDblClick = On(&TForm1::ListBox2DblClick);
}

TForm1::~TForm1() {
  // The activation handler and the module variable must not outlive the window.
  if (Form1 == this) {
    Form1 = nullptr;
    fw::App().OnActivate = nullptr;
  }
}

fw::CheckBox& TForm1::ComponentBox(int number) {
  fw::CheckBox* boxes[] = {&CheckBox1,  &CheckBox2,  &CheckBox3,  &CheckBox4,  &CheckBox5,
                           &CheckBox6,  &CheckBox7,  &CheckBox8,  &CheckBox9,  &CheckBox10,
                           &CheckBox11, &CheckBox12, &CheckBox13, &CheckBox14, &CheckBox15};
  return *boxes[number - 1];
}

void TForm1::SetPageCaption(const char* key) {
  SetCaption(tbase::AnsiToWide(kWindowTitle + Text(key)));
}

void TForm1::FormCreate(fw::Control&) {
  L10n();
  ReadSettings(Wizard);
  Image1.SetPicture(WizardPicture(Image1.Width(), Image1.Height()));
  fw::App().OnActivate = [this] { ApplicationEvents1Activate(); };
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
  CheckRequiredFiles();
  // The user's application data, documents and temporary folders: a Windows user name outside
  // the code page puts all three out of reach, which the user learns once, here.
  if (!CommandLineMode()) {
    std::string folders;
    for (const std::string& folder : UnheldSpecialFolders({11, 2, 15})) folders += "\r\n" + folder;
    if (!folders.empty())
      ShowWarning(Text("LANG_WARNING"), L10n().GetTextFmt("Kestrelle14", "LANG_FOLDER_CHARS", folders));
  }
  const std::vector<RECT> monitors = MonitorAreas();
  if (static_cast<int32_t>(monitors.size()) < Wizard.Monitor || Wizard.Monitor < 1) Wizard.Monitor = 1;
  if (!monitors.empty()) {
    const RECT& m = monitors[static_cast<size_t>(Wizard.Monitor - 1)];
    const int width = m.right - m.left, height = m.bottom - m.top;
    SetBounds(m.left + width / 2 - Width() / 2, m.top + height / 2 - Height() / 2, Width(), Height());
  }
  ApplyL10nFont(*this);
}

void TForm1::FormCloseQuery(fw::Control&, bool& canClose) {
  ConfirmExit(canClose);
}

void TForm1::ApplicationEvents1Activate() {
  if (!CommandLineMode() || BatchStarted) return;
  BatchStarted = true;
  if (WizardHooks().BackupAction) RunAction([this] { WizardHooks().BackupAction(*this); });
}

void TForm1::CheckRequiredFiles() {
  const std::string folder = GetProgramFolder();
  for (const std::string& file : RequiredFiles()) {
    if (FileExists(folder + file)) continue;
    ShowWarning(Text("LANG_WARNING"), Text("LANG_NO_FILES"));
    exitCode = 1;
    fw::App().Terminate();
    return;
  }
}

void TForm1::SetButtonTexts() {
  Button1.SetCaption(WText("LANG_BUTTON_1"));
  Button2.SetCaption(WText("LANG_BUTTON_2"));
  Button3.SetCaption(WText("LANG_BUTTON_3"));
}

void TForm1::ShowWelcomePage() {
  SetButtonTexts();
  SetPageCaption("LANG_OKNO_1");
  Label1.SetCaption(WText("LANG_APLIKACE_WELCOME"));
  StaticText7.SetCaption(WText("LANG_MEMO1"));
  StaticText8.SetCaption(WText("LANG_MEMO11"));
  StaticText9.SetCaption(WText("LANG_MEMO12"));
  ApplyL10nFont(Label1);
  Wizard.BackupFile.clear();
  Panel1.SetVisible(true);
  Panel2.SetVisible(false);
  Panel6.SetVisible(false);
  Button1.SetEnabled(true);
  Button1.SetVisible(true);
  Button2.SetVisible(true);
  Button3.SetVisible(false);
  Wizard.Step = 1;
  Wizard.SkipExitQuestion = false;
}

bool TForm1::EnsureApplicationClosed() {
  while (IsApplicationRunning(Wizard.AppType)) {
    const std::string name = AppTypeInfo(Wizard.AppType).RunningName;
    const int answer = ShowMessage(Text("LANG_WARNING"), L10n().GetTextFmt("Kestrelle14", "LANG_DETEKCE", name),
                                   MB_RETRYCANCEL | MB_ICONERROR);
    if (answer != IDRETRY) return false;
  }
  return true;
}

bool TForm1::ConfirmOverwriteProfile() {
  if (Wizard.Operation == TOperation::Backup) return true;
  return AskYesNo(Text("LANG_QUESTION"), L10n().GetText("Kestrelle14", "LANG_OVERWRITE_PROFILE")) == IDYES;
}

void TForm1::ConfirmExit(bool& canClose) {
  if (Panel6.Visible() || Wizard.SkipExitQuestion) {
    canClose = true;
    return;
  }
  canClose = false;
  // Answered already: the action is stopping.
  if (pendingHalt_) return;
  const int answer = ShowMessage(Text("LANG_END_PROGRAM"), Text("LANG_END_TEXT"), MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return;
  // Nothing more can be asked of the window while the action stops.
  if (actionRunning_) Button2.SetEnabled(false);
  Halt(1);
}

// ---- Step machine ----

void TForm1::Button1Click(fw::Control&) {
  switch (Wizard.Step) {
    case 1:
      ShowOperationPage();
      Wizard.Step = 2;
      break;
    case 2:
      SelectApplication();
      if (EnsureApplicationClosed()) {
        ShowProfilePage();
        Wizard.Step = 3;
      }
      break;
    case 3:
      NextFromProfilePage();
      break;
    case 4:
      if (EnsureApplicationClosed() && ConfirmOverwriteProfile()) {
        ShowProgressPage();
        RunAction([this] {
          if (Wizard.Operation == TOperation::Backup) {
            if (WizardHooks().BackupProfile) WizardHooks().BackupProfile(*this);
          } else if (WizardHooks().RestoreProfile) {
            WizardHooks().RestoreProfile(*this);
          } else {
            RestoreFromWizard(*this);
          }
        });
        Wizard.Step = 5;
      }
      break;
    default:
      break;
  }
}

void TForm1::NextFromProfilePage() {
  if (ShowComponentsPage()) Wizard.Step = 4;
}

void TForm1::Button3Click(fw::Control&) {
  switch (Wizard.Step) {
    case 2:
      ShowWelcomePage();
      break;
    case 3:
      ShowOperationPage();
      Wizard.Step = 2;
      break;
    case 4:
      ShowProfilePage();
      Wizard.Step = 3;
      break;
    default:
      break;
  }
}

void TForm1::Button2Click(fw::Control&) {
  if (CheckBox16.Checked()) {
    CheckBox16.SetChecked(false);
    ListBox3.Clear();
    ListBox4.Clear();
    Wizard.Step = 1;
    ShowWelcomePage();
    Button1.SetFocus();
    return;
  }
  Close();
}

void TForm1::CheckBox16Click(fw::Control&) {
  Button2.SetCaption(WText(CheckBox16.Checked() ? "LANG_BUTTON_1" : "LANG_BUTTON_KONEC"));
}

void TForm1::ListBox1DblClick(fw::Control&) {
  if (ListBox1.ItemIndex() < 0) return;
  SelectApplication();
  if (!Wizard.AppName.empty() && EnsureApplicationClosed()) {
    ShowProfilePage();
    Wizard.Step = 3;
  }
}

void TForm1::ListBox2DblClick(fw::Control&) {
  if (ListBox2.ItemIndex() < 0) return;
  NextFromProfilePage();
}

// ---- Step 2: operation and application ----

void TForm1::ShowApplicationList() {
  ListBox1.Clear();
  for (const std::string& item : Wizard.ListBox1.Items) ListBox1.AddItem(tbase::AnsiToWide(item));
  Wizard.ListBox1.ItemIndex = -1;
}

void TForm1::ShowOperationPage() {
  SetPageCaption("LANG_APLIKACE_VOLBA");
  GroupBox1.SetCaption(WText("LANG_VOLBA"));
  RadioButton1.SetCaption(WText("LANG_ZALOHA"));
  RadioButton2.SetCaption(WText("LANG_OBNOVA"));
  StaticText1.SetCaption(WText("LANG_CO_PROVEST"));
  StaticText10.SetCaption(WText("LANG_MEMO2"));
  Panel3.SetVisible(false);
  Panel2.SetVisible(true);
  Panel1.SetVisible(false);
  Button3.SetVisible(true);
  DetectApplications(Wizard);
  ShowApplicationList();
  UpdateNextForApplication();
}

void TForm1::UpdateNextForApplication() {
  Wizard.ListBox1.ItemIndex = ListBox1.ItemIndex();
  Button1.SetEnabled(Wizard.ListBox1.HasSelection());
}

void TForm1::ListBox1Click(fw::Control&) {
  UpdateNextForApplication();
}

void TForm1::SelectApplication() {
  Wizard.ListBox1.ItemIndex = ListBox1.ItemIndex();
  if (!Wizard.ListBox1.HasSelection()) return;
  const std::string entry = Wizard.ListBox1.Selected();
  static const TAppEntryRule rules[] = {
      {"SeaMonkey", "Mozilla", 1}, {"Firefox", "Firefox", 2},     {"Thunderbird", "Thunderbird", 3},
      {"Sunbird", "Sunbird", 4},   {"Flock", "Flock", 5},         {"Netscape Messenger", "Netscape Messenger", 7},
      {"Netscape", "Netscape", 6}, {"Spicebird", "Spicebird", 8}, {"Songbird", "Songbird", 9}};
  for (const TAppEntryRule& rule : rules) {
    if (!Contains(entry, rule.Needle)) continue;
    if (rule.AppType == 6 && Contains(entry, "Netscape Messenger")) continue;
    Wizard.AppName = rule.AppName;
    Wizard.AppType = rule.AppType;
  }
}

// ---- Step 3: profile and backup file ----

void TForm1::ShowProfileEntries() {
  ListBox2.Clear();
  for (const std::string& item : Wizard.ListBox2.Items) ListBox2.AddItem(tbase::AnsiToWide(item));
  // The list box sorts; the state follows its order, so that an index means the same entry.
  Wizard.ListBox2.Items.clear();
  for (int i = 0; i < ListBox2.Count(); ++i) {
    Wizard.ListBox2.Items.push_back(tbase::WideToAnsi(ListBox2.Item(i)));
  }
  Wizard.ListBox2.ItemIndex = -1;
}

void TForm1::RefreshProfileList() {
  FillProfileList(Wizard);
  ShowProfileEntries();
}

void TForm1::AddProfileEntry(const std::string& entry) {
  ListBox2.AddItem(tbase::AnsiToWide(entry));
  Wizard.ListBox2.Items.clear();
  for (int i = 0; i < ListBox2.Count(); ++i) Wizard.ListBox2.Items.push_back(tbase::WideToAnsi(ListBox2.Item(i)));
  UpdateNextForProfile();
}

void TForm1::ShowProfilePage() {
  Wizard.Operation = RadioButton1.Checked() ? TOperation::Backup : TOperation::Restore;
  const bool backup = Wizard.Operation == TOperation::Backup;
  SetPageCaption("LANG_VOLBA_PROFILU");
  Button5.SetCaption(WText("LANG_NEW_PROFIL"));
  Button6.SetCaption(WText("LANG_RELOAD"));
  Button7.SetCaption(WText("Kestrelle14", "LANG_PORTABLE"));
  GroupBox2.SetCaption(WText("Kestrelle14", backup ? "LANG_CHOOSE_FILE_BACKUP" : "LANG_CHOOSE_FILE_RESTORE"));
  ApplyL10nFont(GroupBox2);
  ApplyL10nFont(StaticText3);
  ApplyL10nFont(Button4);
  Button4.SetCaption(WText("LANG_CHOOSE"));
  Button5.SetEnabled(
      !backup && IsAppType(Wizard.AppType) &&
      (!Programs[Wizard.AppType].InstallDir.empty() || !Programs[Wizard.AppType].UnheldInstallDir.empty()));
  Panel3.SetVisible(true);
  Panel4.SetVisible(false);
  Panel2.SetVisible(false);
  Panel1.SetVisible(false);
  Button1.SetEnabled(false);
  StaticText2.SetCaption(WText(backup ? "LANG_TEXT2_1" : "LANG_TEXT2_2"));
  StaticText4.SetCaption(WText(backup ? "LANG_TEXT4_1" : "LANG_TEXT4_2"));
  RefreshProfileList();
  UpdateNextForProfile();
  UpdateBackupFilePath();
}

void TForm1::UpdateNextForProfile() {
  Wizard.ListBox2.ItemIndex = ListBox2.ItemIndex();
  Button1.SetEnabled(Wizard.ListBox2.HasSelection());
}

void TForm1::ListBox2Click(fw::Control&) {
  UpdateNextForProfile();
  if (Wizard.Operation == TOperation::Backup && Wizard.PatternHasProfile) UpdateBackupFilePath();
}

void TForm1::Button6Click(fw::Control&) {
  RefreshProfileList();
  Button1.SetEnabled(false);
}

void TForm1::Button5Click(fw::Control&) {
  CreateNewProfile();
}

void TForm1::Button7Click(fw::Control&) {
  SelectPortableProfile();
}

std::string TForm1::DefaultBackupPath() {
  std::string dir = Wizard.BackupDir;
  if (IsAppType(Wizard.AppType) && !Wizard.AppBackupDirs[Wizard.AppType].empty())
    dir = Wizard.AppBackupDirs[Wizard.AppType];
  if (!DirectoryExists(dir)) dir.clear();
  if (dir.empty()) {
    const std::string remembered = ReadLastBackupFolder(Wizard.AppType);
    if (!remembered.empty() && DirectoryExists(remembered)) dir = remembered;
  }
  if (dir.empty()) dir = GetSpecialFolder(2);
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  Wizard.PatternHasProfile = Wizard.FileNamePattern.find("<profile>") != std::string::npos;
  return ExpandFileNamePattern(Wizard, dir + Wizard.FileNamePattern);
}

void TForm1::SetFileDisplay(const std::string& caption, const std::string& hint) {
  fileCaption_ = caption;
  fileHint_ = hint;
  StaticText3.SetCaption(tbase::AnsiToWide(caption));
  StaticText3.SetHint(tbase::AnsiToWide(hint));
}

void TForm1::UpdateBackupFilePath() {
  const std::string path = DefaultBackupPath();
  Wizard.BackupFile = path;
  SetFileDisplay(ShortDisplay(path, 36), path);
}

void TForm1::TakeChosenFile(const std::string& chosen, bool changeExtension) {
  std::string file = changeExtension ? ChangeFileExt(chosen, ".kst") : chosen;
  file = ReplaceAll(file, "\\\\", "\\");
  Wizard.BackupFile = file;
  SetFileDisplay(ShortDisplay(file, 33), file);
}

void TForm1::ChooseBackupFile() {
  const std::wstring filter = WText("LANG_DIALOGS");
  if (Wizard.Operation == TOperation::Backup) {
    SaveDialog1.Filter = filter;
    SaveDialog1.InitialDir = tbase::AnsiToWide(ExtractFilePath(Wizard.BackupFile));
    std::string name = ReplaceAll(Wizard.BackupFile, "<profile>", "");
    if (name.size() < 5) name = "backup" + name;
    SaveDialog1.FileName = tbase::AnsiToWide(RemoveInvalidFileNameChars(ExtractFileName(name)));
    std::string chosen;
    if (SaveDialog1.Execute(Handle()) && TakeChosenPath(SaveDialog1.FileName, chosen)) TakeChosenFile(chosen, true);
  } else {
    OpenDialog1.Filter = filter;
    OpenDialog1.InitialDir = tbase::AnsiToWide(ExtractFilePath(Wizard.BackupFile));
    OpenDialog1.FileName = tbase::AnsiToWide(RemoveInvalidFileNameChars(ExtractFileName(Wizard.BackupFile)));
    std::string chosen;
    if (OpenDialog1.Execute(Handle()) && TakeChosenPath(OpenDialog1.FileName, chosen)) {
      TBackupProblem problem = TBackupProblem::NotABackup;
      if (FileExists(chosen) && DetectBackupFormat(chosen, &problem)) {
        // The chosen archive is taken as it is named: another extension would name another file.
        TakeChosenFile(chosen, false);
      } else {
        ShowWarning(Text("LANG_WARNING"), BackupProblemText(problem, chosen, "LANG_BAD_FILE2"));
      }
    }
  }
  std::string file = ReplaceAll(Wizard.BackupFile, "\\\\", "\\");
  std::string caption = ReplaceAll(fileCaption_, "\\\\", "\\");
  std::string hint = ReplaceAll(fileHint_, "\\\\", "\\");
  // A network path keeps its two leading backslashes.
  if (!caption.empty() && caption.front() == '\\') {
    caption = "\\" + caption;
    hint = "\\" + hint;
    file = "\\" + file;
  }
  Wizard.BackupFile = ReplaceAll(file, "/", "-");
  SetFileDisplay(ReplaceAll(caption, "/", "-"), ReplaceAll(hint, "/", "-"));
}

void TForm1::Button4Click(fw::Control&) {
  ChooseBackupFile();
}

bool TForm1::DetectBackupFormat(const std::string& file, TBackupProblem* problem) {
  if (WizardHooks().DetectBackupFormat) return WizardHooks().DetectBackupFormat(*this, file);
  return kestrelle::DetectBackupFormat(*this, Wizard, file, problem);
}

void TForm1::ProcessMessages() {
  if (pendingHalt_) throw TProgramHalted(*pendingHalt_);
  fw::App().ProcessMessages();
  // The exit question may have been answered in there.
  if (pendingHalt_) throw TProgramHalted(*pendingHalt_);
}

bool TForm1::AskArchivePassword(std::string& password) {
  TPasswordAnswer answer = kestrelle::AskArchivePassword();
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
  kestrelle::ShowWarning(caption, text);
}

void TForm1::ShowZipError(const std::string& text) {
  if (CommandLineMode()) {
    WriteErrorLog(text);
    exitCode = 1;
    return;
  }
  ShowMessage(tbase::WideToAnsi(fw::App().Title), text, MB_OK | MB_ICONERROR);
}

void TForm1::Halt(int code) {
  if (!actionRunning_) {
    kestrelle::Halt(code);
    return;
  }
  if (!pendingHalt_) pendingHalt_ = code;
}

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
  actionRunning_ = false;
  if (pendingHalt_) {
    const int code = *pendingHalt_;
    pendingHalt_.reset();
    kestrelle::Halt(code);
  }
  if (failure) std::rethrow_exception(failure);
}

void TForm1::StoreComponentBoxes() {
  for (int n = 1; n <= 15; ++n) Wizard.CheckBoxes[n] = {ComponentBox(n).Checked(), ComponentBox(n).Enabled()};
  Wizard.CheckBoxes[16] = {CheckBox16.Checked(), CheckBox16.Enabled()};
}

void TForm1::ShowComponentBoxes() {
  for (int n = 1; n <= 15; ++n) ComponentBox(n).SetChecked(Wizard.CheckBoxes[n].Checked);
  for (int n = 1; n <= 15; ++n) ComponentBox(n).SetEnabled(Wizard.CheckBoxes[n].Enabled);
}

// ---- Step 4: components ----

bool TForm1::ShowComponentsPage() {
  const bool backup = Wizard.Operation == TOperation::Backup;
  SaveLastBackupFolder(Wizard.BackupFile, Wizard.AppType);
  if (backup && FileExists(Wizard.BackupFile)) {
    if (AskYesNo(Text("LANG_QUESTION"), Text("LANG_SOUBOR_EXIST")) != IDYES) return false;
  }
  TBackupProblem problem = TBackupProblem::NotABackup;
  if (!backup && !DetectBackupFormat(Wizard.BackupFile, &problem)) {
    ShowWarning(Text("LANG_WARNING"), BackupProblemText(problem, Wizard.BackupFile, "LANG_NO_BACKUP_FILE"));
    return false;
  }
  if (backup && Wizard.AskForPassword) {
    Wizard.Password.clear();
    if (AskYesNo(Text("LANG_QUESTION"), L10n().GetText("TForm4", "LANG_ENCRYPT")) == IDYES) {
      TPasswordAnswer answer = AskNewPassword();
      if (answer.Accepted) Wizard.Password = std::move(answer.Password);
    }
  }
  ResetComponentBoxes();
  Wizard.ExternalDirs.clear();
  StoreComponentBoxes();
  if (backup) {
    if (WizardHooks().ReadProfileComponents) WizardHooks().ReadProfileComponents(*this);
  } else if (WizardHooks().ReadIndexFile) {
    WizardHooks().ReadIndexFile(*this);
  } else {
    kestrelle::ReadIndexFile(*this, Wizard);
    ShowComponentBoxes();
  }
  SetPageCaption("LANG_SOUCASTI");
  Panel4.SetVisible(true);
  Panel5.SetVisible(false);
  Panel3.SetVisible(false);
  StaticText5.SetCaption(WText(backup ? "LANG_CHOOSE_ZALOHA" : "LANG_CHOOSE_OBNOVA"));
  GroupBox3.SetCaption(WText("LANG_GROUPBOX3"));
  for (int n = 1; n <= 15; ++n) {
    const std::string key = ComponentKey(n);
    ComponentBox(n).SetCaption(WText(key.c_str()));
  }
  CheckBox14.SetHint(WText("LANG_CHECKBOX14_HINT"));
  UnknowFilesBT.SetCaption(WText("Kestrelle14", "LANG_UNKNOW_FILES"));
  // A restore shows it for a backup of the account settings only, whose mail component it is.
  CheckBox7.SetVisible(backup || Wizard.CheckBoxes[7].Checked);
  if (WizardHooks().FillUnknownFilesList) {
    WizardHooks().FillUnknownFilesList(*this);
  } else {
    UnknowFilesBT.SetVisible(false);
  }
  return true;
}

void TForm1::ResetComponentBoxes() {
  for (fw::Control* control : GroupBox3.Controls())
    if (auto* box = dynamic_cast<fw::CheckBox*>(control)) box->SetChecked(false);
  for (fw::Control* control : GroupBox3.Controls())
    if (auto* box = dynamic_cast<fw::CheckBox*>(control)) box->SetEnabled(true);
}

void TForm1::CheckBox7Click(fw::Control&) {
  if (CheckBox7.Checked()) {
    CheckBox2.SetChecked(false);
    CheckBox2.SetEnabled(false);
  } else {
    CheckBox2.SetChecked(true);
    CheckBox2.SetEnabled(true);
  }
}

void TForm1::UnknowFilesBTClick(fw::Control&) {
  if (WizardHooks().ShowUnknownFiles) WizardHooks().ShowUnknownFiles(*this);
}

// ---- Step 5: progress and report ----

void TForm1::ShowProgressPage() {
  StoreComponentBoxes();
  if (CommandLineMode() && WizardHooks().FillUnknownFilesList) WizardHooks().FillUnknownFilesList(*this);
  SetPageCaption("LANG_PROV_AKCE");
  if (Wizard.Operation == TOperation::Backup) {
    AddProgressLine(L10n().GetText("Kestrelle14", "LANG_BACKUP_PARTS"));
    for (int n = 1; n <= 15; ++n) {
      const std::string key = ComponentKey(n);
      if (ComponentBox(n).Checked()) AddProgressLine("- " + Text(key.c_str()));
    }
    SetActionText(L10n().GetText("Kestrelle14", "LANG_DISK_SPACE_CALCULATE"));
  }
  Panel5.SetVisible(true);
  Panel4.SetVisible(false);
  Button1.SetVisible(false);
  Button3.SetVisible(false);
}

void TForm1::ShowFinalPage() {
  ShowFinalPage(std::string());
}

void TForm1::ShowFinalPage(const std::string& failure) {
  if (CommandLineMode()) fw::App().Terminate();
  SetPageCaption("LANG_ZAVER");
  Button2.SetCaption(WText("LANG_BUTTON_KONEC"));
  CheckBox16.SetCaption(WText("LANG_NEW_BR"));
  if (failure.empty()) {
    StaticText11.SetCaption(WText(Wizard.Operation == TOperation::Backup ? "LANG_MEMO3" : "LANG_BACKUP_RESTOR"));
  } else {
    StaticText11.SetCaption(tbase::AnsiToWide(failure));
  }
  for (int i = 0; i < ListBox3.Count(); ++i) ListBox4.AddItem(ListBox3.Item(i));
  Panel6.SetVisible(true);
  Panel5.SetVisible(false);
  Button2.SetFocus();
  // The archive layer reads each index from a folder of its own under the temporary folder and
  // removes it at once; nothing of the user's documents is touched.
}

void TForm1::AddProgressLine(const std::string& text) {
  ListBox3.AddItem(tbase::AnsiToWide(text));
}

void TForm1::SetActionText(const std::string& text) {
  StaticText6.SetCaption(tbase::AnsiToWide(text));
}

void TForm1::SetProgressPercent(int64_t done, int64_t total) {
  int position = 0;
  if (done != 0 && total != 0) {
    // The default rounding mode takes an exact half to the even neighbour.
    const double percent = std::nearbyint(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    position = percent > 100.0 ? 100 : static_cast<int>(percent);
  }
  ProgressBar1.SetPosition(position);
}

// ---- Helpers ----

std::string RemoveInvalidFileNameChars(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '<' && c != '>' && c != '?' && c != '|' && c != '^') out += c;
  return out;
}

bool TakeChosenPath(const std::wstring& chosen, std::string& path) {
  const tbase::AnsiText converted = tbase::ConvertToAnsi(chosen);
  if (!converted.exact) {
    ShowWarning(L10n().GetText("TForm1", "LANG_WARNING"), L10n().GetText("Kestrelle14", "LANG_PATH_CHARS"));
    return false;
  }
  path = converted.text;
  return true;
}

std::string ShortenPath(const std::string& path) {
  if (path.size() <= 31) return path;
  return path.substr(0, 3) + "..." + path.substr(path.size() - 31);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const size_t nameStart = path.find_last_of("\\:");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return path + ext;
  return path.substr(0, dot) + ext;
}

std::string ReadLastBackupFolder(uint8_t appType) {
  TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
  if (!registry.OpenKeyReadOnly("Software\\Kestrelle")) return {};
  return registry.ReadText("Directory" + std::to_string(appType)).value_or("");
}

bool SaveLastBackupFolder(const std::string& path, uint8_t appType) {
  tbase::RegKey software;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_WRITE | KEY_READ, software.out()) != ERROR_SUCCESS) {
    return false;
  }
  tbase::RegKey created;
  LONG result = RegCreateKeyExA(software.get(), "Kestrelle", 0, nullptr, 0, KEY_WRITE, nullptr, created.out(), nullptr);
  if (result != ERROR_SUCCESS) throw fw::EOSError(L"Failed to create key Kestrelle", static_cast<uint32_t>(result));
  created.reset();
  tbase::RegKey key;
  if (RegOpenKeyExA(software.get(), "Kestrelle", 0, KEY_WRITE, key.out()) != ERROR_SUCCESS) return false;
  if (IsAppType(appType)) {
    const std::string value = ExtractFilePath(path);
    const std::string name = "Directory" + std::to_string(appType);
    RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
  return true;
}

}  // namespace kestrelle
