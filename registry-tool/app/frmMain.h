// The registry defragmenter's main window: the overview of the last defragmentation, the state of
// the update check, and the ways to the other windows. Program start creates it in every mode but
// the maintenance options; only the windowed program shows it, and its closing ends that program.
#pragma once

#include <windows.h>

#include "forms.h"

namespace tessa {

class THTTPUpdate;

class Tfrm_Main : public fw::Form {
 public:
  Tfrm_Main();

  // Update state, overview and every caption anew; starts an update check when "AutoUpdate" is
  // on, also while another one runs. The options window and the defragmentation window call it
  // after they changed what it shows.
  void RefreshMainWindow();
  void LoadOverview();

  void FormCreate(fw::Control& sender);
  void FormShow(fw::Control& sender);
  void FormClose(fw::Control& sender, fw::CloseAction& action);
  void FormCloseQuery(fw::Control& sender, bool& canClose);
  void lblOptionsClick(fw::Control& sender);
  void lblHelpClick(fw::Control& sender);
  void lblAboutClick(fw::Control& sender);
  void lblMoreInfoClick(fw::Control& sender);
  void lblDefragClick(fw::Control& sender);
  void lblRegInfoClick(fw::Control& sender);
  void imgDefragClick(fw::Control& sender);
  void imgRegInfoClick(fw::Control& sender);
  void imgDefragMouseEnter(fw::Control& sender);
  void imgDefragMouseLeave(fw::Control& sender);
  void imgRegInfoMouseEnter(fw::Control& sender);
  void imgRegInfoMouseLeave(fw::Control& sender);
  // Hover effects of the menu links and of the bold links.
  void MenuLinkMouseEnter(fw::Control& sender);
  void MenuLinkMouseLeave(fw::Control& sender);
  void BoldLinkMouseEnter(fw::Control& sender);
  void BoldLinkMouseLeave(fw::Control& sender);

  fw::Image imgBackground;
  fw::Image imgOptions, imgHelp, imgAbout;
  fw::Label lblOptions, lblHelp, lblAbout;
  fw::Label lblVersion;
  fw::Image imgOverview;
  fw::Label lblOverview;
  fw::Label lblTitleLastDefrag, lblLastDefrag;
  fw::Label lblTitleSizeRecovered, lblSizeRecovered;
  fw::Label lblTitlePercent, lblPercent;
  fw::Image imgWouldLike;
  fw::Label lblWouldLike;
  fw::Image imgDefrag;
  fw::Label lblDefrag;
  fw::Image imgRegInfo;
  fw::Label lblRegInfo;
  fw::Image imgUpdateLatest, imgUpdateNew, imgUpdateDisabled;
  fw::Label lblUpdates, lblUpdate, lblMoreInfo;

 protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

extern Tfrm_Main* frm_Main;

// The latest running update check, or null; cleared once no check runs any more.
extern THTTPUpdate* UpdateThread;

// Window thread: stops every running update check and handles messages until each has sent its
// end message. The main window's close and the end of the program run it, so that no check
// outlives the windows it reports to; the end of a stopped check does not wait for the server.
void StopUpdateChecks();

}  // namespace tessa
