/*
 * Tests the progress window that the command-line defragment run shows. Each test fills the
 * fixture's hive table and installs a recording restart-actions object. It then shows the window
 * modally through Run and checks what the window showed and how the run ended. Run posts a
 * callback into the modal loop that reads the starting captions and subclasses the progress bar,
 * so every PBM_SETPOS records a TState snapshot. A 20 ms timer closes the window once the test's
 * condition holds, or after 30 seconds. TWatchingRestart and TKeyLabelAtReplace hook the engine's
 * ReplaceHive and Reboot calls to look at the window at those moments, and fw::App().Tag decides
 * whether the run may end in a restart.
 */
#include "frmProgressCMD.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "hivelist_fixture.h"
#include "kx_frm.h"
#include "sysutils.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "unitConsts.h"
#include "unitRegistryFunc.h"
#include "utf8codec.h"

namespace {

namespace fs = std::filesystem;
using tessa::frm_ProgressCMD;
using tessa::Hives;
using tessa::Tfrm_ProgressCMD;
using tessatest::FileExists;
using tessatest::HivelistTest;
using tessatest::PrivilegeEnabled;
using tessatest::TRecordingRestart;

// Expected reading-label captions for the hives AddThreeHives adds; Gamma, added with two extra
// true fields, is the one expected under HKEY_USERS.
const wchar_t* const Alpha = L"Defragmenting HKEY_LOCAL_MACHINE\\SOFTWARE\\TessalineTest\\Alpha";
const wchar_t* const Beta = L"Defragmenting HKEY_LOCAL_MACHINE\\SOFTWARE\\TessalineTest\\Beta";
const wchar_t* const Gamma = L"Defragmenting HKEY_USERS\\TessalineTest\\Gamma";
// Captions the window holds before the timer's first tick; the first bar move is expected to still
// show them.
const wchar_t* const CountAtStart = L"1/12";
const wchar_t* const ReadingAtStart = L"Reading: /REGISTRY/SOFTWARE";

// Path of the compacted copy for the hive at table position index, e.g. index 2 gives
// TempFolderPath() followed by BREG2.tstmp; tests compare ReplaceHive's newFile against it.
std::wstring CopyName(size_t index) {
  return tessa::TempFolderPath() + L"BREG" + std::to_wstring(index) + L".tstmp";
}

// Which of the first `count` copies exist: "1" or "0" for each, in table order.
std::wstring Copies(size_t count) {
  std::wstring present;
  // E.g. three hives with only the first two saved so far give "110".
  for (size_t i = 0; i < count; ++i) present += FileExists(CopyName(i)) ? L'1' : L'0';
  return present;
}

// What the progress shows at one moment of a run.
struct TState {
  // -1 stays only when the bar was never read.
  int position = -1;
  int max = -1;
  std::wstring count;
  std::wstring reading;
  std::wstring copies;
  bool hourglass = false;
  // Defaulted equality lets EXPECT_EQ compare whole snapshots, and PrintTo below prints both sides
  // on a failure.
  bool operator==(const TState&) const = default;
};

// gtest finds this overload by argument-dependent lookup, since it sits in the same namespace as
// TState.
void PrintTo(const TState& s, std::ostream* out) {
  *out << "{" << s.position << "/" << s.max << " \"" << tbase::WideToUtf8(s.count) << "\" \""
       << tbase::WideToUtf8(s.reading) << "\" copies " << tbase::WideToUtf8(s.copies)
       << (s.hourglass ? " hourglass}" : " arrow}");
}

// The progress window's state as its controls hold it; the bar is read from its own window.
TState WindowState(size_t hives) {
  TState state;
  Tfrm_ProgressCMD& form = *frm_ProgressCMD;
  // The bar is asked by message, so the snapshot shows what the control itself holds.
  HWND bar = form.pbAnalyzing.Handle();
  state.position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
  // With wParam FALSE, PBM_GETRANGE returns the upper limit, which is the maximum.
  state.max = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  state.count = form.lblNumberCurrent.Caption();
  state.reading = form.lblReadingHive.Caption();
  // The files on disk at this moment, checked for the first `hives` copies only.
  state.copies = Copies(hives);
  // hourglass is true only while the application's screen cursor is IDC_WAIT.
  state.hourglass = fw::App().ScreenCursor() == IDC_WAIT;
  return state;
}

// Takes the window's state when the engine hands the first copy to Windows and when it asks for
// the restart: by then every hive has been compacted.
class TWatchingRestart : public TRecordingRestart {
 public:
  explicit TWatchingRestart(size_t hives) : hives_(hives) {}
  LONG ReplaceHive(HKEY key, const std::wstring& newFile, const std::wstring& oldFile) override {
    // Only the first ReplaceHive is captured; the base class still records every call and returns
    // its configured result.
    if (!atFirstReplace) atFirstReplace = WindowState(hives_);
    return TRecordingRestart::ReplaceHive(key, newFile, oldFile);
  }
  bool Reboot() override {
    // Each Reboot call overwrites the earlier snapshot.
    atReboot = WindowState(hives_);
    return TRecordingRestart::Reboot();
  }
  std::optional<TState> atFirstReplace;
  std::optional<TState> atReboot;

 private:
  size_t hives_;
};

// What a run of the window showed and how it ended.
struct TRun {
  std::wstring caption, progress, count, reading;
  bool timerEnabled = false;
  UINT interval = 0;
  LONG_PTR style = 0;
  RECT client = {};
  // Each move of the bar, taken before the hive's captions change.
  std::vector<TState> moves;
  bool closedByItself = false;
  // 99 remains only if Run never read the table size, so a test expecting 0 fails then.
  size_t hivesAfterClose = 99;
  // Message boxes, and the lines of the run's report.
  std::vector<std::wstring> errors;
  std::vector<std::wstring> lines;
  int exitCode = -1;
};

// Reference data for the bar's subclass procedure; both pointers lead into Run's locals, which
// live until the modal loop returns.
struct TMoveRecorder {
  std::vector<TState>* moves;
  size_t hives;
};

// The bar handles the message first, so for PBM_SETPOS the snapshot already carries the new
// position.
LRESULT CALLBACK RecordBarMoves(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  if (message == PBM_SETPOS) {
    auto* recorder = reinterpret_cast<TMoveRecorder*>(data);
    recorder->moves->push_back(WindowState(recorder->hives));
  }
  return result;
}

class ProgressCMDTest : public HivelistTest {
 protected:
  void SetUp() override {
    HivelistTest::SetUp();
    // The process id in the folder name keeps parallel test processes apart.
    folder_ = fs::current_path() / (L"progress_cmd_" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(folder_);
    // Only the three keys the window's caption, progress text and reading prefix need are written.
    std::ofstream(folder_ / L"English.lng") << "[English]\r\n"
                                               "LDEFRAGMENT=Defragmenting the registry\r\n"
                                               "LPROGRESS=Please wait while the registry is defragmented.\r\n"
                                               "LDEFRAGNOW=Defragmenting\r\n";
    kx::MultiLang = std::make_unique<kx::TMultiLang>(folder_.wstring());
    kx::MultiLang->SelectLanguageByName(L"English");
    fw::App().Title = tessa::ProgramTitle;
    // Message boxes during a test are answered with IDOK and recorded as "caption: text", so a run
    // never blocks on one.
    fw::App().SetMessageBoxFunction([this](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
      messages_.push_back(caption + L": " + text);
      return IDOK;
    });
    // Tag 0 means the run ends by closing the window, without a restart.
    fw::App().Tag = 0;
  }
  void TearDown() override {
    fw::App().Tag = 0;
    // Outside a test, any message box is a failure and is answered with IDCANCEL.
    fw::App().SetMessageBoxFunction([](HWND, const std::wstring& text, const std::wstring&, UINT) {
      ADD_FAILURE() << "message box outside a test: " << tbase::WideToUtf8(text);
      return IDCANCEL;
    });
    kx::MultiLang.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(folder_, ignored);
    HivelistTest::TearDown();
  }

  // Shows the window as program start does and lets it run. When closeWhen is given, the test
  // closes the window once it holds; a window that neither closes nor reaches that state is
  // closed after a bounded wait, and the test fails.
  // closeAtOnce closes it from its modal loop's first message, long before the second is up.
  TRun Run(TRecordingRestart& actions, size_t hives, const std::function<bool()>& closeWhen = {},
           const std::wstring& screenshot = {}, bool closeAtOnce = false) {
    // The engine talks to the test's recorder for this run only; the fixture's own `restart` is
    // put back before Run returns.
    tessa::SetRestartActions(&actions);
    messages_.clear();
    TRun run;
    // Captures run by reference; it is reset after the modal loop returns, before run is handed
    // back.
    tessa::ProgressCMDRun.WriteLine = [&run](const std::wstring& line) { run.lines.push_back(line); };
    TMoveRecorder recorder{&run.moves, hives};
    bool closedByTest = false;
    // Runs inside the modal loop once the form exists and before the timer's first tick, so the
    // captions read here are the starting ones.
    tessatest::PostToLoop([&] {
      Tfrm_ProgressCMD& form = *frm_ProgressCMD;
      run.caption = form.Caption();
      run.progress = form.lblProgress.Caption();
      run.count = form.lblNumberCurrent.Caption();
      run.reading = form.lblReadingHive.Caption();
      run.timerEnabled = form.tmrDefrag.Enabled();
      run.interval = form.tmrDefrag.Interval();
      run.style = GetWindowLongPtrW(form.Handle(), GWL_STYLE);
      GetClientRect(form.Handle(), &run.client);
      SetWindowSubclass(form.pbAnalyzing.Handle(), RecordBarMoves, 1, reinterpret_cast<DWORD_PTR>(&recorder));
      // closedByTest is set before Close so that closedByItself comes out false.
      if (closeAtOnce) {
        closedByTest = true;
        form.Close();
      }
    });
    // Does nothing until the form exists and is initialized; after that each tick checks the
    // deadline and closeWhen.
    fw::Timer closer;
    closer.SetInterval(20);
    // 30 seconds bound the wait, so a window that never closes still ends the test.
    const ULONGLONG deadline = GetTickCount64() + 30000;
    closer.OnTimer = [&](fw::Timer&) {
      if (frm_ProgressCMD == nullptr || !frm_ProgressCMD->Initialized()) return;
      const bool late = GetTickCount64() > deadline;
      if (late || (closeWhen && closeWhen())) {
        // The screenshot is taken before Close, while the window still shows the awaited state.
        if (!screenshot.empty()) tessatest::SaveScreenshot(frm_ProgressCMD->Handle(), screenshot);
        if (late) ADD_FAILURE() << "the window neither closed nor reached the state the test waits for";
        closedByTest = true;
        frm_ProgressCMD->Close();
      }
    };
    closer.SetEnabled(true);
    // Blocks until the form closes; closing is expected to reset frm_ProgressCMD to null.
    kx::ShowFormModal(frm_ProgressCMD);
    closer.SetEnabled(false);
    EXPECT_EQ(frm_ProgressCMD, nullptr);
    // True only when neither the timer nor closeAtOnce closed the window.
    run.closedByItself = !closedByTest;
    run.hivesAfterClose = Hives.size();
    run.errors = messages_;
    run.exitCode = tessa::ProgressCMDRun.ExitCode;
    tessa::ProgressCMDRun.WriteLine = {};
    tessa::SetRestartActions(&restart);
    return run;
  }

  void AddThreeHives() {
    AddHive({L"Alpha", 100});
    AddHive({L"Beta", 200});
    // Gamma's two extra true fields are what the tests expect to place it under HKEY_USERS.
    AddHive({L"Gamma", 300, true, true});
  }

  fs::path folder_;
  std::vector<std::wstring> messages_;
};

// With three hives the bar moves three times, each before that hive's captions change: the nth
// move shows count n-1 of 3 and the copies of the first n-1 hives, and the first ReplaceHive then
// sees 3/3 with all three copies.
TEST_F(ProgressCMDTest, ShowsEachHiveBeforeItIsSavedSchedulesEveryCopyAndClosesByItself) {
  AddThreeHives();
  TWatchingRestart watching(3);
  TRun run = Run(watching, 3);

  EXPECT_EQ(run.caption, L"Defragmenting the registry");
  EXPECT_EQ(run.progress, L"Please wait while the registry is defragmented.");
  EXPECT_EQ(run.count, CountAtStart);
  EXPECT_EQ(run.reading, ReadingAtStart);
  EXPECT_TRUE(run.timerEnabled);
  EXPECT_EQ(run.interval, 1000u);
  // A fixed window of 480 by 115 with a single border, system menu and minimise box.
  EXPECT_EQ(run.client.right, 480);
  EXPECT_EQ(run.client.bottom, 115);
  EXPECT_TRUE(run.style & WS_SYSMENU);
  EXPECT_TRUE(run.style & WS_MINIMIZEBOX);
  EXPECT_FALSE(run.style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(run.style & WS_THICKFRAME);

  // Each move of the bar comes after the previous hive's copy and before the next one's.
  const std::vector<TState> moves = {
      {1, 3, CountAtStart, ReadingAtStart, L"000", true},
      {2, 3, L"0/3", Alpha, L"100", true},
      {3, 3, L"1/3", Beta, L"110", true},
  };
  EXPECT_EQ(run.moves, moves);
  ASSERT_TRUE(watching.atFirstReplace);
  // By the first replacement every hive is compacted: the bar is full and Gamma is the last one
  // shown.
  EXPECT_EQ(*watching.atFirstReplace, (TState{3, 3, L"2/3", Gamma, L"111", true}));

  ASSERT_EQ(watching.calls.size(), 3u);
  // Copies are handed over in table order, BREG0 to BREG2.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(watching.calls[i].newFile, CopyName(i));
  EXPECT_EQ(watching.reboots, 0) << "tag 0 closes the window";
  EXPECT_TRUE(run.closedByItself);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(run.hivesAfterClose, 0u) << "closing empties the table";
  EXPECT_TRUE(run.errors.empty());
  // nullptr means no screen-cursor override is left.
  EXPECT_EQ(fw::App().ScreenCursor(), nullptr) << "the default cursor is back";
  // The backup and restore privileges are expected to be off again once the run ends.
  EXPECT_FALSE(PrivilegeEnabled(L"SeBackupPrivilege"));
  EXPECT_FALSE(PrivilegeEnabled(L"SeRestorePrivilege"));
}

// What the key label holds and what it draws when the engine hands the first copy to Windows,
// by then showing the last hive.
class TKeyLabelAtReplace : public TRecordingRestart {
 public:
  LONG ReplaceHive(HKEY key, const std::wstring& newFile, const std::wstring& oldFile) override {
    if (caption.empty() && frm_ProgressCMD != nullptr) {
      fw::Label& label = frm_ProgressCMD->lblReadingHive;
      caption = label.Caption();
      shown = label.ShownCaption();
      // Measures the drawn text with the label's own font on the screen DC, so its width can be
      // compared with the label's width.
      HDC dc = GetDC(nullptr);
      HGDIOBJ old = SelectObject(dc, label.FontHandle());
      SIZE size = {};
      GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
      SelectObject(dc, old);
      ReleaseDC(nullptr, dc);
      shownWidth = size.cx;
      labelWidth = label.Width();
    }
    return TRecordingRestart::ReplaceHive(key, newFile, oldFile);
  }
  std::wstring caption, shown;
  int shownWidth = 0, labelWidth = 0;
};

TEST_F(ProgressCMDTest, ALongKeyPathLosesItsMiddleAndKeepsTheHiveName) {
  const std::wstring hive = L"S-1-5-21-1004336348-1177238915-682003330-1000_Classes";
  AddHive({L"Alpha", 100});
  AddHive({hive, 300, true, true});
  TKeyLabelAtReplace watching;
  TRun run = Run(watching, 2);
  EXPECT_TRUE(run.closedByItself);
  ASSERT_EQ(watching.caption, L"Defragmenting HKEY_USERS\\TessalineTest\\" + hive);
  EXPECT_NE(watching.shown, watching.caption) << "the whole path does not fit";
  EXPECT_NE(watching.shown.find(L"..."), std::wstring::npos) << tbase::WideToUtf8(watching.shown);
  // Checked first so that substr cannot go out of range.
  ASSERT_GE(watching.shown.size(), hive.size());
  EXPECT_EQ(watching.shown.substr(watching.shown.size() - hive.size()), hive) << "the hive's name stays whole";
  EXPECT_LE(watching.shownWidth, watching.labelWidth);
}

TEST_F(ProgressCMDTest, RestartsOnlyWithTagOneAndAScheduledHive) {
  // Expected when ReplaceHive returns ERROR_ACCESS_DENIED; it is followed by the nothing-scheduled
  // text and exit code 1.
  const std::wstring refused =
      L"Not scheduled for replacement, its compacted copy is deleted: "
      L"\\REGISTRY\\MACHINE\\SOFTWARE\\TessalineTest\\Alpha";
  struct Case {
    const char* what;
    intptr_t tag;
    bool withHive;
    LONG replaceResult;
    bool rebootResult;
    int reboots;
    bool closesByItself;
    int exitCode;
    std::vector<std::wstring> lines;
  };
  // As -DEFRAG without the window: whatever ends the run but an accepted restart closes the
  // window, with the same lines and exit code.
  const Case cases[] = {
      {"restart accepted: the session ends, the window waits for it", 1, true, ERROR_SUCCESS, true, 1, false, 0, {}},
      {"restart refused", 1, true, ERROR_SUCCESS, false, 1, true, 1, {L"Error: Windows refused the restart"}},
      {"no hive scheduled: nothing to restart for",
       1,
       true,
       ERROR_ACCESS_DENIED,
       true,
       0,
       true,
       1,
       {refused, tessa::NothingScheduledText}},
      {"no hive at all", 1, false, ERROR_SUCCESS, true, 0, true, 1, {tessa::NothingScheduledText}},
      {"tag 0", 0, true, ERROR_SUCCESS, true, 0, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh folder and table, since the previous run emptied the table.
    RemoveLeftovers();
    CreateDirectoryW(tessatest::TestFolder, nullptr);
    if (c.withHive) AddHive({L"Alpha", 100});
    const size_t hives = c.withHive ? 1 : 0;
    TWatchingRestart watching(hives);
    watching.result = c.replaceResult;
    watching.rebootResult = c.rebootResult;
    fw::App().Tag = c.tag;
    // Only the accepted restart keeps the window open, so only that case is screenshotted.
    const std::wstring screenshot =
        c.reboots > 0 && c.rebootResult ? (fs::current_path() / L"frmProgressCMD.png").wstring() : L"";
    TRun run = Run(
        watching, hives, [&] { return watching.reboots > 0 && c.rebootResult; }, screenshot);
    EXPECT_EQ(watching.reboots, c.reboots);
    EXPECT_EQ(run.closedByItself, c.closesByItself);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.lines, c.lines);
    EXPECT_EQ(watching.calls.size(), hives);
    if (c.reboots > 0) {
      ASSERT_TRUE(watching.atReboot);
      // One hive: the bar is at 1 of 1, the label shows Alpha and its copy exists when the restart
      // is asked for.
      EXPECT_EQ(*watching.atReboot, (TState{1, 1, L"0/1", Alpha, L"1", true}));
    }
    EXPECT_EQ(run.hivesAfterClose, 0u);
    EXPECT_TRUE(run.errors.empty());
  }
}

// hivelist cannot be made unreadable under Wine, but it can be missing.
class MissingHivelist {
 public:
  // Deletes the hivelist key for the object's lifetime; the destructor recreates it empty.
  MissingHivelist() { EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, tessatest::HivelistKey), ERROR_SUCCESS); }
  ~MissingHivelist() {
    HKEY key;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, tessatest::HivelistKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
  }
};

// An unattended run has nobody to close the window: it closes by itself, as the run without the
// window ends, with the reason on the report's lines and exit code 1.
TEST_F(ProgressCMDTest, WithoutHivelistTheWindowClosesWithAnErrorAndNothingRestarts) {
  TWatchingRestart watching(0);
  fw::App().Tag = 1;
  TRun run;
  {
    // The scope recreates the key as soon as Run returns, before the expectations.
    MissingHivelist missing;
    run = Run(watching, 0);
  }
  EXPECT_TRUE(run.closedByItself);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.lines, std::vector<std::wstring>{L"Error: the list of loaded hives cannot be read"});
  EXPECT_TRUE(run.moves.empty()) << "the bar never moved";
  EXPECT_EQ(watching.reboots, 0);
  EXPECT_TRUE(watching.calls.empty());
  EXPECT_FALSE(FileExists(CopyName(0)));
  EXPECT_TRUE(run.errors.empty()) << "no message box waits for anybody";
}

TEST_F(ProgressCMDTest, ClosingBeforeTheTimerFiresChangesNothing) {
  AddHive({L"Alpha", 100});
  TWatchingRestart watching(1);
  fw::App().Tag = 1;
  // closeAtOnce: the window closes from the modal loop's first message, before the timer can fire.
  TRun run = Run(watching, 1, {}, {}, true);
  EXPECT_FALSE(run.closedByItself);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_TRUE(run.moves.empty());
  EXPECT_EQ(run.hivesAfterClose, 0u);
  EXPECT_FALSE(FileExists(CopyName(0)));
  EXPECT_TRUE(watching.calls.empty());
  EXPECT_EQ(watching.reboots, 0);
}

TEST_F(ProgressCMDTest, AnErrorThatStopsTheRunIsReportedClosesTheWindowLeavesNoCopyAndNothingRestarts) {
  const std::wstring folder = tessa::TempFolderPath();
  // TempFolderPath ends with a separator, as CopyName's concatenation shows; dropping it gives the
  // folder's own path.
  const std::wstring bare = folder.substr(0, folder.size() - 1);
  {
    SCOPED_TRACE("a file where the Temp folder belongs");
    AddHive({L"Alpha", 100});
    RemoveDirectoryW(bare.c_str());
    // A plain file in the folder's place stops the run before any hive is saved.
    tessatest::WriteFile(bare, "not a folder");
    TWatchingRestart watching(1);
    fw::App().Tag = 1;
    TRun run = Run(watching, 1);
    DeleteFileW(bare.c_str());
    // Puts the Temp folder back for the next case and later tests.
    tessa::PrepareTempFolder();
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0], L"Error: " + bare + L" is not a folder");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.closedByItself);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_TRUE(watching.calls.empty());
    EXPECT_EQ(watching.reboots, 0);
  }
  {
    SCOPED_TRACE("a privilege that cannot be enabled for the second hive");
    RemoveLeftovers();
    CreateDirectoryW(tessatest::TestFolder, nullptr);
    AddHive({L"Alpha", 100});
    AddHive({L"Beta", 100});
    // Four switches for loading, four for the first hive, then the second hive's first.
    tessatest::TRecordingPrivileges privileges;
    // Counting from zero, switch 8 is the ninth, the second hive's first switch.
    privileges.failAt = 8;
    privileges.Install();
    TWatchingRestart watching(2);
    fw::App().Tag = 1;
    TRun run = Run(watching, 2);
    tessatest::TRecordingPrivileges::Remove();
    EXPECT_EQ(run.lines, std::vector<std::wstring>{fw::SysErrorMessage(ERROR_NOT_ALL_ASSIGNED)});
    EXPECT_EQ(run.exitCode, 1);
    // One move per hive; the second is taken after Alpha's copy was saved and before Beta fails.
    ASSERT_EQ(run.moves.size(), 2u);
    EXPECT_EQ(run.moves[1].copies, L"10") << "the first hive was saved before the error";
    EXPECT_EQ(Copies(2), L"00") << "and its copy is gone after it";
    EXPECT_TRUE(run.closedByItself);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_TRUE(watching.calls.empty());
    EXPECT_EQ(watching.reboots, 0);
  }
  // Both failure cases must leave the privileges off.
  EXPECT_FALSE(PrivilegeEnabled(L"SeBackupPrivilege"));
  EXPECT_FALSE(PrivilegeEnabled(L"SeRestorePrivilege"));
}

}  // namespace
