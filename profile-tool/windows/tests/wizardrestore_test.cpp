#include "wizardrestore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <random>
#include <string_view>

#include "ansistr.h"
#include "application.h"
#include "archivefixtures.h"
#include "backuphooks.h"
#include "backuptask.h"
#include "codepage.h"
#include "filewriters.h"
#include "fixtures.h"
#include "heslo.h"
#include "hlavni.h"
#include "indexfile.h"
#include "l10n.h"
#include "novyprofil.h"
#include "recordingui.h"
#include "restore.h"
#include "scopeguard.h"
#include "tempfiles.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "unknownfilesdialog.h"
#include "wizard_support.h"
#include "zipfactory.h"

namespace kestrelle {
namespace {

// The folder value of "prefs.js" for a path given as text.
std::string PrefValueOf(const std::string& path) {
  return PathToPrefValue(TPath::FromUtf8(path));
}

using Items = std::vector<std::string>;
using test::Click;
using test::Entries;
using test::ReadFileText;
using test::SelectEntry;
using test::TPasswordTyping;
using test::Tree;

// A Firefox profile with a file of every kind, and the same profile's prefs.js as the restore
// filters it for Firefox.
const std::pair<const char*, std::string> kProfileFiles[] = {
    {"prefs.js",
     "user_pref(\"browser.startup.homepage\", \"about:blank\");\r\n"
     "user_pref(\"mail.server.server1.directory\", \"X\");\r\n"
     "\r\n"
     "user_pref(\"signon.SignonFileName\", \"12345.s\");\r\n"},
    {"bookmarks.html", "<html>bookmarks</html>"},
    {"places.sqlite", std::string("SQLite format 3\0\x01\xff", 18)},
    {"bookmarkbackups\\bookmarks-2026-12-01.json", "{}"},
    {"12345.s", "saved passwords"},
    {"key3.db", std::string(5000, '\x80')},
    {"cookies.sqlite", "cookies"},
    {"formhistory.sqlite", "forms"},
    {"downloads.sqlite", "downloads"},
    {"cert8.db", "certificates"},
    {"extensions\\{abc}\\install.rdf", "<RDF/>"},
    {"searchplugins\\engine.xml", "<engine/>"},
    {"chrome\\userChrome.css", "#nav { }"},
};
const std::string kFilteredPrefs =
    "user_pref(\"browser.startup.homepage\", \"about:blank\");\r\n"
    "user_pref(\"signon.SignonFileName\", \"12345.s\");\r\n";

class WizardRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    Programs = {};
    SetCommandLineModeFunction([] { return false; });
    SetHaltFunction([this](int code) { halts_.push_back(code); });
    SetProcessListFunction([] { return std::vector<std::string>{}; });
    registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox", "CurrentVersion", "2.0 (en-US)");
    registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox\\2.0 (en-US)\\Main", "Install Directory", "C:\\FF");
    const std::string root = test::AppData() + "\\Mozilla\\Firefox\\";
    folders_.File(root + "profiles.ini", "[Profile0]\r\nName=fresh\r\nIsRelative=1\r\nPath=Profiles/f.fresh\r\n");
    profile_ = folders_.Folder(root + "Profiles\\f.fresh") + "\\";
    temp_ = test::NewTempFolder(folders_);
    source_ = folders_.Folder(temp_ + "source") + "\\";
    archive_ = temp_ + "firefox.kst";
  }
  void TearDown() override {
    form_.reset();
    form5_.reset();
    SetCommandLineModeFunction({});
    SetHaltFunction({});
    SetProcessListFunction({});
    fw::App().ResetTerminated();
  }

  // The profile archived as the backup lays it out, with every component and the index last.
  void Backup(const std::string& password) {
    for (const auto& [name, content] : kProfileFiles) folders_.File(source_ + name, content);
    TWizardState state;
    state.Operation = TOperation::Backup;
    state.AppType = kAppFirefox;
    state.ProfileDir = test::P(source_);
    for (int n : {1, 4, 5, 8, 9, 10, 11, 12, 13, 14}) state.CheckBoxes[static_cast<size_t>(n)].Checked = true;
    TBackupTask task(source_);
    task.AddFolder("", "*.*");
    test::TRecordingUi ui;
    WriteIndexFile(ui, state, task, {});
    TZipFactory zip(ui, state, test::P(archive_), test::P(source_), password);
    ASSERT_TRUE(zip.AddTask(task)) << (ui.ZipErrors.empty() ? "" : ui.ZipErrors.front());
    DeleteFileA((source_ + kIndexFileName).c_str());
  }

  // The wizard on its welcome page.
  TForm1& ShowWizard() {
    form_ = fw::CreateForm(Form1);
    form5_ = fw::CreateForm(Form5);
    form_->Show();
    EXPECT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(form_->Handle()) != FALSE; }));
    return *form_;
  }
  // Restore, Firefox, the fresh profile and the archive, up to the components page.
  TForm1& OpenComponents() {
    TForm1& w = ShowWizard();
    test::OpenRestoreComponents(w, "Firefox", L"fresh", archive_);
    return w;
  }

  test::TProgramFiles files_;
  test::THkcuKestrelle hkcu_;
  test::TRegFixture registry_;
  test::TFolderFixture folders_;
  test::TBoxScript boxes_;
  std::vector<int> halts_;
  std::string profile_, temp_, source_, archive_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm5> form5_;
};

TEST_F(WizardRestore, AnArchiveRestoresIntoAFreshProfileByteForByteWithAFilteredPrefs) {
  for (const std::string password : {"", "pa\xDF word"}) {
    SCOPED_TRACE(password);
    Backup(password);
    // The archive's password is asked when the components page reads the index, and never again.
    TPasswordTyping typing(password);
    TForm1& w = OpenComponents();
    const int& asked = TPasswordTyping::Asked;
    EXPECT_EQ(asked, password.empty() ? 0 : 1);
    EXPECT_TRUE(w.CheckBox1.Checked());
    EXPECT_FALSE(w.CheckBox2.Checked());
    boxes_.Answer({IDYES});
    Click(w.Button1);
    EXPECT_EQ(w.Wizard.Step, TWizardStep::Progress);
    EXPECT_TRUE(w.Panel6.Visible());
    EXPECT_EQ(asked, password.empty() ? 0 : 1);
    EXPECT_EQ(halts_, std::vector<int>{});
    ASSERT_EQ(boxes_.Boxes.size(), 1u);  // the overwrite question alone

    for (const auto& [name, content] : kProfileFiles) {
      if (std::string(name) != "prefs.js") {
        EXPECT_EQ(ReadFileText(profile_ + name), content) << name;
      }
    }
    EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), kFilteredPrefs);
    EXPECT_EQ(Tree(profile_), Tree(source_));
    const Items report = Entries(w.ListBox4);
    EXPECT_EQ(report, (Items{"General settings restore... OK", "Bookmarks restore... OK", "History restore... OK",
                             "User styles restore... OK", "Password restore ... OK", "Cookies restore... OK",
                             "Saved form details restore... OK", "Downloaded file list restore... OK",
                             "Certificates restore... OK", "Extensions restore... OK"}));
    EXPECT_EQ(w.ProgressBar1.Max(), 100);
    EXPECT_EQ(w.ProgressBar1.Position(), 100);
    // The index copies went as soon as they were read.
    const std::string ours = "restore-" + std::to_string(GetCurrentProcessId()) + "-";
    for (const std::string& name : Tree(IndexCopyFolder().Utf8())) EXPECT_NE(name.rfind(ours, 0), 0u) << name;

    form_.reset();
    form5_.reset();
    boxes_.Boxes.clear();
    test::RemoveTree(profile_);
    folders_.Folder(profile_);
  }
}

// A portable profile, chosen through "Portable applications", has no known application: the page
// offers all that a Firefox backup holds, checked as the backup chose it, and the restore brings it
// back, the general settings with it.
TEST_F(WizardRestore, AFirefoxBackupRestoresIntoAPortableProfileWithItsSettings) {
  Backup("");
  const std::string portable = folders_.Folder(temp_ + "FirefoxPortable\\Data\\profile");
  folders_.File(portable + "\\prefs.js", "user_pref(\"portable.own\", 1);\r\n");
  fw::SetFolderDialogFunction([&](const std::wstring&, std::wstring& chosen) {
    chosen = tbase::Utf8ToWide(portable);
    return true;
  });
  const tbase::ScopeGuard noFolderDialog([] { fw::SetFolderDialogFunction({}); });
  TForm1& w = ShowWizard();
  Click(w.Button1);
  Click(w.RadioButton2);
  SelectEntry(w.ListBox1, w.ListBox1.Count() - 1);
  Click(w.Button1);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Profile);
  Click(w.Button7);
  SelectEntry(w.ListBox2, test::FindEntry(w.ListBox2, L"Portable profile"));
  w.Wizard.BackupFile = test::P(archive_);
  Click(w.Button1);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Components);
  for (fw::CheckBox* box : {&w.CheckBox1, &w.CheckBox8, &w.CheckBox9, &w.CheckBox13, &w.CheckBox4}) {
    EXPECT_TRUE(box->Checked()) << test::CaptionOf(*box);
  }
  boxes_.Answer({IDYES});
  Click(w.Button1);
  EXPECT_TRUE(w.Panel6.Visible());
  EXPECT_EQ(halts_, std::vector<int>{});
  EXPECT_EQ(ReadFileText(portable + "\\prefs.js"), kFilteredPrefs);
  for (const auto& [name, content] : kProfileFiles) {
    if (std::string(name) == "prefs.js") continue;
    EXPECT_EQ(ReadFileText(portable + "\\" + name), content) << name;
  }
  const Items report = Entries(w.ListBox4);
  EXPECT_NE(std::find(report.begin(), report.end(), "General settings restore... OK"), report.end());
  for (const std::string& line : report) EXPECT_EQ(line.find("Not "), std::string::npos) << line;
  EXPECT_EQ(test::CaptionOf(w.StaticText11), "The backup was restored. You can read the report below:");
}

// Answers the archive-password dialog with the passwords given, in turn, and saves a picture of it
// at the second time it shows.
class TPasswordAnswers {
 public:
  explicit TPasswordAnswers(std::deque<std::string> answers) {
    Answers = std::move(answers);
    Asked = 0;
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  ~TPasswordAnswers() { KillTimer(nullptr, timer_); }
  TPasswordAnswers(const TPasswordAnswers&) = delete;
  TPasswordAnswers& operator=(const TPasswordAnswers&) = delete;

  static inline std::deque<std::string> Answers;
  static inline int Asked = 0;
  static inline bool Pictured = false;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (Form5 == nullptr || !IsWindowVisible(Form5->Handle()) || !Form5->Edit1.Text().empty() || Answers.empty()) {
      return;
    }
    if (++Asked == 2) {
      Pictured = tessatest::SaveScreenshot(
          Form5->Handle(), std::filesystem::current_path().wstring() + L"\\kestrelle_password_asked_again.png");
    }
    Form5->Edit1.SetCaption(tbase::AnsiToWide(Answers.front()));
    Answers.pop_front();
    Click(Form5->Button1);
  }
  UINT_PTR timer_ = 0;
};

// A wrong password that passes WinZip AES's two-byte check fails only the authentication code: the
// wizard asks again instead of calling a good backup damaged, says after the last try that the
// password was wrong, and asks again when the archive is chosen once more.
TEST_F(WizardRestore, AWrongPasswordThatPassesTheCheckIsAskedAgain) {
  const std::string sep = std::string(IndexSeparator);
  const std::string index = "Kestrelle\r\nRevize: 2\r\nVerze: \r\n" + sep + "\r\nYNNNNNNNNNNNNN\r\n" + sep + "\r\n" +
                            sep + "\r\n" + sep + "\r\n";
  test::MakeAesZipWithSalt(archive_, {{"indexfile.txt", index}, {"prefs.js", "user_pref(\"a\", 1);\r\n"}},
                           test::kLuckyRight, test::kLuckySalt, true);
  TForm1& w = ShowWizard();
  Click(w.Button1);
  Click(w.RadioButton2);
  SelectEntry(w.ListBox1, test::FindEntry(w.ListBox1, L"Mozilla Firefox 2.0 (en-US)"));
  Click(w.Button1);
  ASSERT_EQ(w.Wizard.Step, TWizardStep::Profile);
  SelectEntry(w.ListBox2, test::FindEntry(w.ListBox2, L"fresh"));
  w.Wizard.BackupFile = test::P(archive_);
  {
    TPasswordAnswers answers({test::kLuckyWrong, test::kLuckyWrong, test::kLuckyWrong});
    Click(w.Button1);
    EXPECT_EQ(TPasswordAnswers::Asked, 3);
  }
  EXPECT_TRUE(TPasswordAnswers::Pictured);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Text,
            FormatFirst(L10n().GetText("Kestrelle14", "LANG_WRONG_PASSWORD_OR_DAMAGED"), "\"" + archive_ + "\""));
  EXPECT_EQ(w.Wizard.Password, "");
  {
    TPasswordAnswers answers({test::kLuckyWrong, test::kLuckyRight});
    Click(w.Button1);
    EXPECT_EQ(TPasswordAnswers::Asked, 2);
  }
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Components);
  EXPECT_TRUE(w.CheckBox1.Checked());
  boxes_.Answer({IDYES});
  Click(w.Button1);
  EXPECT_TRUE(w.Panel6.Visible());
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), "user_pref(\"a\", 1);\r\n");
  EXPECT_EQ(Entries(w.ListBox4), Items{"General settings restore... OK"});
}

// Closes the window, as its close button does, from the first write of a file that begins with
// the given bytes, and holds that write until the window has handled the close: the restore meets
// the close while that file is being written, however fast or slow the machine is.
class TCloseWhileWriting {
 public:
  TCloseWhileWriting(HWND window, std::string_view head) {
    Window = window;
    Head = head;
    Sent = false;
    TFileWriters::SetDefaultWrite(Write);
  }
  ~TCloseWhileWriting() { TFileWriters::SetDefaultWrite(nullptr); }
  TCloseWhileWriting(const TCloseWhileWriting&) = delete;
  TCloseWhileWriting& operator=(const TCloseWhileWriting&) = delete;
  static inline std::atomic<bool> Sent{false};

 private:
  static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped) {
    const std::string_view bytes(static_cast<const char*>(data), length);
    // The window thread waits for this worker, handling its messages, before the file is done.
    if (bytes.starts_with(Head) && !Sent.exchange(true)) SendMessageW(Window, WM_CLOSE, 0, 0);
    return WriteFile(file, data, length, written, overlapped);
  }
  static inline HWND Window = nullptr;
  static inline std::string_view Head;
};

TEST_F(WizardRestore, YesToTheExitQuestionStopsTheRestoreAndEndsTheProgramOnceItsFilesAreGone) {
  // A bookmark backup larger than the writers hold, so that the window waits for its writes.
  std::string large(16u << 20, '\0');
  std::mt19937 random(16);
  for (char& c : large) c = static_cast<char>(random());
  folders_.File(source_ + "bookmarkbackups\\large.json", large);
  Backup("");
  // The profile holds older versions of everything.
  for (const auto& [name, content] : kProfileFiles) folders_.File(profile_ + name, "old " + std::string(name));
  folders_.File(profile_ + "bookmarkbackups\\large.json", "old large");
  TForm1& w = OpenComponents();
  Items leftAtHalt;
  bool listAtHalt = true;
  SetHaltFunction([&](int code) {
    halts_.push_back(code);
    for (const std::string& name : Tree(profile_))
      if (name.find("~kst") != std::string::npos) leftAtHalt.push_back(name);
    listAtHalt = test::PathExists(TemporaryFolderListPath());
  });
  boxes_.Answer({IDYES, IDYES});
  {
    const TCloseWhileWriting closing(w.Handle(), std::string_view(large).substr(0, 64));
    Click(w.Button1);
    EXPECT_TRUE(TCloseWhileWriting::Sent);
  }
  ASSERT_EQ(boxes_.Boxes.size(), 2u);
  EXPECT_EQ(boxes_.Boxes[1].Text, "The operation is not finished. Do you really want to exit the program?");
  EXPECT_EQ(halts_, std::vector<int>{1});
  EXPECT_EQ(leftAtHalt, Items{});
  EXPECT_FALSE(listAtHalt);
  EXPECT_FALSE(w.Panel6.Visible());
  // Every file is the old one or the restored one, never a part of it; what came after the
  // bookmarks was not restored.
  for (const auto& [name, content] : kProfileFiles) {
    const std::string now = ReadFileText(profile_ + name);
    EXPECT_TRUE(now == content || now == "old " + std::string(name)) << name;
  }
  const std::string now = ReadFileText(profile_ + "bookmarkbackups\\large.json");
  EXPECT_TRUE(now == large || now == "old large");
  EXPECT_EQ(ReadFileText(profile_ + "cookies.sqlite"), "old cookies.sqlite");
}

TEST_F(WizardRestore, ATextBackupOffersNoUnknownEntries) {
  BindBackupHooks();
  const tbase::ScopeGuard unbind([] { WizardHooks() = {}; });
  const auto unknown = fw::CreateForm(UnknowFilesFM);
  const std::string sep(IndexSeparator);
  folders_.File(archive_, "Kestrelle\r\nRevize: 2\r\nVerze: \r\n" + sep + "\r\nYNNY\r\n" + sep +
                              "\r\nMail\r\nMail\\Inbox\r\n\r\nFrom - Mon Jan 1\r\nSubject: hi\r\n" + sep +
                              "\r\nNastaveni\r\nprefs.js\r\n\r\nuser_pref(\"a\", 1);\r\n" + sep + "\r\n");
  TForm1& w = OpenComponents();
  EXPECT_EQ(w.Wizard.BackupFormat, TBackupFormat::LegacyText);
  EXPECT_TRUE(w.CheckBox1.Checked());
  EXPECT_TRUE(w.CheckBox4.Checked());
  EXPECT_FALSE(w.UnknowFilesBT.Visible());
  EXPECT_EQ(w.Wizard.UnknownItems, std::vector<TUnknowItem>{});
}

TEST_F(WizardRestore, MailFoldersOutsideTheProfileAreWrittenOnlyAfterTheQuestion) {
  const std::string external = temp_ + "Mail Store\\Pop";
  folders_.File(external + "\\Inbox", "From someone");
  folders_.File(source_ + "prefs.js", "user_pref(\"mail.server.server1.directory\", \"" + PrefValueOf(external) +
                                          "\");\r\nuser_pref(\"mail.identity.id1.fullName\", \"A\");\r\n");
  TWizardState state;
  state.Operation = TOperation::Backup;
  state.AppType = kAppFirefox;
  state.ProfileDir = test::P(source_);
  state.ExternalDirs = test::Ps({external});
  state.CheckBoxes[kBoxGeneral].Checked = true;
  state.CheckBoxes[kBoxMail].Checked = true;
  TBackupTask task(source_);
  task.AddFile("prefs.js");
  task.ScanFolder("Pop", "*.*", temp_ + "Mail Store\\");
  test::TRecordingUi ui;
  WriteIndexFile(ui, state, task, {});
  ASSERT_TRUE(TZipFactory(ui, state, test::P(archive_), test::P(source_), "").AddTask(task));
  test::RemoveTree(temp_ + "Mail Store");

  // Firefox has no mail: the Emails box that the index checked is offered unchecked, nothing is
  // written, and the report says why.
  TForm1& w = OpenComponents();
  EXPECT_FALSE(w.CheckBox2.Checked());
  EXPECT_TRUE(w.CheckBox2.Enabled());
  boxes_.Answer({IDYES});
  Click(w.Button1);
  EXPECT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_FALSE(test::PathExists(temp_ + "Mail Store"));
  EXPECT_EQ(Entries(w.ListBox4), (Items{"General settings restore... OK",
                                        "Not restored: Emails. This application has no use for it from this backup."}));
  EXPECT_EQ(test::CaptionOf(w.StaticText11), "The backup was restored. You can read the report below:");

  // Restored into a SeaMonkey-type run the folder is offered once.
  form_.reset();
  form5_.reset();
  boxes_.Boxes.clear();
  TForm1& again = OpenComponents();
  again.Wizard.AppType = kAppMozilla;
  // Chosen after all, it is restored.
  Click(again.CheckBox2);
  ASSERT_TRUE(again.CheckBox2.Checked());
  boxes_.Answer({IDYES, IDNO});
  Click(again.Button1);
  ASSERT_EQ(boxes_.Boxes.size(), 2u);
  EXPECT_EQ(boxes_.Boxes[1].Text,
            "The backup holds mail folders that lay outside the profile. Restore them to these "
            "folders?\r\n\r\n" +
                external);
  EXPECT_FALSE(test::PathExists(temp_ + "Mail Store"));
  EXPECT_EQ(Entries(again.ListBox4), (Items{"General settings restore... OK", "Not restored: " + external}));
  EXPECT_EQ(test::CaptionOf(again.StaticText11),
            "Some parts of the backup were not restored. You can read the report below:");
}

}  // namespace
}  // namespace kestrelle
