// The only window of a defragmentation started with -DEFRAG: a second after it shows, it loads the
// hive table, compacts every hive with a visible progress, schedules the replacements, and then
// restarts Windows or closes. It asks nothing.
//
// Program start sets the application's tag (1: a forced restart at the end when a hive was
// scheduled, 0: close) and shows the window with kx::ShowFormModal(frm_ProgressCMD); the program
// ends when it returns. An error that stops the run reaches the application's error report and
// leaves the window open.
#pragma once

#include "components.h"
#include "forms.h"

namespace tessa {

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
