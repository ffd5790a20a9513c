// The program as a process of its own: what it checks at start and how it ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editbox.h"
#include "errorlog.h"
#include "fixtures.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "testsupport/process_start.h"
#include "utf8codec.h"

namespace kestrelle {
namespace {

namespace fs = std::filesystem;

// Path of the program under test, converted from the UTF-8 build setting.
std::wstring ProgramPath() {
  std::wstring path = tbase::Utf8ToWide(KESTRELLE_EXE);
  // The build names it by its host path; the prefix sees the host's root as Z:.
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  return path;
}

// Window or control text, cut to 511 characters; the zeroed buffer gives empty text if the call
// fails.
std::wstring WindowText(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// The texts of a window's child controls, joined by line ends.
std::wstring ChildTexts(HWND window) {
  std::wstring texts;
  // The callback returns TRUE for every child, so all descendants are visited and their texts
  // appended to the string passed through LPARAM.
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        *reinterpret_cast<std::wstring*>(data) += WindowText(child) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The visible top-level windows of the process with the class, e.g. "#32770" for message boxes.
std::vector<HWND> WindowsOf(DWORD processId, const wchar_t* className) {
  // Bundles the filter and the result list, so that one pointer can pass through LPARAM to the
  // callback.
  struct Search {
    DWORD processId;
    const wchar_t* className;
    std::vector<HWND> found;
  } search{processId, className, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        // Class names are cut to 63 characters, which is enough for the classes asked for here.
        GetClassNameW(window, name, 64);
        if (owner == s->processId && IsWindowVisible(window) && std::wstring(name) == s->className)
          s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits until the window is gone.
bool WaitGone(HWND window) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A window that still exists but is hidden counts as gone; after 30 seconds the result is false.
  while (IsWindow(window) && IsWindowVisible(window)) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(10);
  }
  return true;
}

// A copy of the program in a folder of its own, with the files beside it that the test names.
class ProgramCopy {
 public:
  // Each copy's folder is named from this process id and a counter, so copies within one run and
  // across parallel runs never share a folder.
  explicit ProgramCopy(const std::vector<std::string>& files) {
    folder_ = fs::temp_directory_path() /
              ("kestrelle-program-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter_++));
    fs::create_directories(folder_);
    fs::copy_file(ProgramPath(), folder_ / "Kestrelle.exe");
    // Every listed file, whatever its name, gets the same [General] text, so for Default.lng and
    // Profilefiles.txt only their presence is tested.
    for (const std::string& file : files) std::ofstream(folder_ / file) << "[General]\r\naskForPassword=false\r\n";
  }
  // A process that is still running is ended with code 99 and waited on before its handles close,
  // so the folder holding its executable can be removed; errors from the removal are ignored.
  ~ProgramCopy() {
    if (process_.hProcess) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  // The quoted program path is repeated as the first item of the command line, so the parameters
  // follow it as the program's arguments; the working folder is the copy's folder.
  bool Start(const std::wstring& parameters = {}) {
    const std::wstring program = (folder_ / "Kestrelle.exe").wstring();
    std::wstring commandLine = L"\"" + program + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    return tessatest::StartRetryingRefusals([&] {
      // commandLine.data() is passed as a writable buffer because CreateProcessW may modify the
      // command line in place.
      return CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder_.wstring().c_str(), &startup, &process_) != FALSE;
    });
  }
  DWORD Id() const { return process_.dwProcessId; }
  const fs::path& Folder() const { return folder_; }
  // Waits for a visible window of the class whose texts contain `text`; null when none came.
  HWND WaitForWindow(const wchar_t* className, const std::wstring& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      for (HWND window : WindowsOf(Id(), className))
        if ((WindowText(window) + L"\n" + ChildTexts(window)).find(text) != std::wstring::npos) return window;
      // The 20 ms wait on the process paces the loop and also returns null early once the program
      // has exited.
      if (WaitForSingleObject(process_.hProcess, 20) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }
  // The exit code, or 259 (still active) when the process did not end in time.
  DWORD WaitForExit() {
    if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  // A zero-timeout wait returns WAIT_TIMEOUT only while the process has not ended.
  bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  // Shared across all copies, so each folder name is different within this test process.
  static inline int counter_ = 0;
  fs::path folder_;
  PROCESS_INFORMATION process_{};
};

// The files the program finds at start; the tests leave one out to see how it reacts.
const std::vector<std::string> kAllFiles = {"Default.lng", "Backup.ini", "Profilefiles.txt"};

TEST(Program, MissingRequiredFileWarnsAndEndsWithOne) {
  // Only these two files cause the warning; a missing Backup.ini is instead created, as the next
  // test shows.
  for (const std::string& missing : {std::string("Default.lng"), std::string("Profilefiles.txt")}) {
    std::vector<std::string> files;
    for (const std::string& f : kAllFiles)
      if (f != missing) files.push_back(f);
    ProgramCopy program(files);
    ASSERT_TRUE(program.Start());
    HWND box = program.WaitForWindow(L"#32770", L"Some files not found. Please reinstall.");
    ASSERT_NE(box, nullptr) << "no warning without " << missing;
    EXPECT_EQ(WindowText(box), L"Warning");
    // Posting IDOK presses the box's OK button without needing focus; exit code 1 is then
    // expected.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.WaitForExit(), 1u) << "without " << missing;
  }
}

TEST(Program, MissingSettingsFileIsCreatedEmpty) {
  ProgramCopy program({"Default.lng", "Profilefiles.txt"});
  ASSERT_TRUE(program.Start());
  ASSERT_NE(program.WaitForWindow(L"fwForm", L"Kestrelle 1.4.9 - Welcome"), nullptr);
  // No message box appears, so the missing settings file is no error, and it is created with zero
  // bytes.
  EXPECT_TRUE(WindowsOf(program.Id(), L"#32770").empty());
  EXPECT_EQ(fs::file_size(program.Folder() / "Backup.ini"), 0u);
}

TEST(Program, ExitQuestionAnsweredYesEndsWithOne) {
  ProgramCopy program(kAllFiles);
  ASSERT_TRUE(program.Start());
  HWND wizard = program.WaitForWindow(L"fwForm", L"Kestrelle 1.4.9 - Welcome");
  ASSERT_NE(wizard, nullptr);
  EXPECT_NE(ChildTexts(wizard).find(L"Next >"), std::wstring::npos);
  PostMessageW(wizard, WM_CLOSE, 0, 0);
  HWND question = program.WaitForWindow(L"#32770", L"Do you really want to exit the program?");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(WindowText(question), L"Exit the program");
  // Answering No must close the question and leave the process running.
  PostMessageW(question, WM_COMMAND, IDNO, 0);
  // No keeps the wizard; a second close asks again.
  ASSERT_TRUE(WaitGone(question));
  EXPECT_TRUE(program.Running());
  PostMessageW(wizard, WM_CLOSE, 0, 0);
  question = program.WaitForWindow(L"#32770", L"Do you really want to exit the program?");
  ASSERT_NE(question, nullptr);
  PostMessageW(question, WM_COMMAND, IDYES, 0);
  EXPECT_EQ(program.WaitForExit(), 1u);
}

TEST(Program, AMissingBatchFileEndsWithOneAndOneLineInTheLog) {
  // The error log lives outside the copy's folder and may already hold lines, so its old contents
  // are saved, the exact appended line is compared, and the old state is put back afterwards.
  const TPath log = ErrorLogPath();
  const std::string before = FileExists(log) ? ReadWholeFile(log) : std::string();
  ProgramCopy program(kAllFiles);
  // batch.ini is not among the files written, so the program is started on a batch file that does
  // not exist.
  ASSERT_TRUE(program.Start(L"batch.ini"));
  EXPECT_EQ(program.WaitForExit(), 1u);
  ASSERT_TRUE(FileExists(log));
  const std::string after = ReadWholeFile(log);
  EXPECT_EQ(after, before + "Bad action defined in config file.\r\n");
  // A log that was absent or empty before is deleted; otherwise the old bytes are written back in
  // binary, so their line ends stay unchanged.
  if (before.empty()) {
    DeleteFileW(log.Wide().c_str());
  } else {
    std::ofstream(std::filesystem::path(log.Wide()), std::ios::binary | std::ios::trunc) << before;
  }
}

}  // namespace
}  // namespace kestrelle
