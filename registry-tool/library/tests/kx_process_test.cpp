/*
 * Tests TBProcess by starting this test program as its own child. Environment variables set by the
 * fixture make the child record its module path and command line and end with a chosen code, and
 * the parent reads that record back. RunAndWait is checked for exit codes, failed starts, long
 * command lines and a program path with blanks. CommandLineFor's quoting is checked directly, and
 * ShellOpen through a hook that records the shell call instead of making it.
 */
#include "kx_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "application.h"
#include "testsupport/process_start.h"

namespace {

// Started with TESSA_CHILD_RECORD set, this program is its own helper: it writes its module path
// and the command line it was given to that file and ends with the code in TESSA_CHILD_EXIT.
std::wstring EnvironmentValue(const wchar_t* name) {
  wchar_t value[1024];
  // GetEnvironmentVariableW returns 0 for an unset or empty variable and the needed size when 1024
  // characters are too few; both cases give an empty string.
  DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// Runs during static initialisation, before any test: in the child it writes the record and ends
// the process, so no test runs there; in the parent it returns false.
const bool kChildMode = [] {
  std::wstring record = EnvironmentValue(L"TESSA_CHILD_RECORD");
  if (record.empty()) return false;
  wchar_t module[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  // The module path, a newline, then the command line as received; ReadRecord splits at the first
  // newline.
  std::wstring text = std::wstring(module, n) + L"\n" + GetCommandLineW();
  // CREATE_ALWAYS replaces a record left by an earlier child of the same test.
  HANDLE file = CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  // Raw UTF-16 bytes without a terminator; ReadRecord turns each two bytes back into one
  // character.
  WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(file);
  // With TESSA_CHILD_EXIT unset, the tests expect exit code 0.
  ExitProcess(static_cast<UINT>(_wtoi(EnvironmentValue(L"TESSA_CHILD_EXIT").c_str())));
}();

namespace fs = std::filesystem;

std::wstring SelfPath() {
  wchar_t module[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  return std::wstring(module, n);
}

// RunAndWait of a program that must start: made again when the environment refused the start (a
// wrong start fails at once); its error is in GetLastError() when it still could not start.
int32_t RunAndWaitStarted(const std::wstring& program, const std::wstring& parameters) {
  int32_t code = -1;
  tessatest::StartRetryingRefusals([&] {
    code = kx::TBProcess::RunAndWait(program, parameters, SW_HIDE);
    // Returning false asks for another attempt; code stays -1 if none starts.
    return code != -1;
  });
  return code;
}

struct ChildRecord {
  std::wstring module;
  std::wstring commandLine;
};

class RunAndWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the process id so that parallel runs use separate folders, and cleared first in
    // case an earlier run left it.
    dir_ = fs::current_path() / (L"run_and_wait_" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    record_ = dir_ / L"record.bin";
    // Set in this process so that the programs started below find it and run in child mode.
    SetEnvironmentVariableW(L"TESSA_CHILD_RECORD", record_.c_str());
  }
  void TearDown() override {
    // Cleared so that later tests start no children in child mode or with a leftover exit code.
    SetEnvironmentVariableW(L"TESSA_CHILD_RECORD", nullptr);
    SetEnvironmentVariableW(L"TESSA_CHILD_EXIT", nullptr);
    std::error_code ignored;
    // The error_code overload keeps TearDown from throwing if removal fails.
    fs::remove_all(dir_, ignored);
  }

  ChildRecord ReadRecord() const {
    std::ifstream in(record_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The byte count is halved, so an odd trailing byte is dropped.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    size_t split = text.find(L'\n');
    // A missing record reads as empty, so the comparisons fail rather than the test crashing.
    if (split == std::wstring::npos) return {};
    return {text.substr(0, split), text.substr(split + 1)};
  }

  fs::path dir_;
  fs::path record_;
};

TEST_F(RunAndWaitTest, ReturnsTheProgramsExitCodeOrMinusOneWhenItCannotStart) {
  SetEnvironmentVariableW(L"TESSA_CHILD_EXIT", L"3");
  EXPECT_EQ(RunAndWaitStarted(SelfPath(), L""), 3) << "error " << GetLastError();

  // A missing file and a file that is no program both give -1, without the retry helper.
  EXPECT_EQ(kx::TBProcess::RunAndWait((dir_ / L"missing.exe").wstring(), L"", SW_HIDE), -1);
  fs::path text = dir_ / L"notes.txt";
  std::ofstream(text) << "not a program";
  EXPECT_EQ(kx::TBProcess::RunAndWait(text.wstring(), L"", SW_HIDE), -1);
}

TEST_F(RunAndWaitTest, EmptyParametersStillFollowOneBlank) {
  fs::path child = dir_ / L"child.exe";
  // A copy under a known name fixes the expected module and command line.
  fs::copy_file(SelfPath(), child);
  ASSERT_EQ(RunAndWaitStarted(child.wstring(), L""), 0) << "error " << GetLastError();
  EXPECT_EQ(ReadRecord().commandLine, child.wstring() + L" ");
}

TEST_F(RunAndWaitTest, CommandLineLongerThanAnyFixedBufferArrivesWhole) {
  // 3006 characters: "-a ", 3000 x's and " -z".
  std::wstring parameters = L"-a " + std::wstring(3000, L'x') + L" -z";
  ASSERT_EQ(RunAndWaitStarted(SelfPath(), parameters), 0) << "error " << GetLastError();
  EXPECT_EQ(ReadRecord().commandLine, SelfPath() + L" " + parameters);

  // Beyond what Windows accepts the program is not started at all.
  EXPECT_EQ(kx::TBProcess::RunAndWait(SelfPath(), std::wstring(32767, L'y'), SW_HIDE), -1);
}

TEST_F(RunAndWaitTest, ProgramPathWithBlanksCannotStartAPlantedPrefix) {
  fs::create_directories(dir_ / L"Program Files");
  fs::path child = dir_ / L"Program Files" / L"child.exe";
  fs::copy_file(SelfPath(), child);
  // Unquoted, Windows would try "<dir>\Program.exe" with "Files\child.exe" as its arguments first.
  fs::copy_file(SelfPath(), dir_ / L"Program.exe");
  SetEnvironmentVariableW(L"TESSA_CHILD_EXIT", L"7");

  // Exit code 7 shows that a copy ran; the module name below shows which copy.
  ASSERT_EQ(RunAndWaitStarted(child.wstring(), L"-x"), 7) << "error " << GetLastError();
  ChildRecord record = ReadRecord();
  EXPECT_EQ(fs::path(record.module).filename(), L"child.exe");
  // The path with blanks arrives quoted, and the parameters follow after one blank.
  EXPECT_EQ(record.commandLine, L"\"" + child.wstring() + L"\" -x");
}

// A program is quoted only when it contains a blank and is not already quoted. Empty parameters
// still leave the trailing blank, as in "reg.exe ".
TEST(CommandLineFor, QuotesOnlyAnUnquotedProgramWithBlanks) {
  struct Case {
    const wchar_t* program;
    const wchar_t* parameters;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"C:\\tools\\reg.exe", L"/s", L"C:\\tools\\reg.exe /s"},
      {L"C:\\Program Files\\reg.exe", L"/s a b", L"\"C:\\Program Files\\reg.exe\" /s a b"},
      {L"\"C:\\Program Files\\reg.exe\"", L"", L"\"C:\\Program Files\\reg.exe\" "},
      {L"reg.exe", L"", L"reg.exe "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx::TBProcess::CommandLineFor(c.program, c.parameters), c.expected) << c.program;
  }
}

TEST(ShellOpen, HandsTheTargetToTheShellsOpenVerb) {
  struct Call {
    HWND owner;
    std::wstring verb, target;
    int32_t show;
  };
  std::vector<Call> calls;
  // The hook replaces the real shell call, so nothing is opened; passing nullptr afterwards
  // removes it.
  kx::TBProcess::SetShellExecuteForTesting(
      [&](HWND owner, const std::wstring& verb, const std::wstring& target, int32_t show) {
        calls.push_back({owner, verb, target, show});
      });
  kx::TBProcess::ShellOpen(L"C:\\reports\\defrag.html", SW_SHOWNORMAL);
  kx::TBProcess::ShellOpen(L"http://www.example.org/", SW_SHOWMAXIMIZED);
  kx::TBProcess::SetShellExecuteForTesting(nullptr);

  // With a main form, what the shell shows is owned by it.
  fw::Form* main = nullptr;
  // Creating the application's main form changes the owner handed to the shell.
  fw::App().CreateForm(main);
  kx::TBProcess::SetShellExecuteForTesting(
      [&](HWND owner, const std::wstring& verb, const std::wstring& target, int32_t show) {
        calls.push_back({owner, verb, target, show});
      });
  kx::TBProcess::ShellOpen(L"C:\\", SW_SHOWNORMAL);
  kx::TBProcess::SetShellExecuteForTesting(nullptr);

  // Two calls before the form existed and one after it.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].owner, nullptr);
  EXPECT_EQ(calls[2].owner, main->Handle());
  EXPECT_NE(main->Handle(), nullptr);
  EXPECT_EQ(calls[0].verb, L"open");
  EXPECT_EQ(calls[0].target, L"C:\\reports\\defrag.html");
  EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
  EXPECT_EQ(calls[1].target, L"http://www.example.org/");
  EXPECT_EQ(calls[1].show, SW_SHOWMAXIMIZED);
}

}  // namespace
