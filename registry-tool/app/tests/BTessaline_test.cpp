// The program itself, started as a process of its own with prepared hivelist values.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "handleowners.h"
#include "hivelist_fixture.h"
#include "sysutils.h"
#include "testsupport/process_start.h"
#include "utf8codec.h"

namespace {

using tessatest::FileExists;
using tessatest::HivelistTest;
using tessatest::THiveSetup;

std::wstring ProgramPath() {
  std::wstring path = tbase::Utf8ToWide(TESSA_BTESSALINE_EXE);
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

struct TRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string errorText;
  // Captions of the visible windows that the program showed, in the order they first appeared.
  std::vector<std::wstring> windows;
  // The texts of the message boxes among them.
  std::vector<std::wstring> messages;
};

enum class TWindows {
  Leave,       // the program must end by itself
  CloseFirst,  // the first visible window the program shows is closed, as its user would
  CloseEach    // every visible window is closed as it appears, message boxes included
};

struct TWindowSearch {
  DWORD processId;
  std::vector<HWND> found;
};

std::vector<HWND> VisibleWindows(DWORD processId) {
  TWindowSearch search{processId, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<TWindowSearch*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring WindowCaption(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Waits for the process to end, at most a minute, noting its visible windows and closing the
// first one when asked to. On a loaded machine a window can be seen between its creation and its
// caption: a window without a caption counts only once it has stayed so for a while.
void WatchWindows(const PROCESS_INFORMATION& process, TWindows windows, TRun& run) {
  constexpr ULONGLONG kUntitledSettles = 1000;
  std::vector<std::pair<HWND, ULONGLONG>> untitled;  // and since when
  bool closed = false;
  std::vector<HWND> handled;
  const ULONGLONG end = GetTickCount64() + 60000;
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    const ULONGLONG now = GetTickCount64();
    if (now > end) {
      ADD_FAILURE() << "the program did not end";
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, 10000);
      return;
    }
    std::vector<std::pair<HWND, ULONGLONG>> stillUntitled;
    for (HWND window : VisibleWindows(process.dwProcessId)) {
      const std::wstring caption = WindowCaption(window);
      if (caption.empty()) {
        auto before = std::find_if(untitled.begin(), untitled.end(), [&](const auto& u) { return u.first == window; });
        const ULONGLONG since = before != untitled.end() ? before->second : now;
        stillUntitled.emplace_back(window, since);
        if (now - since < kUntitledSettles) continue;
      }
      if (std::find(run.windows.begin(), run.windows.end(), caption) == run.windows.end())
        run.windows.push_back(caption);
      if (windows == TWindows::CloseEach && std::find(handled.begin(), handled.end(), window) == handled.end()) {
        handled.push_back(window);
        wchar_t className[32] = {};
        GetClassNameW(window, className, 32);
        wchar_t text[1024] = {};
        // A message box keeps its text in the static control 0xFFFF.
        if (std::wstring(className) == L"#32770" && GetDlgItemTextW(window, 0xFFFF, text, 1024) > 0)
          run.messages.push_back(text);
        PostMessageW(window, WM_CLOSE, 0, 0);
      }
      if (windows == TWindows::CloseFirst && !closed) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        closed = true;
      }
    }
    untitled = std::move(stillUntitled);
  }
}

// Runs the program with the parameters, under the given token when there is one, and returns
// its exit code, what it wrote to the standard error handle and which windows it showed.
TRun RunProgram(const std::wstring& parameters, HANDLE token = nullptr, TWindows windows = TWindows::Leave,
                const std::wstring& programPath = ProgramPath()) {
  TRun run;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  tbase::KernelHandle readEnd;
  tbase::KernelHandle writeEnd;
  EXPECT_TRUE(CreatePipe(readEnd.out(), writeEnd.out(), &inherit, 1 << 16));
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = writeEnd.get();
  startup.hStdOutput = writeEnd.get();
  const std::wstring program = programPath;
  std::wstring commandLine = L"\"" + program + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
  PROCESS_INFORMATION process{};
  const bool started = tessatest::StartRetryingRefusals([&] {
    return (token != nullptr ? CreateProcessAsUserW(token, program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                                    0, nullptr, nullptr, &startup, &process)
                             : CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                              nullptr, &startup, &process)) != FALSE;
  });
  EXPECT_TRUE(started) << "cannot start " << tbase::WideToUtf8(program) << ": " << GetLastError();
  if (!started) return run;
  tbase::KernelHandle processHandle(process.hProcess);
  tbase::KernelHandle threadHandle(process.hThread);
  WatchWindows(process, windows, run);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  // Only the child holds the write end now that it has ended.
  writeEnd.reset();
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

const wchar_t* const kMainWindow = L"Brenmoor Tessaline";
// Their captions in the English language file beside the program.
const wchar_t* const kDefragWindow = L"Registry Defragmentation";
const wchar_t* const kProgressWindow = L"Defragmenting the registry";

TEST_F(ProgramTest, DefragWritesTheCompactedCopiesAndEndsWithZero) {
  struct Case {
    std::wstring parameters;
    bool defragments;
    std::vector<std::wstring> windows;  // that the program shows; the first one is closed
  };
  // Only command lines that stay without a window: -DEFRAG without "-noprogresswindow" will show
  // the progress window.
  const Case cases[] = {
      {L"-DEFRAG -noprogresswindow", true, {}},
      {L"-defrag /NoProgressWindow", true, {}},
      {L"-DEFRAG x -NOPROGRESSWINDOW", true, {}},
      // Not the option: the windowed program.
      {L"/DEFRAG -noprogresswindow", false, {kMainWindow}},
      {L"", false, {kMainWindow}},
      {L"-noprogresswindow -DEFRAG", false, {kMainWindow}},
      {L"DEFRAG", false, {kMainWindow}},
      {L"-WINDOWDEFRAG", false, {kDefragWindow}},
  };
  for (const Case& c : cases) {
    RemoveCopies(ProgramTemp());
    const TRun run = RunProgram(c.parameters, nullptr, c.windows.empty() ? TWindows::Leave : TWindows::CloseFirst);
    EXPECT_EQ(run.windows, c.windows) << tbase::WideToUtf8(c.parameters);
    EXPECT_EQ(run.exitCode, 0u) << tbase::WideToUtf8(c.parameters) << ": " << run.errorText;
    EXPECT_EQ(run.errorText, "");
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(FileExists(Copy(i)), c.defragments) << tbase::WideToUtf8(c.parameters) << " copy " << i;
    }
    if (c.defragments) {
      EXPECT_NE(tessatest::ReadFile(Copy(1)).find("value of"), std::string::npos);
      EXPECT_FALSE(FileExists(Copy(2)));
    }
  }
}

TEST_F(ProgramTest, DefragShowsTheProgressWindowWhichEndsTheProgramWhenItIsDone) {
  for (const wchar_t* parameters : {L"-DEFRAG", L"-defrag noprogresswindow"}) {
    RemoveCopies(ProgramTemp());
    const TRun run = RunProgram(parameters);
    EXPECT_EQ(run.exitCode, 0u) << tbase::WideToUtf8(parameters) << ": " << run.errorText;
    EXPECT_EQ(run.windows, std::vector<std::wstring>{kProgressWindow}) << tbase::WideToUtf8(parameters);
    EXPECT_TRUE(FileExists(Copy(0))) << tbase::WideToUtf8(parameters);
    EXPECT_TRUE(FileExists(Copy(1))) << tbase::WideToUtf8(parameters);
  }
}

TEST_F(ProgramTest, WindowOptionsShowOnlyTheirWindowAndEndWhenItCloses) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"-WINDOWDEFRAG", kDefragWindow},
      {L"-windowreginfo", L"Registry Information"},
      {L"-WINDOWDIAG", L"Diagnostics"},
  };
  for (const auto& [parameters, caption] : cases) {
    const TRun run = RunProgram(parameters, nullptr, TWindows::CloseFirst);
    EXPECT_EQ(run.exitCode, 0u) << tbase::WideToUtf8(parameters);
    EXPECT_EQ(run.windows, std::vector<std::wstring>{caption}) << tbase::WideToUtf8(parameters);
    EXPECT_FALSE(FileExists(Copy(0))) << tbase::WideToUtf8(parameters);
  }
}

// The settings file beside the program, removed again when the test ends.
class ProgramSettings {
 public:
  explicit ProgramSettings(const std::string& text) { tessatest::WriteFile(Path(), text); }
  ~ProgramSettings() { DeleteFileW(Path().c_str()); }
  static std::wstring Path() { return ProgramTemp().substr(0, ProgramTemp().size() - 5) + L"info.ini"; }
  static std::string Text() { return tessatest::ReadFile(Path()); }
};

TEST_F(ProgramTest, OnlyClosingTheMainWindowClearsThePendingRestart) {
  ProgramSettings settings("[Options]\r\nNeedRestart=1\r\n");
  // The main window exists in the window-only modes too, but it is never closed there.
  EXPECT_EQ(RunProgram(L"-WINDOWDIAG", nullptr, TWindows::CloseFirst).exitCode, 0u);
  EXPECT_NE(ProgramSettings::Text().find("NeedRestart=1"), std::string::npos) << ProgramSettings::Text();
  EXPECT_EQ(RunProgram(L"", nullptr, TWindows::CloseFirst).exitCode, 0u);
  EXPECT_NE(ProgramSettings::Text().find("NeedRestart=0"), std::string::npos) << ProgramSettings::Text();
}

TEST_F(ProgramTest, MaintenanceOptionsDeleteOnlyWhatIsNamedAfterTheLoadedHives) {
  ASSERT_EQ(RunProgram(L"-DEFRAG -noprogresswindow").exitCode, 0u);
  ASSERT_TRUE(FileExists(Copy(0)));
  tessatest::WriteFile(Copy(5), "not named after a loaded hive");
  TRun run = RunProgram(L"-removetemp");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.windows.empty());
  EXPECT_FALSE(FileExists(Copy(0)));
  EXPECT_FALSE(FileExists(Copy(1)));
  EXPECT_TRUE(FileExists(Copy(5)));

  const std::wstring backup = FilePath(L"First") + L".tsbkp";
  const std::wstring other = FilePath(L"Unlisted") + L".tsbkp";
  tessatest::WriteFile(backup, "old hive");
  tessatest::WriteFile(other, "old hive of a hive that is not loaded");
  run = RunProgram(L"-REMOVEBACKUPS");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.windows.empty());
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

TEST_F(ProgramTest, RegistryInformationWithoutHivelistShowsTheErrorAndEndsWithOne) {
  tessatest::TMissingHivelist missing;
  ASSERT_TRUE(missing.deleted);
  const TRun run = RunProgram(L"-WINDOWREGINFO", nullptr, TWindows::CloseEach);
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.messages, std::vector<std::wstring>{L"Error! Not possible to read registry information."});
}

// A hive whose file cannot be found is compacted but never handed to Windows.
TEST_F(ProgramTest, DefragNamesEveryRefusedHiveAndEndsWithOneWhenNoneWasScheduled) {
  const std::wstring missing = AddHive({L"Missing", -1});
  // The line says why: nothing else tells a scheduled run's reader which hive file was missing.
  const std::string line =
      "Not scheduled for replacement, its compacted copy is deleted: " + tbase::WideToUtf8(missing) +
      " (its file was not found: " + tbase::WideToUtf8(FilePath(L"Missing")) + ")\r\n";
  TRun run = RunProgram(L"-DEFRAG -noprogresswindow");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.errorText, line);

  for (const wchar_t* name : {L"First", L"Second"}) ASSERT_TRUE(DeleteFileW(FilePath(name).c_str()));
  run = RunProgram(L"-DEFRAG -noprogresswindow");
  EXPECT_EQ(run.exitCode, 1u);
  const std::string text = run.errorText;
  for (const wchar_t* name : {L"First", L"Second"}) {
    const std::string gone = "TessalineTest\\" + tbase::WideToUtf8(name) +
                             " (its file was not found: " + tbase::WideToUtf8(FilePath(name)) + ")\r\n";
    EXPECT_NE(text.find(gone), std::string::npos) << text;
  }
  EXPECT_NE(text.find(line), std::string::npos) << text;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(FileExists(Copy(i)));
}

// A scheduled run has nobody to close a window or read a message: with the progress window as
// without it, a run that schedules nothing says why on the error output, ends by itself and
// ends with 1.
TEST_F(ProgramTest, UnattendedDefragThatSchedulesNothingSaysWhyAndEndsWithOneInBothModes) {
  const std::string nothing =
      "Error: No registry file could be scheduled for replacement. The registry is unchanged.\r\n";
  enum class TList { Missing, Empty, Unreplaceable };
  struct Case {
    const char* what;
    TList list;
    std::string errorText;  // the whole text, or its end when the refused hives are named first
  };
  const Case cases[] = {
      {"the hive list cannot be read", TList::Missing, "Error: the list of loaded hives cannot be read\r\n"},
      {"the hive list names no hive", TList::Empty, nothing},
      {"no hive can be replaced", TList::Unreplaceable, nothing},
  };
  for (const wchar_t* parameters : {L"-DEFRAG -noprogresswindow", L"-DEFRAG"}) {
    const bool window = std::wstring(parameters) == L"-DEFRAG";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " with " + tbase::WideToUtf8(parameters));
      RemoveLeftovers();
      CreateDirectoryW(tessatest::TestFolder, nullptr);
      if (c.list == TList::Unreplaceable) {
        // Hives whose files cannot be found are compacted but never handed to Windows.
        AddHive({L"First", -1});
        AddHive({L"Second", -1});
      }
      TRun run;
      if (c.list == TList::Missing) {
        tessatest::TMissingHivelist missing;
        ASSERT_TRUE(missing.deleted);
        run = RunProgram(parameters);
      } else {
        run = RunProgram(parameters);
      }
      EXPECT_EQ(run.exitCode, 1u) << run.errorText;
      ASSERT_GE(run.errorText.size(), c.errorText.size()) << run.errorText;
      EXPECT_EQ(run.errorText.substr(run.errorText.size() - c.errorText.size()), c.errorText) << run.errorText;
      EXPECT_EQ(run.windows, window ? std::vector<std::wstring>{kProgressWindow} : std::vector<std::wstring>{});
      for (int i = 0; i < 2; ++i) EXPECT_FALSE(FileExists(Copy(i)));
    }
  }
}

// A Temp folder that others may write into is not used for copies, but the option that deletes
// the copies still works on it.
TEST_F(ProgramTest, OpenTempFolderIsRefusedForDefragButRemoveTempStillEmptiesIt) {
  ASSERT_EQ(RunProgram(L"-DEFRAG -noprogresswindow").exitCode, 0u);
  ASSERT_TRUE(FileExists(Copy(0)));
  const std::wstring temp = ProgramTemp();
  const std::wstring bare = temp.substr(0, temp.size() - 1);
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;GA;;;WD)", SDDL_REVISION_1, &open, nullptr));
  ASSERT_TRUE(SetFileSecurityW(bare.c_str(), DACL_SECURITY_INFORMATION, open));
  LocalFree(open);

  TRun run = RunProgram(L"-REMOVETEMP");
  EXPECT_EQ(run.exitCode, 0u) << run.errorText;
  EXPECT_FALSE(FileExists(Copy(0)));
  EXPECT_FALSE(FileExists(Copy(1)));

  run = RunProgram(L"-DEFRAG -noprogresswindow");
  EXPECT_EQ(run.exitCode, 1u);
  const std::string refusal =
      "Error: the folder " + tbase::WideToUtf8(bare) + " was there before and its access list lets ";
  EXPECT_EQ(run.errorText.rfind(refusal, 0), 0u) << run.errorText;
  EXPECT_FALSE(FileExists(Copy(0)));

  // The next run makes the folder again, with its own list.
  ASSERT_TRUE(RemoveDirectoryW(bare.c_str()));
  EXPECT_EQ(RunProgram(L"-DEFRAG -noprogresswindow").exitCode, 0u);
  EXPECT_TRUE(FileExists(Copy(0)));
}

TEST_F(ProgramTest, PrivilegeThatCannotBeEnabledEndsDefragWithOneAndAMessageOnStandardError) {
  HANDLE own = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
  tbase::KernelHandle ownToken(own);
  LUID_AND_ATTRIBUTES removed{};
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &removed.Luid));
  tbase::KernelHandle restricted;
  ASSERT_TRUE(CreateRestrictedToken(own, 0, 0, nullptr, 1, &removed, 0, nullptr, restricted.out()));

  const TRun run = RunProgram(L"-DEFRAG -noprogresswindow", restricted.get());
  EXPECT_EQ(run.exitCode, 1u);
  // The system's text for a privilege the token does not hold.
  EXPECT_EQ(tbase::Utf8ToWide(run.errorText), fw::SysErrorMessage(ERROR_NOT_ALL_ASSIGNED) + L"\r\n");
  EXPECT_FALSE(FileExists(Copy(0)));
}

TEST_F(ProgramTest, TempFolderThatCannotBeMadeStopsOnlyTheDefragmentation) {
  const std::wstring temp = ProgramTemp();
  const std::wstring bare = temp.substr(0, temp.size() - 1);
  ASSERT_TRUE(RemoveDirectoryW(bare.c_str()));
  tessatest::WriteFile(bare, "a file where the folder belongs");

  EXPECT_EQ(RunProgram(L"-REMOVETEMP").exitCode, 0u);
  EXPECT_EQ(RunProgram(L"", nullptr, TWindows::CloseFirst).exitCode, 0u);
  const TRun run = RunProgram(L"-DEFRAG -noprogresswindow");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.errorText.rfind("Error: ", 0), 0u) << run.errorText;
  // With the progress window the error goes the same way, without a message box, and the run
  // ends by itself.
  const TRun windowed = RunProgram(L"-DEFRAG");
  EXPECT_EQ(windowed.exitCode, 1u);
  EXPECT_EQ(windowed.errorText.rfind("Error: ", 0), 0u) << windowed.errorText;
  EXPECT_EQ(windowed.windows, std::vector<std::wstring>{kProgressWindow});

  ASSERT_TRUE(DeleteFileW(bare.c_str()));
  EXPECT_EQ(RunProgram(L"-DEFRAG -noprogresswindow").exitCode, 0u);
  EXPECT_TRUE(FileExists(Copy(0)));
}

// The program alone in a folder of its own, without the "Languages" folder beside it.
class ProgramWithoutLanguages {
 public:
  ProgramWithoutLanguages() {
    const std::wstring program = ProgramPath();
    folder_ = program.substr(0, program.find_last_of(L'\\') + 1) + L"no-languages-" +
              std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    copied_ = CopyFileW(program.c_str(), Path().c_str(), FALSE) != FALSE;
  }
  ~ProgramWithoutLanguages() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  bool copied() const { return copied_; }
  std::wstring Path() const { return folder_ + L"BTessaline.exe"; }
  std::wstring Folder() const { return folder_; }

 private:
  std::wstring folder_;
  bool copied_ = false;
};

TEST_F(ProgramTest, WithoutAnyLanguageFileOneMessageNamesTheFolderAndTheProgramGoesOn) {
  ProgramWithoutLanguages alone;
  ASSERT_TRUE(alone.copied());
  const std::wstring expected = L"Error: No language file could be read in the folder \"" + alone.Folder() +
                                L"Languages\\\". The windows show \"Language Not Found\" in place of their texts.";
  const TRun run = RunProgram(L"-WINDOWDIAG", nullptr, TWindows::CloseEach, alone.Path());
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.messages, std::vector<std::wstring>{expected});
  ASSERT_EQ(run.windows.size(), 2u) << "the message, then the window it went on to show";
  EXPECT_EQ(run.windows[0], kMainWindow) << "the message box carries the program title";
  EXPECT_EQ(run.windows[1], L"Language Not Found");

  // A scheduled run has nobody to read a message box: the line goes to the standard error handle.
  const TRun scheduled = RunProgram(L"-DEFRAG -noprogresswindow", nullptr, TWindows::Leave, alone.Path());
  EXPECT_TRUE(scheduled.windows.empty());
  EXPECT_NE(scheduled.errorText.find(tbase::WideToUtf8(expected)), std::string::npos) << scheduled.errorText;

  // A folder whose only file is damaged (no section to name a language) is no better.
  ASSERT_TRUE(CreateDirectoryW((alone.Folder() + L"Languages").c_str(), nullptr));
  tessatest::WriteFile(alone.Folder() + L"Languages\\English.lng", std::string("\xFF\xFE\x00garbage", 10));
  const TRun damaged = RunProgram(L"-WINDOWDIAG", nullptr, TWindows::CloseEach, alone.Path());
  EXPECT_EQ(damaged.messages, std::vector<std::wstring>{expected});

  // With the language files beside it, the program says nothing of the kind.
  const TRun normal = RunProgram(L"-WINDOWDIAG", nullptr, TWindows::CloseEach);
  EXPECT_TRUE(normal.messages.empty());
}

}  // namespace
