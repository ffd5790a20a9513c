/*
 * Drives the main wizard window (TForm1) through its pages with clicks, key presses and direct
 * calls, and checks captions, lists, the chosen backup file and the message boxes shown. The pages
 * are welcome, operation, profile, components, and progress or report. The Wizard fixture builds
 * registry, folder and settings fixtures for each test and routes halts, the process list and
 * shell opens into vectors the tests inspect. WizardHooks and the file and folder dialog functions
 * are set by single tests and emptied at their end or in TearDown. A dialog that the wizard shows
 * modally is driven by a lambda posted to the message loop before the click that opens it.
 */
#include "hlavni.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "application.h"
#include "codepage.h"
#include "components.h"
#include "componentspage.h"
#include "editbox.h"
#include "fixtures.h"
#include "heslo.h"
#include "lastbackupfolder.h"
#include "novyprofil.h"
#include "operationpage.h"
#include "pathtext.h"
#include "profilepage.h"
#include "progresspage.h"
#include "settings.h"
#include "sysfiles.h"
#include "testsupport/keyboard.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "wizard_support.h"

namespace kestrelle {
namespace {

using Items = std::vector<std::string>;
using tessatest::PressKey;
using test::CaptionOf;
using test::Click;
using test::Entries;
using test::SelectEntry;

// Gives the local date as year, two-digit month and two-digit day joined by hyphens, the form a
// default backup name carries.
std::string Today() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return std::to_string(now.wYear) + "-" + TwoDigits(now.wMonth) + "-" + TwoDigits(now.wDay);
}

// The Documents folder in UTF-8, the base of the default backup paths expected below.
std::string Documents() {
  return GetSpecialFolder(kFolderDocuments).Utf8();
}

class Wizard : public ::testing::Test {
 protected:
  // Sets the hooks: command-line mode off, each halt code appended to halts_, the process list
  // read from processes_ at each call, and each shell open recorded in started_ as
  // "program|parameters".
  void SetUp() override {
    // Programs is emptied, so each test's detection starts from nothing.
    Programs = {};
    SetCommandLineModeFunction([] { return false; });
    SetHaltFunction([this](int code) { halts_.push_back(code); });
    SetProcessListFunction([this] { return processes_; });
    SetShellOpenFunction([this](const TPath& program, const std::string& parameters) {
      started_.push_back(program.Utf8() + "|" + parameters);
    });
  }
  // Destroys the forms first, then empties every hook and dialog function, including those that
  // single tests set, so that none carries into the next test.
  void TearDown() override {
    form_.reset();
    form2_.reset();
    form4_.reset();
    SetCommandLineModeFunction({});
    SetHaltFunction({});
    SetProcessListFunction({});
    SetShellOpenFunction({});
    fw::FileDialog::SetFunction({});
    fw::SetFolderDialogFunction({});
    fw::App().ResetTerminated();
  }

  // Form2 and Form4 are the dialogs the wizard opens (new profile and password). Tests that reach
  // them through the globals depend on Start having made them.
  TForm1& Start() {
    form_ = fw::CreateForm(Form1);
    form2_ = fw::CreateForm(Form2);
    form4_ = fw::CreateForm(Form4);
    form_->Show();
    EXPECT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(form_->Handle()) != FALSE; }));
    return *form_;
  }
  // The profile page of the application entry that holds `entry`.
  TForm1& OpenProfilePage(const std::string& entry, bool restore = false) {
    TForm1& w = Start();
    Click(w.Button1);
    // The restore radio is chosen before the application entry, so the profile page opens in
    // restore mode.
    if (restore) Click(w.RadioButton2);
    // index stays -1 when no entry holds `entry`, and EXPECT_GE then names it. When several
    // entries match, the loop keeps overwriting, so the last match wins.
    int index = -1;
    Items items = Entries(w.ListBox1);
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].find(entry) != std::string::npos) index = static_cast<int>(i);
    EXPECT_GE(index, 0) << entry;
    SelectEntry(w.ListBox1, index);
    Click(w.Button1);
    EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
    return w;
  }
  // The registry version becomes part of the entry name and of the default backup name, and C:\FF
  // becomes the folder of the program that makes new profiles. profiles.ini lists zeta before
  // alpha, so tests can see the page sort them.
  void FirefoxProfiles() {
    registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox", "CurrentVersion", "2.0 (en-US)");
    registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox\\2.0 (en-US)\\Main", "Install Directory", "C:\\FF");
    folders_.File(test::AppData() + "\\Mozilla\\Firefox\\profiles.ini",
                  "[Profile0]\r\nName=zeta\r\nIsRelative=1\r\nPath=Profiles/z.zeta\r\n"
                  "[Profile1]\r\nName=alpha\r\nIsRelative=1\r\nPath=Profiles/a.alpha\r\n");
  }

  test::TProgramFiles files_;
  test::THkcuKestrelle hkcu_;
  test::TRegFixture registry_;
  test::TFolderFixture folders_;
  test::TBoxScript boxes_;
  // Filled by the hooks set in SetUp, in call order.
  std::vector<int> halts_;
  std::vector<std::string> processes_;
  std::vector<std::string> started_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TForm4> form4_;
};

TEST_F(Wizard, WelcomePageThenOperationPageWithTheDetectedApplications) {
  // One application is found through its registry version and another only through its profiles
  // folder, which gives a "(profiles only)" entry. The portable entry comes last.
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox", "CurrentVersion", "2.0 (en-US)");
  folders_.Folder(test::AppData() + "\\Thunderbird\\Profiles");
  TForm1& w = Start();
  EXPECT_EQ(CaptionOf(w), "Kestrelle 1.4.9 - Welcome");
  EXPECT_EQ(CaptionOf(w.Label1), "Welcome to Kestrelle");
  EXPECT_TRUE(w.Label1.Font().bold);
  EXPECT_EQ(CaptionOf(w.StaticText9), "Click Cancel to quit the program, or click Next to continue.");
  EXPECT_EQ(CaptionOf(w.Button1), "Next >");
  EXPECT_EQ(CaptionOf(w.Button2), "Cancel");
  EXPECT_FALSE(w.Button3.Visible());
  EXPECT_TRUE(w.Panel1.Visible());
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Welcome);
  EXPECT_TRUE(boxes_.Boxes.empty());
  RECT client;
  GetClientRect(w.Handle(), &client);
  // The client area must keep its fixed 471 by 327 size.
  EXPECT_EQ(client.right, 471);
  EXPECT_EQ(client.bottom, 327);
  const std::wstring picture = std::filesystem::current_path().wstring() + L"\\kestrelle_welcome_page.png";
  EXPECT_TRUE(tessatest::SaveScreenshot(w.Handle(), picture));

  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Operation);
  EXPECT_EQ(CaptionOf(w), "Kestrelle 1.4.9 - Operation type");
  EXPECT_TRUE(w.Panel2.Visible());
  EXPECT_FALSE(w.Panel1.Visible());
  EXPECT_TRUE(w.Button3.Visible());
  EXPECT_TRUE(w.RadioButton1.Checked());
  EXPECT_EQ(Entries(w.ListBox1),
            (Items{"Mozilla Firefox 2.0 (en-US)", "Mozilla Thunderbird (profiles only)", "Portable applications"}));
  // Next stays disabled until an entry is selected.
  EXPECT_FALSE(w.Button1.Enabled());
  SelectEntry(w.ListBox1, 0);
  EXPECT_TRUE(w.Button1.Enabled());

  Click(w.Button3);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Welcome);
  EXPECT_TRUE(w.Panel1.Visible());
  EXPECT_FALSE(w.Panel2.Visible());
  // Entered again, the page detects again and starts without a selection.
  Click(w.Button1);
  EXPECT_EQ(w.ListBox1.ItemIndex(), -1);
  EXPECT_FALSE(w.Button1.Enabled());
}

TEST_F(Wizard, ApplicationEntriesChooseNameAndType) {
  struct Case {
    const char* entry;
    const char* appName;
    int appType;
  } cases[] = {{"SeaMonkey1.1.9", "Mozilla", 1},
               {"Mozilla Firefox 2.0.0.12 (en-US)", "Firefox", 2},
               {"Mozilla Firefox (profiles only)", "Firefox", 2},
               {"Mozilla Thunderbird 2.0", "Thunderbird", 3},
               {"Mozilla Sunbird 0.9", "Sunbird", 4},
               {"Flock 1.0", "Flock", 5},
               {"Netscape 9.0", "Netscape", 6},
               {"Netscape Messenger 9.0", "Netscape Messenger", 7},
               {"Spicebird 0.4", "Spicebird", 8},
               {"Songbird 1.0", "Songbird", 9},
               // Selects no type: the previous choice stays.
               {"Portable applications", "Songbird", 9}};
  TForm1& w = Start();
  Click(w.Button1);
  for (const Case& c : cases) {
    // The wizard's item list and the visible list box both get the one entry, so SelectApplication
    // reads the same text from either.
    w.Wizard.ListBox1.Items = {c.entry};
    w.ListBox1.Clear();
    w.ListBox1.AddItem(tbase::AnsiToWide(c.entry));
    SelectEntry(w.ListBox1, 0);
    // Cases run in order. The last entry matches no type, so it keeps the name and type of the
    // case before it.
    SelectApplication(w);
    EXPECT_EQ(w.Wizard.AppName, c.appName) << c.entry;
    EXPECT_EQ(w.Wizard.AppType, c.appType) << c.entry;
  }
}

TEST_F(Wizard, PortableEntryInAFreshRunOpensTheProfilePageWithoutType) {
  TForm1& w = Start();
  Click(w.Button1);
  // The portable entry is the last in the list.
  const int portable = w.ListBox1.Count() - 1;
  test::DoubleClickEntry(w.ListBox1, portable);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Operation) << "a double-click on the portable entry does nothing";
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
  // With no application type chosen there is no New profile button and no profile is listed.
  EXPECT_EQ(w.Wizard.AppType, 0);
  EXPECT_FALSE(w.Button5.Enabled());
  EXPECT_EQ(w.ListBox2.Count(), 0);
}

TEST_F(Wizard, ProfilePageListsSortedProfilesAndTheDefaultArchive) {
  FirefoxProfiles();
  TForm1& w = OpenProfilePage("Firefox");
  EXPECT_EQ(CaptionOf(w), "Kestrelle 1.4.9 - Profile selection");
  EXPECT_EQ(w.Wizard.Operation, TOperation::Backup);
  EXPECT_EQ(w.Wizard.AppType, 2);
  EXPECT_EQ(w.Wizard.AppName, "Firefox");
  // Both the visible list and the wizard's own copy hold the sorted order.
  EXPECT_EQ(Entries(w.ListBox2), (Items{"alpha", "zeta"}));
  EXPECT_EQ(w.Wizard.ListBox2.Items, (Items{"alpha", "zeta"}));
  EXPECT_EQ(tbase::WideToAnsi(w.GroupBox2.Control::Caption()), "Save backup to directory");
  EXPECT_EQ(CaptionOf(w.StaticText2), "Select the profile you want to backup:");
  EXPECT_FALSE(w.Button5.Enabled()) << "new profiles are offered for a restore only";
  EXPECT_FALSE(w.Button1.Enabled());

  // The default name is Documents, then AppName with the registry version, " - ", today's date and
  // ".kst".
  const std::string expected = Documents() + "\\Firefox 2.0 (en-US) - " + Today() + ".kst";
  EXPECT_EQ(w.Wizard.BackupFile, test::P(expected));
  EXPECT_EQ(w.BackupFileHint(), test::P(expected));
  ASSERT_GE(expected.size(), 40u);
  // The caption keeps the first three characters, "...", and the last 36. The assertion above
  // makes sure the path is long enough for that form.
  EXPECT_EQ(w.BackupFileCaption(), test::P(expected.substr(0, 3) + "..." + expected.substr(expected.size() - 36)));
  EXPECT_EQ(tbase::WideToAnsi(w.StaticText3.Hint()), expected);
  // The label shows the folder on its first line and the name on its second, and the hint keeps
  // the full path.
  EXPECT_EQ(w.StaticText3.ShownCaption(),
            tbase::AnsiToWide(Documents() + "\nFirefox 2.0 (en-US) - " + Today() + ".kst"));
  EXPECT_TRUE(tessatest::SaveScreenshot(w.Handle(), (std::filesystem::current_path() / L"hlavni_file.png").wstring()));

  SelectEntry(w.ListBox2, 1);
  EXPECT_TRUE(w.Button1.Enabled());
  EXPECT_EQ(w.Wizard.BackupFile, test::P(expected)) << "the pattern names no profile";

  // Refresh empties the selection.
  Click(w.Button6);
  // Refresh builds the list again with no selection, so Next is disabled.
  EXPECT_FALSE(w.Button1.Enabled());
  EXPECT_EQ(Entries(w.ListBox2), (Items{"alpha", "zeta"}));
}

TEST_F(Wizard, ProfileInThePatternFollowsTheSelectedProfile) {
  FirefoxProfiles();
  TForm1& w = Start();
  // Set before Next so that the profile page uses it. Here <application> is AppName alone, without
  // the version: index 1 of the sorted list gives "Firefox zeta.kst".
  w.Wizard.FileNamePattern = "<application> <profile>.kst";
  Click(w.Button1);
  SelectEntry(w.ListBox1, 0);
  Click(w.Button1);
  SelectEntry(w.ListBox2, 1);
  EXPECT_EQ(w.Wizard.BackupFile, test::P(Documents() + "\\Firefox zeta.kst"));
  SelectEntry(w.ListBox2, 0);
  EXPECT_EQ(w.Wizard.BackupFile, test::P(Documents() + "\\Firefox alpha.kst"));
  EXPECT_TRUE(w.Wizard.PatternHasProfile);
}

TEST_F(Wizard, RestoreOffersANewProfileWhenTheApplicationHasAnInstallFolder) {
  FirefoxProfiles();
  // New profile is enabled because FirefoxProfiles gave the application an install folder.
  TForm1& w = OpenProfilePage("Firefox", true);
  EXPECT_EQ(w.Wizard.Operation, TOperation::Restore);
  EXPECT_TRUE(w.Button5.Enabled());
  EXPECT_EQ(tbase::WideToAnsi(w.GroupBox2.Control::Caption()), "Restore backup from directory");
  EXPECT_EQ(CaptionOf(w.StaticText4), "Then select the backup file to restore the profile from:");
}

// The cases give the order: the type's own folder in AppBackupDirs[2], then BackupDir, then the
// folder remembered for type 2, then Documents. A type folder that does not exist falls past the
// general folder straight to the remembered one, and a remembered folder that is gone falls to
// Documents.
TEST_F(Wizard, DefaultFolderPrecedence) {
  const std::string typeDir = test::NewTempFolder(folders_);
  const std::string generalDir = test::NewTempFolder(folders_);
  const std::string rememberedDir = test::NewTempFolder(folders_);
  struct Case {
    const char* name;
    std::string typeFolder, generalFolder, registry;
    std::string expectedFolder;
  } cases[] = {
      {"type folder first", typeDir, generalDir, rememberedDir, typeDir},
      {"then the general folder", "", generalDir, rememberedDir, generalDir},
      {"a missing type folder counts as none", typeDir + "gone", generalDir, rememberedDir, rememberedDir},
      {"then the registry", "", "", rememberedDir, rememberedDir},
      {"a remembered folder that is gone", "", "", rememberedDir + "gone\\", Documents() + "\\"},
      {"then the documents", "", "", "", Documents() + "\\"},
  };
  TForm1& w = Start();
  w.Wizard.AppType = kAppFirefox;
  w.Wizard.FileNamePattern = "x.kst";
  for (const Case& c : cases) {
    // Emptied per case, so only this case's remembered folder is present.
    test::THkcuKestrelle::Remove();
    if (!c.registry.empty()) {
      // The call takes a file path, and what is remembered is that file's folder, as the expected
      // paths show.
      ASSERT_TRUE(SaveLastBackupFolder(test::P(c.registry + "old.kst"), 2));
    }
    w.Wizard.AppBackupDirs[2] = test::P(c.typeFolder);
    w.Wizard.BackupDir = test::P(c.generalFolder);
    EXPECT_EQ(DefaultBackupPath(w), test::P(c.expectedFolder + "x.kst")) << c.name;
  }
  // Folders without their backslash get one.
  w.Wizard.BackupDir = test::P(generalDir.substr(0, generalDir.size() - 1));
  w.Wizard.AppBackupDirs[2].clear();
  EXPECT_EQ(DefaultBackupPath(w), test::P(generalDir + "x.kst"));
}

TEST_F(Wizard, BrowseForABackupNormalisesTheChosenName) {
  // The cases show the rules: ".zip" becomes ".kst", and a name with no extension gets ".kst". A
  // dot in a folder name is no extension, a doubled separator collapses, "/" becomes "-", and a
  // leading UNC pair stays.
  struct Case {
    std::string chosen, file, caption;
  } cases[] = {
      {"C:\\b\\mail.zip", "C:\\b\\mail.kst", "C:\\b\\mail.kst"},
      {"C:\\b\\mail", "C:\\b\\mail.kst", "C:\\b\\mail.kst"},
      {"C:\\b.d\\mail", "C:\\b.d\\mail.kst", "C:\\b.d\\mail.kst"},
      {"C:\\b\\\\x/y.kst", "C:\\b\\x-y.kst", "C:\\b\\x-y.kst"},
      {"\\\\server\\share\\m.kst", "\\\\server\\share\\m.kst", "\\\\server\\share\\m.kst"},
      // 40 characters: 3 + "..." + 33.
      {"C:\\" + std::string(33, 'a') + ".kst", "C:\\" + std::string(33, 'a') + ".kst",
       "C:\\..." + std::string(29, 'a') + ".kst"},
  };
  FirefoxProfiles();
  TForm1& w = OpenProfilePage("Firefox");
  std::wstring offered;
  for (const Case& c : cases) {
    fw::FileDialog::SetFunction([&](fw::FileDialog& dialog, bool save) {
      EXPECT_TRUE(save);
      // Records FileName as handed to the dialog, before it is replaced. After the loop, offered
      // holds the last round's offer, the name part of the previous case's UNC file.
      offered = dialog.FileName;
      dialog.FileName = tbase::AnsiToWide(c.chosen);
      return true;
    });
    Click(w.Button4);
    EXPECT_EQ(w.Wizard.BackupFile, test::P(c.file)) << c.chosen;
    EXPECT_EQ(w.BackupFileCaption(), test::P(c.caption)) << c.chosen;
    EXPECT_EQ(w.BackupFileHint(), test::P(c.file)) << c.chosen;
  }
  EXPECT_EQ(offered, L"m.kst") << "the dialog offers the name part of the current file";

  // Cancelled: the file stays.
  fw::FileDialog::SetFunction([](fw::FileDialog&, bool) { return false; });
  Click(w.Button4);
  // A cancelled dialog leaves the file of the last case.
  EXPECT_EQ(w.Wizard.BackupFile, test::P(cases[5].file));
}

TEST_F(Wizard, TheBackupFileShowsItsFolderOverItsWholeName) {
  const std::string longName = std::string(150, 'n') + ".kst";
  const std::string deep = "C:\\Documents and Settings\\" + std::string(80, 'd') + "\\Backups";
  struct Case {
    std::string chosen;
    // What the first line starts and ends with ("..." in between when it is too long), the second.
    std::string folderStart, folderEnd, name;
  } cases[] = {
      {"C:\\Documents and Settings\\user\\My Documents\\Thunderbird 153.9.0 (en-US) - 2026-12-31.kst", "C:\\",
       "My Documents", "Thunderbird 153.9.0 (en-US) - 2026-12-31.kst"},
      {"C:\\b\\mail.kst", "C:\\b", "C:\\b", "mail.kst"},
      {"C:\\mail.kst", "C:\\", "C:\\", "mail.kst"},
      {"\\\\server\\share\\m.kst", "\\\\server", "share", "m.kst"},
      {deep + "\\x.kst", "C:\\", "\\Backups", "x.kst"},
      // Too long for its line: it loses its end.
      {"C:\\b\\" + longName, "C:\\b", "C:\\b", ""},
  };
  FirefoxProfiles();
  TForm1& w = OpenProfilePage("Firefox");
  // IntersectRect returns nonzero when the two rectangles overlap.
  RECT text = w.StaticText3.BoundsRect(), browse = w.Button4.BoundsRect(), overlap;
  EXPECT_FALSE(IntersectRect(&overlap, &text, &browse)) << "the path stays clear of Browse";
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, w.StaticText3.FontHandle());
  // The label's font is selected into the screen DC, so the widths measured here match the label's
  // own drawing.
  auto width = [dc](const std::wstring& line) {
    SIZE extent = {};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent);
    return extent.cx;
  };
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  EXPECT_GE(w.StaticText3.Height(), 2 * metrics.tmHeight) << "room for two lines";
  for (const Case& c : cases) {
    fw::FileDialog::SetFunction([&](fw::FileDialog& dialog, bool) {
      dialog.FileName = tbase::AnsiToWide(c.chosen);
      return true;
    });
    Click(w.Button4);
    EXPECT_EQ(tbase::WideToAnsi(w.StaticText3.Hint()), c.chosen);
    const std::wstring shown = w.StaticText3.ShownCaption();
    // Folder before the newline, name after it.
    const size_t end = shown.find(L'\n');
    ASSERT_NE(end, std::wstring::npos) << c.chosen;
    const std::string folder = tbase::WideToAnsi(shown.substr(0, end));
    const std::string name = tbase::WideToAnsi(shown.substr(end + 1));
    // A long folder keeps its start and end with "..." between: the deep case keeps "C:\\" and
    // "\\Backups".
    EXPECT_TRUE(folder.starts_with(c.folderStart) && folder.ends_with(c.folderEnd)) << folder;
    // A name too long for its line is cut and ends with "...".
    if (c.name.empty()) {
      EXPECT_TRUE(name.ends_with("...")) << name;
    } else {
      EXPECT_EQ(name, c.name);
    }
    // Both lines must fit the label's width.
    EXPECT_LE(width(shown.substr(0, end)), w.StaticText3.Width()) << folder;
    EXPECT_LE(width(shown.substr(end + 1)), w.StaticText3.Width()) << name;
    if (&c == &cases[0]) {
      EXPECT_TRUE(
          tessatest::SaveScreenshot(w.Handle(), (std::filesystem::current_path() / L"hlavni_file_long.png").wstring()));
    }
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

TEST_F(Wizard, BrowseOffersTheDefaultNameWithoutProfileTokenAndUnsafeCharacters) {
  FirefoxProfiles();
  TForm1& w = Start();
  // The offer turns into "ab.kst": "?" and "|" are dropped and the profile token is removed.
  w.Wizard.FileNamePattern = "a?b|<profile>.kst";
  Click(w.Button1);
  SelectEntry(w.ListBox1, 0);
  Click(w.Button1);
  std::wstring offeredName, offeredFolder, filter;
  fw::FileDialog::SetFunction([&](fw::FileDialog& dialog, bool) {
    offeredName = dialog.FileName;
    offeredFolder = dialog.InitialDir;
    filter = dialog.Filter;
    // Returning false cancels, so only what the dialog was offered is checked.
    return false;
  });
  Click(w.Button4);
  EXPECT_EQ(offeredName, L"ab.kst");
  EXPECT_EQ(tbase::WideToAnsi(offeredFolder), Documents() + "\\");
  EXPECT_EQ(filter, L"Kestrelle (*.kst) | *.kst");
}

TEST_F(Wizard, RestoreTakesOnlyAcceptedBackupsAsTheyAreNamed) {
  FirefoxProfiles();
  const std::string folder = test::NewTempFolder(folders_);
  folders_.File(folder + "good.zip", "PK");
  folders_.File(folder + "bad.zip", "no");
  // The hook decides by name alone. The "PK" and "no" contents are what lets the file check below
  // pass, and the missing file shows that this check runs apart from the hook.
  WizardHooks().DetectBackupFormat = [](TForm1&, const TPath& file) { return file.find("good") != TPath::npos; };
  TForm1& w = OpenProfilePage("Firefox", true);
  std::string chosen;
  fw::FileDialog::SetFunction([&](fw::FileDialog& dialog, bool save) {
    EXPECT_FALSE(save);
    dialog.FileName = tbase::AnsiToWide(chosen);
    return true;
  });
  const std::string before = w.Wizard.BackupFile.Utf8();
  chosen = folder + "bad.zip";
  // A rejected file shows one box and leaves BackupFile as it was.
  Click(w.Button4);
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Text, "The selected file is not a valid backup file.");
  EXPECT_EQ(w.Wizard.BackupFile, test::P(before));
  chosen = folder + "missing.zip";
  // A file that does not exist also shows a box, the second.
  Click(w.Button4);
  EXPECT_EQ(boxes_.Boxes.size(), 2u);
  chosen = folder + "good.zip";
  // An accepted restore file is taken as named: ".zip" is not changed to ".kst", as it is when
  // saving.
  Click(w.Button4);
  EXPECT_EQ(boxes_.Boxes.size(), 2u);
  EXPECT_EQ(w.Wizard.BackupFile, test::P(folder + "good.zip"));
  WizardHooks().DetectBackupFormat = {};
}

TEST_F(Wizard, PathsTheCodePageCannotHoldAreTakenWholeInEveryDialog) {
  // "\uFF21" has no place in the code page; its best fit "A" names the look-alikes beside it,
  // which no dialog may take instead.
  FirefoxProfiles();
  const std::string folder = test::NewTempFolder(folders_);
  const std::string outside = folder + "\xEF\xBC\xA1";
  // Both names get a ".kst" file and a folder holding prefs.js, so whichever one the code takes
  // exists and would be accepted. Only the expectations tell the two apart.
  for (const std::string& name : {folder + "A", outside}) {
    folders_.File(name + ".kst", "PK");
    folders_.File(name + "\\prefs.js", "");
  }
  const std::wstring wide = tbase::Utf8ToWide(outside);
  WizardHooks().DetectBackupFormat = [](TForm1&, const TPath&) { return true; };
  fw::FileDialog::SetFunction([&](fw::FileDialog& dialog, bool) {
    dialog.FileName = wide + L".kst";
    return true;
  });
  // Runs once for the save dialog and once for the open dialog. The hook accepts any file, so no
  // box may appear.
  for (bool restore : {false, true}) {
    TForm1& w = OpenProfilePage("Firefox", restore);
    Click(w.Button4);
    EXPECT_TRUE(boxes_.Boxes.empty()) << (restore ? "open" : "save");
    EXPECT_EQ(w.Wizard.BackupFile, test::P(outside + ".kst"));
    EXPECT_EQ(w.BackupFileHint(), test::P(outside + ".kst"));
    boxes_.Boxes.clear();
  }
  WizardHooks().DetectBackupFormat = {};

  // The folder dialog returns the whole wide name, both for the portable profile button and for
  // the new profile's location.
  fw::SetFolderDialogFunction([&](const std::wstring&, std::wstring& chosen) {
    chosen = wide;
    return true;
  });
  TForm1& w = OpenProfilePage("Firefox");
  Click(w.Button7);
  EXPECT_TRUE(boxes_.Boxes.empty()) << "portable profile";
  EXPECT_EQ(w.Wizard.PortableProfileDir, test::P(outside));
  EXPECT_EQ(Entries(w.ListBox2), (Items{"alpha", "Portable profile", "zeta"}));
  // Sets Form2 up without showing it, so Button3 can be clicked directly. Label2's hint then holds
  // the chosen location whole.
  PrepareNewProfileDialog();
  Click(Form2->Button3);
  EXPECT_TRUE(boxes_.Boxes.empty()) << "new profile location";
  EXPECT_EQ(Form2->Label2.Hint(), wide);
}

// For this application (type 2) the "Version2" text file is accepted, and "Version3" is refused
// with one box. The accepted one is marked LegacyText.
TEST_F(Wizard, RestoreBrowseAcceptsAnOlderTextBackupOfTheChosenApplication) {
  FirefoxProfiles();
  const std::string folder = test::NewTempFolder(folders_);
  folders_.File(folder + "old.txt", "Kestrelle\r\nVersion2\r\n");
  folders_.File(folder + "other.txt", "Kestrelle\r\nVersion3\r\n");
  TForm1& w = OpenProfilePage("Firefox", true);
  std::string chosen;
  fw::FileDialog::SetFunction([&](fw::FileDialog& dialog, bool) {
    dialog.FileName = tbase::AnsiToWide(chosen);
    return true;
  });
  chosen = folder + "other.txt";
  Click(w.Button4);
  ASSERT_EQ(boxes_.Boxes.size(), 1u) << "a backup of another application";
  chosen = folder + "old.txt";
  Click(w.Button4);
  // The count stays at one: the older backup shows no box.
  EXPECT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(w.Wizard.BackupFile, test::P(folder + "old.txt"));
  EXPECT_EQ(w.Wizard.BackupFormat, TBackupFormat::LegacyText);
}

TEST_F(Wizard, LeavingTheFilePageRemembersTheFolderAndAsksBeforeOverwriting) {
  // The application comes from the registry and its profiles.ini, so OpenProfilePage finds its
  // entry.
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Thunderbird", "CurrentVersion", "2.0");
  folders_.File(test::AppData() + "\\Thunderbird\\profiles.ini",
                "[Profile0]\r\nName=mail\r\nIsRelative=1\r\nPath=Profiles/m.mail\r\n");
  const std::string folder = test::NewTempFolder(folders_);
  folders_.File(folder + "exists.kst", "old");
  TForm1& w = OpenProfilePage("Thunderbird");
  SelectEntry(w.ListBox2, 0);
  fw::FileDialog::SetFunction([&](fw::FileDialog& dialog, bool) {
    dialog.FileName = tbase::AnsiToWide(folder + "exists.kst");
    return true;
  });
  Click(w.Button4);

  // The No answers the overwrite question, so Next stays on the profile page.
  boxes_.Answer({IDNO});
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
  ASSERT_EQ(boxes_.Boxes.size(), 1u) << "no encryption question after a refusal";
  EXPECT_EQ(boxes_.Boxes[0].Text, "This file already exists. Overwrite it?");
  EXPECT_EQ(boxes_.Boxes[0].Flags, 36u);
  // The key's number is the application type, 3 for this entry, and the folder is written even
  // though the step was refused.
  EXPECT_EQ(test::THkcuKestrelle::Read("Directory3"), folder) << "remembered before any check";

  boxes_.Answer({IDYES});
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Components);
  EXPECT_EQ(CaptionOf(w), "Kestrelle 1.4.9 - Components selection");
  EXPECT_TRUE(w.Panel4.Visible());
  EXPECT_TRUE(w.CheckBox7.Visible());
  EXPECT_EQ(CaptionOf(w.CheckBox14), "Extensions");
  // The other type's key stays unwritten.
  EXPECT_EQ(test::THkcuKestrelle::Read("Directory2"), "<missing>");

  Click(w.Button3);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
  EXPECT_TRUE(w.Panel3.Visible());
}

TEST_F(Wizard, EncryptionQuestionTakesThePasswordOfTheDialog) {
  FirefoxProfiles();
  TForm1& w = OpenProfilePage("Firefox");
  // With AskForPassword set, Next asks whether to encrypt, and Yes opens Form4, whose steps are
  // posted below.
  w.Wizard.AskForPassword = true;
  SelectEntry(w.ListBox2, 0);
  w.Wizard.BackupFile = test::P(test::NewTempFolder(folders_) + "new.kst");
  // Posted before the click, because the click blocks in Form4's modal loop.
  tessatest::PostToLoop([&] {
    tessatest::PumpUntil([&] { return IsWindowVisible(Form4->Handle()) != FALSE; });
    Form4->Edit1.SetText("secret");
    Form4->Edit2.SetText("secret");
    Click(Form4->Button1);
  });
  // The only question is about encryption: the file is new, so no overwrite question is asked.
  boxes_.Answer({IDYES});
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Components);
  EXPECT_EQ(w.Wizard.Password, "secret");
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Text, "Do you want to password-protect the backup file?");

  // Back, then Next answered No: no password any more.
  Click(w.Button3);
  boxes_.Answer({IDNO});
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Components);
  EXPECT_EQ(w.Wizard.Password, "");
}

TEST_F(Wizard, RestoreOfAFileThatIsNoBackupStaysOnTheFilePage) {
  FirefoxProfiles();
  TForm1& w = OpenProfilePage("Firefox", true);
  SelectEntry(w.ListBox2, 0);
  // A path that does not exist shows the message and keeps the profile page.
  w.Wizard.BackupFile = test::P("C:\\no\\such.kst");
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Text, "The backup file was not found or corrupted.");
  EXPECT_EQ(boxes_.Boxes[0].Flags, 48u);
}

TEST_F(Wizard, ARunningApplicationHoldsTheWizardUntilItEnds) {
  FirefoxProfiles();
  TForm1& w = Start();
  Click(w.Button1);
  SelectEntry(w.ListBox1, 0);
  // The process list is read when Next is clicked. Cancel leaves the wizard on the operation page.
  processes_ = {"explorer.exe", "firefox.exe"};
  boxes_.Answer({IDCANCEL});
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Operation);
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Caption, "Warning");
  EXPECT_EQ(boxes_.Boxes[0].Text, "Firefox is running. Exit it and click the Retry button.");
  EXPECT_EQ(boxes_.Boxes[0].Flags, 21u);

  // Retry while it still runs asks again; once it is gone the wizard goes on.
  int asked = 0;
  // Counts each box. The second call empties the list before answering Retry, so the first Retry
  // still finds the program running and asks again, and the second finds none.
  fw::App().SetMessageBoxFunction([&](HWND, const std::wstring&, const std::wstring&, UINT) {
    if (++asked == 2) processes_.clear();
    return IDRETRY;
  });
  Click(w.Button1);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
}

TEST(ApplicationRunning, ProcessNamesCompareExactly) {
  struct Case {
    std::vector<std::string> processes;
    uint8_t type;
    bool running;
  } cases[] = {{{"MOZILL~1.EXE"}, 2, true},    {{"FIREFOX.EXE"}, 2, false},
               {{"firefox.exe"}, 3, false},    {{"seamonkey.exe"}, 1, true},
               {{"thunderbird.exe"}, 3, true}, {{"firefox.exe"}, 0, false},
               {{"firefox.exe"}, 10, false},   {{}, 2, false}};
  for (const Case& c : cases) {
    SetProcessListFunction([&] { return c.processes; });
    EXPECT_EQ(IsApplicationRunning(c.type), c.running)
        << (c.processes.empty() ? "" : c.processes[0]) << " " << int(c.type);
  }
  SetProcessListFunction({});
}

TEST_F(Wizard, CancelAsksTheExitQuestion) {
  FirefoxProfiles();
  TForm1& w = OpenProfilePage("Firefox");
  SelectEntry(w.ListBox2, 1);
  const std::string file = w.Wizard.BackupFile.Utf8();
  boxes_.Answer({IDNO});
  // A No keeps the page, the selection and the file as they were, and no halt is recorded.
  Click(w.Button2);
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Caption, "Exit the program");
  EXPECT_EQ(boxes_.Boxes[0].Text, "The operation is not finished. Do you really want to exit the program?");
  EXPECT_EQ(boxes_.Boxes[0].Flags, 36u);
  EXPECT_TRUE(halts_.empty());
  EXPECT_TRUE(IsWindowVisible(w.Handle()));
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
  EXPECT_EQ(w.ListBox2.ItemIndex(), 1);
  EXPECT_EQ(w.Wizard.BackupFile, test::P(file));

  boxes_.Answer({IDYES});
  // WM_CLOSE asks the same question, and Yes records halt code 1. The pump is needed because the
  // posted message is handled only by the loop.
  PostMessageW(w.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(tessatest::PumpUntil([&] { return !halts_.empty(); }));
  EXPECT_EQ(halts_, std::vector<int>{1});
}

TEST_F(Wizard, ReportPageClosesWithoutQuestionOrStartsAgain) {
  FirefoxProfiles();
  TForm1& w = OpenProfilePage("Firefox");
  SelectEntry(w.ListBox2, 0);
  w.Wizard.BackupFile = test::P(test::NewTempFolder(folders_) + "new.kst");
  Click(w.Button1);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Components);
  w.CheckBox1.SetChecked(true);
  w.CheckBox3.SetChecked(true);
  w.CheckBox14.SetChecked(true);
  // The hook goes straight to the final page without a backup. It is emptied right after the
  // click.
  WizardHooks().BackupProfile = [](TForm1& wizard) { ShowFinalPage(wizard); };
  Click(w.Button1);
  WizardHooks().BackupProfile = {};
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Progress);
  EXPECT_EQ(CaptionOf(w), "Kestrelle 1.4.9 - Report");
  // The report lists the three checked components under its heading, in layout order.
  EXPECT_EQ(Entries(w.ListBox4), (Items{"Backup contains:", "- General settings", "- Address books", "- Extensions"}));
  EXPECT_EQ(CaptionOf(w.Button2), "Finish");
  EXPECT_FALSE(w.Button1.Visible());
  EXPECT_FALSE(w.Button3.Visible());

  // CheckBox16 turns Finish into "Next >", which starts over and empties the lists.
  Click(w.CheckBox16);
  EXPECT_EQ(CaptionOf(w.Button2), "Next >");
  Click(w.Button2);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Welcome);
  EXPECT_TRUE(w.Panel1.Visible());
  EXPECT_FALSE(w.Panel6.Visible());
  EXPECT_EQ(w.ListBox3.Count(), 0);
  EXPECT_EQ(w.ListBox4.Count(), 0);
  EXPECT_FALSE(w.CheckBox16.Checked());
  EXPECT_EQ(CaptionOf(w.Button2), "Cancel");
  EXPECT_TRUE(w.Button1.Visible());
  EXPECT_TRUE(boxes_.Boxes.empty());

  // On the report page Finish closes at once.
  ShowFinalPage(w);
  Click(w.Button2);
  EXPECT_TRUE(boxes_.Boxes.empty());
  EXPECT_TRUE(halts_.empty());
  EXPECT_FALSE(IsWindowVisible(w.Handle()));
}

TEST_F(Wizard, RestoreDeclinedAtTheOverwriteQuestionStaysOnTheComponents) {
  FirefoxProfiles();
  // With these hooks any file counts as a backup, reading the index does nothing, and
  // RestoreProfile only records that it ran.
  WizardHooks().DetectBackupFormat = [](TForm1&, const TPath&) { return true; };
  WizardHooks().ReadIndexFile = [](TForm1&) {};
  bool restored = false;
  WizardHooks().RestoreProfile = [&](TForm1&) { restored = true; };
  TForm1& w = OpenProfilePage("Firefox", true);
  SelectEntry(w.ListBox2, 0);
  Click(w.Button1);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Components);
  EXPECT_FALSE(w.CheckBox7.Visible());
  // A No to the overwrite question keeps the components page and restores nothing.
  boxes_.Answer({IDNO});
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Components);
  EXPECT_FALSE(restored);
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Text,
            "Restoration can overwrite exist files in selected profile. Do you want to continue?");
  boxes_.Answer({IDYES});
  Click(w.Button1);
  EXPECT_TRUE(restored);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Progress);
  WizardHooks().DetectBackupFormat = {};
  WizardHooks().ReadIndexFile = {};
  WizardHooks().RestoreProfile = {};
}

TEST_F(Wizard, AccountsOnlyBoxAndTheResetOfTheComponents) {
  TForm1& w = Start();
  // Checking CheckBox7 unchecks and disables CheckBox2.
  w.CheckBox7.SetChecked(true);
  EXPECT_FALSE(w.CheckBox2.Checked());
  EXPECT_FALSE(w.CheckBox2.Enabled());
  ResetComponentBoxes(w);
  EXPECT_FALSE(w.CheckBox7.Checked());
  // Unchecking box 7 checks the mail box again, after it was reset in layout order.
  EXPECT_TRUE(w.CheckBox2.Checked());
  EXPECT_TRUE(w.CheckBox2.Enabled());
}

// The focused control, by its name in the layout.
std::wstring FocusedName() {
  // FromHandle gives null for a window that is no framework control, and "(none)" is shown then.
  const fw::WinControl* control = fw::WinControl::FromHandle(tessatest::FocusedWindow());
  return control ? control->Name() : L"(none)";
}

// Saves a screenshot in the current folder under `name` with ".png".
void SavePage(TForm1& wizard, const wchar_t* name) {
  EXPECT_TRUE(tessatest::SaveScreenshot(wizard.Handle(), (std::filesystem::current_path() / name).wstring() + L".png"));
}

TEST_F(Wizard, EnterOnTheWelcomePageLeavesTheOperationPageToTheKeyboard) {
  FirefoxProfiles();
  TForm1& w = Start();
  // The window is activated so that the key presses below reach it.
  ASSERT_TRUE(tessatest::Activate(w.Handle()));
  EXPECT_EQ(FocusedName(), L"Button1");
  PressKey(VK_RETURN);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Operation);
  EXPECT_FALSE(w.Button1.Enabled());
  EXPECT_EQ(FocusedName(), L"RadioButton1") << "the page's first control, not the disabled Next";
  // The arrow keys move through the radio group and check each button they reach.
  PressKey(VK_DOWN);
  EXPECT_TRUE(w.RadioButton2.Checked());
  PressKey(VK_UP);
  EXPECT_TRUE(w.RadioButton1.Checked());
  EXPECT_FALSE(w.RadioButton2.Checked());
  PressKey(VK_TAB);
  EXPECT_EQ(FocusedName(), L"ListBox1");
  // Home selects the first entry.
  PressKey(VK_HOME);
  EXPECT_EQ(w.ListBox1.ItemIndex(), 0);
  EXPECT_TRUE(w.Button1.Enabled()) << "a choice by the keyboard enables Next";
  std::vector<std::wstring> order;
  // The Tab order runs Back, Next, Cancel, and then wraps to the first radio.
  for (int i = 0; i < 4; ++i) {
    PressKey(VK_TAB);
    order.push_back(FocusedName());
  }
  EXPECT_EQ(order, (std::vector<std::wstring>{L"Button3", L"Button1", L"Button2", L"RadioButton1"}));
  // The second argument makes it Shift+Tab, which steps back from RadioButton1 to Button2.
  PressKey(VK_TAB, true);
  EXPECT_EQ(FocusedName(), L"Button2");
  PressKey(VK_TAB, true);
  PressKey(VK_TAB, true);
  EXPECT_EQ(FocusedName(), L"Button3");
  // Space presses the focused button: Back, and the welcome page's first control is Next.
  PressKey(VK_SPACE);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Welcome);
  EXPECT_EQ(FocusedName(), L"Button1");
}

TEST_F(Wizard, EveryPageTakesTheKeyboardFromItsFirstControl) {
  FirefoxProfiles();
  WizardHooks().BackupProfile = [](TForm1& wizard) { ShowFinalPage(wizard); };
  TForm1& w = Start();
  ASSERT_TRUE(tessatest::Activate(w.Handle()));
  SavePage(w, L"keyboard_1_welcome");
  // Enter leaves the welcome page, Tab reaches the list, Home selects the first entry, and Enter
  // goes on.
  PressKey(VK_RETURN);
  PressKey(VK_TAB);
  PressKey(VK_HOME);
  SavePage(w, L"keyboard_2_operation");
  PressKey(VK_RETURN);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Profile);
  EXPECT_EQ(FocusedName(), L"ListBox2");
  PressKey(VK_HOME);
  EXPECT_EQ(w.ListBox2.ItemIndex(), 0);
  EXPECT_TRUE(w.Button1.Enabled());
  std::vector<std::wstring> order;
  for (int i = 0; i < 7; ++i) {
    PressKey(VK_TAB);
    order.push_back(FocusedName());
  }
  // New profile is a restore's only.
  EXPECT_EQ(order, (std::vector<std::wstring>{L"Button6", L"Button7", L"Button4", L"Button3", L"Button1", L"Button2",
                                              L"ListBox2"}));
  SavePage(w, L"keyboard_3_profile");
  // Refresh by Space empties the choice and disables Next; the keyboard stays on Refresh.
  PressKey(VK_TAB);
  PressKey(VK_SPACE);
  EXPECT_FALSE(w.Button1.Enabled());
  EXPECT_EQ(FocusedName(), L"Button6");
  // Shift+Tab returns to ListBox2, and Home selects again, enabling Next.
  PressKey(VK_TAB, true);
  PressKey(VK_HOME);
  // A new file in a fresh folder, so Next asks no overwrite question.
  w.Wizard.BackupFile = test::P(test::NewTempFolder(folders_) + "keys.kst");
  // Next pressed by Space stays enabled, and still the next page takes the focus from it.
  for (int i = 0; i < 5; ++i) PressKey(VK_TAB);
  ASSERT_EQ(FocusedName(), L"Button1");
  PressKey(VK_SPACE);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Components);
  EXPECT_EQ(FocusedName(), L"CheckBox1");
  PressKey(VK_SPACE);
  EXPECT_TRUE(w.CheckBox1.Checked());
  PressKey(VK_TAB);
  EXPECT_EQ(FocusedName(), L"CheckBox2");
  PressKey(VK_SPACE);
  EXPECT_TRUE(w.CheckBox2.Checked());
  SavePage(w, L"keyboard_4_components");
  // Enter on a check box is Next's.
  PressKey(VK_RETURN);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Progress);
  ASSERT_TRUE(w.Panel6.Visible());
  // The report page gives the focus to Button2, and Shift+Tab reaches CheckBox16.
  EXPECT_EQ(FocusedName(), L"Button2");
  PressKey(VK_TAB, true);
  EXPECT_EQ(FocusedName(), L"CheckBox16");
  PressKey(VK_SPACE);
  EXPECT_TRUE(w.CheckBox16.Checked());
  SavePage(w, L"keyboard_5_report");
  // Tab returns to Button2, now "Next >", and Enter starts over.
  PressKey(VK_TAB);
  PressKey(VK_RETURN);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Welcome);
  EXPECT_EQ(FocusedName(), L"Button1");
  WizardHooks().BackupProfile = {};
}

TEST_F(Wizard, ThePasswordDialogIsTypedIntoAndLeftByTheKeyboard) {
  FirefoxProfiles();
  TForm1& w = OpenProfilePage("Firefox");
  w.Wizard.AskForPassword = true;
  SelectEntry(w.ListBox2, 0);
  w.Wizard.BackupFile = test::P(test::NewTempFolder(folders_) + "keys.kst");
  std::wstring focusedOnShow, focusedAfterTab;
  // Posted before the click that opens Form4. The letters are pressed without Shift, so the
  // password becomes "keys1".
  tessatest::PostToLoop([&] {
    ASSERT_TRUE(tessatest::Activate(Form4->Handle()));
    focusedOnShow = FocusedName();
    for (WORD key : {'K', 'E', 'Y', 'S', '1'}) PressKey(key);
    PressKey(VK_TAB);
    focusedAfterTab = FocusedName();
    for (WORD key : {'K', 'E', 'Y', 'S', '1'}) PressKey(key);
    // Escape is not Cancel's in this dialog.
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(IsWindowVisible(Form4->Handle()));
    PressKey(VK_RETURN);
  });
  boxes_.Answer({IDYES});
  Click(w.Button1);
  // Form4 opens with the focus on Edit1, and Tab moves it to Edit2.
  EXPECT_EQ(focusedOnShow, L"Edit1");
  EXPECT_EQ(focusedAfterTab, L"Edit2");
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Components);
  EXPECT_EQ(w.Wizard.Password, "keys1");
  // Back in the wizard, the keyboard is on the new page.
  EXPECT_TRUE(tessatest::PumpUntil([&] { return FocusedName() == L"CheckBox1"; })) << FocusedName();
}

TEST_F(Wizard, TheBatchWindowShowsItsProgressUncovered) {
  // Command-line mode is on. The batch hooks do no work and only show the progress page with its
  // text and one of three.
  SetCommandLineModeFunction([] { return true; });
  WizardHooks().InitBatchMode = [](TForm1&) {};
  WizardHooks().BackupAction = [](TForm1& wizard) {
    wizard.Wizard.Operation = TOperation::Backup;
    wizard.SetButtonTexts();
    ShowProgressPage(wizard);
    wizard.SetActionText("Adding Inbox");
    wizard.SetProgressPercent(1, 3);
  };
  TForm1& w = Start();
  // WindowAtCentre gives the topmost window at the control's centre. It equals the control only
  // when nothing covers it.
  auto uncovered = [](fw::WinControl& control) {
    return IsWindowVisible(control.Handle()) && tessatest::WindowAtCentre(control.Handle()) == control.Handle();
  };
  EXPECT_TRUE(tessatest::PumpUntil([&] { return uncovered(w.ListBox3) && uncovered(w.ProgressBar1); }))
      << "under the progress list lies " << tessatest::WindowAtCentre(w.ListBox3.Handle()) << ", Panel1 is "
      << w.Panel1.Handle();
  EXPECT_TRUE(w.StaticText6.Showing());
  EXPECT_EQ(CaptionOf(w), "Kestrelle 1.4.9 - Processing operation");
  EXPECT_EQ(CaptionOf(w.StaticText6), "Adding Inbox");
  EXPECT_FALSE(w.Panel1.Visible());
  SavePage(w, L"kestrelle_batch_window");
  WizardHooks().InitBatchMode = {};
  WizardHooks().BackupAction = {};
}

// Traced: 1/3 is 33.3 and gives 33; 1/8 is 12.5 and gives 12, while 3/8 is 37.5 and gives 38, so
// halves go to the even neighbour. 9/8 stops at 100 and a zero total gives 0. 2^39 of 2^40 gives
// 50, and 1 of 2^40 gives 0.
TEST_F(Wizard, ProgressPercentRoundsHalfToEven) {
  TForm1& w = Start();
  struct Case {
    int64_t done, total;
    int position;
  } cases[] = {{0, 5, 0},  {5, 0, 0},   {1, 3, 33},        {1, 8, 12},
               {3, 8, 38}, {9, 8, 100}, {1, 1LL << 40, 0}, {1LL << 39, 1LL << 40, 50}};
  for (const Case& c : cases) {
    w.SetProgressPercent(c.done, c.total);
    EXPECT_EQ(w.ProgressBar1.Position(), c.position) << c.done << "/" << c.total;
  }
}

TEST_F(Wizard, MonitorBeyondTheScreensCentresOnTheFirst) {
  // The settings name monitor 3. Monitor falls back to 1, and the window is centred on the primary
  // monitor: left is the monitor's left plus half its width minus half the window's width, in
  // integer division.
  test::TProgramFiles files("[General]\r\nmonitor=3\r\naskForPassword=false\r\n");
  TForm1& w = Start();
  EXPECT_EQ(w.Wizard.Monitor, 1);
  RECT window;
  GetWindowRect(w.Handle(), &window);
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& m = info.rcMonitor;
  EXPECT_EQ(window.left, m.left + (m.right - m.left) / 2 - (window.right - window.left) / 2);
  EXPECT_EQ(window.top, m.top + (m.bottom - m.top) / 2 - (window.bottom - window.top) / 2);
}

// Types a name (and picks a location) in the new-profile dialog and confirms or cancels it.
void FillNewProfileDialog(const std::string& name, bool confirm) {
  // Waits for Form2, types the name, then clicks Button1 to confirm or Button2 to cancel.
  tessatest::PostToLoop([name, confirm] {
    ASSERT_TRUE(tessatest::PumpUntil([] { return IsWindowVisible(Form2->Handle()) != FALSE; }));
    Form2->Edit1.SetText(name);
    Click(confirm ? Form2->Button1 : Form2->Button2);
  });
}

// "My Profile" is lowercased in the parameters, and the program is started from the install folder
// C:\FF.
TEST_F(Wizard, NewProfileStartsTheApplicationWithTheLowerCaseName) {
  FirefoxProfiles();
  folders_.Folder(test::AppData() + "\\Mozilla\\Firefox\\Profiles\\taken");
  TForm1& w = OpenProfilePage("Firefox", true);
  ASSERT_TRUE(w.Button5.Enabled());
  bool texts = false;
  tessatest::PostToLoop([&] {
    ASSERT_TRUE(tessatest::PumpUntil([] { return IsWindowVisible(Form2->Handle()) != FALSE; }));
    texts = CaptionOf(*Form2) == "New profile" && CaptionOf(Form2->Label2) == "Default directory" &&
            CaptionOf(Form2->Label1) == "Enter the new profile name:";
    Form2->Edit1.SetText("My Profile");
    Click(Form2->Button1);
  });
  Click(w.Button5);
  EXPECT_TRUE(texts);
  EXPECT_EQ(started_, Items{"C:\\FF\\firefox.exe|-CreateProfile my profile"});
  EXPECT_TRUE(boxes_.Boxes.empty());

  // With a location, name and location stand in one pair of quotes; the label shows it short.
  const std::string location = "C:\\Documents and Settings\\someone\\Profiles here";
  // The folder dialog's caption is checked, and it returns a location that holds spaces.
  fw::SetFolderDialogFunction([&](const std::wstring& caption, std::wstring& folder) {
    EXPECT_EQ(caption, L"Select folder where you want to store a profile.");
    folder = tbase::AnsiToWide(location);
    return true;
  });
  std::string shown;
  tessatest::PostToLoop([&] {
    ASSERT_TRUE(tessatest::PumpUntil([] { return IsWindowVisible(Form2->Handle()) != FALSE; }));
    Click(Form2->Button3);
    shown = CaptionOf(Form2->Label2);
    Form2->Edit1.SetText("Work");
    Click(Form2->Button1);
  });
  started_.clear();
  Click(w.Button5);
  EXPECT_EQ(shown, ShortenPath(test::P(location)).Utf8());
  // The label shows ShortenPath's 37-character form, while the parameters keep the whole location.
  EXPECT_EQ(shown.size(), 37u);
  // The name is lowercased, and name and location share one pair of quotes.
  EXPECT_EQ(started_, Items{"C:\\FF\\firefox.exe|-CreateProfile \"work " + location + "\""});

  // Prepared afresh: the location of the last showing does not carry over.
  started_.clear();
  FillNewProfileDialog("again", true);
  Click(w.Button5);
  EXPECT_EQ(started_, Items{"C:\\FF\\firefox.exe|-CreateProfile again"});
}

TEST_F(Wizard, FoldersTheCodePageCannotHoldAreUsedByTheirWholeNames) {
  test::TUserOutsideCodePage user;
  // Needs a user whose folders are named outside the code page. Other systems skip the test.
  if (!user.Active()) GTEST_SKIP() << "this system does not make the user's folders from the user name";
  const std::wstring installDir = L"C:\\" + test::kOutsideCodePage + L"\\FF";
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox", "CurrentVersion", "2.0 (en-US)");
  registry_.SetWideText("SOFTWARE\\mozilla\\Mozilla Firefox\\2.0 (en-US)\\Main", "Install Directory", installDir);
  // The user's own profile, and another user's where the code page's form of the folder leads.
  folders_.File(user.AppDataUtf8() + "\\Mozilla\\Firefox\\profiles.ini",
                "[Profile0]\r\nName=mine\r\nIsRelative=1\r\nPath=Profiles/m.mine\r\n");
  // A profiles.ini at the look-alike folder lists "other". Only "mine" must appear, so the list is
  // read through the whole name.
  folders_.File(user.LookAlikeAppData() + "\\Mozilla\\Firefox\\profiles.ini",
                "[Profile0]\r\nName=other\r\nIsRelative=1\r\nPath=Profiles/o.other\r\n");

  TForm1& w = OpenProfilePage("Firefox", true);
  EXPECT_TRUE(boxes_.Boxes.empty());
  EXPECT_EQ(Entries(w.ListBox2), Items{"mine"});

  // The new profile is made by the program in the install folder of that whole name.
  ASSERT_TRUE(w.Button5.Enabled());
  FillNewProfileDialog("fresh", true);
  Click(w.Button5);
  EXPECT_TRUE(boxes_.Boxes.empty());
  EXPECT_EQ(started_, Items{tbase::WideToUtf8(installDir) + "\\firefox.exe|-CreateProfile fresh"});
}

TEST_F(Wizard, NewProfileRefusesBadAndTakenNames) {
  FirefoxProfiles();
  folders_.Folder(test::AppData() + "\\Mozilla\\Firefox\\Profiles\\taken");
  TForm1& w = OpenProfilePage("Firefox", true);
  struct Case {
    const char* name;
    const char* message;  // null: started
  } cases[] = {{"a?b", "No profile name was entered."},
               {"c:d", "No profile name was entered."},
               {"", "No profile name was entered."},
               {"x\"y", "No profile name was entered."},
               {"TAKEN", "A profile with this name already exists."},
               {"Fresh Start", nullptr}};
  for (const Case& c : cases) {
    boxes_.Boxes.clear();
    started_.clear();
    FillNewProfileDialog(c.name, true);
    Click(w.Button5);
    if (c.message) {
      EXPECT_TRUE(started_.empty()) << c.name;
      ASSERT_EQ(boxes_.Boxes.size(), 1u) << c.name;
      EXPECT_EQ(boxes_.Boxes[0].Text, c.message);
      EXPECT_EQ(boxes_.Boxes[0].Flags, 48u);
    } else {
      EXPECT_EQ(started_.size(), 1u) << c.name;
      EXPECT_TRUE(boxes_.Boxes.empty());
    }
  }
  boxes_.Boxes.clear();
  started_.clear();
  // Cancelling starts nothing and shows no box.
  FillNewProfileDialog("typed", false);
  Click(w.Button5);
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(Wizard, PortableProfileIsAFolderWithPrefsListedOnceAndTheLastPickCounts) {
  FirefoxProfiles();
  const std::string first = test::NewTempFolder(folders_);
  const std::string second = test::NewTempFolder(folders_);
  const std::string empty = test::NewTempFolder(folders_);
  folders_.File(first + "prefs.js", "");
  folders_.File(second + "prefs.js", "");
  TForm1& w = OpenProfilePage("Firefox");
  std::string chosen;
  fw::SetFolderDialogFunction([&](const std::wstring& caption, std::wstring& folder) {
    EXPECT_EQ(caption, L"Select profile of your portable Mozilla application.");
    folder = tbase::AnsiToWide(chosen);
    return true;
  });
  // A folder without prefs.js gives the error and sets no portable folder.
  chosen = empty;
  Click(w.Button7);
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Caption, "Error");
  EXPECT_EQ(boxes_.Boxes[0].Text, "No profile was found.");
  EXPECT_EQ(boxes_.Boxes[0].Flags, 16u);
  EXPECT_EQ(w.Wizard.PortableProfileDir, "");

  chosen = first;
  Click(w.Button7);
  // The entry is sorted among the profiles. A second pick replaces the folder, the entry stays
  // listed once, and the folder is kept without its trailing backslash.
  EXPECT_EQ(Entries(w.ListBox2), (Items{"alpha", "Portable profile", "zeta"}));
  EXPECT_EQ(w.Wizard.PortableProfileDir, test::P(first.substr(0, first.size() - 1)));
  chosen = second;
  Click(w.Button7);
  EXPECT_EQ(Entries(w.ListBox2), (Items{"alpha", "Portable profile", "zeta"}));
  EXPECT_EQ(w.Wizard.PortableProfileDir, test::P(second.substr(0, second.size() - 1)));

  // The list keeps the entry when it is built again.
  Click(w.Button6);
  EXPECT_EQ(Entries(w.ListBox2), (Items{"alpha", "Portable profile", "zeta"}));
  // Cancelling the folder dialog adds no box.
  fw::SetFolderDialogFunction([](const std::wstring&, std::wstring&) { return false; });
  Click(w.Button7);
  EXPECT_EQ(boxes_.Boxes.size(), 1u);
}

TEST(NewProfile, ParametersAndNames) {
  // Quotes appear only with a location, around the name and the location joined by a space.
  EXPECT_EQ(CreateProfileParameters("my profile", ""), "-CreateProfile my profile");
  EXPECT_EQ(CreateProfileParameters("p", "D:\\x y"), "-CreateProfile \"p D:\\x y\"");
  for (const char* bad : {"", "a\\b", "a/b", "a!b", "a?b", "a<b", "a>b", "a*b", "a:b", "a\"b"})
    EXPECT_FALSE(IsValidProfileName(test::P(bad))) << bad;
  // A single space passes as a name.
  for (const char* good : {" ", "my profile", "a.b-c_d"}) EXPECT_TRUE(IsValidProfileName(test::P(good))) << good;
}

}  // namespace
}  // namespace kestrelle
