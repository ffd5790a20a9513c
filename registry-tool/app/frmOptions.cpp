/*
 * Runs the options window and keeps the two My Computer verbs in the registry in step with its
 * check boxes. FormCreate reads the current state: whether each verb is in the registry, the
 * stored settings, and the language list, whose position at that moment Cancel later restores.
 * FormShow writes every caption in the current language and greys out the restore point box when
 * the restore point API cannot be loaded. Choosing a language applies and stores it at once, then
 * reruns FormShow. OK writes every box back, verbs included, and then runs the refresh hook the
 * main window installed; Cancel only puts the earlier language back.
 */
#include "frmOptions.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "RestorePointClient.h"
#include "application.h"
#include "kx_process.h"
#include "kx_rgf.h"
#include "sysutils.h"
#include "unitArtwork.h"
#include "unitConsts.h"
#include "unitRegistryFunc.h"
#include "unitSettings.h"

namespace tessa {

using kx::Word;

Tfrm_Options* frm_Options = nullptr;

namespace {

constexpr int kClientWidth = 545;
constexpr int kClientHeight = 415;
constexpr int kBandHeight = 40;

// A function-local static, so the hook exists on first use whatever order the program's globals
// are built in; returning a reference lets SetMainWindowRefresh replace it and lets btnOKClick
// test and call it.
std::function<void()>& MainWindowRefresh() {
  static std::function<void()> refresh;
  return refresh;
}

// The views a verb is written to and deleted from: the one the hive engine uses, and under WOW64
// also the program's own, where 32-bit programs look.
std::vector<bool> VerbViews() {
  // true stands for the 64-bit view and false for the 32-bit one: with Use64BitView the list is
  // the 64-bit view, then the 32-bit view; without it, only the 32-bit view.
  if (Use64BitView) return {true, false};
  return {false};
}

// Writes the menu text (the translated title plus "...") as the default value of the verb key,
// then the command line from VerbCommand as the default value of its command subkey, once for each
// view VerbViews gives.
void AddVerb(const wchar_t* verb, const wchar_t* titleKey, const wchar_t* option) {
  const std::wstring menuText = Word(titleKey) + L"...";
  const std::wstring command = VerbCommand(ProgramFilePath(), option);
  const std::wstring verbKey = std::wstring(ShellKey) + verb;
  for (bool view64 : VerbViews()) {
    // A verb that cannot be written (no administrator rights) is no error worth a message: the
    // next opening shows the box as the registry has it.
    try {
      // When the menu text cannot be written, the command is skipped for that view, so no command
      // subkey is left under a verb that has no text.
      if (!kx::WriteRegistryValue(view64, L"String", ShellRoot, verbKey, L"", menuText)) continue;
      kx::WriteRegistryValue(view64, L"String", ShellRoot, verbKey + L"\\command\\", L"", command);
    } catch (const fw::Exception&) {
    }
  }
}

void RemoveVerb(const wchar_t* verb) {
  // Deletes the verb's whole subkey, command included, in each view VerbViews gives.
  for (bool view64 : VerbViews()) kx::DeleteRegistrySubKey(view64, ShellRoot, ShellKey, verb);
}

bool VerbPresent(const wchar_t* verb) {
  // Only the engine's view is asked, so the check box shows the verb as that view has it, even
  // when the 32-bit copy differs.
  return kx::RegistrySubKeyExists(Use64BitView, ShellRoot, ShellKey, verb);
}

}  // namespace

std::wstring ProgramFilePath() {
  // Starts at MAX_PATH (260) characters and doubles the buffer: GetModuleFileNameW returns the
  // full buffer size when the path was cut off, so a length below the size means the path fit. A
  // 700-character path goes 260, 520, 1040. A failure returns 0, which counts as fitting and gives
  // an empty path.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring VerbCommand(const std::wstring& programPath, const std::wstring& option) {
  // Example: the path C:\Tools\defrag.exe with the option -WINDOWDEFRAG gives
  // "C:\Tools\defrag.exe" -WINDOWDEFRAG.
  return L"\"" + programPath + L"\" " + option;
}

void SetMainWindowRefresh(std::function<void()> refresh) {
  MainWindowRefresh() = std::move(refresh);
}

// Sets up only looks and positions: Layout places every control and binds the click and select
// handlers, and OnCreate and OnShow do the rest.
Tfrm_Options::Tfrm_Options() {
  SetBorderStyle(fw::BorderStyle::Single);
  SetBorderIcons(true, true, false);
  SetClientSize(kClientWidth, kClientHeight);
  SetFont(TextFont());
  // Check boxes paint their background in the form's colour, the picture's white.
  SetColor(ColorRef(kColourWhite));
  for (fw::Label* label : {&lblTitle, &lblDescription, &lblSettings, &lblCheckNow, &lblLanguage, &lblBackups}) {
    label->SetTransparent(true);
  }
  lblTitle.SetFont(TitleFont());
  for (fw::Label* heading : {&lblSettings, &lblLanguage, &lblBackups}) heading->SetFont(BoldFont());
  lblCheckNow.SetFontStyle(false, true);
  // The hand cursor marks the label as a link; lblCheckNowClick is bound to it in Layout.
  lblCheckNow.SetCursor(IDC_HAND);
  cmbLanguages.SetStyle(fw::ComboBox::Style::DropDownList);
  OnCreate = On(&Tfrm_Options::FormCreate);
  OnShow = On(&Tfrm_Options::FormShow);
  // clang-format off
  Layout({
      {.control = imgBackground, .name = L"imgBackground", .left = 0, .top = 0, .width = kClientWidth, .height = kClientHeight},
      {.control = lblTitle, .name = L"lblTitle", .left = 16, .top = 10, .width = 513, .height = 22},
      {.control = lblDescription, .name = L"lblDescription", .left = 16, .top = 52, .width = 513, .height = 16},
      {.control = lblSettings, .name = L"lblSettings", .left = 16, .top = 80, .width = 513, .height = 16},
      {.control = chkAutoUpdate, .name = L"chkAutoUpdate", .left = 28, .top = 102, .width = 330, .height = 18},
      {.control = imgUpdate, .name = L"imgUpdate", .left = 372, .top = 103, .width = 16, .height = 16},
      {.control = lblCheckNow, .name = L"lblCheckNow", .left = 392, .top = 104, .width = 137, .height = 16, .handler = On(&Tfrm_Options::lblCheckNowClick)},
      {.control = chkMyComputerDefrag, .name = L"chkMyComputerDefrag", .left = 28, .top = 126, .width = 501, .height = 18},
      {.control = chkMyComputerRegInfo, .name = L"chkMyComputerRegInfo", .left = 28, .top = 150, .width = 501, .height = 18},
      {.control = lblLanguage, .name = L"lblLanguage", .left = 16, .top = 186, .width = 513, .height = 16},
      {.control = cmbLanguages, .name = L"cmbLanguages", .left = 28, .top = 208, .width = 220, .height = 22, .handler = On(&Tfrm_Options::cmbLanguagesSelect)},
      {.control = lblBackups, .name = L"lblBackups", .left = 16, .top = 248, .width = 513, .height = 16},
      {.control = chkHalvorinup, .name = L"chkHalvorinup", .left = 28, .top = 270, .width = 501, .height = 18},
      {.control = chkAutoRestorePoint, .name = L"chkAutoRestorePoint", .left = 28, .top = 294, .width = 501, .height = 18},
      {.control = btnOK, .name = L"btnOK", .left = 345, .top = 377, .width = 88, .height = 26, .handler = On(&Tfrm_Options::btnOKClick)},
      {.control = btnCancel, .name = L"btnCancel", .left = 441, .top = 377, .width = 88, .height = 26, .handler = On(&Tfrm_Options::btnCancelClick)}
  });
  // clang-format on
}

void Tfrm_Options::FormCreate(fw::Control&) {
  imgBackground.SetPicture(WhiteBackgroundPicture(kClientWidth, kClientHeight, kBandHeight));
  imgBackground.SetStretch(true);
  imgUpdate.SetPicture(UpdateIconPicture(16));
  // CB_SETMINVISIBLE needs the combo box's window, which exists once the form is created; it asks
  // the dropped list to show at least six entries.
  SendMessageW(cmbLanguages.Handle(), CB_SETMINVISIBLE, 6, 0);
  FillLanguageList();
  // The boxes start from what the registry and the settings hold now, so a verb changed elsewhere
  // shows as it is.
  chkMyComputerDefrag.SetChecked(VerbPresent(DefragVerb));
  chkMyComputerRegInfo.SetChecked(VerbPresent(RegInfoVerb));
  chkAutoUpdate.SetChecked(tessa::ReadAutoUpdate());
  chkHalvorinup.SetChecked(tessa::ReadKeepRegistryFiles());
  chkAutoRestorePoint.SetChecked(tessa::ReadRestorePoint());
}

void Tfrm_Options::FillLanguageList() {
  kx::TStrings names;
  kx::MultiLang->GetLanguageNames(names);
  // Sorted in the user's locale without regard to case; stable_sort keeps names that compare equal
  // in the order GetLanguageNames gave them.
  std::stable_sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
  });
  cmbLanguages.Clear();
  for (const std::wstring& name : names) cmbLanguages.AddItem(name);
  // Selects the current language by its name; FSavedLanguageIndex copies the result so that Cancel
  // can go back to it.
  cmbLanguages.SetItemIndex(cmbLanguages.IndexOf(kx::MultiLang->GetLanguageName()));
  FSavedLanguageIndex = cmbLanguages.ItemIndex();
}

void Tfrm_Options::FormShow(fw::Control&) {
  // Every caption is set here rather than in the constructor, so cmbLanguagesSelect can rerun this
  // method to show the window in a newly chosen language.
  SetCaption(Word(L"LOPTIONS"));
  lblTitle.SetCaption(Word(L"LOPTIONS"));
  lblDescription.SetCaption(Word(L"LOPTIONSDESCRIPTION"));
  lblSettings.SetCaption(Word(L"LSETTINGS"));
  chkAutoUpdate.SetCaption(Word(L"LCHKCHECKUPDATE"));
  lblCheckNow.SetCaption(Word(L"LCHECKNOW"));
  chkMyComputerDefrag.SetCaption(Word(L"LCHKDEFRAGMYCOMPUTER"));
  chkMyComputerRegInfo.SetCaption(Word(L"LCHKREGINFOMYCOMPUTER"));
  lblLanguage.SetCaption(Word(L"LLANGUAGE"));
  lblBackups.SetCaption(Word(L"LBACKUPS"));
  chkHalvorinup.SetCaption(Word(L"LAUTOREGFILES"));
  chkAutoRestorePoint.SetCaption(Word(L"LAUTORESTOREPOINT"));
  btnOK.SetCaption(Word(L"LOKBUTTON"));
  btnCancel.SetCaption(Word(L"LCANCELBUTTON"));
  // The API is loaded only to learn whether it can be, and is freed again at once.
  const bool restorePoints = kx::LoadRestorePointApi();
  kx::FreeRestorePointApi();
  if (!restorePoints) {
    // The box keeps the state read from the settings, and OK writes it back unchanged.
    chkAutoRestorePoint.SetEnabled(false);
    chkAutoRestorePoint.SetCaption(Word(L"LRESTOREPOINTNOT"));
  }
  btnOK.SetDefault(true);
}

void Tfrm_Options::cmbLanguagesSelect(fw::Control& sender) {
  // The new language is current and stored before OK is pressed; only Cancel takes it back.
  ApplyLanguage();
  FormShow(sender);
}

void Tfrm_Options::ApplyLanguage() {
  // The choice goes by the entry's text, so the list must hold the names exactly as
  // GetLanguageNames gave them.
  kx::MultiLang->SelectLanguageByName(cmbLanguages.Caption());
  tessa::WriteLanguage(kx::MultiLang->GetLanguageFilePath());
}

void Tfrm_Options::btnOKClick(fw::Control&) {
  // Every box is written back on OK, changed or not: an unchecked verb box deletes the verb, and a
  // checked one writes it again with the menu text in the current language.
  if (chkMyComputerDefrag.Checked()) {
    AddDefragVerb();
  } else {
    RemoveDefragVerb();
  }
  if (chkMyComputerRegInfo.Checked()) {
    AddRegInfoVerb();
  } else {
    RemoveRegInfoVerb();
  }
  SetAutoUpdate(chkAutoUpdate.Checked());
  SetRegistryFileBackup(chkHalvorinup.Checked());
  SetRestorePoint(chkAutoRestorePoint.Checked());
  // The refresh runs after all the writes, so the main window reads the new values; when no hook
  // is set, the call is skipped.
  if (MainWindowRefresh()) MainWindowRefresh()();
  Close();
}

void Tfrm_Options::btnCancelClick(fw::Control&) {
  // Only the language is undone; the other boxes were never written, so their settings stay as
  // they were.
  cmbLanguages.SetItemIndex(FSavedLanguageIndex);
  try {
    ApplyLanguage();
  } catch (...) {
    // Cancel is the way out of a window whose settings cannot be saved: the earlier language is
    // current again, and the user learns that the stored one could not be put back.
    fw::App().HandleException(std::current_exception());
  }
  Close();
}

void Tfrm_Options::lblCheckNowClick(fw::Control&) {
  // Opens the update page, with the program's version text appended, through the shell.
  kx::TBProcess::ShellOpen(std::wstring(UpdatePage) + VersionText, SW_SHOW);
}

void Tfrm_Options::AddDefragVerb() {
  AddVerb(DefragVerb, L"LDEFRAGTITLE", OptionWindowDefrag);
}

void Tfrm_Options::RemoveDefragVerb() {
  RemoveVerb(DefragVerb);
}

void Tfrm_Options::AddRegInfoVerb() {
  AddVerb(RegInfoVerb, L"LREGINFOTITLE", OptionWindowRegInfo);
}

void Tfrm_Options::RemoveRegInfoVerb() {
  RemoveVerb(RegInfoVerb);
}

// These three setters only pass a box's state on to the settings store.
void Tfrm_Options::SetAutoUpdate(bool value) {
  tessa::WriteAutoUpdate(value);
}

void Tfrm_Options::SetRegistryFileBackup(bool value) {
  tessa::WriteKeepRegistryFiles(value);
}

void Tfrm_Options::SetRestorePoint(bool value) {
  tessa::WriteRestorePoint(value);
}

}  // namespace tessa
