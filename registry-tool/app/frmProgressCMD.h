// The only window of a defragmentation started with -DEFRAG: a second after it shows, it loads the
// hive table, compacts every hive with a visible progress, schedules the replacements, and then
// restarts Windows or closes. It asks nothing.
//
// Program start sets the application's tag (1: a forced restart at the end when a hive was
// scheduled, 0: close) and shows the window with kx::ShowFormModal(frm_ProgressCMD); the program
// ends when it returns. Whatever ends the run but an accepted restart closes the window, and what
// went wrong is written through ProgressCMDRun.WriteLine, as -DEFRAG without the window does.
#pragma once

#include <functional>
#include <string>

#include "components.h"
#include "forms.h"

namespace tessa {

// What the window's run reports to program start, which outlives the window.
struct TUnattendedRun {
  // One line of the report for each refused hive and each failure; nothing is written when empty.
  std::function<void(const std::wstring& line)> WriteLine;
  // 1 when an error ended the run or nothing was scheduled, else 0.
  int ExitCode = 0;
};
extern TUnattendedRun ProgressCMDRun;

class Tfrm_ProgressCMD : public fw::Form {
 public:
  Tfrm_ProgressCMD();

  void FormCreate(fw::Control& sender);
  void FormShow(fw::Control& sender);
  void FormClose(fw::Control& sender, fw::CloseAction& action);
  void tmrDefragTimer(fw::Timer& sender);
  void RunCommandLineDefrag();

  fw::Image imgBackground;
  fw::Label lblProgress;
  fw::ProgressBar pbAnalyzing;
  fw::Label lblNumberCurrent;
  fw::Label lblReadingHive;
  fw::Timer tmrDefrag;
};

extern Tfrm_ProgressCMD* frm_ProgressCMD;

}  // namespace tessa
