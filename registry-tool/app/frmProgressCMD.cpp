#include "frmProgressCMD.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "unitArtwork.h"
#include "unitRegistryFunc.h"

namespace tessa {

using kx::Word;

Tfrm_ProgressCMD* frm_ProgressCMD = nullptr;

namespace {

constexpr int kClientWidth = 480;
constexpr int kClientHeight = 115;

}  // namespace

Tfrm_ProgressCMD::Tfrm_ProgressCMD() {
  SetBorderStyle(fw::BorderStyle::Single);
  SetBorderIcons(true, true, false);
  SetClientSize(kClientWidth, kClientHeight);
  SetDoubleBuffered(true);
  SetFont(TextFont());
  for (fw::Label* label : {&lblProgress, &lblNumberCurrent, &lblReadingHive}) label->SetTransparent(true);
  lblProgress.SetFontStyle(true, false);
  lblNumberCurrent.SetAlignment(fw::Alignment::Right);
  // A long key path loses its middle, never the hive's own name at its end.
  lblReadingHive.SetEllipsis(fw::Ellipsis::Path);
  tmrDefrag.SetEnabled(false);
  tmrDefrag.SetInterval(1000);
  tmrDefrag.OnTimer = [this](fw::Timer& sender) { tmrDefragTimer(sender); };
  OnCreate = On(&Tfrm_ProgressCMD::FormCreate);
  OnShow = On(&Tfrm_ProgressCMD::FormShow);
  OnClose = [this](fw::Control& sender, fw::CloseAction& action) { FormClose(sender, action); };
  Layout({
      {imgBackground, L"imgBackground", nullptr, 0, 0, kClientWidth, kClientHeight},
      {lblProgress, L"lblProgress", nullptr, 16, 16, 448, 16},
      {pbAnalyzing, L"pbAnalyzing", nullptr, 16, 42, 448, 18},
      {lblNumberCurrent, L"lblNumberCurrent", nullptr, 384, 74, 80, 16, L"1/12"},
      {lblReadingHive, L"lblReadingHive", nullptr, 16, 74, 360, 16, L"Reading: /REGISTRY/SOFTWARE"},
  });
}

void Tfrm_ProgressCMD::FormCreate(fw::Control&) {
  // A light gradient under the program's accent line, without a band.
  imgBackground.SetPicture(BandedPicture(kClientWidth, kClientHeight, 0, kColourPanelTop, kColourPanelBottom));
  imgBackground.SetStretch(true);
}

// The application object of this class library has no window on the taskbar, so there is none to
// hide: the window itself stands for the program there.
void Tfrm_ProgressCMD::FormShow(fw::Control&) {
  SetCaption(Word(L"LDEFRAGMENT"));
  lblProgress.SetCaption(Word(L"LPROGRESS"));
  tmrDefrag.SetEnabled(true);
}

void Tfrm_ProgressCMD::FormClose(fw::Control&, fw::CloseAction&) {
  // Closed before the second was up: the work must not start on a window that is gone.
  tmrDefrag.SetEnabled(false);
  ClearHives();
}

void Tfrm_ProgressCMD::tmrDefragTimer(fw::Timer&) {
  tmrDefrag.SetEnabled(false);
  RunCommandLineDefrag();
}

void Tfrm_ProgressCMD::RunCommandLineDefrag() {
  fw::ScreenCursorScope hourglass(IDC_WAIT);
  // Without hivelist nothing is done, and the window stays as it was until the user closes it.
  if (!LoadHives(false)) return;
  pbAnalyzing.SetMax(static_cast<int>(Hives.size()));
  CompactHivesWithProgress(pbAnalyzing, lblReadingHive, lblNumberCurrent);
  std::vector<size_t> scheduled;
  ReplaceHives(scheduled);
  // A restart without a scheduled hive would change nothing. A restart that Windows accepts ends
  // the session, and one that it refuses leaves the window open.
  if (fw::App().Tag == 1 && !scheduled.empty()) {
    RestartActions().Reboot();
    return;
  }
  Close();
}

}  // namespace tessa
