/*
 * Tests the options window, shown modally. On opening it reads the settings, the shell verb keys
 * and the language list. The tests check what OK, Cancel and the title-bar close write back, and
 * how a language choice takes effect at once. The fixture builds a three-file language folder,
 * removes both verb keys before and after each test, turns the 64-bit view flag off and counts
 * main-window refreshes through a hook. Restore points count as available unless a test scopes
 * them out. Shell-execute calls are recorded rather than run, and errors are gathered through the
 * application's exception handler.
 */
#include "frmOptions.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "RestorePointClient.h"
#include "application.h"
#include "exceptiontext.h"
#include "kx_process.h"
#include "sysutils.h"
#include "tests/hivelist_fixture.h"
#include "tests/language_fixture.h"
#include "tests/modal_window.h"
#include "testsupport/screenshot.h"
#include "unitRegistryFunc.h"
#include "unitSettings.h"
#include "utf8codec.h"

namespace {

namespace fs = std::filesystem;
using tessa::frm_Options;
using tessa::Tfrm_Options;

// The shell subkey under HKEY_CLASSES_ROOT where the window adds its verbs; verb names are
// appended to it.
const wchar_t* const kShell = L"CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\shell\\";

// Listed by the file system as Zulu, English, Deutsch.
const char* const kZulu = "[Zulu]\r\nLOPTIONS=Izinketho\r\n";
// Holds every caption the window reads; the caption checks compare against these values.
const char* const kEnglish =
    "[English]\r\n"
    "LOPTIONS=Options\r\n"
    "LOPTIONSDESCRIPTION=Change how the program works.\r\n"
    "LSETTINGS=Settings\r\n"
    "LCHKCHECKUPDATE=Check for updates automatically\r\n"
    "LCHECKNOW=Check now\r\n"
    "LCHKDEFRAGMYCOMPUTER=Defragmentation in the My Computer menu\r\n"
    "LCHKREGINFOMYCOMPUTER=Registry information in the My Computer menu\r\n"
    "LLANGUAGE=Language\r\n"
    "LBACKUPS=Backups\r\n"
    "LAUTOREGFILES=Keep backups\r\n"
    "LAUTORESTOREPOINT=Create a restore point\r\n"
    "LRESTOREPOINTNOT=Restore points are not supported\r\n"
    "LOKBUTTON=OK\r\n"
    "LCANCELBUTTON=Cancel\r\n"
    "LDEFRAGTITLE=Registry Defragmentation\r\n"
    "LREGINFOTITLE=Registry Information\r\n";
// Starts with a UTF-8 byte-order mark and holds only some of the keys. "Gut" for OK makes the
// language switch visible on the buttons.
const char* const kGerman =
    "\xEF\xBB\xBF[Deutsch]\r\n"
    "LOPTIONS=Einstellungen\r\n"
    "LCHKCHECKUPDATE=Automatisch nach Updates suchen\r\n"
    "LRESTOREPOINTNOT=Keine Wiederherstellungspunkte\r\n"
    "LOKBUTTON=Gut\r\n"
    "LCANCELBUTTON=Abbrechen\r\n"
    "LDEFRAGTITLE=Registrierung defragmentieren\r\n"
    "LREGINFOTITLE=Registrierungsinformationen\r\n";

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  // Opens with read access in the default registry view only.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The default value of a key; "<none>" when the key or the value is missing.
std::wstring DefaultValue(HKEY root, const std::wstring& path) {
  wchar_t text[1024] = {};
  // The size is in bytes, as RegGetValueW expects, so it is 2048 for the 1024 wide characters.
  DWORD size = sizeof(text);
  if (RegGetValueW(root, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return L"<none>";
  return text;
}

void RemoveVerbs() {
  for (const wchar_t* verb : {L"BTessaline", L"BRegInfo"}) {
    const std::wstring path = std::wstring(kShell) + verb;
    // Both results are ignored, so missing keys are no error and the function can run both before
    // and after each test.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
  }
}

// The restore-point library as present or missing, for one scope.
class RestorePointsAvailable {
 public:
  explicit RestorePointsAvailable(bool available) {
    // When available, the loader hands back kernel32's handle, which is already loaded, so the
    // free function does nothing. When unavailable, it returns null.
    kx::SetRestorePointLibraryForTesting({
        [available](const std::wstring&) { return available ? GetModuleHandleW(L"kernel32.dll") : nullptr; },
        // Any export stands for both of the library's.
        [](HMODULE module, const char*) { return GetProcAddress(module, "GetTickCount"); },
        [](HMODULE) {},
    });
  }
  // An empty set restores the real library functions.
  ~RestorePointsAvailable() { kx::SetRestorePointLibraryForTesting({}); }
};

class ShellRecorder {
 public:
  ShellRecorder() {
    kx::TBProcess::SetShellExecuteForTesting(
        [this](HWND, const std::wstring& verb, const std::wstring& target, int32_t show) {
          calls.push_back({verb, target, show});
        });
  }
  ~ShellRecorder() { kx::TBProcess::SetShellExecuteForTesting(nullptr); }
  struct Call {
    std::wstring verb, target;
    int32_t show;
  };
  std::vector<Call> calls;
};

void PressOn(fw::Form& form, const fw::Control& control) {
  // Presses 3 pixels right of the control's left edge through the form's own mouse messages, the
  // way lblCheckNow is clicked.
  const LPARAM at = MAKELPARAM(control.Left() + 3, control.Top() + control.Height() / 2);
  SendMessageW(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(form.Handle(), WM_LBUTTONUP, 0, at);
}

// The user picks an entry of the language list.
void SelectLanguage(Tfrm_Options& form, const std::wstring& name) {
  const int index = form.cmbLanguages.IndexOf(name);
  // ASSERT in a void function only ends this helper; the check goes on.
  ASSERT_GE(index, 0) << tbase::WideToUtf8(name);
  SendMessageW(form.cmbLanguages.Handle(), CB_SETCURSEL, index, 0);
  // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE that a user's pick would cause is
  // sent to the form by hand.
  SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(form.cmbLanguages.Id(), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(form.cmbLanguages.Handle()));
}

void Click(const fw::WinControl& control) {
  SendMessageW(control.Handle(), BM_CLICK, 0, 0);
}

bool ShowAndRun(const std::function<void(Tfrm_Options& form)>& check) {
  // Unlike the diagnostics tests, nothing closes the window for the check; each check ends it
  // itself with OK, Cancel or WM_CLOSE.
  return tessatest::ShowModalAndRun(frm_Options, check);
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveVerbs();
    // With the flag off, verbs go to the default view. The refresh hook counts the main-window
    // refreshes that a successful OK makes.
    tessa::Use64BitView = false;
    tessa::SetMainWindowRefresh([this] { ++refreshes_; });
  }
  void TearDown() override {
    tessa::SetMainWindowRefresh(nullptr);
    RemoveVerbs();
  }
  // The settings file lives in the language folder and is read back as raw bytes.
  void WriteSettings(const std::string& text) { tessatest::WriteFile(languages_.SettingsFile(), text); }
  std::string Settings() const { return tessatest::ReadFile(languages_.SettingsFile()); }

  // Named a, b and c, so the folder lists Zulu, English, Deutsch, and the window must sort the
  // list.
  tessatest::TLanguageFolder languages_{{{L"a.lng", kZulu}, {L"b.lng", kEnglish}, {L"c.lng", kGerman}}};
  // Available by default. A test can shadow this with its own scoped object.
  RestorePointsAvailable restorePoints_{true};
  int refreshes_ = 0;
};

TEST_F(OptionsTest, OpensWithTheRegistryAndTheSettingsAsTheyAre) {
  // The Backups values use unusual forms to show how they are parsed, as the messages at the end
  // state.
  WriteSettings("[Options]\r\nAutoUpdate=1\r\n[Backups]\r\nRegistryFiles=0x1\r\nRestorePoint=yes\r\n");
  HKEY verb = nullptr;
  // Only the BRegInfo verb key is created, without its command subkey.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kShell) + L"BRegInfo").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &verb, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(verb);
  ShellRecorder shell;

  std::vector<std::wstring> languages, tabOrder, captions;
  // -2 differs from -1, the value for no selection, so an unchanged variable is detectable.
  int selected = -2, saved = -2, minVisible = 0;
  bool autoUpdate = false, defrag = true, regInfo = false, backups = false, restore = true, restoreEnabled = false,
       okDefault = false;
  RECT client = {};
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    for (int i = 0; i < form.cmbLanguages.Count(); ++i) languages.push_back(form.cmbLanguages.Item(i));
    selected = form.cmbLanguages.ItemIndex();
    saved = form.FSavedLanguageIndex;
    minVisible = static_cast<int>(SendMessageW(form.cmbLanguages.Handle(), CB_GETMINVISIBLE, 0, 0));
    autoUpdate = form.chkAutoUpdate.Checked();
    defrag = form.chkMyComputerDefrag.Checked();
    regInfo = form.chkMyComputerRegInfo.Checked();
    backups = form.chkHalvorinup.Checked();
    restore = form.chkAutoRestorePoint.Checked();
    restoreEnabled = IsWindowEnabled(form.chkAutoRestorePoint.Handle()) != FALSE;
    okDefault = form.btnOK.Default();
    captions = {form.Caption(),
                form.lblTitle.Caption(),
                form.lblDescription.Caption(),
                form.lblSettings.Caption(),
                form.chkAutoUpdate.Caption(),
                form.lblCheckNow.Caption(),
                form.chkMyComputerDefrag.Caption(),
                form.chkMyComputerRegInfo.Caption(),
                form.lblLanguage.Caption(),
                form.lblBackups.Caption(),
                form.chkHalvorinup.Caption(),
                form.chkAutoRestorePoint.Caption(),
                form.btnOK.Caption(),
                form.btnCancel.Caption()};
    HWND first = form.chkAutoUpdate.Handle();
    HWND at = first;
    // Walks the tab order from the first check box until it comes round again or reaches 20 steps,
    // recording the names of the framework's controls.
    do {
      if (auto* control = fw::WinControl::FromHandle(at)) tabOrder.push_back(control->Name());
      at = GetNextDlgTabItem(form.Handle(), at, FALSE);
    } while (at != nullptr && at != first && tabOrder.size() < 20);
    GetClientRect(form.Handle(), &client);
    EXPECT_TRUE(tessatest::SaveScreenshot(form.Handle(), (fs::current_path() / L"frmOptions.png").wstring()));
    // Check now opens the update page through the shell, recorded below.
    PressOn(form, form.lblCheckNow);
    Click(form.btnCancel);
  }));

  EXPECT_EQ(languages, (std::vector<std::wstring>{L"Deutsch", L"English", L"Zulu"})) << "sorted by name";
  // English is index 1 in the sorted list and is also the saved index.
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(minVisible, 6);
  EXPECT_TRUE(autoUpdate);
  EXPECT_FALSE(defrag);
  EXPECT_TRUE(regInfo) << "a verb key without its command counts as present";
  EXPECT_TRUE(backups) << "0x1 reads as true";
  EXPECT_FALSE(restore) << "yes is no number";
  EXPECT_TRUE(restoreEnabled);
  EXPECT_TRUE(okDefault);
  const std::vector<std::wstring> expectedCaptions = {L"Options",
                                                      L"Options",
                                                      L"Change how the program works.",
                                                      L"Settings",
                                                      L"Check for updates automatically",
                                                      L"Check now",
                                                      L"Defragmentation in the My Computer menu",
                                                      L"Registry information in the My Computer menu",
                                                      L"Language",
                                                      L"Backups",
                                                      L"Keep backups",
                                                      L"Create a restore point",
                                                      L"OK",
                                                      L"Cancel"};
  EXPECT_EQ(captions, expectedCaptions);
  EXPECT_EQ(tabOrder, (std::vector<std::wstring>{L"chkAutoUpdate", L"chkMyComputerDefrag", L"chkMyComputerRegInfo",
                                                 L"cmbLanguages", L"chkHalvorinup", L"chkAutoRestorePoint", L"btnOK",
                                                 L"btnCancel"}));
  EXPECT_EQ(client.right, 545);
  EXPECT_EQ(client.bottom, 415);

  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].verb, L"open");
  EXPECT_EQ(shell.calls[0].target, L"www.tessaline.example/index.php?s=update&v=2.7");
  EXPECT_EQ(shell.calls[0].show, SW_SHOW);
  // Cancel writes no switch and touches no verb.
  EXPECT_TRUE(KeyExists(std::wstring(kShell) + L"BRegInfo"));
  EXPECT_NE(Settings().find("AutoUpdate=1"), std::string::npos);
  EXPECT_NE(Settings().find("RestorePoint=yes"), std::string::npos);
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(OptionsTest, OkWritesTheVerbsInTheLanguageOfTheMomentAndCheckedOffVerbsGo) {
  const std::wstring program = tessa::ProgramFilePath();
  ASSERT_TRUE(program.size() > 4 && program.substr(program.size() - 4) == L".exe") << tbase::WideToUtf8(program);

  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    // With no settings file and no verbs, every box starts unchecked, so each click turns one on.
    // The language switch then makes the menu texts German.
    Click(form.chkMyComputerDefrag);
    Click(form.chkMyComputerRegInfo);
    Click(form.chkAutoUpdate);
    Click(form.chkHalvorinup);
    Click(form.chkAutoRestorePoint);
    SelectLanguage(form, L"Deutsch");
    Click(form.btnOK);
  }));
  EXPECT_EQ(refreshes_, 1);
  const std::wstring defrag = std::wstring(kShell) + L"BTessaline", regInfo = std::wstring(kShell) + L"BRegInfo";
  // The verb text is the translated title followed by "...". The command is the quoted program
  // path followed by the switch.
  EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, defrag), L"Registrierung defragmentieren...");
  EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, defrag + L"\\command"), L"\"" + program + L"\" -WINDOWDEFRAG");
  EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, regInfo), L"Registrierungsinformationen...");
  EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, regInfo + L"\\command"), L"\"" + program + L"\" -WINDOWREGINFO");
  // The classes root of the prefix's machine.
  EXPECT_EQ(DefaultValue(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + defrag), L"Registrierung defragmentieren...");
  EXPECT_TRUE(tessa::ReadAutoUpdate());
  EXPECT_TRUE(tessa::ReadKeepRegistryFiles());
  EXPECT_TRUE(tessa::ReadRestorePoint());

  // The boxes show the verbs; OK writes a checked verb's menu text anew in the language current
  // at that moment.
  bool defragShown = false, regInfoShown = false;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    defragShown = form.chkMyComputerDefrag.Checked();
    regInfoShown = form.chkMyComputerRegInfo.Checked();
    SelectLanguage(form, L"English");
    // Unchecking defrag removes its key with its command, while the still-checked regInfo is
    // rewritten in English.
    Click(form.chkMyComputerDefrag);
    Click(form.btnOK);
  }));
  EXPECT_TRUE(defragShown);
  EXPECT_TRUE(regInfoShown);
  EXPECT_FALSE(KeyExists(defrag)) << "the verb goes with its command";
  EXPECT_FALSE(KeyExists(defrag + L"\\command"));
  EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, regInfo), L"Registry Information...");

  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    Click(form.chkMyComputerRegInfo);
    Click(form.btnOK);
  }));
  EXPECT_FALSE(KeyExists(regInfo));
  // OK with a box off whose verb is missing changes nothing.
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) { Click(form.btnOK); }));
  EXPECT_FALSE(KeyExists(defrag));
  EXPECT_FALSE(KeyExists(regInfo));
  EXPECT_TRUE(KeyExists(kShell)) << "the shell key itself stays";
  // Each of the four OKs refreshed the main window once.
  EXPECT_EQ(refreshes_, 4);
}

TEST_F(OptionsTest, WithTheSixtyFourBitViewFlagTheVerbsAreWrittenAndFoundInThatView) {
  tessa::Use64BitView = true;
  const std::wstring regInfo = std::wstring(kShell) + L"BRegInfo";
  // Opens with KEY_WOW64_64KEY to look in the 64-bit view explicitly.
  auto inView64 = [&] {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, regInfo.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  };
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    Click(form.chkMyComputerRegInfo);
    Click(form.btnOK);
  }));
  EXPECT_TRUE(inView64());
  bool shown = false;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    shown = form.chkMyComputerRegInfo.Checked();
    Click(form.chkMyComputerRegInfo);
    Click(form.btnOK);
  }));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(inView64());
}

TEST_F(OptionsTest, VerbCommandsQuoteTheProgramPath) {
  // Quoting keeps a path with spaces as one argument.
  EXPECT_EQ(tessa::VerbCommand(L"C:\\Program Files\\Brenmoor\\BTessaline.exe", L"-WINDOWREGINFO"),
            L"\"C:\\Program Files\\Brenmoor\\BTessaline.exe\" -WINDOWREGINFO");
}

TEST_F(OptionsTest, ALanguageTakesEffectAtOnceAndCancelBringsThePreviousOneBack) {
  // A setting in another section, to show that writing the language leaves it alone.
  WriteSettings("[Overview]\r\nLastDefrag=12/15/2026 9:00:00 PM\r\n");
  std::wstring caption, autoUpdate, ok, cancel, current;
  std::string stored;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    Click(form.chkAutoUpdate);
    // The switch changes the captions and stores the language before either button is pressed.
    SelectLanguage(form, L"Deutsch");
    caption = form.Caption();
    autoUpdate = form.chkAutoUpdate.Caption();
    ok = form.btnOK.Caption();
    cancel = form.btnCancel.Caption();
    current = kx::MultiLang->GetLanguageName();
    stored = Settings();
    Click(form.btnCancel);
  }));
  EXPECT_EQ(caption, L"Einstellungen");
  EXPECT_EQ(autoUpdate, L"Automatisch nach Updates suchen");
  EXPECT_EQ(ok, L"Gut");
  EXPECT_EQ(cancel, L"Abbrechen");
  EXPECT_EQ(current, L"Deutsch");
  const std::string folder = tbase::WideToUtf8(languages_.Folder());
  // The language is stored as the full path of its file: c.lng for Deutsch.
  EXPECT_NE(stored.find("Language=" + folder + "c.lng\r\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("LastDefrag=12/15/2026 9:00:00 PM"), std::string::npos) << "the other sections stay";

  // After Cancel, English is current again and b.lng is stored.
  EXPECT_EQ(kx::MultiLang->GetLanguageName(), L"English");
  const std::string after = Settings();
  EXPECT_NE(after.find("Language=" + folder + "b.lng\r\n"), std::string::npos) << after;
  EXPECT_NE(after.find("LastDefrag=12/15/2026 9:00:00 PM"), std::string::npos);
  EXPECT_EQ(after.find("AutoUpdate"), std::string::npos) << "Cancel writes no switch";
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(OptionsTest, ClosingThroughTheTitleBarKeepsTheChosenLanguageAndWritesNothingElse) {
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    Click(form.chkAutoUpdate);
    Click(form.chkMyComputerDefrag);
    SelectLanguage(form, L"Deutsch");
    PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
  }));
  // A title-bar close is not Cancel: the chosen language stays, while switches and verbs are not
  // written.
  EXPECT_EQ(kx::MultiLang->GetLanguageName(), L"Deutsch");
  const std::string stored = Settings();
  EXPECT_NE(stored.find("Language=" + tbase::WideToUtf8(languages_.Folder()) + "c.lng\r\n"), std::string::npos)
      << stored;
  EXPECT_EQ(stored.find("AutoUpdate"), std::string::npos);
  EXPECT_FALSE(KeyExists(std::wstring(kShell) + L"BTessaline"));
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(OptionsTest, ACurrentLanguageMissingFromTheListSelectsNothingAndCancelKeepsIt) {
  // The English file now names its language otherwise; the service still has "English" current.
  tessatest::WriteFile(languages_.Folder() + L"b.lng", std::string("[British]\r\n") + (kEnglish + 9));
  // A rescan makes the service list British while English stays current.
  kx::MultiLang->ScanLanguageFiles();
  std::vector<std::wstring> languages;
  int selected = -2, saved = -2;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    for (int i = 0; i < form.cmbLanguages.Count(); ++i) languages.push_back(form.cmbLanguages.Item(i));
    selected = form.cmbLanguages.ItemIndex();
    saved = form.FSavedLanguageIndex;
    Click(form.btnCancel);
  }));
  EXPECT_EQ(languages, (std::vector<std::wstring>{L"British", L"Deutsch", L"Zulu"}));
  // Both are -1, so Cancel has nothing to restore and English stays current.
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(saved, -1);
  EXPECT_EQ(kx::MultiLang->GetLanguageName(), L"English");
}

TEST_F(OptionsTest, WithoutRestorePointsTheBoxIsDisabledAndItsStateWrittenBack) {
  // Shadows the fixture's available library for this test.
  RestorePointsAvailable missing(false);
  WriteSettings("[Backups]\r\nRestorePoint=1\r\n");
  std::wstring caption, germanCaption;
  bool checked = false, enabled = true, germanEnabled = true;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    caption = form.chkAutoRestorePoint.Caption();
    checked = form.chkAutoRestorePoint.Checked();
    enabled = IsWindowEnabled(form.chkAutoRestorePoint.Handle()) != FALSE;
    SelectLanguage(form, L"Deutsch");
    germanCaption = form.chkAutoRestorePoint.Caption();
    germanEnabled = IsWindowEnabled(form.chkAutoRestorePoint.Handle()) != FALSE;
    // OK writes the checked state back even though the disabled box cannot be changed.
    Click(form.btnOK);
  }));
  EXPECT_EQ(caption, L"Restore points are not supported");
  EXPECT_EQ(germanCaption, L"Keine Wiederherstellungspunkte");
  EXPECT_TRUE(checked);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(germanEnabled);
  EXPECT_TRUE(tessa::ReadRestorePoint());
}

TEST_F(OptionsTest, ASettingsFileThatCannotBeWrittenStopsOkAndKeepsTheWindowOpen) {
  // A folder where the settings file should be: every write is refused.
  const std::wstring blocked = languages_.Folder() + L"blocked";
  // A directory at the settings path makes every write fail.
  ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
  tessa::SetSettingsFile(blocked);
  std::vector<std::wstring> errors;
  fw::App().OnException = [&](std::exception_ptr error) { errors.push_back(tbase::ExceptionText(error)); };
  bool openAfterOk = false;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    Click(form.btnOK);
    openAfterOk = IsWindowVisible(form.Handle()) != FALSE;
    // A failed OK leaves the window up, so it is closed here.
    PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
  }));
  fw::App().OnException = nullptr;
  EXPECT_TRUE(openAfterOk);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"Unable to write to ", 0), 0u) << tbase::WideToUtf8(errors[0]);
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(OptionsTest, CancelClosesTheWindowAlsoWhenTheSettingsCannotBeWritten) {
  // Stores English as the saved language, so Cancel has one to write back.
  WriteSettings("[Language]\r\nLanguage=" + tbase::WideToUtf8(languages_.Folder()) + "b.lng\r\n");
  kx::MultiLang->SelectLanguageByName(L"English");
  const std::wstring blocked = languages_.Folder() + L"blocked";
  ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
  tessa::SetSettingsFile(blocked);
  std::vector<std::wstring> errors;
  fw::App().OnException = [&](std::exception_ptr error) { errors.push_back(tbase::ExceptionText(error)); };
  bool openAfterOk = false, closedByCancel = false;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Options& form) {
    // OK cannot save: it says so and the window stays, and Cancel still leads out of it.
    Click(form.btnOK);
    openAfterOk = IsWindowVisible(form.Handle()) != FALSE;
    Click(form.btnCancel);
    // A close asked for by the handler ends the modal loop once this check returns.
    closedByCancel = form.ModalResult() != 0;
    if (!closedByCancel) PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
  }));
  fw::App().OnException = nullptr;
  EXPECT_TRUE(openAfterOk);
  EXPECT_TRUE(closedByCancel);
  EXPECT_EQ(frm_Options, nullptr) << "Cancel closed and freed the window";
  // OK's failed write gives the first error, and a second arises while Cancel is handled. Only the
  // first text is checked.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind(L"Unable to write to ", 0), 0u) << tbase::WideToUtf8(errors[0]);
  EXPECT_EQ(kx::MultiLang->GetLanguageName(), L"English");
  EXPECT_EQ(refreshes_, 0);
}

}  // namespace
