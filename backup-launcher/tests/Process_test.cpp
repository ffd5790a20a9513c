// Halvorin.exe as a process: its message boxes, exit codes, the system's clock and regional
// settings, and the backup program it starts.
#include <gtest/gtest.h>

#include "LauncherTestSupport.h"

namespace {

using namespace halvorin::test;

// With a null picture, GetDateFormatA formats the current local date in the user's short date
// format, which the log check below compares against.
std::string Today(const char* picture) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[64];
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &now, picture, text, sizeof text);
  return text;
}

// Each test gets a fresh temporary folder with Halvorin.exe and KORLU.EXE installed side by side.
class Process : public ::testing::Test {
 protected:
  void SetUp() override { InstallPrograms(folder_); }
  // A missing KORLU-COMMANDLINE.TXT reads as nullopt, which the tests take to mean KORLU was never
  // started.
  std::optional<std::string> KorluCommandLine() const { return ReadText(folder_ / "KORLU-COMMANDLINE.TXT"); }
  TempFolder folder_;
};

TEST_F(Process, HelpAndTheFirstRunQuestionEndWithZero) {
  // "?" alone and "/?" after other parameters both show the help as the only box.
  for (const char* params : {"?", "d:\\backup /days:3 /?"}) {
    const ProcessResult r = RunLauncher(folder_, params);
    EXPECT_EQ(r.exitCode, 0u) << params;
    ASSERT_EQ(r.boxes.size(), 1u) << params;
    EXPECT_EQ(r.boxes[0].caption, "Information");
    EXPECT_NE(r.boxes[0].text.find("[/noconfirmdelete] [/noprogresswindow] [/days:n] [/alwayscreate]"),
              std::string::npos)
        << r.boxes[0].text;
  }

  // No parameters asks the first-run question, and Cancel ends it there with exit code 0.
  ProcessResult r = RunLauncher(folder_, "", [](const MessageBoxSeen&) { return IDCANCEL; });
  EXPECT_EQ(r.exitCode, 0u);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].caption, "Information");
  EXPECT_NE(r.boxes[0].text.find("HALVORIN is a command line utility."), std::string::npos) << r.boxes[0].text;

  // Two quotes make an empty parameter that splitting drops, so this asks the same question, and
  // the default OK answer adds the help as a second box.
  r = RunLauncher(folder_, "\"\"");
  EXPECT_EQ(r.exitCode, 0u);
  ASSERT_EQ(r.boxes.size(), 2u) << "OK on the question shows the help";
  EXPECT_NE(r.boxes[1].text.find("Syntax:"), std::string::npos) << r.boxes[1].text;
  EXPECT_FALSE(KorluCommandLine());
}

TEST_F(Process, MissingKorluShowsTheFailureAndEndsWithOne) {
  // Without KORLU.EXE beside the launcher, the run gives exactly one error box and exit code 1.
  DeleteFileA((folder_ / "KORLU.EXE").c_str());
  const ProcessResult r = RunLauncher(folder_, "\"" + (folder_ / "dest") + "\"");
  EXPECT_EQ(r.exitCode, 1u);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].caption, "Error!");
  EXPECT_EQ(r.boxes[0].text, "Launch KORLU failed!");
}

TEST_F(Process, KorlusFailureIsTheLaunchersExitCodeAndNothingIsPruned) {
  WriteText(folder_ / "KORLU.INI", "[KORLU]\r\nDateFormat=yyyy-mm-dd\r\n");
  const std::string parent = folder_ / "My Backups";
  MakeFolder(parent);
  MakeFolder(parent + "\\2000-01-02");
  MakeFolder(parent + "\\2000-01-01");
  // With /days:1, a failing KORLU leaves both 2000-01-01 and 2000-01-02, while a succeeding one
  // leaves only the newer 2000-01-02.
  const std::string params = "\"" + parent + "\\#date#\" sysreg /days:1";

  WriteText(folder_ / "KORLU-EXITCODE.TXT", "3");
  ProcessResult r = RunLauncher(folder_, params);
  EXPECT_EQ(r.exitCode, 3u);
  EXPECT_TRUE(r.boxes.empty());
  // KORLU receives its own quoted path followed by the launcher's parameters as given.
  EXPECT_EQ(KorluCommandLine(), "\"" + (folder_ / "KORLU.EXE") + "\" \"" + parent + "\\#date#\" sysreg /days:1");
  EXPECT_TRUE(Exists(parent + "\\2000-01-01"));

  WriteText(folder_ / "KORLU-EXITCODE.TXT", "0");
  r = RunLauncher(folder_, params);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_TRUE(Exists(parent + "\\2000-01-02"));
  EXPECT_FALSE(Exists(parent + "\\2000-01-01"));
}

TEST_F(Process, DateTextFollowsTheRegionalShortDateWithoutASettingsFile) {
  const std::string log = folder_ / "halvorin log.txt";
  // Reading the date before and after the run lets the check pass even when the run crosses
  // midnight.
  const std::string before = Today(nullptr);
  const std::string destination = folder_ / "Backup\\#date#";
  const ProcessResult r = RunLauncher(folder_, "\"/debug:" + log + "\" " + destination);
  const std::string after = Today(nullptr);
  EXPECT_EQ(r.exitCode, 0u);

  char shortDate[80];
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, shortDate, sizeof shortDate);
  const std::vector<std::string> lines = Lines(ReadText(log).value_or(""));
  ASSERT_GE(lines.size(), 6u);
  // No KORLU.INI is written here, so the date format logged is the regional short date and the
  // separator is a dash.
  EXPECT_EQ(lines[3], std::string("DateFormat: ") + shortDate);
  EXPECT_EQ(lines[4], "DateSeparator: -");
  // Slashes become dashes and letters become lower case, so a short date of 1/2/2000 is expected
  // as 1-2-2000.
  auto dashed = [](std::string text) {
    for (char& c : text) {
      if (c == '/') c = '-';
    }
    return Lower(text);
  };
  EXPECT_TRUE(lines[5] == "CurrentDateString: " + dashed(before) || lines[5] == "CurrentDateString: " + dashed(after))
      << lines[5];
  // The log named with a blank reaches KORLU quoted, with its own name.
  const auto commandLine = KorluCommandLine();
  ASSERT_TRUE(commandLine);
  // KORLU gets its own log beside the launcher's, with halvorin log.txt becoming halvorin
  // log-KORLU.txt, placed before the destination.
  EXPECT_NE(commandLine->find(" /debug:\"" + folder_.Path() + "\\halvorin log-KORLU.txt\" " + destination),
            std::string::npos)
      << *commandLine;
}

TEST_F(Process, AParameterTheCodePageCannotHoldIsRefusedBeforeAnythingIsStartedOrDeleted) {
  if (tbase::SurvivesAnsi(kOutsideCodePage)) GTEST_SKIP() << "the code page of this system holds every letter";
  WriteText(folder_ / "KORLU.INI", "[KORLU]\r\nDateFormat=yyyy-mm-dd\r\n");
  const std::wstring dest = folder_ / L"dest";
  MakeFolder(dest);
  // Both the unrepresentable folder and its look-alike hold three dated folders, so pruning with
  // /days:2 through a converted name would delete some; all six must remain.
  const std::vector<std::wstring> dated = {L"2000-01-01", L"2000-01-02", L"2000-01-03"};
  for (const std::wstring& name : {kOutsideCodePage, kLookAlike}) {
    MakeFolder(dest + L"\\" + name);
    for (const std::wstring& date : dated) MakeFolder(dest + L"\\" + name + L"\\" + date);
  }
  // This file sits at the look-alike log name and must keep its text, showing the refused /debug
  // parameter wrote nothing there.
  const std::string lookAlikeLog = tbase::WideToAnsi(folder_ / (kLookAlike + L".log"));
  WriteText(lookAlikeLog, "the user's own file");

  const std::wstring destination = dest + L"\\" + kOutsideCodePage + L"\\#date#";
  const std::wstring debug = L"/debug:" + (folder_ / (kOutsideCodePage + L".log"));
  // Each case puts the unrepresentable name in turn into the destination, the /debug log path and
  // a trailing parameter.
  struct Case {
    std::wstring params, refused;
  } cases[] = {
      {L"\"" + destination + L"\" /days:2", destination},
      {L"\"" + dest + L"\\plain\\#date#\" \"" + debug + L"\" /days:2", debug},
      {L"\"" + dest + L"\\plain\" sysreg " + kOutsideCodePage, kOutsideCodePage},
  };
  for (const Case& c : cases) {
    const ProcessResult r = RunLauncher(folder_, c.params);
    EXPECT_EQ(r.exitCode, 1u);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, "Error!");
    // The box names the parameter with "?" for what the code page lacks.
    EXPECT_NE(r.boxes[0].text.find("\r\r" + tbase::WideToAnsi(c.refused) + "\r\r"), std::string::npos)
        << r.boxes[0].text;
    EXPECT_FALSE(KorluCommandLine()) << r.boxes[0].text;
  }
  for (const std::wstring& name : {kOutsideCodePage, kLookAlike}) {
    for (const std::wstring& date : dated) {
      EXPECT_TRUE(Exists(dest + L"\\" + name + L"\\" + date)) << tbase::WideToAnsi(name + L"\\" + date);
    }
  }
  EXPECT_EQ(ReadText(lookAlikeLog), "the user's own file");
}

TEST(ProcessFolder, ALauncherInAFolderTheCodePageCannotHoldStartsNoKorlu) {
  if (tbase::SurvivesAnsi(kOutsideCodePage)) GTEST_SKIP() << "the code page of this system holds every letter";
  TempFolder base;
  // The launcher sits in the unrepresentable folder, while KORLU.EXE is copied into both that
  // folder and its look-alike, so an ANSI path to the launcher would lead to the wrong one.
  const std::wstring home = base / kOutsideCodePage, lookAlike = base / kLookAlike;
  for (const std::wstring& folder : {home, lookAlike}) {
    MakeFolder(folder);
    CopyFileW(tbase::AnsiToWide(FromBuildPath(FAKE_KORLU_EXE)).c_str(), (folder + L"\\KORLU.EXE").c_str(), FALSE);
  }
  CopyFileW(tbase::AnsiToWide(FromBuildPath(HALVORIN_EXE)).c_str(), (home + L"\\Halvorin.exe").c_str(), FALSE);

  // The current folder is the base, so only the launcher's own path could lead it to either KORLU.
  const ProcessResult r = RunProgram(home + L"\\Halvorin.exe", L"\"" + (base / L"dest") + L"\"", base.path());
  EXPECT_EQ(r.exitCode, 1u);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].caption, "Error!");
  // The error box names the launcher's path as WideToAnsi renders it.
  EXPECT_NE(r.boxes[0].text.find(tbase::WideToAnsi(home + L"\\Halvorin.exe")), std::string::npos) << r.boxes[0].text;
  EXPECT_FALSE(Exists(lookAlike + L"\\KORLU-COMMANDLINE.TXT")) << "the look-alike folder's program was started";
  EXPECT_FALSE(Exists(home + L"\\KORLU-COMMANDLINE.TXT"));
}

}  // namespace
