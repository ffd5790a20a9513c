/*
 * Holds the new-profile dialog TForm2 and the wizard actions built on it. PrepareNewProfileDialog
 * fills the global Form2 with localised captions and resets it. CreateNewProfile then shows Form2
 * modally, checks the name and starts the application's program with "-CreateProfile" parameters.
 * SelectPortableProfile stores a chosen folder holding prefs.js in the wizard state and adds the
 * portable entry to the profile list once. Listing processes and opening a program go through
 * replaceable functions kept in function-local statics; an empty one means the system call.
 */
#include "novyprofil.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>

#include "application.h"
#include "apptypes.h"
#include "codepage.h"
#include "components.h"
#include "heslo.h"
#include "hlavni.h"
#include "l10n.h"
#include "okna.h"
#include "pathtext.h"
#include "profilepage.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "utf8codec.h"

namespace kestrelle {

// Set when the form is created and cleared by the destructor of the form it points to.
// PrepareNewProfileDialog and CreateNewProfile dereference it without a check.
TForm2* Form2 = nullptr;

namespace {

// Localised texts are UTF-8 and are converted to wide for the controls.
std::wstring Text(const char* section, const char* key) {
  return tbase::Utf8ToWide(L10n().GetText(section, key));
}

// A function-local static, so it is ready on first use from any translation unit. It stays empty
// until SetProcessListFunction gives it a target.
std::function<std::vector<std::string>()>& ProcessListFunction() {
  static std::function<std::vector<std::string>()> function;
  return function;
}

TShellOpenFunction& ShellOpenFunction() {
  static TShellOpenFunction function;
  return function;
}

std::vector<std::string> RunningProcessNames() {
  if (ProcessListFunction()) return ProcessListFunction()();
  // NT 4 has no process snapshot.
  return GetWinVersionNumber() == 7 ? ListProcessNamesPsapi() : ListProcessNames();
}

void ShellOpen(const TPath& program, const std::string& parameters) {
  if (ShellOpenFunction()) {
    ShellOpenFunction()(program, parameters);
    return;
  }
  // Without a main form, the program is started with no owner window.
  HWND owner = fw::App().MainForm() ? fw::App().MainForm()->Handle() : nullptr;
  ShellExecuteW(owner, L"open", program.Wide().c_str(), tbase::Utf8ToWide(parameters).c_str(), nullptr, SW_SHOWNORMAL);
}

}  // namespace

void SetProcessListFunction(std::function<std::vector<std::string>()> function) {
  ProcessListFunction() = std::move(function);
}

void SetShellOpenFunction(TShellOpenFunction function) {
  ShellOpenFunction() = std::move(function);
}

// ---- TForm2 ----

TForm2::TForm2() {
  SetBorderStyle(fw::BorderStyle::Dialog);
  SetClientSize(316, 154);
  SetOwner(fw::App().MainForm());
  SetPosition(fw::Position::OwnerCenter);
  Button1.SetDefault(true);
  Button2.SetCancel(true);
  // Label2 shows a shortened path, so the hint is where the full path set by Button3Click can be
  // read.
  Label2.SetShowHint(true);
  OnShow = On(&TForm2::FormShow);
  // clang-format off
  Layout({
      {.control = Label1, .name = L"Label1", .left = 16, .top = 8, .width = 281, .height = 16},
      {.control = Edit1, .name = L"Edit1", .left = 16, .top = 24, .width = 281, .height = 21},
      {.control = Button1, .name = L"Button1", .left = 64, .top = 120, .width = 75, .height = 25, .caption = L"OK", .handler = On(&TForm2::Button1Click)},
      {.control = Button2, .name = L"Button2", .left = 168, .top = 120, .width = 75, .height = 25, .caption = L"Cancel", .handler = On(&TForm2::Button2Click)},
      {.control = GroupBox1, .name = L"GroupBox1", .left = 16, .top = 56, .width = 281, .height = 49},
      {.control = Label2, .name = L"Label2", .parent = &GroupBox1, .left = 10, .top = 22, .width = 185, .height = 16},
      {.control = Button3, .name = L"Button3", .parent = &GroupBox1, .left = 200, .top = 16, .width = 75, .height = 25, .handler = On(&TForm2::Button3Click)},
  });
  // clang-format on
}

TForm2::~TForm2() {
  // Only clears the global when it still names this form, so destroying another instance leaves
  // Form2 alone.
  if (Form2 == this) Form2 = nullptr;
}

void TForm2::FormShow(fw::Control&) {
  ApplyL10nFont(*this);
  Edit1.SetFocus();
}

void TForm2::Button1Click(fw::Control&) {
  // CreateNewProfile reads Accepted, not the modal result. Cancel's Close therefore leaves it
  // false.
  Accepted = true;
  SetModalResult(fw::mrOk);
}

void TForm2::Button2Click(fw::Control&) {
  Close();
}

void TForm2::Button3Click(fw::Control&) {
  std::wstring folder;
  TPath path;
  // A cancelled folder dialog or an empty choice leaves Label2's caption and hint as they were.
  if (!fw::SelectFolder(Text("Kestrelle14", "LANG_SELECT_PROFILE_FOLDER"), folder, Handle())) return;
  if (!TakeChosenPath(folder, path)) return;
  Label2.SetCaption(ShortenPath(path).Wide());
  // The hint carries the full location, which CreateNewProfile reads back as the profile's
  // location.
  Label2.SetHint(path.Wide());
}

void PrepareNewProfileDialog() {
  TForm2& form = *Form2;
  form.SetCaption(Text("TForm1", "LANG_NEW_PROFIL"));
  form.Label1.SetCaption(Text("TForm1", "LANG_NEW_PROFIL_NAME"));
  form.Label2.SetCaption(Text("TForm1", "LANG_DIR_DEFAULT"));
  form.Button1.SetCaption(Text("TForm1", "LANG_BUTTON_OK"));
  form.Button2.SetCaption(Text("TForm1", "LANG_BUTTON_2"));
  form.Button3.SetCaption(Text("TForm1", "LANG_CHOOSE"));
  form.GroupBox1.SetCaption(Text("TForm1", "LANG_LOCATION"));
  const std::string labelFont = L10n().GetText("Common", "Font");
  if (!labelFont.empty()) {
    fw::FontSpec font = form.Label1.Font();
    font.name = tbase::Utf8ToWide(labelFont);
    form.Label1.SetFont(font);
  }
  // The name and the location hint are emptied each time, so a location chosen for an earlier
  // profile is not reused. Label2 goes back to the default-folder text.
  form.Edit1.SetText("");
  form.Label2.SetHint(L"");
  form.Accepted = false;
  fw::FontSpec font = form.Font();
  font.charset = static_cast<BYTE>(L10n().GetCharset());
  form.SetFont(font);
}

bool IsValidProfileName(const TPath& name) {
  // Any one of the listed characters refuses the name: "a:b" is found at ':' and is invalid, while
  // "work" passes.
  return !name.empty() && name.find_last_of("\\/!?<>*:\"") == TPath::npos;
}

std::string CreateProfileParameters(const TPath& name, const TPath& location) {
  // For name "work" this gives -CreateProfile work. With location D:\P it gives -CreateProfile
  // "work D:\P", the name and the location sharing one pair of quotes.
  if (location.empty()) return "-CreateProfile " + name.Utf8();
  return "-CreateProfile \"" + name.Utf8() + " " + location.Utf8() + "\"";
}

void CreateNewProfile() {
  const TWizardState& wizard = Form1->Wizard;
  PrepareNewProfileDialog();
  Form2->ShowModal();
  // The text is read and passed through tbase::LowerAZ before Accepted is checked. The checks and
  // the parameters then use this converted name.
  const TPath name = TPath::FromUtf8(tbase::LowerAZ(Form2->Edit1.Text()));
  if (!Form2->Accepted) return;
  const std::string warning = L10n().GetText("TForm1", "LANG_WARNING");
  if (!IsValidProfileName(name)) {
    ShowWarning(warning, L10n().GetText("TForm1", "LANG_NO_NAME"));
    return;
  }
  // An existing folder under the profile directory's "Profiles\" with this name stops here with a
  // warning.
  if (DirectoryExists(wizard.ProfileDir + "Profiles\\" + name)) {
    ShowWarning(warning, L10n().GetText("TForm1", "LANG_PROFIL_EXIST"));
    return;
  }
  // The location is Label2's hint, empty unless a folder was chosen in this showing of the dialog.
  const std::string parameters = CreateProfileParameters(name, TPath::FromWide(Form2->Label2.Hint()));
  // A type outside the known range starts nothing and does not index Programs.
  if (!IsAppType(wizard.AppType)) return;
  const TPath program = Programs[wizard.AppType].InstallDir + TPath::FromUtf8(AppTypeInfo(wizard.AppType).ProgramFile);
  ShellOpen(program, parameters);
}

void SelectPortableProfile() {
  std::wstring chosen;
  HWND owner = Form1 ? Form1->Handle() : nullptr;
  TPath folder;
  if (!fw::SelectFolder(Text("Kestrelle14", "LANG_PORTABLE_SELECT_PROFILE"), chosen, owner)) return;
  if (!TakeChosenPath(chosen, folder)) return;
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  // Trailing backslashes are stripped first: "D:\Port\" becomes "D:\Port", which is then checked
  // for "D:\Port\prefs.js". The size > 3 bound keeps a drive root such as "D:\" as it is.
  if (!FileExists(folder + "\\prefs.js")) {
    ShowError(L10n().GetText("Kestrelle14", "LANG_ERROR"), L10n().GetText("Kestrelle14", "LANG_NO_PROFIL2"));
    return;
  }
  const std::string entry = L10n().GetText("Kestrelle14", "LANG_PORTABLE_PROFILE");
  const std::vector<std::string>& items = Form1->Wizard.ListBox2.Items;
  // The list holds one portable entry; a later pick names the folder it stands for, so that the
  // backup or restore goes where the user pointed last, not to a folder chosen before.
  Form1->Wizard.PortableProfileDir = folder;
  // The folder is stored before this check, so picking again with the entry already listed still
  // updates the folder.
  if (std::find(items.begin(), items.end(), entry) != items.end()) return;
  AddProfileEntry(*Form1, entry);
}

bool IsApplicationRunning(uint8_t appType) {
  if (!IsAppType(appType)) return false;
  const std::vector<const char*>& names = AppTypeInfo(appType).ProcessNames;
  // Each running name is compared with each of the type's process names by exact, case-sensitive
  // equality.
  for (const std::string& running : RunningProcessNames())
    for (const char* name : names)
      if (running == name) return true;
  return false;
}

bool IsApplicationRunning() {
  // False while no wizard form exists.
  return Form1 != nullptr && IsApplicationRunning(Form1->Wizard.AppType);
}

}  // namespace kestrelle
