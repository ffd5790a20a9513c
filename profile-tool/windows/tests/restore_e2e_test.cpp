// A backup written by the real program in its batch mode, restored through the wizard into a
// fresh profile of the same application.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "application.h"
#include "archivefixtures.h"
#include "backuphooks.h"
#include "codepage.h"
#include "fixtures.h"
#include "handleowners.h"
#include "heslo.h"
#include "hlavni.h"
#include "novyprofil.h"
#include "restore.h"
#include "scopeguard.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "unknownfilesdialog.h"
#include "wizard_support.h"

namespace kestrelle {
namespace {

// The folder value of "prefs.js" for a path given as text.
std::string PrefValueOf(const std::string& path) {
  return PathToPrefValue(TPath::FromUtf8(path));
}

namespace fs = std::filesystem;
using Items = std::vector<std::string>;
using test::Click;
using test::Entries;
using test::ReadFileText;
using test::SelectEntry;
using test::TPasswordTyping;
using test::Tree;

std::string ProgramPath() {
  std::string path = KESTRELLE_EXE;
  // The build names it by its host path; the prefix sees the host's root as Z:.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

// Runs Kestrelle.exe from its own folder with one batch file; the exit code, or STILL_ACTIVE
// when it did not end in time.
DWORD RunBatch(const std::string& folder, const std::string& batchFile) {
  const std::string program = folder + "Kestrelle.exe";
  std::string commandLine = "\"" + program + "\" " + batchFile;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    return GetLastError();
  }
  tbase::KernelHandle thread(process.hThread), handle(process.hProcess);
  if (WaitForSingleObject(handle.get(), 60000) != WAIT_OBJECT_0) {
    TerminateProcess(handle.get(), 99);
    return STILL_ACTIVE;
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(handle.get(), &code);
  return code;
}

// The real program in a folder of its own beside its shipped files, and an application folder
// whose profiles.ini names the profile to back up (source_) and a fresh one to restore into (profile_).
class ProgramFixture : public ::testing::Test {
 protected:
  void SetUpProgram(const std::string& application, const std::string& name, const std::string& folder) {
    Programs = {};
    SetCommandLineModeFunction([] { return false; });
    SetHaltFunction([this](int code) { halts_.push_back(code); });
    SetProcessListFunction([] { return std::vector<std::string>{}; });
    BindBackupHooks();
    const std::string root = test::AppData() + "\\" + application + "\\";
    folders_.File(root + "profiles.ini",
                  "[General]\r\nStartWithLastProfile=1\r\n\r\n"
                  "[Profile0]\r\nName=" +
                      name + "\r\nIsRelative=1\r\nPath=Profiles/" + folder +
                      "\r\n\r\n"
                      "[Profile1]\r\nName=fresh\r\nIsRelative=1\r\nPath=Profiles/f.fresh\r\n");
    source_ = folders_.Folder(root + "Profiles\\" + folder) + "\\";
    profile_ = folders_.Folder(root + "Profiles\\f.fresh") + "\\";
    temp_ = test::NewTempFolder(folders_);
    program_ = folders_.Folder(temp_ + "program") + "\\";
    ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), (program_ + "Kestrelle.exe").c_str(), FALSE)) << ProgramPath();
    // The shipped language file and list of known names, which lie beside the program.
    for (const char* file : {"Default.lng", "profilefiles.txt"}) {
      ASSERT_TRUE(CopyFileA((Shipped() + file).c_str(), (program_ + file).c_str(), FALSE)) << Shipped() + file;
    }
    test::WriteFileText(program_ + "Backup.ini", "[General]\r\ncompressionLevel=6\r\naskForPassword=false\r\n");
  }
  void TearDown() override {
    form_.reset();
    form2_.reset();
    form4_.reset();
    form5_.reset();
    unknown_.reset();
    WizardHooks() = {};
    SetCommandLineModeFunction({});
    SetHaltFunction({});
    SetProcessListFunction({});
    fw::App().ResetTerminated();
  }

  static std::string Shipped() { return ProgramPath().substr(0, ProgramPath().rfind('\\') + 1); }

  test::TProgramFiles files_;
  test::THkcuKestrelle hkcu_;
  test::TFolderFixture folders_;
  test::TBoxScript boxes_;
  std::vector<int> halts_;
  std::string source_, profile_, temp_, program_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TForm4> form4_;
  std::unique_ptr<TForm5> form5_;
  std::unique_ptr<TUnknowFilesFM> unknown_;
};

class RestoreEndToEnd : public ProgramFixture {
 protected:
  void SetUp() override {
    SetUpProgram("Mozilla\\Firefox", "e2e", "e.e2e");
    if (HasFatalFailure()) return;

    std::string random(300000, '\0');
    uint32_t seed = 12345;
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    const std::pair<const char*, std::string> files[] = {
        {"prefs.js",
         "# Mozilla User Preferences\n"
         "\n"
         "user_pref(\"browser.startup.page\", 3);\n"
         "user_pref(\"mail.identity.id1.fullName\", \"Tester\");\n"
         "user_pref(\"mailnews.start_page.enabled\", false);\n"
         "user_pref(\"signon.SignonFileName\", \"signons.txt\");\n"},
        {"places.sqlite", random},
        {"cookies.sqlite", "cookies"},
        {"bookmarks.html", "<html>"},
        {"bookmarkbackups\\bookmarks-2026-12-01.json", "{}"},
        {"formhistory.sqlite", "forms"},
        {"downloads.sqlite", "downloads"},
        {"signons.txt", "saved passwords"},
        {"key3.db", random.substr(0, 4096)},
        {"cert8.db", "certificates"},
        {"extensions\\{abc}\\install.rdf", "<RDF/>"},
        {"chrome\\userChrome.css", "#nav { }"},
        {"searchplugins\\engine.xml", "<engine/>"},
        {"gm_unknown\\sub\\data.js", "unknown data"},
        {"R\xE9sum\xE9.txt", "an unknown file"},
    };
    for (const auto& [name, content] : files) folders_.File(source_ + name, content);
  }

  // Restore, Firefox, the fresh profile and the archive, through the wizard's pages to the report.
  TForm1& Restore(const std::string& archive) {
    form_ = fw::CreateForm(Form1);
    form5_ = fw::CreateForm(Form5);
    unknown_ = fw::CreateForm(UnknowFilesFM);
    form_->Show();
    EXPECT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(form_->Handle()) != FALSE; }));
    TForm1& w = *form_;
    test::OpenRestoreComponents(w, "Firefox", L"fresh", archive);
    boxes_.Answer({IDYES});
    Click(w.Button1);
    EXPECT_EQ(w.Wizard.Step, TWizardStep::Progress);
    return w;
  }
};

TEST_F(RestoreEndToEnd, ABatchBackupOfTheProgramRestoresIntoAFreshProfileByteForByte) {
  for (const std::string password : {"", "Se cret"}) {
    SCOPED_TRACE(password);
    const std::string archive = temp_ + (password.empty() ? "plain" : "secret") + ".kst";
    test::WriteFileText(program_ + "batch.ini",
                        "[General]\r\naction=Backup\r\napplication=fire\r\nprofile=e2e\r\n"
                        "output=" +
                            archive + "\r\npassword=" + password + "\r\n");
    ASSERT_EQ(RunBatch(program_, "batch.ini"), 0u);
    ASSERT_TRUE(test::PathExists(archive));

    TPasswordTyping typing(password);
    TForm1& w = Restore(archive);
    EXPECT_EQ(TPasswordTyping::Asked, password.empty() ? 0 : 1);
    EXPECT_EQ(halts_, std::vector<int>{});
    EXPECT_EQ(test::CaptionOf(w.StaticText11), "The backup was restored. You can read the report below:");

    // Every file of the profile, the unknown entries included; prefs.js without its mail lines.
    EXPECT_EQ(Tree(profile_), Tree(source_));
    for (const std::string& name : Tree(source_)) {
      if (name.back() == '\\' || name == "prefs.js") continue;
      EXPECT_EQ(ReadFileText(profile_ + name), ReadFileText(source_ + name)) << name;
    }
    EXPECT_EQ(ReadFileText(profile_ + "prefs.js"),
              "# Mozilla User Preferences\r\n"
              "user_pref(\"browser.startup.page\", 3);\r\n"
              "user_pref(\"signon.SignonFileName\", \"signons.txt\");\r\n");
    const Items report = Entries(w.ListBox4);
    // The profile's mail identity made the batch take Emails, which Firefox has no use for: the
    // report names it, and nothing else is left out.
    const std::string emails = "Not restored: Emails. This application has no use for it from this backup.";
    EXPECT_EQ(std::count(report.begin(), report.end(), emails), 1);
    for (const std::string& line : report) {
      if (line != emails) {
        EXPECT_EQ(line.find("Not "), std::string::npos) << line;
      }
    }
    EXPECT_NE(std::find(report.begin(), report.end(), "Unknow files restore... OK"), report.end());

    form_.reset();
    form5_.reset();
    unknown_.reset();
    boxes_.Boxes.clear();
    test::RemoveTree(profile_);
    folders_.Folder(profile_);
  }
}

// Names that end with a dot or a blank, which the backup reads as they are written, come back
// through the wizard in the same form, beside the plain names they would otherwise become.
TEST_F(RestoreEndToEnd, NamesThatEndWithADotOrABlankComeBackThroughTheWizard) {
  const std::pair<const char*, const char*> named[] = {{"extensions\\a.", "dot"},
                                                       {"extensions\\a", "plain"},
                                                       {"extensions\\b ", "blank"},
                                                       {"extensions\\dir.\\in.txt", "in"}};
  for (const auto& [name, content] : named) test::WriteWideFile(L"\\\\?\\" + test::Wide(source_ + name), content);
  const std::string archive = temp_ + "names.kst";
  test::WriteFileText(
      program_ + "batch.ini",
      "[General]\r\naction=Backup\r\napplication=fire\r\nprofile=e2e\r\noutput=" + archive + "\r\npassword=\r\n");
  ASSERT_EQ(RunBatch(program_, "batch.ini"), 0u);
  TForm1& w = Restore(archive);
  EXPECT_EQ(test::CaptionOf(w.StaticText11), "The backup was restored. You can read the report below:");
  for (const auto& [name, content] : named) {
    EXPECT_EQ(test::ReadWideFile(L"\\\\?\\" + test::Wide(profile_ + name)), content) << name;
  }
  const Items report = Entries(w.ListBox4);
  EXPECT_NE(std::find(report.begin(), report.end(), "Extensions restore... OK"), report.end());
  for (const std::string& line : report) {
    EXPECT_TRUE(line.find("Not ") == std::string::npos || line.find("Emails") != std::string::npos) << line;
  }
  EXPECT_TRUE(
      tessatest::SaveScreenshot(w.Handle(), (fs::current_path() / L"kestrelle_names_as_written.png").wstring()));
}

// Thunderbird names a folder's mailbox after the folder, so "Отчёты" on a Western system, or an
// emoji on any, names a file that the ANSI code page cannot hold. Such mailboxes, in the profile
// and in an account folder outside it, go through a wizard backup and a batch backup of the real
// program, and each archive restores them through the wizard byte for byte.
class MailboxNames : public ProgramFixture {
 protected:
  using Files = std::map<std::wstring, std::string>;

  void SetUp() override {
    SetUpProgram("Thunderbird", "names", "n.names");
    if (HasFatalFailure()) return;
    external_ = temp_ + "accounts\\Pop Mail";
    knownNames_.emplace(ReadFileText(Shipped() + "profilefiles.txt"), "Profilefiles.txt");

    std::string mbox(300000, '\0');
    uint32_t seed = 4242;
    for (char& c : mbox) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    folders_.File(source_ + "prefs.js",
                  "user_pref(\"mail.identity.id1.fullName\", \"Tester\");\n"
                  "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
                  "user_pref(\"mail.server.server1.type\", \"none\");\n"
                  "user_pref(\"mail.server.server2.directory\", \"" +
                      PrefValueOf(external_) +
                      "\");\n"
                      "user_pref(\"mail.server.server2.type\", \"pop3\");\n");
    folders_.File(source_ + "Mail\\Local Folders\\Inbox", "From a\r\n\r\ninbox\r\n");
    const std::wstring emojiBox = L"\U0001F4EC Post";
    for (const std::wstring& folder : {test::Wide(source_ + "Mail\\Local Folders\\"), test::Wide(external_ + "\\")}) {
      const Files mailboxes = {
          {test::kCyrillicFolder, mbox},
          {test::kCyrillicFolder + L".msf", "summary"},
          {test::kCyrillicFolder + L".sbd\\" + emojiBox, "From b\r\n\r\npost\r\n"},
          {test::kCyrillicFolder + L".sbd\\" + emojiBox + L".msf", std::string(5000, 'm')},
          {emojiBox, mbox.substr(1000, 70000)},
      };
      for (const auto& [name, content] : mailboxes) test::WriteWideFile(folder + name, content);
    }
    inside_ = WideTree(test::Wide(source_ + "Mail"));
    outside_ = WideTree(test::Wide(external_));
    ASSERT_EQ(outside_.size(), 5u);
  }

  // Every file below folder by its path relative to it, with its content.
  static Files WideTree(const std::wstring& folder) {
    Files files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(folder))) {
      if (entry.is_regular_file()) {
        files[fs::relative(entry.path(), fs::path(folder)).wstring()] = test::ReadWideFile(entry.path().wstring());
      }
    }
    return files;
  }

  void NewWizard() {
    form_.reset();
    form_ = fw::CreateForm(Form1);
    form2_ = fw::CreateForm(Form2);
    form4_ = fw::CreateForm(Form4);
    form5_ = fw::CreateForm(Form5);
    unknown_ = fw::CreateForm(UnknowFilesFM);
    form_->Show();
    EXPECT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(form_->Handle()) != FALSE; }));
  }

  // Backup, Thunderbird, the profile with the names and the archive, through the wizard's pages
  // to the report.
  TForm1& Backup(const std::string& archive) {
    NewWizard();
    TForm1& w = *form_;
    Click(w.Button1);
    SelectEntry(w.ListBox1, test::FindEntry(w.ListBox1, L"Mozilla Thunderbird (profiles only)"));
    Click(w.Button1);
    EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
    SelectEntry(w.ListBox2, test::FindEntry(w.ListBox2, L"names"));
    w.Wizard.BackupFile = test::P(archive);
    Click(w.Button1);
    EXPECT_EQ(w.Wizard.Step, TWizardStep::Components);
    EXPECT_TRUE(w.CheckBox2.Checked());
    Click(w.Button1);
    EXPECT_EQ(w.Wizard.Step, TWizardStep::Progress);
    return w;
  }

  // A new wizard restores the archive into the fresh profile, saying yes to writing into it and
  // into the account folder outside it.
  TForm1& StartRestore(const std::string& archive) {
    NewWizard();
    TForm1& w = *form_;
    test::OpenRestoreComponents(w, "Thunderbird", L"fresh", archive);
    boxes_.Answer({IDYES, IDYES});
    Click(w.Button1);
    EXPECT_EQ(w.Wizard.Step, TWizardStep::Progress);
    return w;
  }

  // Restores the archive into the fresh profile, with the account folder gone, and compares.
  void RestoreAndCompare(const std::string& archive, const wchar_t* picture) {
    test::RemoveTree(temp_ + "accounts");
    TForm1& w = StartRestore(archive);
    // Whether to write into the profile, and into the account folder outside it.
    EXPECT_EQ(boxes_.Boxes.size(), 2u);
    EXPECT_EQ(test::CaptionOf(w.StaticText11), "The backup was restored. You can read the report below:");
    EXPECT_TRUE(tessatest::SaveScreenshot(w.Handle(), Picture(picture)));
    EXPECT_TRUE(WideTree(test::Wide(profile_ + "Mail")) == inside_);
    EXPECT_TRUE(WideTree(test::Wide(external_)) == outside_);
    EXPECT_EQ(halts_, std::vector<int>{});
    test::RemoveTree(profile_);
    folders_.Folder(profile_);
    boxes_.Boxes.clear();
  }

  static std::wstring Picture(const wchar_t* name) { return fs::current_path().wstring() + L"\\" + name; }

  std::optional<test::TProgramSettings> knownNames_;
  std::string external_;
  Files inside_, outside_;
};

TEST_F(MailboxNames, AWizardBackupAndABatchBackupRestoreThemByteForByte) {
  const std::string wizardArchive = temp_ + "wizard.kst";
  TForm1& w = Backup(wizardArchive);
  EXPECT_EQ(test::CaptionOf(w.StaticText11), "The backup was created. You can read the report below:");
  EXPECT_TRUE(tessatest::SaveScreenshot(w.Handle(), Picture(L"kestrelle_names_backup.png")));
  EXPECT_TRUE(boxes_.Boxes.empty());
  RestoreAndCompare(wizardArchive, L"kestrelle_names_restore.png");

  for (const auto& [name, content] : outside_) test::WriteWideFile(test::Wide(external_ + "\\") + name, content);
  const std::string batchArchive = temp_ + "batch.kst";
  test::WriteFileText(program_ + "batch.ini",
                      "[General]\r\naction=Backup\r\napplication=thunder\r\nprofile=names\r\noutput=" + batchArchive +
                          "\r\npassword=Se cret\r\n");
  ASSERT_EQ(RunBatch(program_, "batch.ini"), 0u);
  EXPECT_FALSE(test::PathExists(program_ + "error.log"));
  TPasswordTyping typing("Se cret");
  RestoreAndCompare(batchArchive, L"kestrelle_names_batch_restore.png");
  EXPECT_EQ(TPasswordTyping::Asked, 1);
}

// An entry of any name at the top is no longer left out; what the backup still leaves out, an
// account whose mail folder is a drive's root, makes the report's headline say it is incomplete
// instead of plain success.
TEST_F(MailboxNames, WhatTheBackupLeftOutMakesTheHeadlineSayItIsIncomplete) {
  test::WriteWideFile(test::Wide(source_) + L"\U0001F4EC notes.txt", "unknown");
  folders_.File(source_ + "prefs.js",
                ReadFileText(source_ + "prefs.js") + "user_pref(\"mail.server.server3.directory\", \"C:\\\\\");\n");
  TForm1& w = Backup(temp_ + "wizard.kst");
  EXPECT_EQ(test::CaptionOf(w.StaticText11),
            "The backup is incomplete, items left out: 1. You can read the report below:");
  EXPECT_TRUE(tessatest::SaveScreenshot(w.Handle(), Picture(L"kestrelle_names_incomplete.png")));
  EXPECT_TRUE(test::PathExists(temp_ + "wizard.kst"));
}

// A chrome folder shared with another profile by a link, and a mailbox whose name ends with a
// blank, through the wizard: the backup reads the mailbox, leaves the link out and says so, and
// the restore into a profile whose chrome folder is such a link changes nothing behind it.
TEST_F(MailboxNames, LinksAreLeftOutByTheBackupAndLeftAloneByTheRestore) {
  const std::string shared = test::NewTempFolder(folders_);
  folders_.File(shared + "userChrome.css", "the other profile's");
  folders_.File(source_ + "extensions\\{abc}\\install.rdf", "i");
  ASSERT_TRUE(test::MakeFolderLink(source_ + "chrome", shared));
  const tbase::ScopeGuard unlinkSource([&] { test::RemoveFolderLink(source_ + "chrome"); });
  const std::wstring blank = L"\\\\?\\" + test::Wide(source_ + "Mail\\Local Folders\\Inbox ");
  const tbase::ScopeGuard removeBlank([&] { DeleteFileW(blank.c_str()); });
  test::WriteWideFile(blank, "the mailbox with a blank");
  const std::string archive = temp_ + "links.kst";
  TForm1& backup = Backup(archive);
  EXPECT_EQ(test::CaptionOf(backup.StaticText11),
            "The backup is incomplete, items left out: 1. You can read the report below:");
  EXPECT_TRUE(tessatest::SaveScreenshot(backup.Handle(), Picture(L"kestrelle_links_backup.png")));
  EXPECT_EQ(test::EntryContent(archive, "Mail/Local Folders/Inbox "), "the mailbox with a blank");

  const std::string other = test::NewTempFolder(folders_);
  const std::string chromeRdf =
      "  <RDF:Description c:baseURL=\"jar:file:///C:/Other/extensions/{x}/chrome/x.jar!/\"/>\r\n";
  folders_.File(other + "chrome.rdf", chromeRdf);
  ASSERT_TRUE(test::MakeFolderLink(profile_ + "chrome", other));
  const tbase::ScopeGuard unlinkTarget([&] { test::RemoveFolderLink(profile_ + "chrome"); });
  TForm1& w = StartRestore(archive);
  EXPECT_EQ(test::CaptionOf(w.StaticText11),
            "Some parts of the backup were not restored. You can read the report below:");
  EXPECT_TRUE(tessatest::SaveScreenshot(w.Handle(), Picture(L"kestrelle_links_restore.png")));
  EXPECT_EQ(test::Tree(other), std::vector<std::string>{"chrome.rdf"});
  EXPECT_EQ(test::ReadFileText(other + "chrome.rdf"), chromeRdf);
  EXPECT_EQ(test::ReadFileText(profile_ + "extensions\\{abc}\\install.rdf"), "i");
  EXPECT_EQ(halts_, std::vector<int>{});
}

}  // namespace
}  // namespace kestrelle
