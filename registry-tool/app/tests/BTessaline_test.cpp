// The program itself, started as a process of its own with prepared hivelist values.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "hivelist_fixture.h"
#include "sysutils.h"

namespace {

using tessatest::FileExists;
using tessatest::HivelistTest;
using tessatest::THiveSetup;

std::wstring ProgramPath() {
  std::wstring path = fw::FromUtf8(TESSA_BTESSALINE_EXE);
  // The build names it by its host path; the prefix sees the host's root as Z:.
  if (!path.empty() && path[0] == L'/') {
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    path = L"Z:" + path;
  }
  return path;
}

std::wstring ProgramTemp() {
  const std::wstring program = ProgramPath();
  return program.substr(0, program.find_last_of(L'\\') + 1) + L"Temp\\";
}

class THandle {
 public:
  explicit THandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~THandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE* out() { return &handle_; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

struct TRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string errorText;
};

// Runs the program with the parameters, under the given token when there is one, and returns
// its exit code and what it wrote to the standard error handle.
TRun RunProgram(const std::wstring& parameters, HANDLE token = nullptr) {
  TRun run;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  THandle readEnd;
  THandle writeEnd;
  EXPECT_TRUE(CreatePipe(readEnd.out(), writeEnd.out(), &inherit, 1 << 16));
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = writeEnd.get();
  startup.hStdOutput = writeEnd.get();
  const std::wstring program = ProgramPath();
  std::wstring commandLine = L"\"" + program + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
  PROCESS_INFORMATION process{};
  BOOL started = token != nullptr ? CreateProcessAsUserW(token, program.c_str(), commandLine.data(), nullptr, nullptr,
                                                         TRUE, 0, nullptr, nullptr, &startup, &process)
                                  : CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                                   nullptr, nullptr, &startup, &process);
  EXPECT_TRUE(started) << "cannot start " << fw::ToUtf8(program) << ": " << GetLastError();
  if (!started) return run;
  THandle processHandle(process.hProcess);
  THandle threadHandle(process.hThread);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  // Only the child holds the write end now that it has ended.
  CloseHandle(*writeEnd.out());
  *writeEnd.out() = nullptr;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(readEnd.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
    run.errorText.append(buffer, read);
  return run;
}

class ProgramTest : public HivelistTest {
 protected:
  void SetUp() override {
    HivelistTest::SetUp();
    RemoveCopies(ProgramTemp());
    AddHive({L"First", 100});
    AddHive({L"Second", 200});
  }
  void TearDown() override {
    RemoveCopies(ProgramTemp());
    HivelistTest::TearDown();
  }
  static std::wstring Copy(int index) { return ProgramTemp() + L"BREG" + std::to_wstring(index) + L".tstmp"; }
};

TEST_F(ProgramTest, DefragWritesTheCompactedCopiesAndEndsWithZero) {
  struct Case {
    std::wstring parameters;
    bool defragments;
  };
  // Only command lines that stay without a window: -DEFRAG without "-noprogresswindow" will show
  // the progress window.
  const Case cases[] = {
      {L"-DEFRAG -noprogresswindow", true},
      {L"-defrag /NoProgressWindow", true},
      {L"-DEFRAG x -NOPROGRESSWINDOW", true},
      {L"/DEFRAG -noprogresswindow", false},
      {L"", false},
      {L"-noprogresswindow -DEFRAG", false},
      {L"-WINDOWDEFRAG", false},
  };
  for (const Case& c : cases) {
    RemoveCopies(ProgramTemp());
    const TRun run = RunProgram(c.parameters);
    EXPECT_EQ(run.exitCode, 0u) << fw::ToUtf8(c.parameters) << ": " << run.errorText;
    EXPECT_EQ(run.errorText, "");
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(FileExists(Copy(i)), c.defragments) << fw::ToUtf8(c.parameters) << " copy " << i;
    }
    if (c.defragments) {
      EXPECT_NE(tessatest::ReadFile(Copy(1)).find("value of"), std::string::npos);
      EXPECT_FALSE(FileExists(Copy(2)));
    }
  }
}

TEST_F(ProgramTest, MaintenanceOptionsDeleteOnlyWhatIsNamedAfterTheLoadedHives) {
  ASSERT_EQ(RunProgram(L"-DEFRAG -noprogresswindow").exitCode, 0u);
  ASSERT_TRUE(FileExists(Copy(0)));
  tessatest::WriteFile(Copy(5), "not named after a loaded hive");
  EXPECT_EQ(RunProgram(L"-removetemp").exitCode, 0u);
  EXPECT_FALSE(FileExists(Copy(0)));
  EXPECT_FALSE(FileExists(Copy(1)));
  EXPECT_TRUE(FileExists(Copy(5)));

  const std::wstring backup = FilePath(L"First") + L".tsbkp";
  const std::wstring other = FilePath(L"Unlisted") + L".tsbkp";
  tessatest::WriteFile(backup, "old hive");
  tessatest::WriteFile(other, "old hive of a hive that is not loaded");
  EXPECT_EQ(RunProgram(L"-REMOVEBACKUPS").exitCode, 0u);
  EXPECT_FALSE(FileExists(backup));
  EXPECT_TRUE(FileExists(other));
  EXPECT_TRUE(FileExists(FilePath(L"First")));
}

// The restart that must not follow is checked in process, with a recording double: a real one
// would end every process of the prefix.
TEST_F(ProgramTest, DefragWithoutHivelistEndsWithOne) {
  RemoveLeftovers();
  tessatest::TMissingHivelist missing;
  ASSERT_TRUE(missing.deleted);
  const TRun run = RunProgram(L"-DEFRAG -noprogresswindow");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.errorText, "Error: the list of loaded hives cannot be read\r\n");
  EXPECT_FALSE(FileExists(Copy(0)));
}

// A hive whose file cannot be found is compacted but never handed to Windows.
TEST_F(ProgramTest, DefragNamesEveryRefusedHiveAndEndsWithOneWhenNoneWasScheduled) {
  const std::wstring missing = AddHive({L"Missing", -1});
  const std::string line =
      "Not scheduled for replacement, its compacted copy is deleted: " + fw::ToUtf8(missing) + "\r\n";
  TRun run = RunProgram(L"-DEFRAG -noprogresswindow");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.errorText, line);

  for (const wchar_t* name : {L"First", L"Second"}) ASSERT_TRUE(DeleteFileW(FilePath(name).c_str()));
  run = RunProgram(L"-DEFRAG -noprogresswindow");
  EXPECT_EQ(run.exitCode, 1u);
  const std::string text = run.errorText;
  EXPECT_NE(text.find("TessalineTest\\First\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TessalineTest\\Second\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(line), std::string::npos) << text;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(FileExists(Copy(i)));
}

TEST_F(ProgramTest, PrivilegeThatCannotBeEnabledEndsDefragWithOneAndAMessageOnStandardError) {
  HANDLE own = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
  THandle ownToken(own);
  LUID_AND_ATTRIBUTES removed{};
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &removed.Luid));
  THandle restricted;
  ASSERT_TRUE(CreateRestrictedToken(own, 0, 0, nullptr, 1, &removed, 0, nullptr, restricted.out()));

  const TRun run = RunProgram(L"-DEFRAG -noprogresswindow", restricted.get());
  EXPECT_EQ(run.exitCode, 1u);
  // The system's text for a privilege the token does not hold.
  EXPECT_EQ(fw::FromUtf8(run.errorText), fw::SysErrorMessage(ERROR_NOT_ALL_ASSIGNED) + L"\r\n");
  EXPECT_FALSE(FileExists(Copy(0)));
}

TEST_F(ProgramTest, TempFolderThatCannotBeMadeStopsOnlyTheDefragmentation) {
  const std::wstring temp = ProgramTemp();
  const std::wstring bare = temp.substr(0, temp.size() - 1);
  ASSERT_TRUE(RemoveDirectoryW(bare.c_str()));
  tessatest::WriteFile(bare, "a file where the folder belongs");

  EXPECT_EQ(RunProgram(L"-REMOVETEMP").exitCode, 0u);
  EXPECT_EQ(RunProgram(L"").exitCode, 0u);
  const TRun run = RunProgram(L"-DEFRAG -noprogresswindow");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.errorText.rfind("Error: ", 0), 0u) << run.errorText;

  ASSERT_TRUE(DeleteFileW(bare.c_str()));
  EXPECT_EQ(RunProgram(L"-DEFRAG -noprogresswindow").exitCode, 0u);
  EXPECT_TRUE(FileExists(Copy(0)));
}

}  // namespace
