// Halvorin.exe as a process: its message boxes, exit codes, the system's clock and regional
// settings, and the backup program it starts.
#include <gtest/gtest.h>

#include "LauncherTestSupport.h"

namespace {

using namespace halvorin::test;

std::string Today(const char* picture) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[64];
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &now, picture, text, sizeof text);
  return text;
}

class Process : public ::testing::Test {
 protected:
  void SetUp() override { InstallPrograms(folder_); }
  std::optional<std::string> KorluCommandLine() const { return ReadText(folder_ / "KORLU-COMMANDLINE.TXT"); }
  TempFolder folder_;
};

TEST_F(Process, HelpAndTheFirstRunQuestionEndWithZero) {
  for (const char* params : {"?", "d:\\backup /days:3 /?"}) {
    const ProcessResult r = RunLauncher(folder_, params);
    EXPECT_EQ(r.exitCode, 0u) << params;
    ASSERT_EQ(r.boxes.size(), 1u) << params;
    EXPECT_EQ(r.boxes[0].caption, "Information");
    EXPECT_NE(r.boxes[0].text.find("[/noconfirmdelete] [/noprogresswindow] [/days:n] [/alwayscreate]"),
              std::string::npos)
        << r.boxes[0].text;
  }

  ProcessResult r = RunLauncher(folder_, "", [](const MessageBoxSeen&) { return IDCANCEL; });
  EXPECT_EQ(r.exitCode, 0u);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].caption, "Information");
  EXPECT_NE(r.boxes[0].text.find("HALVORIN is a command line utility."), std::string::npos) << r.boxes[0].text;

  r = RunLauncher(folder_, "\"\"");
  EXPECT_EQ(r.exitCode, 0u);
  ASSERT_EQ(r.boxes.size(), 2u) << "OK on the question shows the help";
  EXPECT_NE(r.boxes[1].text.find("Syntax:"), std::string::npos) << r.boxes[1].text;
  EXPECT_FALSE(KorluCommandLine());
}

TEST_F(Process, MissingKorluShowsTheFailureAndEndsWithOne) {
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
  const std::string params = "\"" + parent + "\\#date#\" sysreg /days:1";

  WriteText(folder_ / "KORLU-EXITCODE.TXT", "3");
  ProcessResult r = RunLauncher(folder_, params);
  EXPECT_EQ(r.exitCode, 3u);
  EXPECT_TRUE(r.boxes.empty());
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
  const std::string before = Today(nullptr);
  const std::string destination = folder_ / "Backup\\#date#";
  const ProcessResult r = RunLauncher(folder_, "\"/debug:" + log + "\" " + destination);
  const std::string after = Today(nullptr);
  EXPECT_EQ(r.exitCode, 0u);

  char shortDate[80];
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, shortDate, sizeof shortDate);
  const std::vector<std::string> lines = Lines(ReadText(log).value_or(""));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[3], std::string("DateFormat: ") + shortDate);
  EXPECT_EQ(lines[4], "DateSeparator: -");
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
  EXPECT_NE(commandLine->find(" /debug:\"" + folder_.Path() + "\\halvorin log-KORLU.txt\" " + destination),
            std::string::npos)
      << *commandLine;
}

}  // namespace
