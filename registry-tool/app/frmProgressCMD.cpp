#include "frmProgressCMD.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "kx_rgf.h"
#include "unitArtwork.h"
#include "unitRegistryFunc.h"

namespace tessa {

using kx::Word;

Tfrm_ProgressCMD* frm_ProgressCMD = nullptr;
TUnattendedRun ProgressCMDRun;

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
  // clang-format off
  Layout({
      {.control = imgBackground, .name = L"imgBackground", .left = 0, .top = 0, .width = kClientWidth, .height = kClientHeight},
      {.control = lblProgress, .name = L"lblProgress", .left = 16, .top = 16, .width = 448, .height = 16},
      {.control = pbAnalyzing, .name = L"pbAnalyzing", .left = 16, .top = 42, .width = 448, .height = 18},
      {.control = lblNumberCurrent, .name = L"lblNumberCurrent", .left = 384, .top = 74, .width = 80, .height = 16, .caption = L"1/12"},
      {.control = lblReadingHive, .name = L"lblReadingHive", .left = 16, .top = 74, .width = 360, .height = 16, .caption = L"Reading: /REGISTRY/SOFTWARE"}
  });
  // clang-format on
}

void Tfrm_ProgressCMD::FormCreate(fw::Control&) {
  // A window closed before its run began changed nothing.
  ProgressCMDRun.ExitCode = 0;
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
  const auto progress = [this](size_t index, size_t count) {
    if (index == 0) pbAnalyzing.SetMax(static_cast<int>(count));
    pbAnalyzing.SetPosition(pbAnalyzing.Position() + 1);
    lblReadingHive.SetCaption(Word(L"LDEFRAGNOW") + L" " + kx::RootKeyName(Hives[index].RootKey) + L"\\" +
                              Hives[index].Key);
    lblNumberCurrent.SetCaption(std::to_wstring(index) + L"/" + std::to_wstring(count));
    fw::App().ProcessMessages();
  };
  const TLineWriter writeLine = [](const std::wstring& line) {
    if (ProgressCMDRun.WriteLine) ProgressCMDRun.WriteLine(line);
  };
  TDefragOutcome outcome;
  ProgressCMDRun.ExitCode = DefragFromCommandLine(fw::App().Tag == 1, writeLine, progress, outcome);
  // A restart that Windows accepts ends the session, and the window waits for it. Every other
  // end, a failure included, closes it: an unattended run has nobody to close it, and what went
  // wrong is on the report's lines.
  if (outcome.Restarted) return;
  Close();
}

}  // namespace tessa
