/*
 * Tests the registry defragmentation window and the rule that evaluates an analysis.
 * EvaluateAnalysis is checked directly on sizes. The window tests run on hives prepared by
 * HivelistTest, with each outside effect replaced: restart actions by TDefragRestart, message
 * boxes answered by answer_ and recorded in messages_, exceptions collected in errors_, and disk
 * free space, the volume query and the System Restore library by fakes. Run shows the window
 * modally and posts a script into its loop. The script clicks buttons and asserts right after each
 * click. Afterwards the tests check what the window left behind: copies in the temp folder, the
 * Hives list, and the settings file.
 */
#include "frmDefrag.h"

#include <gtest/gtest.h>
#include <srrestoreptapi.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "RestorePointClient.h"
#include "UnitDimmer.h"
#include "application.h"
#include "exceptiontext.h"
#include "frmTableDefrag.h"
#include "hivelist_fixture.h"
#include "kx_fad.h"
#include "kx_frm.h"
#include "kx_ini.h"
#include "kx_win.h"
#include "sysutils.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "unitConsts.h"
#include "unitRegistryFunc.h"
#include "unitSettings.h"
#include "utf8codec.h"

namespace {

namespace fs = std::filesystem;
using tessa::frm_Defrag;
using tessa::Hives;
using tessa::TAnalysisVerdict;
using tessa::Tfrm_Defrag;
using tessatest::FileExists;

// ---- the evaluation of an analysis ----

TEST(DefragEvaluation, SavingAndPercentageDecideThePage) {
  // The cases fix the rule. A saving must exceed 512000 bytes. A new total of half the current
  // size or less is Failed. The percent is newTotal as a share of current: 1487999 of 2000000
  // gives 74, 1020000 gives 51, and NotNecessary cases report 0.
  struct Case {
    int64_t current, newTotal;
    TAnalysisVerdict verdict;
    int32_t percent;
  } cases[] = {
      {2000000, 2000000 - 512000, TAnalysisVerdict::NotNecessary, 0},  // exactly 512000 saved
      {2000000, 2000000 - 512001, TAnalysisVerdict::Defragment, 74},   // one byte more
      {2000000, 2000000, TAnalysisVerdict::NotNecessary, 0},
      {1000, 5000, TAnalysisVerdict::NotNecessary, 0},   // copies larger than the hives
      {2000000, 1000000, TAnalysisVerdict::Failed, 50},  // half the size: not trusted
      {2000000, 1020000, TAnalysisVerdict::Defragment, 51},
      {2000000, 0, TAnalysisVerdict::Failed, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that every verdict writes percent, including the cases that report 0.
    int32_t percent = -1;
    EXPECT_EQ(tessa::EvaluateAnalysis(c.current, c.newTotal, percent), c.verdict) << c.current << " " << c.newTotal;
    EXPECT_EQ(percent, c.percent) << c.current << " " << c.newTotal;
  }
}

// ---- the window on prepared hives ----

struct FakeRestoreLibrary {
  // loads decides whether the fake loader returns a module, result is what the fake
  // SRSetRestorePointW returns, and requests keeps each request in the order it came.
  bool loads = true;
  BOOL result = TRUE;
  std::vector<RESTOREPOINTINFOW> requests;
};
// This is a global because the fakes are plain function pointers with no capture; SetUp points it
// at the fixture's library_, and TearDown clears it.
FakeRestoreLibrary* restoreLibrary = nullptr;
// The handle is never a real module. The fake lookup only compares against it, and the fake free
// does nothing with it.
HMODULE const kFakeHandle = reinterpret_cast<HMODULE>(0x5150);

BOOL WINAPI FakeSetRestorePointW(PRESTOREPOINTINFOW info, PSTATEMGRSTATUS status) {
  restoreLibrary->requests.push_back(*info);
  // A failure reports ERROR_SERVICE_DISABLED as the status; the failed-restore-point test expects
  // that status's system text and its number 1058 in the question.
  status->nStatus = restoreLibrary->result ? 0 : ERROR_SERVICE_DISABLED;
  // The END_SYSTEM_CHANGE request is expected to carry this sequence number back from the BEGIN
  // status.
  status->llSequenceNumber = 4711;
  return restoreLibrary->result;
}

DWORD WINAPI FakeRemoveRestorePoint(DWORD) {
  return 0;
}

// Records whether "NeedRestart" was already cleared when the restart was asked for.
class TDefragRestart : public tessatest::TRecordingRestart {
 public:
  // NeedRestart is read before the restart is delegated, so a test can tell whether the window
  // cleared it first.
  bool Reboot() override {
    needRestartAtReboot = tessa::ReadNeedRestart();
    return TRecordingRestart::Reboot();
  }
  LONG ReplaceHive(HKEY key, const std::wstring& newFile, const std::wstring& oldFile) override {
    // The index is taken before this call is recorded. With failAtCall = 2, calls 0 and 1 are
    // passed on and the third throws. Its empty entry still counts the attempt.
    if (static_cast<int>(calls.size()) == failAtCall) {
      calls.push_back({});
      throw fw::Exception(L"Error: replacement broke off");
    }
    return TRecordingRestart::ReplaceHive(key, newFile, oldFile);
  }
  bool needRestartAtReboot = true;
  // The call, counted from 0, that raises an error instead of answering.
  int failAtCall = -1;
};

struct TMessage {
  std::wstring text, caption;
  UINT flags;
};

class DefragWindowTest : public tessatest::HivelistTest {
 protected:
  // The settings folder carries the process id, so concurrent test processes never share an
  // info.ini. Message boxes return answer_(text), which answers Yes unless a test changes it. The
  // disk-free hook records each drive it is asked about.
  void SetUp() override {
    HivelistTest::SetUp();
    tessa::SetRestartActions(&restartDouble_);
    folder_ = fs::current_path() / (L"defrag_window_" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(folder_);
    settings_ = (folder_ / L"info.ini").wstring();
    tessa::SetSettingsFile(settings_);
    kx::MultiLang = std::make_unique<kx::TMultiLang>(TESSA_BIN_DIR_W L"\\Languages");
    kx::MultiLang->SelectLanguageByName(L"English");
    fw::App().Title = tessa::ProgramTitle;
    fw::App().SetMessageBoxFunction([this](HWND, const std::wstring& text, const std::wstring& caption, UINT flags) {
      messages_.push_back({text, caption, flags});
      return answer_(text);
    });
    fw::App().OnException = [this](std::exception_ptr error) { errors_.push_back(tbase::ExceptionText(error)); };
    tessa::SetDiskFreeFunction([this](int drive) {
      drives_.push_back(drive);
      return free_;
    });
    restoreLibrary = &library_;
    // The three hooks are the loader, the lookup of an exported name, and the release. Only the
    // two restore-point names resolve, and only for kFakeHandle.
    kx::SetRestorePointLibraryForTesting({
        [](const std::wstring&) { return restoreLibrary->loads ? kFakeHandle : nullptr; },
        [](HMODULE module, const char* name) -> FARPROC {
          if (module != kFakeHandle) return nullptr;
          if (std::string(name) == "SRSetRestorePointW")
            return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FakeSetRestorePointW));
          if (std::string(name) == "SRRemoveRestorePoint")
            return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FakeRemoveRestorePoint));
          return nullptr;
        },
        [](HMODULE) {},
    });
    // The window works with the global DimmerForm, so each test gets its own overlay, released
    // again in TearDown.
    dimmer_ = fw::CreateForm(tessa::DimmerForm);
    tessa::DefragWindowLinks = {};
  }
  void TearDown() override {
    // TearDown undoes SetUp roughly in reverse order. DimmerForm is cleared after the reset
    // because it pointed at the freed form.
    tessa::DefragWindowLinks = {};
    dimmer_.reset();
    tessa::DimmerForm = nullptr;
    kx::SetRestorePointLibraryForTesting({});
    restoreLibrary = nullptr;
    tessa::SetDiskFreeFunction({});
    fw::App().OnException = nullptr;
    fw::App().SetMessageBoxFunction(nullptr);
    kx::MultiLang.reset();
    tessa::SetSettingsFile(L"");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    HivelistTest::TearDown();
  }

  // A machine hive whose copy is large: its file is `saving` bytes larger than the copy will be.
  void AddLargeHive(const std::wstring& name, int64_t saving) {
    // The hive gets an 800000-character string value so that its saved copy is large. The key is
    // saved once to a probe file to learn the copy's size, and then the hive file is rewritten as
    // copy + saving bytes. An analysis of this hive then saves that many bytes.
    AddHive({name, 1});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const std::wstring bulk(800000, L'b');
    RegSetValueExW(key, L"Bulk", 0, REG_SZ, reinterpret_cast<const BYTE*>(bulk.c_str()),
                   static_cast<DWORD>((bulk.size() + 1) * sizeof(wchar_t)));
    const std::wstring probe = FilePath(L"probe.tmp");
    // RegSaveKeyW needs the backup privilege. It is switched off again because the tests expect it
    // to be off outside an analysis.
    kx::TBPrivileges::SetPrivilege(L"SeBackupPrivilege", true);
    ASSERT_EQ(RegSaveKeyW(key, probe.c_str(), nullptr), ERROR_SUCCESS);
    kx::TBPrivileges::SetPrivilege(L"SeBackupPrivilege", false);
    RegCloseKey(key);
    const int64_t copy = tessatest::FileSize(probe);
    DeleteFileW(probe.c_str());
    tessatest::WriteFile(FilePath(name), std::string(static_cast<size_t>(copy + saving), 'h'));
  }

  // Three hives that a defragmentation is worth: one large machine hive and two small ones.
  void AddWorthwhileHives() {
    // Large alone saves 600000 bytes, above the 512000 that the evaluation requires. The user hive
    // adds a second kind of hive to the run.
    AddLargeHive(L"Large", 600000);
    AddHive({L"Small", 1000});
    AddHive({L"User", 1000, true, true});
  }

  // Both options go to the settings file before Run, so the window reads them when it shows its
  // results.
  void Options(bool keepBackups, bool restorePoint) {
    tessa::WriteKeepRegistryFiles(keepBackups);
    tessa::WriteRestorePoint(restorePoint);
  }

  // Shows the window, runs script in its modal loop, and closes it unless the script did.
  void Run(const std::function<void(Tfrm_Defrag&)>& script) {
    // The posted task runs once the modal loop pumps and waits until the window is visible. ran
    // shows afterwards that the script really ran. A null frm_Defrag after the modal call shows
    // that closing the window released the global.
    bool ran = false;
    tessatest::PostToLoop([&] {
      Tfrm_Defrag& form = *frm_Defrag;
      ASSERT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(form.Handle()) != FALSE; }));
      script(form);
      ran = true;
      form.Close();
    });
    kx::ShowFormModal(frm_Defrag);
    EXPECT_TRUE(ran);
    EXPECT_EQ(frm_Defrag, nullptr);
  }

  // BM_CLICK is sent, not posted, so the button's handler has finished when Click returns.
  static void Click(fw::Button& button) { SendMessageW(button.Handle(), BM_CLICK, 0, 0); }
  // This reads the Close item of the system menu, which an analysis greys while it runs.
  static bool CloseGreyed(Tfrm_Defrag& form) {
    return (GetMenuState(GetSystemMenu(form.Handle(), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }
  // Only the names BREG0 to BREG15 with the .tstmp extension in the temp folder are counted.
  std::vector<std::wstring> CopiesOnDisk() const {
    std::vector<std::wstring> copies;
    for (int i = 0; i < 16; ++i) {
      std::wstring copy = tessa::TempFolderPath() + L"BREG" + std::to_wstring(i) + L".tstmp";
      if (FileExists(copy)) copies.push_back(copy);
    }
    return copies;
  }
  // "<missing>" is the marker that tests compare with for a key the window never wrote.
  std::wstring Ini(const wchar_t* section, const wchar_t* key) {
    return kx::TIniFile(settings_).ReadString(section, key, L"<missing>");
  }
  static std::wstring Word(const wchar_t* key) { return kx::MultiLang->Translate(key); }
  bool Asked(const std::wstring& text) const {
    for (const TMessage& m : messages_)
      if (m.text == text) return true;
    return false;
  }

  TDefragRestart restartDouble_;
  FakeRestoreLibrary library_;
  fs::path folder_;
  std::wstring settings_;
  std::vector<TMessage> messages_;
  // Every message box is answered Yes unless a test replaces this.
  std::function<int(const std::wstring&)> answer_ = [](const std::wstring&) { return IDYES; };
  std::vector<std::wstring> errors_;
  // The default is 2^40 bytes, far more than any test hive needs.
  int64_t free_ = int64_t{1} << 40;
  std::vector<int> drives_;
  std::unique_ptr<tessa::TDimmerForm> dimmer_;
};

TEST_F(DefragWindowTest, AnalysesBehindTheDimmedScreenThenDefragmentsWithARestorePointAndOffersTheRestart) {
  AddWorthwhileHives();
  Options(false, true);
  std::vector<std::wstring> readings;
  int refreshes = 0;
  tessa::DefragWindowLinks.RefreshMainWindow = [&] { ++refreshes; };
  std::wstring sizeSaved;

  Run([&](Tfrm_Defrag& form) {
    EXPECT_EQ(form.Caption(), L"Registry Defragmentation");
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbOverview);
    EXPECT_EQ(form.btnAnalyze.Caption(), L"Analyse");
    EXPECT_EQ(form.ClientWidth(), 615);
    EXPECT_EQ(form.ClientHeight(), 450);
    // The hook runs as each hive is begun, with a 0-based index, so the bar position is expected
    // at index + 1.
    form.OnReadingHive = [&](int index) {
      readings.push_back(form.lblReadingHive.Caption());
      // While the thread works: dimmed, Close greyed, busy cursor, one bar step per hive begun.
      EXPECT_TRUE(IsWindowVisible(tessa::DimmerForm->Handle()));
      EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbAnalyzing);
      EXPECT_TRUE(CloseGreyed(form));
      EXPECT_EQ(fw::App().ScreenCursor(), IDC_APPSTARTING);
      EXPECT_EQ(form.pbAnalyzing.Max(), 3);
      EXPECT_EQ(form.pbAnalyzing.Position(), index + 1);
      EXPECT_TRUE(tessatest::PrivilegeEnabled(L"SeBackupPrivilege"));
      EXPECT_TRUE(tessatest::PrivilegeEnabled(L"SeRestorePrivilege"));
    };
    Click(form.btnAnalyze);

    EXPECT_EQ(drives_, std::vector<int>{3}) << "the Windows drive C: is drive 3";
    ASSERT_EQ(messages_.size(), 1u);
    // The confirmation is four translated lines joined by "\r", and it is the only message before
    // the analysis.
    EXPECT_EQ(messages_[0].text, Word(L"LDEFRAGMSGBOX1") + L"\r" + Word(L"LDEFRAGMSGBOX2") + L"\r" +
                                     Word(L"LDEFRAGMSGBOX3") + L"\r" + Word(L"LDEFRAGMSGBOX4"));
    EXPECT_EQ(messages_[0].caption, tessa::ProgramTitle);
    EXPECT_EQ(messages_[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_TRUE(errors_.empty()) << tbase::WideToUtf8(errors_.empty() ? L"" : errors_[0]);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[0].rfind(L"Reading HKEY_", 0), 0u) << tbase::WideToUtf8(readings[0]);
    EXPECT_NE(readings[0].find(L" (1/3)"), std::wstring::npos) << tbase::WideToUtf8(readings[0]);
    EXPECT_NE(readings[2].find(L" (3/3)"), std::wstring::npos);

    // Everything of the analysis is over before the evaluation.
    EXPECT_FALSE(IsWindowVisible(tessa::DimmerForm->Handle()));
    EXPECT_FALSE(CloseGreyed(form));
    EXPECT_EQ(fw::App().ScreenCursor(), nullptr);
    EXPECT_FALSE(tessatest::PrivilegeEnabled(L"SeBackupPrivilege"));
    EXPECT_FALSE(tessatest::PrivilegeEnabled(L"SeRestorePrivilege"));
    EXPECT_EQ(form.pbAnalyzing.Position(), 3);

    ASSERT_EQ(form.pgDefrag.ActivePage(), &form.tbAnalyzeResults);
    int64_t current = 0, copies = 0;
    for (const tessa::THive& hive : Hives) {
      EXPECT_TRUE(hive.Compacted);
      current += hive.HiveSize;
      copies += hive.NewSize;
    }
    // The expected percent is computed the same way as for the label, from the sizes that the
    // analysis stored in Hives.
    const int32_t percent = kx::PercentOf(copies, current);
    EXPECT_EQ(form.lblCurrentSize.Caption(), kx::TBConversionSize::BytesToKB(current));
    EXPECT_EQ(form.lblNewSize.Caption(),
              kx::TBConversionSize::BytesToKB(copies) + L" (" + std::to_wstring(percent) + L"%)");
    sizeSaved = form.lblSizeSaved.Caption();
    EXPECT_EQ(sizeSaved, kx::TBConversionSize::BytesToKB(current - copies));
    EXPECT_EQ(form.pbComp.Position(), percent);
    EXPECT_EQ(form.lblStatus.Caption(), Word(L"LTOOFRAGMENTS"));
    EXPECT_EQ(form.lblOptionBackupReg.Caption(), L"Disabled");
    EXPECT_EQ(form.lblOptionBackupRestore.Caption(), L"Enabled");
    EXPECT_EQ(form.DefaultButton(), &form.btnDefrag);
    EXPECT_EQ(form.btnClose2.Caption(), L"Cancel");
    EXPECT_TRUE(form.btnClose2.Showing());
    // The screen may still show the analysing page for a moment after the switch; the first
    // picture makes the display catch up, the second is the one to look at.
    const std::wstring picture = (fs::current_path() / L"frmDefrag.png").wstring();
    tessatest::SaveScreenshot(form.Handle(), picture);
    EXPECT_TRUE(tessatest::SaveScreenshot(form.Handle(), picture));

    // The comparison table lists the three analysed hives.
    size_t rows = 0;
    // The task is posted first because clicking the label opens the table window in its own modal
    // loop. The task runs inside that loop, counts the rows and closes the table, so the click can
    // return.
    tessatest::PostToLoop([&] {
      ASSERT_TRUE(tessatest::PumpUntil([&] { return tessa::frm_TableDefrag != nullptr; }));
      rows = static_cast<size_t>(tessa::frm_TableDefrag->lvTable.Count());
      tessa::frm_TableDefrag->Close();
    });
    form.lblSeeTable.Click();
    EXPECT_EQ(rows, 3u);

    messages_.clear();
    Click(form.btnDefrag);
    EXPECT_TRUE(errors_.empty()) << tbase::WideToUtf8(errors_.empty() ? L"" : errors_[0]);
    EXPECT_TRUE(messages_.empty());
    // The restore point is set, begun and ended, before the first hive is scheduled.
    ASSERT_EQ(library_.requests.size(), 2u);
    EXPECT_EQ(library_.requests[0].dwEventType, static_cast<DWORD>(BEGIN_SYSTEM_CHANGE));
    EXPECT_EQ(std::wstring(library_.requests[0].szDescription), tessa::ProgramTitle);
    EXPECT_EQ(library_.requests[1].dwEventType, static_cast<DWORD>(END_SYSTEM_CHANGE));
    EXPECT_EQ(library_.requests[1].llSequenceNumber, 4711);
    EXPECT_FALSE(form.pnlRestorePoint.Visible());
    // The panel is centred in the 615-pixel client width and sits 50 pixels above the vertical
    // centre of the results page.
    EXPECT_EQ(form.pnlRestorePoint.Left(), (615 - form.pnlRestorePoint.Width()) / 2);
    EXPECT_EQ(form.pnlRestorePoint.Top(), (form.tbAnalyzeResults.Height() - form.pnlRestorePoint.Height()) / 2 - 50);

    ASSERT_EQ(restartDouble_.calls.size(), 3u);
    for (const tessa::THive& hive : Hives) {
      // Backups are off here, so no .tsbkp file is left. The copies stay because they were handed
      // over for replacement.
      EXPECT_FALSE(FileExists(hive.LogicalPath + L".tsbkp")) << "backups are not kept";
      EXPECT_TRUE(FileExists(hive.TempPath)) << "the copies are Windows's now";
    }
    EXPECT_EQ(tessa::ReadNeedRestart(), true);
    EXPECT_NE(Ini(L"Overview", L"LastDefrag"), L"<missing>");
    EXPECT_EQ(Ini(L"Overview", L"SizeDifference"), sizeSaved);
    EXPECT_EQ(Ini(L"Overview", L"Percent"), tessa::PercentSavedText(current, copies));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbReboot);
    EXPECT_FALSE(form.btnDefrag.Enabled());
    EXPECT_FALSE(form.btnClose2.Enabled());

    // Restart answered No changes nothing; Yes clears "NeedRestart" before the restart.
    answer_ = [](const std::wstring&) { return IDNO; };
    Click(form.btnRestart);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, Word(L"LRESTARTMSGBOX"));
    EXPECT_EQ(messages_[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(restartDouble_.reboots, 0);
    EXPECT_TRUE(tessa::ReadNeedRestart());
    answer_ = [](const std::wstring&) { return IDYES; };
    Click(form.btnRestart);
    EXPECT_EQ(restartDouble_.reboots, 1);
    EXPECT_FALSE(restartDouble_.needRestartAtReboot);
    EXPECT_FALSE(tessa::ReadNeedRestart());
    Click(form.btnLater);
  });
  // Hives is emptied when the window closes, while the three handed-over copies remain on disk.
  EXPECT_TRUE(Hives.empty());
  EXPECT_EQ(CopiesOnDisk().size(), 3u) << "closing after Defragment leaves the copies for Windows";
}

TEST_F(DefragWindowTest, ASavingTooSmallSaysNotNecessaryAndClosingDeletesTheCopies) {
  // Two small hives save too little, so the analysis ends on the not-necessary page. Their copies
  // exist until the window closes.
  AddHive({L"Small", 1000});
  AddHive({L"Other", 2000});
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbNotNecessary);
    EXPECT_EQ(form.lblNotNecessary.Caption(), Word(L"LNOFRAGMENTS"));
    EXPECT_EQ(form.lblResults2.Caption(), Word(L"LRESULTS"));
    EXPECT_EQ(CopiesOnDisk().size(), 2u);
    EXPECT_TRUE(errors_.empty());
    Click(form.btnClose3);
  });
  EXPECT_TRUE(CopiesOnDisk().empty());
  EXPECT_TRUE(Hives.empty());
  EXPECT_TRUE(restartDouble_.calls.empty());
}

TEST_F(DefragWindowTest, CopiesOfHalfTheSizeOrLessAreAFailedAnalysis) {
  // A hive file of 700000 bytes whose copy is a few hundred: "saves" nearly all of it.
  AddHive({L"Suspicious", 700000});
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1].text, L"An error occurred during analysis. Process aborted. Please contact our support.");
    EXPECT_EQ(messages_[1].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(errors_, std::vector<std::wstring>{L"Error: Show Analysis Information."});
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbOverview);
    Click(form.btnClose);
  });
  EXPECT_TRUE(CopiesOnDisk().empty());
}

TEST_F(DefragWindowTest, StopDuringTheFirstHiveFinishesItThenClosesAndDeletesItsCopy) {
  AddHive({L"First", 1000});
  AddHive({L"Second", 1000});
  AddHive({L"Third", 1000});
  int readings = 0;
  bool compactedAtStop = false;
  Run([&](Tfrm_Defrag& form) {
    // Stop is clicked from inside the first hive's callback. That hive is still finished, the
    // other two are never begun, and only its copy exists.
    form.OnReadingHive = [&](int) {
      ++readings;
      Click(form.btnStop);
    };
    Click(form.btnAnalyze);
    EXPECT_EQ(readings, 1);
    EXPECT_FALSE(form.btnStop.Enabled());
    EXPECT_EQ(form.lblReadingHive.Caption(), Word(L"LSTOPPROCESS"));
    compactedAtStop = Hives.size() == 3 && Hives[0].Compacted && !Hives[1].Compacted && !Hives[2].Compacted;
    EXPECT_EQ(CopiesOnDisk().size(), 1u);
    EXPECT_FALSE(IsWindowVisible(tessa::DimmerForm->Handle()));
    EXPECT_FALSE(tessatest::PrivilegeEnabled(L"SeBackupPrivilege"));
    // No close by the script: the window closes by itself when Analyse returns.
    form.OnReadingHive = nullptr;
  });
  EXPECT_TRUE(compactedAtStop);
  EXPECT_TRUE(CopiesOnDisk().empty());
  EXPECT_TRUE(Hives.empty());
}

TEST_F(DefragWindowTest, AnAnalysisThatWroteNoCopyIsAnErrorAndAnalyseCanBeTriedAgain) {
  // No test hive in hivelist: nothing to save.
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    EXPECT_EQ(errors_, std::vector<std::wstring>{L"Error: Current Registry Size Error."});
    EXPECT_FALSE(IsWindowVisible(tessa::DimmerForm->Handle()));
    EXPECT_FALSE(CloseGreyed(form));
    EXPECT_EQ(fw::App().ScreenCursor(), nullptr);
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbOverview);
    EXPECT_TRUE(form.btnAnalyze.Showing());
  });
}

// Wine shows every volume as NTFS; a FAT volume comes in through the engine's volume query.
TEST_F(DefragWindowTest, AProgramFolderWithoutAccessListsRefusesTheAnalysisBeforeTheScreenIsDimmed) {
  // The volume query reports FAT32 without access lists. The refusal comes before dimming, so no
  // copy is ever written.
  AddWorthwhileHives();
  tessa::SetVolumeQuery([](const std::wstring&, std::wstring& fileSystem, bool& accessLists) {
    fileSystem = L"FAT32";
    accessLists = false;
    return true;
  });
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].rfind(L"Error: the program's folder ", 0), 0u) << tbase::WideToUtf8(errors_[0]);
    EXPECT_NE(errors_[0].find(L"lies on a FAT32 volume, which keeps no access lists"), std::wstring::npos);
    EXPECT_FALSE(IsWindowVisible(tessa::DimmerForm->Handle()));
    EXPECT_FALSE(CloseGreyed(form));
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbOverview);
    EXPECT_TRUE(CopiesOnDisk().empty());
  });
}

TEST_F(DefragWindowTest, APendingRestartRefusesAnAnalysis) {
  AddHive({L"Small", 1000});
  // With a restart pending, the refusal comes before the hives are loaded and before free space is
  // checked.
  tessa::WriteNeedRestart(true);
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, Word(L"LREDEFRAGRESTART"));
    EXPECT_TRUE(Hives.empty()) << "nothing loaded";
    EXPECT_TRUE(drives_.empty());
    EXPECT_FALSE(IsWindowVisible(tessa::DimmerForm->Handle()));
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbOverview);
  });
  EXPECT_TRUE(CopiesOnDisk().empty());
}

TEST_F(DefragWindowTest, FreeSpaceMustHoldTheHivesTotal) {
  AddHive({L"Small", 1000});
  AddHive({L"Other", 3000});
  struct Case {
    int64_t free;
    bool refused;
  } cases[] = {{3999, true}, {4000, false}, {-1, true}};
  for (const Case& c : cases) {
    free_ = c.free;
    messages_.clear();
    answer_ = [](const std::wstring&) { return IDNO; };
    Run([&](Tfrm_Defrag& form) {
      Click(form.btnAnalyze);
      ASSERT_EQ(messages_.size(), 1u);
      if (c.refused) {
        EXPECT_EQ(messages_[0].text, L"Not enough free space to defrag. Check and try again.");
        EXPECT_EQ(messages_[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
      } else {
        EXPECT_NE(messages_[0].text.find(Word(L"LDEFRAGMSGBOX4")), std::wstring::npos) << "the confirmation";
      }
      EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbOverview);
    });
    EXPECT_TRUE(CopiesOnDisk().empty()) << c.free;
  }
}

TEST_F(DefragWindowTest, WithoutRestorePointAndWithBackupsKeptTheBackupsStay) {
  AddWorthwhileHives();
  Options(false, false);
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    ASSERT_EQ(form.pgDefrag.ActivePage(), &form.tbAnalyzeResults);
    EXPECT_EQ(form.lblOptionBackupReg.Caption(), L"Disabled");
    // The options window, opened from the results page, turns the backups on.
    tessa::DefragWindowLinks.ShowOptions = [] { tessa::WriteKeepRegistryFiles(true); };
    form.lblBackupOptions.Click();
    EXPECT_EQ(form.lblOptionBackupReg.Caption(), L"Enabled");
    EXPECT_EQ(form.lblOptionBackupRestore.Caption(), L"Disabled");
    Click(form.btnDefrag);
    EXPECT_TRUE(library_.requests.empty()) << "no restore point";
    EXPECT_EQ(restartDouble_.calls.size(), 3u);
    for (const tessa::THive& hive : Hives) EXPECT_TRUE(FileExists(hive.LogicalPath + L".tsbkp"));
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbReboot);
  });
}

TEST_F(DefragWindowTest, WithoutSystemRestoreTheOptionShowsNotSupported) {
  AddWorthwhileHives();
  Options(false, true);
  // The loader returns no module, so the restore option reads "Not supported" and
  // FRestorePointEnabled is false.
  library_.loads = false;
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    EXPECT_EQ(form.lblOptionBackupRestore.Caption(), L"Not supported");
    EXPECT_FALSE(form.FRestorePointEnabled);
  });
}

TEST_F(DefragWindowTest, WhenNoHiveCanBeScheduledTheUserIsToldAndNoRestartIsRecorded) {
  AddWorthwhileHives();
  Options(false, false);
  // Every ReplaceHive call fails, so nothing is scheduled. NeedRestart and LastDefrag stay
  // unwritten, Defragment is disabled, and Close2 remains enabled.
  restartDouble_.result = ERROR_ACCESS_DENIED;
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    ASSERT_EQ(form.pgDefrag.ActivePage(), &form.tbAnalyzeResults);
    Click(form.btnDefrag);
    EXPECT_EQ(errors_, std::vector<std::wstring>{Word(L"LNOTHINGSCHEDULED")});
    EXPECT_FALSE(tessa::ReadNeedRestart());
    EXPECT_EQ(Ini(L"Overview", L"LastDefrag"), L"<missing>");
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbAnalyzeResults);
    EXPECT_FALSE(form.btnDefrag.Enabled());
    EXPECT_TRUE(form.btnClose2.Enabled());
    Click(form.btnClose2);
  });
  EXPECT_EQ(restartDouble_.reboots, 0);
  EXPECT_TRUE(CopiesOnDisk().empty());
}

TEST_F(DefragWindowTest, APartialReplacementIsReportedAndRecordsOnlyWhatWasScheduled) {
  AddWorthwhileHives();
  Options(false, false);
  // An earlier backup of the hive that Windows will refuse: it stays, whatever the option says.
  tessatest::WriteFile(FilePath(L"Small") + L".tsbkp", "earlier backup");
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    ASSERT_EQ(form.pgDefrag.ActivePage(), &form.tbAnalyzeResults);
    const tessa::THive* small = Find(L"Small");
    const tessa::THive* large = Find(L"Large");
    ASSERT_TRUE(small && large);
    // Only the copy of Small is refused. Its earlier backup stays, and SizeDifference counts only
    // the two scheduled hives: before minus Small's size against after minus Small's new size.
    restartDouble_.refused = {small->TempPath};
    const int64_t smallBefore = small->HiveSize, smallAfter = small->NewSize;
    int64_t before = 0, after = 0;
    for (const tessa::THive& hive : Hives) before += hive.HiveSize, after += hive.NewSize;
    messages_.clear();
    Click(form.btnDefrag);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, L"1 of 3 registry files could not be scheduled for replacement and stay as they are.");
    EXPECT_EQ(tessatest::ReadFile(FilePath(L"Small") + L".tsbkp"), "earlier backup");
    EXPECT_FALSE(FileExists(FilePath(L"Large") + L".tsbkp"));
    EXPECT_EQ(Ini(L"Overview", L"SizeDifference"), tessa::SizeDifferenceText(before - smallBefore, after - smallAfter));
    EXPECT_TRUE(tessa::ReadNeedRestart());
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbReboot);
  });
}

TEST_F(DefragWindowTest, AnErrorAfterSomeHivesWereScheduledStillRecordsTheirRestart) {
  AddWorthwhileHives();
  Options(false, false);
  // The third ReplaceHive throws after two hives were scheduled. The restart is still recorded for
  // those two, and the third copy is deleted.
  restartDouble_.failAtCall = 2;
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    ASSERT_EQ(form.pgDefrag.ActivePage(), &form.tbAnalyzeResults);
    Click(form.btnDefrag);
    EXPECT_EQ(errors_, std::vector<std::wstring>{L"Error: replacement broke off"});
    EXPECT_TRUE(tessa::ReadNeedRestart()) << "two hives are swapped at the next start";
    EXPECT_NE(Ini(L"Overview", L"LastDefrag"), L"<missing>");
    EXPECT_EQ(form.pgDefrag.ActivePage(), &form.tbReboot);
  });
  EXPECT_EQ(CopiesOnDisk().size(), 2u) << "the copy not handed over is gone";
}

TEST_F(DefragWindowTest, AFailedRestorePointLetsTheUserKeepTheRegistryAsItIs) {
  AddWorthwhileHives();
  Options(false, true);
  library_.result = FALSE;
  // Only the restore-point question gets No; every other message is answered Yes.
  answer_ = [this](const std::wstring& text) {
    return text.find(L"Restore point") != std::wstring::npos ? IDNO : IDYES;
  };
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    ASSERT_EQ(form.pgDefrag.ActivePage(), &form.tbAnalyzeResults);
    Click(form.btnDefrag);
    // The question says why, as the system words the service's status.
    EXPECT_EQ(messages_.back().text,
              Word(L"LRESTOREPOINTFAILED") + L"\r\r" + fw::SysErrorMessage(ERROR_SERVICE_DISABLED) + L" (1058)");
    // Declining leaves everything unscheduled with both buttons enabled, and the copies remain
    // until Close2 deletes them.
    EXPECT_TRUE(restartDouble_.calls.empty());
    EXPECT_FALSE(tessa::ReadNeedRestart());
    EXPECT_TRUE(form.btnDefrag.Enabled());
    EXPECT_TRUE(form.btnClose2.Enabled());
    EXPECT_EQ(CopiesOnDisk().size(), 3u);
    Click(form.btnClose2);
  });
  EXPECT_TRUE(CopiesOnDisk().empty()) << "closing from the results page deletes the copies";
  EXPECT_TRUE(Hives.empty());
}

TEST_F(DefragWindowTest, ARefusedRestartKeepsTheRestartPending) {
  AddWorthwhileHives();
  Options(true, false);
  // Reboot reports a refusal, so the window reports LRESTARTREFUSED and NeedRestart stays set for
  // a later attempt.
  restartDouble_.rebootResult = false;
  Run([&](Tfrm_Defrag& form) {
    Click(form.btnAnalyze);
    Click(form.btnDefrag);
    ASSERT_EQ(form.pgDefrag.ActivePage(), &form.tbReboot);
    Click(form.btnRestart);
    EXPECT_EQ(restartDouble_.reboots, 1);
    EXPECT_EQ(errors_, std::vector<std::wstring>{Word(L"LRESTARTREFUSED")});
    EXPECT_TRUE(tessa::ReadNeedRestart());
  });
}

}  // namespace
