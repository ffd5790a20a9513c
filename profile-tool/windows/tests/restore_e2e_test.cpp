// A backup written by the real program in its batch mode, restored through the wizard into a
// fresh profile of the same application.
#include <gtest/gtest.h>

#include <filesystem>

#include "application.h"
#include "archivefixtures.h"
#include "backuphooks.h"
#include "codepage.h"
#include "fixtures.h"
#include "handleowners.h"
#include "heslo.h"
#include "hlavni.h"
#include "novyprofil.h"
#include "testsupport/window_wait.h"
#include "unknownfilesdialog.h"
#include "wizard_support.h"

namespace kestrelle {
namespace {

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

class RestoreEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    Programs = {};
    SetCommandLineModeFunction([] { return false; });
    SetHaltFunction([this](int code) { halts_.push_back(code); });
    SetProcessListFunction([] { return std::vector<std::string>{}; });
    BindBackupHooks();
    const std::string root = test::AppData() + "\\Mozilla\\Firefox\\";
    folders_.File(root + "profiles.ini",
                  "[General]\r\nStartWithLastProfile=1\r\n\r\n"
                  "[Profile0]\r\nName=e2e\r\nIsRelative=1\r\nPath=Profiles/e.e2e\r\n\r\n"
                  "[Profile1]\r\nName=fresh\r\nIsRelative=1\r\nPath=Profiles/f.fresh\r\n");
    source_ = folders_.Folder(root + "Profiles\\e.e2e") + "\\";
    profile_ = folders_.Folder(root + "Profiles\\f.fresh") + "\\";
    temp_ = test::NewTempFolder(folders_);
    program_ = folders_.Folder(temp_ + "program") + "\\";
    ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), (program_ + "Kestrelle.exe").c_str(), FALSE)) << ProgramPath();
    // The shipped language file and list of known names, which lie beside the program.
    const std::string shipped = ProgramPath().substr(0, ProgramPath().rfind('\\') + 1);
    for (const char* name : {"Default.lng", "profilefiles.txt"}) {
      ASSERT_TRUE(CopyFileA((shipped + name).c_str(), (program_ + name).c_str(), FALSE)) << shipped + name;
    }
    test::WriteFileText(program_ + "Backup.ini", "[General]\r\ncompressionLevel=6\r\naskForPassword=false\r\n");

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
  void TearDown() override {
    form_.reset();
    form5_.reset();
    unknown_.reset();
    WizardHooks() = {};
    SetCommandLineModeFunction({});
    SetHaltFunction({});
    SetProcessListFunction({});
    fw::App().ResetTerminated();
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

  test::TProgramFiles files_;
  test::THkcuKestrelle hkcu_;
  test::TFolderFixture folders_;
  test::TBoxScript boxes_;
  std::vector<int> halts_;
  std::string source_, profile_, temp_, program_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm5> form5_;
  std::unique_ptr<TUnknowFilesFM> unknown_;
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
    for (const std::string& line : report) EXPECT_EQ(line.find("Not "), std::string::npos) << line;
    EXPECT_NE(std::find(report.begin(), report.end(), "Unknow files restore... OK"), report.end());

    form_.reset();
    form5_.reset();
    unknown_.reset();
    boxes_.Boxes.clear();
    test::RemoveTree(profile_);
    folders_.Folder(profile_);
  }
}

}  // namespace
}  // namespace kestrelle
