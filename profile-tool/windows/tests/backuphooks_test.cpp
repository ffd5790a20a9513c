// The wizard's backup with its hooks bound as the program binds them: the components page of a
// real profile, the unknown-files dialog, the backup and the report page.
#include "backuphooks.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "archivefixtures.h"
#include "batchmode.h"
#include "codepage.h"
#include "fixtures.h"
#include "handleowners.h"
#include "heslo.h"
#include "indexfile.h"
#include "novyprofil.h"
#include "sysfiles.h"
#include "tempfiles.h"
#include "testsupport/keyboard.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "unknownfilesdialog.h"
#include "wizard_support.h"

namespace kestrelle {
namespace {

using Items = std::vector<std::string>;
using test::CaptionOf;
using test::Click;
using test::Entries;
using test::SelectEntry;

// Renders each entry as "[x] " or "[ ] " plus its caption, so a test compares the whole list,
// checks included, as one vector of strings.
Items CheckListEntries(const TUnknowFilesFM& dialog) {
  Items items;
  for (int i = 0; i < dialog.CheckListBox1.Count(); ++i) {
    items.push_back((dialog.CheckListBox1.Checked(i) ? "[x] " : "[ ] ") +
                    tbase::WideToAnsi(dialog.CheckListBox1.Item(i).caption));
  }
  return items;
}

// Runs steps inside the dialog's modal loop once it shows.
void WhenShown(fw::Form& dialog, std::function<void()> steps) {
  // Posted, so the steps run once the modal loop opened by the test's click pumps messages. The
  // dialog is held by reference and must outlive them. A failed wait ends only this lambda,
  // skipping the steps.
  tessatest::PostToLoop([&dialog, steps = std::move(steps)] {
    ASSERT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(dialog.Handle()) != FALSE; }));
    steps();
  });
}

// Screenshots are written to the current working folder under the given file name.
std::wstring Picture(const wchar_t* name) {
  return std::filesystem::current_path().wstring() + L"\\" + name;
}

class WizardBackup : public ::testing::Test {
 protected:
  // Application detection starts from no programs, the interactive mode is on and a halt is
  // recorded instead of ending the test process. An empty process list means the application never
  // counts as running. The fixture is a Firefox profile that profiles.ini names relatively,
  // holding known files and two unknown ones, gm_scripts and notes.txt.
  void SetUp() override {
    Programs = {};
    SetCommandLineModeFunction([] { return false; });
    SetHaltFunction([this](int code) { halts_.push_back(code); });
    SetProcessListFunction([] { return std::vector<std::string>(); });
    BindBackupHooks();
    profile_ = test::AppData() + "\\Mozilla\\Firefox\\Profiles\\ab.default\\";
    folders_.File(test::AppData() + "\\Mozilla\\Firefox\\profiles.ini",
                  "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/ab.default\r\n");
    folders_.File(profile_ + "prefs.js", "user_pref(\"mail.identity.id1.fullName\", \"A\");\n");
    folders_.File(profile_ + "places.sqlite", "bookmarks");
    folders_.File(profile_ + "Cache\\entry", "cached");
    folders_.File(profile_ + "Mail\\Local Folders\\Inbox", "mail");
    folders_.File(profile_ + "gm_scripts\\script.js", "script");
    folders_.File(profile_ + "notes.txt", "notes");
    output_ = test::NewTempFolder(folders_);
  }
  void TearDown() override {
    // The forms go first, while the hooks and the replaced functions they may call are still set.
    form_.reset();
    dialog_.reset();
    form4_.reset();
    form2_.reset();
    // Empty functions put the system's behaviour back for the next test.
    WizardHooks() = {};
    SetCommandLineModeFunction({});
    SetHaltFunction({});
    SetProcessListFunction({});
    fw::App().ResetTerminated();
  }

  // The components page of the fixture profile.
  TForm1& ComponentsPage() {
    // The wizard's steps use all four forms, so they exist before the wizard is shown.
    form_ = fw::CreateForm(Form1);
    form2_ = fw::CreateForm(Form2);
    form4_ = fw::CreateForm(Form4);
    dialog_ = fw::CreateForm(UnknowFilesFM);
    TForm1& w = *form_;
    w.Show();
    EXPECT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(w.Handle()) != FALSE; }));
    // Next from the first page, Firefox's entry, Next, the first profile, then Next again. The
    // backup file is set into the output folder just before the last Next, replacing the proposed
    // one.
    Click(w.Button1);
    const int firefox = test::FindEntry(w.ListBox1, L"Mozilla Firefox (profiles only)");
    EXPECT_GE(firefox, 0);
    SelectEntry(w.ListBox1, firefox);
    Click(w.Button1);
    SelectEntry(w.ListBox2, 0);
    w.Wizard.BackupFile = test::P(output_ + "backup.kst");
    Click(w.Button1);
    EXPECT_EQ(w.Wizard.Step, TWizardStep::Components);
    return w;
  }
  std::string Archive() const { return output_ + "backup.kst"; }

  test::TProgramFiles files_{"[General]\r\naskForPassword=false\r\n"};
  // The known-name list: prefs.js, places.sqlite and the Cache and Mail trees match it, and what
  // matches none of it is listed as unknown.
  test::TProgramSettings knownNames_{"prefs.js\r\nplaces.sqlite\r\nCache\\*.*\r\nMail\\*.*\r\n", "Profilefiles.txt"};
  test::THkcuKestrelle hkcu_;
  test::TFolderFixture folders_;
  // Records the message boxes the code shows and supplies their answers; an empty record means
  // none was shown.
  test::TBoxScript boxes_;
  std::vector<int> halts_;
  std::string profile_;
  std::string output_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TForm4> form4_;
  std::unique_ptr<TUnknowFilesFM> dialog_;
};

// After reaching the components page, every assertion reads the page's boxes, the unknown-files
// button and the dialog's list as the wizard left them.
TEST_F(WizardBackup, TheComponentsPageOffersWhatTheProfileHolds) {
  TForm1& w = ComponentsPage();
  EXPECT_EQ(w.Wizard.ProfileDir, test::P(profile_));
  EXPECT_TRUE(w.CheckBox1.Checked());
  EXPECT_TRUE(w.CheckBox2.Checked());
  EXPECT_TRUE(w.CheckBox4.Checked());
  // No box should be enabled for a component the fixture profile lacks.
  EXPECT_FALSE(w.CheckBox3.Enabled());
  // The cache is offered unchecked; extensions are off with their hint without the folder.
  EXPECT_FALSE(w.CheckBox15.Checked());
  EXPECT_TRUE(w.CheckBox15.Enabled());
  EXPECT_FALSE(w.CheckBox14.Enabled());
  EXPECT_TRUE(w.CheckBox14.ShowHint());
  EXPECT_EQ(CaptionOf(w.CheckBox14), "Extensions");
  EXPECT_TRUE(w.UnknowFilesBT.Visible());
  EXPECT_EQ(CaptionOf(w.UnknowFilesBT), "Unknow files");
  // Both unknown entries are listed checked; the folder is marked "(directory)".
  EXPECT_EQ(CheckListEntries(*dialog_), (Items{"[x] gm_scripts (directory)", "[x] notes.txt"}));
  EXPECT_TRUE(tessatest::SaveScreenshot(w.Handle(), Picture(L"kestrelle_components_page.png")));
  EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(WizardBackup, TheDialogKeepsWhatOkAcceptedAndCancelOnlyUntilItShowsAgain) {
  TForm1& w = ComponentsPage();
  TUnknowFilesFM& d = *dialog_;
  WhenShown(d, [&] {
    EXPECT_EQ(CaptionOf(d), "Unknow files");
    EXPECT_EQ(CaptionOf(d.StaticText1), "Check unknow files in your profile which you want to backup/restore:");
    EXPECT_EQ(CaptionOf(d.CheckBox1), "Select/Deselect all");
    RECT client;
    GetClientRect(d.Handle(), &client);
    EXPECT_EQ(client.right, 244);
    EXPECT_EQ(client.bottom, 327);
    EXPECT_TRUE(tessatest::SaveScreenshot(d.Handle(), Picture(L"kestrelle_unknown_files.png")));
    d.CheckListBox1.SetChecked(1, false);
    Click(d.Button1);
  });
  // Opens the dialog modally; the posted steps run inside it, and the lines after this click see
  // it closed.
  Click(w.UnknowFilesBT);
  EXPECT_FALSE(IsWindowVisible(d.Handle()));
  // OK stores one "true" or "false" per entry, in list order.
  EXPECT_EQ(d.CheckStates(), (std::vector<std::string>{"true", "false"}));

  // Cancel after unchecking the first: the list keeps it until the next showing puts OK's back.
  WhenShown(d, [&] {
    EXPECT_EQ(CheckListEntries(d), (Items{"[x] gm_scripts (directory)", "[ ] notes.txt"}));
    d.CheckListBox1.SetChecked(0, false);
    Click(d.Button2);
  });
  Click(w.UnknowFilesBT);
  // Seen between showings, the list keeps Cancel's unchecking, although the stored states are
  // still those OK gave.
  EXPECT_EQ(CheckListEntries(d), (Items{"[ ] gm_scripts (directory)", "[ ] notes.txt"}));
  WhenShown(d, [&] {
    EXPECT_EQ(CheckListEntries(d), (Items{"[x] gm_scripts (directory)", "[ ] notes.txt"}));
    // The select-all box sets every entry.
    Click(d.CheckBox1);
    EXPECT_EQ(CheckListEntries(d), (Items{"[ ] gm_scripts (directory)", "[ ] notes.txt"}));
    Click(d.CheckBox1);
    EXPECT_EQ(CheckListEntries(d), (Items{"[x] gm_scripts (directory)", "[x] notes.txt"}));
    Click(d.Button1);
  });
  Click(w.UnknowFilesBT);
  EXPECT_EQ(d.CheckStates(), (std::vector<std::string>{"true", "true"}));

  // Back and Next again lists afresh, all checked, and forgets the stored choices.
  Click(w.Button3);
  SelectEntry(w.ListBox2, 0);
  Click(w.Button1);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Components);
  // No stored states remain after the page is rebuilt.
  EXPECT_FALSE(d.CheckStates().has_value());
  EXPECT_EQ(CheckListEntries(d), (Items{"[x] gm_scripts (directory)", "[x] notes.txt"}));
}

TEST_F(WizardBackup, TheUnknownEntriesAreChosenWithTheKeyboardAlone) {
  using tessatest::PressKey;
  TForm1& w = ComponentsPage();
  TUnknowFilesFM& d = *dialog_;
  // The wizard is activated so that the simulated keys reach its focused control.
  ASSERT_TRUE(tessatest::Activate(w.Handle()));
  std::wstring focusedOnShow;
  WhenShown(d, [&] {
    ASSERT_TRUE(tessatest::Activate(d.Handle()));
    // Records which control had the focus when the dialog appeared; the test expects the list.
    const fw::WinControl* focused = fw::WinControl::FromHandle(tessatest::FocusedWindow());
    focusedOnShow = focused ? focused->Name() : L"";
    // Down reaches the first entry, Space takes its check away.
    PressKey(VK_DOWN);
    PressKey(VK_SPACE);
    EXPECT_EQ(CheckListEntries(d), (Items{"[ ] gm_scripts (directory)", "[x] notes.txt"}));
    EXPECT_TRUE(tessatest::SaveScreenshot(d.Handle(), Picture(L"keyboard_unknown_files.png")));
    PressKey(VK_RETURN);
  });
  // Space on the focused button opens the dialog.
  w.UnknowFilesBT.SetFocus();
  PressKey(VK_SPACE);
  EXPECT_EQ(focusedOnShow, L"CheckListBox1");
  EXPECT_FALSE(IsWindowVisible(d.Handle()));
  EXPECT_EQ(d.CheckStates(), (std::vector<std::string>{"false", "true"}));
  EXPECT_TRUE(tessatest::PumpUntil([&] { return tessatest::FocusedWindow() == w.UnknowFilesBT.Handle(); }))
      << "the focus is back on the button that opened the dialog";
  // Escape is the dialog's Cancel.
  WhenShown(d, [&] { PressKey(VK_ESCAPE); });
  PressKey(VK_SPACE);
  EXPECT_FALSE(IsWindowVisible(d.Handle()));
}

TEST_F(WizardBackup, ABackupTakesTheEntriesOfTheListThatFilledTheDialog) {
  TForm1& w = ComponentsPage();
  TUnknowFilesFM& d = *dialog_;
  // Unchecked without showing the dialog; the backup reads the list itself, not only what OK
  // stored.
  d.CheckListBox1.SetChecked(0, false);
  // An entry that appears after the list was shown would take the first place of a fresh listing.
  folders_.File(profile_ + "aaa-new.txt", "new");
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Progress);
  EXPECT_EQ(CaptionOf(w), "Kestrelle 1.4.9 - Report");
  EXPECT_EQ(CaptionOf(w.StaticText11), "The backup was created. You can read the report below:");
  Items names = test::EntryNames(Archive());
  std::sort(names.begin(), names.end());
  // Sorted so that the comparison does not depend on the archive's order. The cache, gm_scripts
  // and the file created late are absent.
  EXPECT_EQ(names, (Items{"Mail/Local Folders/Inbox", "indexfile.txt", "notes.txt", "places.sqlite", "prefs.js"}));
  const std::string index = test::EntryContent(Archive(), "indexfile.txt");
  // The index names notes.txt as a file entry and does not mention the unchecked folder.
  EXPECT_NE(index.find("file\r\nnotes.txt\r\n"), std::string::npos) << index;
  EXPECT_EQ(index.find("gm_scripts"), std::string::npos) << index;
  EXPECT_TRUE(tessatest::SaveScreenshot(w.Handle(), Picture(L"kestrelle_report_page.png")));
  EXPECT_TRUE(boxes_.Boxes.empty());
  EXPECT_TRUE(halts_.empty());
}

// As the restore and the other archive hooks do, a backup hook left unbound falls back to the
// archive layer: a wizard built without it still writes what the user chose.
TEST_F(WizardBackup, AnUnboundBackupHookStillWritesTheChosenBackup) {
  TForm1& w = ComponentsPage();
  dialog_->CheckListBox1.SetChecked(0, false);
  // With the hook emptied, the backup goes to the archive layer directly.
  WizardHooks().BackupProfile = {};
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Progress);
  EXPECT_EQ(CaptionOf(w), "Kestrelle 1.4.9 - Report");
  EXPECT_EQ(CaptionOf(w.StaticText11), "The backup was created. You can read the report below:");
  Items names = test::EntryNames(Archive());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Items{"Mail/Local Folders/Inbox", "indexfile.txt", "notes.txt", "places.sqlite", "prefs.js"}));
  EXPECT_TRUE(boxes_.Boxes.empty());
  EXPECT_TRUE(halts_.empty());
}

TEST_F(WizardBackup, AFailedBackupSaysSoOnTheReportPageAndKeepsTheOldArchive) {
  TForm1& w = ComponentsPage();
  // The old archive's text lets the test see that a failed backup leaves it unchanged.
  test::WriteFileText(Archive(), "the earlier archive");
  // Opened with no sharing, so the backup cannot read places.sqlite while the handle lives.
  tbase::FileHandle locked(
      CreateFileA((profile_ + "places.sqlite").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(locked);
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Progress);
  // The single message box names the locked file, and the report page shows its text as the
  // caption and as the last line of ListBox4.
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_NE(boxes_.Boxes[0].Text.find("places.sqlite"), std::string::npos) << boxes_.Boxes[0].Text;
  EXPECT_EQ(CaptionOf(w.StaticText11), boxes_.Boxes[0].Text);
  EXPECT_EQ(Entries(w.ListBox4).back(), boxes_.Boxes[0].Text);
  EXPECT_EQ(test::ReadFileText(Archive()), "the earlier archive");
}

// Closes the wizard, as its close button does, once the archive is being written: the bar moves
// only then. The close is posted, so the backup meets it at its next message pump.
class TCloseWhileWriting {
 public:
  // Replaces the progress bar's window procedure. The form, the old procedure and the flag are
  // static because the callback gets no instance, so only one object may exist at a time. The flag
  // is reset for each object.
  explicit TCloseWhileWriting(TForm1& wizard) : bar_(wizard.ProgressBar1.Handle()) {
    form_ = wizard.Handle();
    posted_ = false;
    old_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(bar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TCloseWhileWriting::Proc)));
  }
  // Puts the old procedure back; the bar must still exist when the object goes out of scope.
  ~TCloseWhileWriting() { SetWindowLongPtrW(bar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_)); }
  TCloseWhileWriting(const TCloseWhileWriting&) = delete;
  TCloseWhileWriting& operator=(const TCloseWhileWriting&) = delete;
  static bool Posted() { return posted_; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first position above zero posts WM_CLOSE once; every message, that one included, still
    // goes on to the old procedure.
    if (message == PBM_SETPOS && wParam > 0 && !posted_) {
      posted_ = true;
      PostMessageW(form_, WM_CLOSE, 0, 0);
    }
    return CallWindowProcW(old_, window, message, wParam, lParam);
  }
  HWND bar_;
  static inline HWND form_ = nullptr;
  static inline WNDPROC old_ = nullptr;
  static inline bool posted_ = false;
};

// This process's index folders and list of folders: what a backup keeps outside the archive's
// folder while it runs.
Items OwnTemporaries() {
  Items found;
  // The marker is the process id between hyphens: process 4242 looks for "-4242-" in the names
  // under the index copy folder.
  const std::string own = "-" + std::to_string(GetCurrentProcessId()) + "-";
  for (const std::string& name : test::Tree(IndexCopyFolder().Utf8())) {
    if (name.find(own) != std::string::npos) found.push_back(name);
  }
  // The list of temporary folders counts too while its file exists.
  if (test::PathExists(TemporaryFolderListPath())) found.push_back(TemporaryFolderListPath().Utf8());
  return found;
}

TEST_F(WizardBackup, YesToTheExitQuestionStopsTheBackupAndEndsTheProgramOnceItsFilesAreGone) {
  TForm1& w = ComponentsPage();
  test::WriteFileText(Archive(), "the earlier archive");
  Items besideAtHalt, ownAtHalt;
  // Takes both snapshots at the moment of the halt, before anything later could clean up.
  SetHaltFunction([&](int code) {
    halts_.push_back(code);
    besideAtHalt = test::Tree(output_);
    ownAtHalt = OwnTemporaries();
  });
  // The one queued answer is Yes to the question that the close raises.
  boxes_.Answer({IDYES});
  {
    TCloseWhileWriting closing(w);
    Click(w.Button1);
    EXPECT_TRUE(TCloseWhileWriting::Posted());
  }
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Text, "The operation is not finished. Do you really want to exit the program?");
  // The halt is asked for once, with code 1.
  EXPECT_EQ(halts_, std::vector<int>{1});
  // The backup stopped where it was and took its half-written archive and its index away.
  EXPECT_EQ(besideAtHalt, Items{"backup.kst"});
  EXPECT_EQ(ownAtHalt, Items{});
  EXPECT_EQ(test::ReadFileText(Archive()), "the earlier archive");
  // The report page never appears after the stopped backup.
  EXPECT_FALSE(w.Panel6.Visible());
}

TEST_F(WizardBackup, ARestoreOffersTheEntriesItsIndexNames) {
  form_ = fw::CreateForm(Form1);
  dialog_ = fw::CreateForm(UnknowFilesFM);
  TForm1& w = *form_;
  w.Wizard.Operation = TOperation::Restore;
  // A restore fills the list from the state's items; "data" is flagged as a folder and is shown as
  // "(directory)".
  w.Wizard.UnknownItems = {TUnknowItem("data", true), TUnknowItem("x.txt", false)};
  FillUnknownFilesList(w);
  EXPECT_TRUE(w.UnknowFilesBT.Visible());
  EXPECT_EQ(CheckListEntries(*dialog_), (Items{"[x] data (directory)", "[x] x.txt"}));
  w.Wizard.UnknownItems.clear();
  // An empty item list hides the button and empties the dialog's list.
  FillUnknownFilesList(w);
  EXPECT_FALSE(w.UnknowFilesBT.Visible());
  EXPECT_EQ(dialog_->CheckListBox1.Count(), 0);
}

TEST_F(WizardBackup, InTheBatchModeEveryBoxGoesToTheErrorLogAndTheRunFails) {
  form_ = fw::CreateForm(Form1);
  // In batch mode each message goes to the error log in place of a box and sets the exit code to
  // 1.
  SetCommandLineModeFunction([] { return true; });
  SetProgramExitCode(0);
  {
    const test::TErrorLogScope log;
    form_->ShowWarning("Warning", "Backup's file isn't valid. Backup has failed.");
    form_->ShowZipError("Cannot add the file \"x\".");
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(log.Text(), "Backup's file isn't valid. Backup has failed.\r\nCannot add the file \"x\".\r\n");
    EXPECT_EQ(ProgramExitCode(), 1);
  }
  // Started without its checks having run, the batch backup logs why and fails too.
  const test::TErrorLogScope log;
  SetProgramExitCode(0);
  // Without InitBatchMode, the backup logs its refusal, sets exit code 1 and asks the application
  // to terminate.
  BackupAction(*form_);
  EXPECT_EQ(log.Text(), "Cannot call BackupAction before init!\r\n");
  EXPECT_EQ(ProgramExitCode(), 1);
  EXPECT_TRUE(fw::App().Terminated());
  // The exit code is set back to 0 so that the next test starts clean.
  SetProgramExitCode(0);
}

// The log names a failed batch backup, and the reason that the report gives under it.
TEST_F(WizardBackup, InTheBatchModeAFailedBackupLogsItsReasonToo) {
  // A mail folder that the prefs name and that nothing chosen takes (the cache is never offered
  // checked): the read-back misses it.
  folders_.File(profile_ + "prefs.js",
                "user_pref(\"mail.identity.id1.fullName\", \"A\");\n"
                "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Cache/pop\");\n");
  // The mail folder that prefs.js names lies under Cache, which is offered unchecked, so the
  // archive lacks it. The check fails, the log gets both lines and no batch.kst is left behind.
  folders_.File(profile_ + "Cache\\pop\\Inbox", "mail");
  const std::string ini = output_ + "batch.ini";
  test::WriteFileText(ini, "[General]\r\naction=backup\r\napplication=firefox\r\nprofile=default\r\noutput=" + output_ +
                               "batch.kst\r\n");
  form_ = fw::CreateForm(Form1);
  dialog_ = fw::CreateForm(UnknowFilesFM);
  SetCommandLineModeFunction([] { return true; });
  SetProgramExitCode(0);
  const test::TErrorLogScope log;
  TMozManager manager;
  ASSERT_TRUE(InitBatchMode(manager, form_->Wizard, test::P(ini)));
  BackupAction(*form_);
  EXPECT_EQ(log.Text(),
            "Backup's file isn't valid. Backup has failed.\r\nThe archive lacks \"Cache\\pop\\Inbox\" of "
            "the mail folder \"" +
                profile_ + "Cache\\pop\".\r\n");
  EXPECT_EQ(ProgramExitCode(), 1);
  EXPECT_FALSE(test::PathExists(output_ + "batch.kst"));
  // The batch state is cleared so that later tests start in interactive mode.
  ResetBatchMode();
  SetProgramExitCode(0);
}

}  // namespace
}  // namespace kestrelle
