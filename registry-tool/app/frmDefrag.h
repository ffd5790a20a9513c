// The defragmentation window: analyses the registry behind the dimmed screen, shows what a
// defragmentation would save, has the compacted copies replace the hives at the next restart
// (after an optional System Restore point) and offers the restart.
//
// Shown modally and centred, and freed when it closes: kx::ShowFormModal(frm_Defrag). Its
// threads reach it through frm_Defrag while it waits for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Brenmoor_INIFiles.h"
#include "Brenmoor_JustifyLabel.h"
#include "forms.h"
#include "kx_frm.h"
#include "threads.h"

namespace tessa {

// What the evaluation of an analysis decides from the two totals.
enum class TAnalysisVerdict {
  NotNecessary,  // the copies save 512000 bytes or less
  Failed,        // the copies are half the current size or smaller: they cannot be trusted
  Defragment     // the results page with Defragment
};
// percent: the new total as a whole percentage of the current one (0 when that is 0).
TAnalysisVerdict EvaluateAnalysis(int64_t currentSize, int64_t newSizeTotal, int32_t& percent);

// Free bytes of a drive by number (1 = A, 3 = C), -1 when the drive cannot be read.
using TDiskFreeFunction = std::function<int64_t(int drive)>;
// Tests pretend other free space; an empty function restores the real query.
void SetDiskFreeFunction(TDiskFreeFunction function);

// The windows that this one opens or refreshes live in other modules; the program connects them
// at start. An empty function does nothing.
struct TDefragWindowLinks {
  std::function<void()> ShowOptions;        // the options window, modally
  std::function<void()> RefreshMainWindow;  // the main window's overview after a defragmentation
  std::function<void()> ShowReport;         // the report of the defragmentation
};
extern TDefragWindowLinks DefragWindowLinks;

class Tfrm_Defrag : public fw::Form {
 public:
  Tfrm_Defrag();

  void FormCreate(fw::Control& sender);
  void FormShow(fw::Control& sender);
  void FormClose(fw::Control& sender, fw::CloseAction& action);
  void btnAnalyzeClick(fw::Control& sender);
  void btnStopClick(fw::Control& sender);
  void btnCloseClick(fw::Control& sender);
  void btnClose2Click(fw::Control& sender);
  void btnClose3Click(fw::Control& sender);
  void lblBackupOptionsClick(fw::Control& sender);
  void lblSeeTableClick(fw::Control& sender);
  void btnDefragClick(fw::Control& sender);
  void btnRestartClick(fw::Control& sender);
  void btnLaterClick(fw::Control& sender);
  void btnReportClick(fw::Control& sender);

  void ShowBackupOptions();
  // Fills the size labels; false (back on the overview page) when the analysis failed.
  bool ShowAnalysisResults(int32_t& percent);
  bool AnalysisFailed(int32_t percent);
  void SaveOverview();

  fw::Image imgBackground;
  fw::Label lblTitle;
  fw::Label lblDescription;
  fw::PageControl pgDefrag;

  fw::TabSheet tbOverview;
  fw::Label lblProblemSolution;
  kx::TBJustifyLabel lblMainText;
  kx::TBJustifyLabel lblBenefit;
  fw::Label lblSteps, lblStep1, lblStep2, lblStep3;
  fw::Label lblAnalyze;
  fw::Button btnAnalyze;
  fw::Button btnClose;

  fw::TabSheet tbAnalyzing;
  fw::Label lblAnalyzing;
  fw::Label lblReadingHive;
  fw::ProgressBar pbAnalyzing;
  fw::ProgressBar AdvWiiProgressBar1;
  fw::Button btnStop;

  fw::TabSheet tbAnalyzeResults;
  fw::Label lblResults;
  fw::Label lblFragmentation;
  fw::Label lblSeeTable;
  fw::ProgressBar pbComp;
  kx::TBJustifyLabel lblStatus;
  fw::Label lblCurrentRegistrySize, lblCurrentSize;
  fw::Label lblNewRegistrySize, lblNewSize;
  fw::Label lblSizeDifference, lblSizeSaved;
  fw::Label lblBackups;
  fw::Label lblBackupOptions;
  fw::Label lblBackRegFiles, lblOptionBackupReg;
  fw::Label lblBackRestore, lblOptionBackupRestore;
  fw::Button btnDefrag;
  fw::Button btnClose2;
  fw::Panel pnlRestorePoint;
  fw::Image imgRestoreWait;
  fw::Label lblCreatingRestore;

  fw::TabSheet tbNotNecessary;
  fw::Label lblResults2;
  fw::Label lblNotNecessary;
  fw::Button btnClose3;

  fw::TabSheet tbReboot;
  fw::Label lblDefragCompleted, lblFinished;
  fw::Label lblReport;
  fw::Button btnReport;
  fw::Image imgNeedRestart;
  fw::Label lblNeedRestart;
  fw::Button btnRestart;
  fw::Button btnLater;

  std::wstring FSizeDifferenceText;
  std::wstring FPercentText;
  kx::TDateTime FAnalysisStart = 0;
  kx::TDateTime FAnalysisEnd = 0;
  int64_t FCurrentSize = 0;
  // An analysis ran and its copies were not handed to the replacement: they are the window's.
  bool FAnalysed = false;
  bool FRestorePointEnabled = false;
  bool FKeepBackups = false;
  // Added up by the analysis thread's synchronised calls.
  int64_t FNewSizeTotal = 0;

  // Shared with the worker threads; each has one writer.
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FAnalysisDone{false};
  std::atomic<bool> FRestoreDone{false};
  // Written by the restore-point thread before FRestoreDone: whether the point was made.
  std::atomic<bool> FRestorePointMade{false};
  // Written by the restore-point thread before FRestoreDone: why no point was made, as the
  // system words it; empty when one was.
  std::wstring FRestorePointFailure;

  // Runs on the window thread after the analysing page names hive `index`; tests stop an
  // analysis at a chosen hive with it.
  std::function<void(int index)> OnReadingHive;

 private:
  void DimForAnalysis();
  void UndimAfterAnalysis();
  bool dimmed_ = false;
};

// Sets the restore point before any hive is touched; started by Defragment, running at once, and
// frees itself when it ends. It reaches the window through frm_Defrag.
class Thread_Restore : public fw::Thread {
 protected:
  void Execute() override;
};

extern Tfrm_Defrag* frm_Defrag;

}  // namespace tessa
