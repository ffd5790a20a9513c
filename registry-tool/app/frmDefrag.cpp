/*
 * Runs the registry defragmentation as a paged wizard: overview, analysing, results, not
 * necessary, and reboot. Analyse checks for a pending restart and free space, asks for
 * confirmation, and prepares the temporary folder. It then dims the screen and starts
 * TAnalyzeRegistry, processing messages until FAnalysisDone is set, and compares the current and
 * new hive sizes to pick the results page or the not-necessary page. Defragment can first run
 * Thread_Restore with the same kind of wait, then calls DefragmentHives, records the pending
 * restart and overview, and moves to the reboot page. Both threads write fields of the window
 * through frm_Defrag, and DefragWindowLinks is the window's only way to call back into the main
 * window.
 */
#include "frmDefrag.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <exception>
#include <initializer_list>
#include <memory>
#include <utility>

#include "Brenmoor_Multilanguage.h"
#include "RestorePointClient.h"
#include "UnitDimmer.h"
#include "application.h"
#include "exceptiontext.h"
#include "frmTableDefrag.h"
#include "kx_fad.h"
#include "kx_win.h"
#include "scopeguard.h"
#include "sysutils.h"
#include "threadRegistry.h"
#include "unitArtwork.h"
#include "unitConsts.h"
#include "unitRegistryFunc.h"
#include "unitSettings.h"

namespace tessa {

using kx::FillNumbers;
using kx::Word;

// The analysis and restore threads write their results through this pointer, so it must point at
// the live window for as long as either thread runs.
Tfrm_Defrag* frm_Defrag = nullptr;
// Each callback in it is checked before it is called, so any of them can be left empty.
TDefragWindowLinks DefragWindowLinks;

namespace {

constexpr int kClientWidth = 615;
constexpr int kClientHeight = 450;
constexpr int kBandHeight = 64;
constexpr int kPagesTop = 70;
constexpr int kPageWidth = kClientWidth;
// 450 - 70 = 380, the height of every page, which leaves the band with the title and description
// above the pages.
constexpr int kPageHeight = kClientHeight - kPagesTop;
// A saving up to this many bytes is not worth a restart.
constexpr int64_t kWorthwhileSaving = 512000;
// A copy at half the hive's size or smaller means that something went wrong with the save.
constexpr int32_t kLowestTrustedPercent = 50;

// A function-local static, built on first use, which avoids any order of initialisation between
// files; it stays empty until SetDiskFreeFunction fills it.
TDiskFreeFunction& DiskFreeOverride() {
  static TDiskFreeFunction function;
  return function;
}

// Drive 1 is A and 26 is Z, so drive 3 builds the root "C:\". Returns -1 out of range or when the
// query fails; otherwise returns the bytes available to this caller, which can be fewer than the
// disk's total free space.
int64_t DiskFree(int drive) {
  if (DiskFreeOverride()) return DiskFreeOverride()(drive);
  if (drive < 1 || drive > 26) return -1;
  const wchar_t root[] = {static_cast<wchar_t>(L'A' + drive - 1), L':', L'\\', 0};
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(root, &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

// The Windows folder's first letter, upper-cased, minus 64 gives the drive number: 'C' is 67, so
// 3. An empty folder path or a failed query gives -1, and that is below any hive total, so
// btnAnalyzeClick then refuses to go on.
int64_t FreeBytesOfWindowsDrive() {
  const std::wstring windows = kx::TBWindowsFolders::GetWindowsFolder();
  if (windows.empty()) return -1;
  return DiskFree(static_cast<int>(std::towupper(windows[0])) - 64);
}

// A failure of System Restore as the system words it, with its code.
std::wstring RestorePointFailure(uint32_t code) {
  // Code 5, for example, gives the system's text for it followed by " (5)".
  return fw::SysErrorMessage(code) + L" (" + std::to_wstring(code) + L")";
}

// Returns the button the user pressed, such as IDYES, for the caller to compare.
int Ask(const std::wstring& text, UINT flags) {
  return fw::App().ShowMessageBox(text, fw::App().Title, flags);
}

// Processes messages, the threads' synchronised calls included, until the flag is set. Nothing
// may end this wait early: the thread still reaches the window through frm_Defrag.
void WaitWhileProcessingMessages(const std::atomic<bool>& done) {
  // Any exception from a message handler goes to the application's handler, so the loop keeps
  // going; letting it out would end the wait while the thread still works.
  while (!done) {
    try {
      fw::App().ProcessMessages();
    } catch (...) {
      fw::App().HandleException(std::current_exception());
    }
    // Sleeps until input arrives or 10 ms pass, so the loop neither spins nor misses the flag for
    // long.
    if (!done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

}  // namespace

// With current 10,000,000 and new 9,600,000, the saving of 400,000 is no more than 512,000, so the
// result is NotNecessary and percent stays 0. With a larger saving, a percent of 51 gives
// Defragment, while 50 or less gives Failed.
TAnalysisVerdict EvaluateAnalysis(int64_t currentSize, int64_t newSizeTotal, int32_t& percent) {
  percent = 0;
  if (currentSize - newSizeTotal <= kWorthwhileSaving) return TAnalysisVerdict::NotNecessary;
  percent = kx::PercentOf(newSizeTotal, currentSize);
  return percent > kLowestTrustedPercent ? TAnalysisVerdict::Defragment : TAnalysisVerdict::Failed;
}

// Replaces any earlier override; passing an empty function brings back the real query of the
// drive.
void SetDiskFreeFunction(TDiskFreeFunction function) {
  DiskFreeOverride() = std::move(function);
}

// Only styles, fonts and positions are set here; every caption comes from the language in
// FormShow, so it can be refreshed later.
Tfrm_Defrag::Tfrm_Defrag() {
  SetBorderStyle(fw::BorderStyle::Single);
  SetBorderIcons(true, true, false);
  SetClientSize(kClientWidth, kClientHeight);
  SetDoubleBuffered(true);
  SetColor(ColorRef(kColourWhite));
  SetFont(TextFont());
  lblTitle.SetTransparent(true);
  lblTitle.SetFont(TitleFont(-18));
  lblDescription.SetTransparent(true);
  lblDescription.SetFont(TextFont(kColourWhite));
  for (fw::Label* heading :
       std::initializer_list<fw::Label*>{&lblProblemSolution, &lblSteps, &lblAnalyzing, &lblResults, &lblResults2,
                                         &lblBackups, &lblDefragCompleted}) {
    heading->SetTransparent(true);
    heading->SetFont(HeadingFont());
  }
  // Transparent so the banded background picture shows behind the text on every page.
  for (fw::Label* label : std::initializer_list<fw::Label*>{&lblMainText,
                                                            &lblBenefit,
                                                            &lblStep1,
                                                            &lblStep2,
                                                            &lblStep3,
                                                            &lblAnalyze,
                                                            &lblReadingHive,
                                                            &lblFragmentation,
                                                            &lblSeeTable,
                                                            &lblStatus,
                                                            &lblCurrentRegistrySize,
                                                            &lblCurrentSize,
                                                            &lblNewRegistrySize,
                                                            &lblNewSize,
                                                            &lblSizeDifference,
                                                            &lblSizeSaved,
                                                            &lblBackupOptions,
                                                            &lblBackRegFiles,
                                                            &lblOptionBackupReg,
                                                            &lblBackRestore,
                                                            &lblOptionBackupRestore,
                                                            &lblNotNecessary,
                                                            &lblFinished,
                                                            &lblReport,
                                                            &lblNeedRestart}) {
    label->SetTransparent(true);
  }
  for (fw::Label* label : std::initializer_list<fw::Label*>{&lblNotNecessary, &lblFinished}) label->SetWordWrap(true);
  // A long key path loses its middle, never the hive's own name at its end.
  lblReadingHive.SetEllipsis(fw::Ellipsis::Path);
  for (fw::Label* bold : std::initializer_list<fw::Label*>{&lblSizeDifference, &lblSizeSaved, &lblNeedRestart})
    bold->SetFont(BoldFont());
  lblBenefit.SetFont(BoldFont());
  lblStatus.SetFont(BoldFont(kColourVerdict));
  // These two labels act as links: they get the link font, a hand cursor, and right alignment
  // against the right end of their rows.
  for (fw::Label* link : {&lblSeeTable, &lblBackupOptions}) {
    link->SetFont(LinkFont());
    link->SetCursor(IDC_HAND);
    link->SetAlignment(fw::Alignment::Right);
  }
  // With a maximum of 100, the analysis percent can be used directly as the bar's position.
  pbComp.SetMax(100);
  pbComp.SetShowPercent(true);
  pnlRestorePoint.SetBevel(fw::Panel::BevelKind::Raised);
  pnlRestorePoint.SetColor(ColorRef(kColourWhite));
  lblCreatingRestore.SetFont(BoldFont());
  lblCreatingRestore.SetTransparent(true);
  OnCreate = On(&Tfrm_Defrag::FormCreate);
  OnShow = On(&Tfrm_Defrag::FormShow);
  OnClose = [this](fw::Control& sender, fw::CloseAction& action) { FormClose(sender, action); };

  // buttonTop = 380 - 44 = 336, left1 = 615 - 216 = 399 and left2 = 615 - 112 = 503, so one or two
  // 96-pixel buttons sit at the bottom right of each page.
  const int buttonTop = kPageHeight - 44, left1 = kPageWidth - 216, left2 = kPageWidth - 112;
  const int w = kPageWidth - 40;
  // clang-format off
  Layout({
      {.control = imgBackground, .name = L"imgBackground", .left = 0, .top = 0, .width = kClientWidth, .height = kClientHeight},
      {.control = lblTitle, .name = L"lblTitle", .left = 20, .top = 10, .width = w, .height = 26},
      {.control = lblDescription, .name = L"lblDescription", .left = 20, .top = 40, .width = w, .height = 16},
      {.control = pgDefrag, .name = L"pgDefrag", .left = 0, .top = kPagesTop, .width = kPageWidth, .height = kPageHeight},
      {.control = tbOverview, .name = L"tbOverview", .parent = &pgDefrag, .left = 0, .top = 0, .width = kPageWidth, .height = kPageHeight},
      {.control = lblProblemSolution, .name = L"lblProblemSolution", .parent = &tbOverview, .left = 20, .top = 8, .width = w, .height = 18},
      {.control = lblMainText, .name = L"lblMainText", .parent = &tbOverview, .left = 20, .top = 32, .width = w, .height = 58},
      {.control = lblBenefit, .name = L"lblBenefit", .parent = &tbOverview, .left = 20, .top = 96, .width = w, .height = 44},
      {.control = lblSteps, .name = L"lblSteps", .parent = &tbOverview, .left = 20, .top = 150, .width = w, .height = 18},
      {.control = lblStep1, .name = L"lblStep1", .parent = &tbOverview, .left = 36, .top = 174, .width = w - 16, .height = 16},
      {.control = lblStep2, .name = L"lblStep2", .parent = &tbOverview, .left = 36, .top = 194, .width = w - 16, .height = 16},
      {.control = lblStep3, .name = L"lblStep3", .parent = &tbOverview, .left = 36, .top = 214, .width = w - 16, .height = 16},
      {.control = lblAnalyze, .name = L"lblAnalyze", .parent = &tbOverview, .left = 20, .top = 250, .width = w, .height = 16},
      {.control = btnAnalyze, .name = L"btnAnalyze", .parent = &tbOverview, .left = left1, .top = buttonTop, .width = 96, .height = 28, .handler = On(&Tfrm_Defrag::btnAnalyzeClick)},
      {.control = btnClose, .name = L"btnClose", .parent = &tbOverview, .left = left2, .top = buttonTop, .width = 96, .height = 28, .handler = On(&Tfrm_Defrag::btnCloseClick)},
      {.control = tbAnalyzing, .name = L"tbAnalyzing", .parent = &pgDefrag, .left = 0, .top = 0, .width = kPageWidth, .height = kPageHeight},
      {.control = lblAnalyzing, .name = L"lblAnalyzing", .parent = &tbAnalyzing, .left = 20, .top = 40, .width = w, .height = 20},
      {.control = lblReadingHive, .name = L"lblReadingHive", .parent = &tbAnalyzing, .left = 20, .top = 84, .width = w, .height = 16},
      {.control = pbAnalyzing, .name = L"pbAnalyzing", .parent = &tbAnalyzing, .left = 20, .top = 110, .width = w, .height = 22},
      {.control = AdvWiiProgressBar1, .name = L"AdvWiiProgressBar1", .parent = &tbAnalyzing, .left = 20, .top = 150, .width = w, .height = 8},
      {.control = btnStop, .name = L"btnStop", .parent = &tbAnalyzing, .left = left2, .top = buttonTop, .width = 96, .height = 28, .handler = On(&Tfrm_Defrag::btnStopClick)},
      {.control = tbAnalyzeResults, .name = L"tbAnalyzeResults", .parent = &pgDefrag, .left = 0, .top = 0, .width = kPageWidth, .height = kPageHeight},
      {.control = lblResults, .name = L"lblResults", .parent = &tbAnalyzeResults, .left = 20, .top = 8, .width = w, .height = 18},
      {.control = lblFragmentation, .name = L"lblFragmentation", .parent = &tbAnalyzeResults, .left = 20, .top = 36, .width = 300, .height = 16},
      {.control = lblSeeTable, .name = L"lblSeeTable", .parent = &tbAnalyzeResults, .left = 330, .top = 36, .width = w - 310, .height = 16, .handler = On(&Tfrm_Defrag::lblSeeTableClick)},
      {.control = pbComp, .name = L"pbComp", .parent = &tbAnalyzeResults, .left = 20, .top = 56, .width = w, .height = 22},
      {.control = lblStatus, .name = L"lblStatus", .parent = &tbAnalyzeResults, .left = 20, .top = 86, .width = w, .height = 32},
      {.control = lblCurrentRegistrySize, .name = L"lblCurrentRegistrySize", .parent = &tbAnalyzeResults, .left = 20, .top = 126, .width = 260, .height = 16},
      {.control = lblCurrentSize, .name = L"lblCurrentSize", .parent = &tbAnalyzeResults, .left = 290, .top = 126, .width = 240, .height = 16},
      {.control = lblNewRegistrySize, .name = L"lblNewRegistrySize", .parent = &tbAnalyzeResults, .left = 20, .top = 146, .width = 260, .height = 16},
      {.control = lblNewSize, .name = L"lblNewSize", .parent = &tbAnalyzeResults, .left = 290, .top = 146, .width = 240, .height = 16},
      {.control = lblSizeDifference, .name = L"lblSizeDifference", .parent = &tbAnalyzeResults, .left = 20, .top = 166, .width = 260, .height = 16},
      {.control = lblSizeSaved, .name = L"lblSizeSaved", .parent = &tbAnalyzeResults, .left = 290, .top = 166, .width = 240, .height = 16},
      {.control = lblBackups, .name = L"lblBackups", .parent = &tbAnalyzeResults, .left = 20, .top = 200, .width = 300, .height = 18},
      {.control = lblBackupOptions, .name = L"lblBackupOptions", .parent = &tbAnalyzeResults, .left = 330, .top = 202, .width = w - 310, .height = 16, .handler = On(&Tfrm_Defrag::lblBackupOptionsClick)},
      {.control = lblBackRegFiles, .name = L"lblBackRegFiles", .parent = &tbAnalyzeResults, .left = 20, .top = 226, .width = 260, .height = 16},
      {.control = lblOptionBackupReg, .name = L"lblOptionBackupReg", .parent = &tbAnalyzeResults, .left = 290, .top = 226, .width = 240, .height = 16},
      {.control = lblBackRestore, .name = L"lblBackRestore", .parent = &tbAnalyzeResults, .left = 20, .top = 246, .width = 260, .height = 16},
      {.control = lblOptionBackupRestore, .name = L"lblOptionBackupRestore", .parent = &tbAnalyzeResults, .left = 290, .top = 246, .width = 240, .height = 16},
      {.control = btnDefrag, .name = L"btnDefrag", .parent = &tbAnalyzeResults, .left = left1, .top = buttonTop, .width = 96, .height = 28, .handler = On(&Tfrm_Defrag::btnDefragClick)},
      {.control = btnClose2, .name = L"btnClose2", .parent = &tbAnalyzeResults, .left = left2, .top = buttonTop, .width = 96, .height = 28, .handler = On(&Tfrm_Defrag::btnClose2Click)},
      {.control = pnlRestorePoint, .name = L"pnlRestorePoint", .parent = &tbAnalyzeResults, .left = 0, .top = 0, .width = 320, .height = 64},
      {.control = imgRestoreWait, .name = L"imgRestoreWait", .parent = &pnlRestorePoint, .left = 14, .top = 16, .width = 32, .height = 32},
      {.control = lblCreatingRestore, .name = L"lblCreatingRestore", .parent = &pnlRestorePoint, .left = 56, .top = 24, .width = 254, .height = 16},
      {.control = tbNotNecessary, .name = L"tbNotNecessary", .parent = &pgDefrag, .left = 0, .top = 0, .width = kPageWidth, .height = kPageHeight},
      {.control = lblResults2, .name = L"lblResults2", .parent = &tbNotNecessary, .left = 20, .top = 8, .width = w, .height = 18},
      {.control = lblNotNecessary, .name = L"lblNotNecessary", .parent = &tbNotNecessary, .left = 20, .top = 40, .width = w, .height = 34},
      {.control = btnClose3, .name = L"btnClose3", .parent = &tbNotNecessary, .left = left2, .top = buttonTop, .width = 96, .height = 28, .handler = On(&Tfrm_Defrag::btnClose3Click)},
      {.control = tbReboot, .name = L"tbReboot", .parent = &pgDefrag, .left = 0, .top = 0, .width = kPageWidth, .height = kPageHeight},
      {.control = lblDefragCompleted, .name = L"lblDefragCompleted", .parent = &tbReboot, .left = 20, .top = 8, .width = w, .height = 18},
      {.control = lblFinished, .name = L"lblFinished", .parent = &tbReboot, .left = 20, .top = 34, .width = w, .height = 34},
      {.control = lblReport, .name = L"lblReport", .parent = &tbReboot, .left = 20, .top = 96, .width = 420, .height = 16},
      {.control = btnReport, .name = L"btnReport", .parent = &tbReboot, .left = left2, .top = 90, .width = 96, .height = 28, .handler = On(&Tfrm_Defrag::btnReportClick)},
      {.control = imgNeedRestart, .name = L"imgNeedRestart", .parent = &tbReboot, .left = 20, .top = 144, .width = 32, .height = 32},
      {.control = lblNeedRestart, .name = L"lblNeedRestart", .parent = &tbReboot, .left = 62, .top = 152, .width = w - 42, .height = 16},
      {.control = btnRestart, .name = L"btnRestart", .parent = &tbReboot, .left = left1, .top = buttonTop, .width = 96, .height = 28, .handler = On(&Tfrm_Defrag::btnRestartClick)},
      {.control = btnLater, .name = L"btnLater", .parent = &tbReboot, .left = left2, .top = buttonTop, .width = 96, .height = 28, .handler = On(&Tfrm_Defrag::btnLaterClick)}
  });
  // clang-format on
}

// Clearing FAnalysed means that a close before any analysis deletes no temporary copies.
void Tfrm_Defrag::FormCreate(fw::Control&) {
  FAnalysed = false;
  // A band behind the title and description over a light gradient.
  imgBackground.SetPicture(BandedPicture(kClientWidth, kClientHeight, kBandHeight, kColourWhite, kColourPageBottom));
  imgRestoreWait.SetPicture(RingSignPicture(kColourBandBottom));
  imgNeedRestart.SetPicture(RingSignPicture(kColourAccent));
  // Hidden until btnDefragClick centres it and shows it while a restore point is made.
  pnlRestorePoint.SetVisible(false);
  pgDefrag.SetActivePage(tbOverview);
}

// Also called again from lblBackupOptionsClick, so every caption set here must be safe to set
// again at any time.
void Tfrm_Defrag::FormShow(fw::Control&) {
  SetCaption(Word(L"LDEFRAGTITLE"));
  lblTitle.SetCaption(Word(L"LDEFRAGTITLE"));
  lblDescription.SetCaption(Word(L"LDEFRAGDESCRIPTION"));
  lblProblemSolution.SetCaption(Word(L"LTITLEPROBLEM"));
  lblMainText.SetCaption(Word(L"LMAINTEXT"));
  lblBenefit.SetCaption(Word(L"LBENEFITS"));
  lblSteps.SetCaption(Word(L"LTITLESTEPS"));
  lblStep1.SetCaption(Word(L"LSTEP1"));
  lblStep2.SetCaption(Word(L"LSTEP2"));
  lblStep3.SetCaption(Word(L"LSTEP3"));
  lblAnalyze.SetCaption(Word(L"LTITLEANALYZE"));
  btnAnalyze.SetCaption(Word(L"LANALYZEBUTTON"));
  btnClose.SetCaption(Word(L"LCLOSEBUTTON"));
  lblAnalyzing.SetCaption(Word(L"LSTATUSANALYZING"));
  btnStop.SetCaption(Word(L"LSTOPBUTTON"));
  lblResults.SetCaption(Word(L"LRESULTS"));
  lblFragmentation.SetCaption(Word(L"LREGISTRYFRAGMENTATION"));
  lblSeeTable.SetCaption(Word(L"LNAMEREPORT"));
  lblStatus.SetCaption(Word(L"LTOOFRAGMENTS"));
  lblCurrentRegistrySize.SetCaption(Word(L"LCURRENTSIZE"));
  lblNewRegistrySize.SetCaption(Word(L"LNEWSIZE"));
  lblSizeDifference.SetCaption(Word(L"LSIZEDIFFERENCE"));
  lblBackups.SetCaption(Word(L"LBACKUPS"));
  lblBackupOptions.SetCaption(Word(L"LMENUOPTIONS"));
  lblBackRegFiles.SetCaption(Word(L"LBACKREGFILES"));
  lblBackRestore.SetCaption(Word(L"LBACKRESTORE"));
  btnDefrag.SetCaption(Word(L"LDEFRAGBUTTON"));
  btnClose2.SetCaption(Word(L"LCANCELBUTTON"));
  pnlRestorePoint.SetCaption(Word(L"LCREATINGRESTORE"));
  lblCreatingRestore.SetCaption(pnlRestorePoint.Caption());
  lblResults2.SetCaption(lblResults.Caption());
  lblNotNecessary.SetCaption(Word(L"LNOFRAGMENTS"));
  btnClose3.SetCaption(btnClose.Caption());
  lblDefragCompleted.SetCaption(Word(L"LDEFRAGCOMPLETED"));
  lblFinished.SetCaption(Word(L"LFINISHED"));
  lblReport.SetCaption(Word(L"LHTMLREPORT"));
  btnReport.SetCaption(Word(L"LREPORTBUTTON"));
  lblNeedRestart.SetCaption(Word(L"LRESTARTREQUIRED"));
  btnRestart.SetCaption(Word(L"LRESTARTBUTTON"));
  btnLater.SetCaption(Word(L"LLATERBUTTON"));
  // Each of these buttons sits on a different page: Analyse, Stop, Defragment, Restart, and Close
  // on the not-necessary page.
  for (fw::Button* button : {&btnAnalyze, &btnStop, &btnDefrag, &btnRestart, &btnClose3}) button->SetDefault(true);
}

// btnDefragClick clears FAnalysed before defragmenting, so from then on a close leaves the
// temporary copies on disk; a refused restore point sets it back.
void Tfrm_Defrag::FormClose(fw::Control&, fw::CloseAction&) {
  if (FAnalysed) {
    for (const THive& hive : Hives) {
      if (!hive.TempPath.empty() && kx::TBFilesX64::FileExists(hive.TempPath))
        kx::TBFilesX64::DeleteFile(hive.TempPath);
    }
  }
  // Runs on every close, whether or not an analysis took place.
  ClearHives();
}

// The overlay fades in first and this window is brought to the front afterwards, so the window
// stays above the dark overlay. dimmed_ is set even without an overlay, so Close and Alt+Tab are
// still given back later.
void Tfrm_Defrag::DimForAnalysis() {
  if (DimmerForm != nullptr) DimmerForm->FadeIn();
  dimmed_ = true;
  kx::SetCloseGrayed(Handle(), true);
  BringToFront();
  pgDefrag.SetActivePage(tbAnalyzing);
  kx::SetAltTabBlocked(Handle(), true);
}

// Called both directly and from the scope guard in btnAnalyzeClick; dimmed_ makes the second call
// do nothing.
void Tfrm_Defrag::UndimAfterAnalysis() {
  if (!dimmed_) return;
  dimmed_ = false;
  // Fades out before hiding, so the screen lightens gradually instead of jumping back to full
  // brightness.
  if (DimmerForm != nullptr) DimmerForm->FadeOut();
  kx::SetAltTabBlocked(Handle(), false);
  if (DimmerForm != nullptr) DimmerForm->Hide();
  kx::SetCloseGrayed(Handle(), false);
}

void Tfrm_Defrag::btnAnalyzeClick(fw::Control&) {
  // The hives from the last defragmentation still wait for a restart, so a new analysis is refused
  // until then.
  if (tessa::ReadNeedRestart()) {
    Ask(Word(L"LREDEFRAGRESTART"), MB_OK);
    return;
  }
  LoadHives(false);
  // The free space must at least match the total hive size before anything is copied.
  if (FreeBytesOfWindowsDrive() < TotalHiveSize(false)) {
    Ask(L"Not enough free space to defrag. Check and try again.", MB_OK | MB_ICONWARNING);
    return;
  }
  const std::wstring question = Word(L"LDEFRAGMSGBOX1") + L"\r" + Word(L"LDEFRAGMSGBOX2") + L"\r" +
                                Word(L"LDEFRAGMSGBOX3") + L"\r" + Word(L"LDEFRAGMSGBOX4");
  if (Ask(question, MB_YESNO | MB_ICONWARNING) != IDYES) return;

  fw::ScreenCursorScope cursor(IDC_APPSTARTING);
  // Zeroed before the thread runs, so sizes from an earlier analysis can't be carried over into
  // this one.
  FNewSizeTotal = 0;
  FCurrentSize = 0;
  int32_t percent = 0;
  // The copies hold password hashes: the folder must be sound before anything is saved, and a
  // failure is reported before the screen is dimmed.
  PrepareTempFolder();

  // Whatever ends this handler, the screen is not left dimmed with Close and Alt+Tab blocked.
  const tbase::ScopeGuard undim([this] { UndimAfterAnalysis(); });
  DimForAnalysis();
  // Lets the overlay and the analysing page paint before the thread starts.
  fw::App().ProcessMessages();
  // One step per hive, e.g. 5 hives give a bar from 0 to 5.
  pbAnalyzing.SetMax(static_cast<int>(Hives.size()));
  pbAnalyzing.SetPosition(0);
  btnStop.SetEnabled(true);

  // Both flags are reset before the thread starts. The wait below ends only when FAnalysisDone
  // becomes true. FStopRequested can be set meanwhile by btnStopClick, which runs from the
  // messages processed during the wait.
  FAnalysisDone = false;
  FStopRequested = false;
  FAnalysisStart = kx::Now();
  // The thread object is handed over by unique_ptr, so this handler keeps no pointer to it.
  fw::Thread::Start(std::make_unique<TAnalyzeRegistry>());
  WaitWhileProcessingMessages(FAnalysisDone);

  // Takes effect when this handler returns; the copies are then deleted by the close.
  if (FStopRequested) Close();
  pbAnalyzing.SetPosition(pbAnalyzing.Max());
  pbAnalyzing.Repaint();
  FAnalysisEnd = kx::Now();
  // Only set after the thread has ended, so from now on a close deletes the temporary copies.
  FAnalysed = true;
  // Undims before any message box or exception below, so these are not shown over a dark screen;
  // the guard's later call then does nothing.
  UndimAfterAnalysis();

  FCurrentSize = TotalHiveSize(true);
  if (FCurrentSize <= 0) {
    // Nothing was saved: Analyse can be tried again instead of waiting on a page whose Stop has
    // nothing left to stop.
    pgDefrag.SetActivePage(tbOverview);
    // The exception leaves the handler; the overview page was set first so the user can start a
    // new analysis.
    throw fw::Exception(L"Error: Current Registry Size Error.");
  }
  // The same 512,000-byte threshold as EvaluateAnalysis: 10,000,000 current and 9,600,000 new
  // bytes save only 400,000, which goes to the not-necessary page.
  if (FCurrentSize - FNewSizeTotal > kWorthwhileSaving) {
    lblStatus.SetCaption(Word(L"LTOOFRAGMENTS"));
    // A false result means the percent was 50 or less; the error has already been shown and the
    // page switched to the overview.
    if (!ShowAnalysisResults(percent)) throw fw::Exception(L"Error: Show Analysis Information.");
    // percent was filled by ShowAnalysisResults and matches the bar's maximum of 100.
    pbComp.SetPosition(percent);
    pbComp.Repaint();
    ShowBackupOptions();
    fw::App().ProcessMessages();
    pgDefrag.SetActivePage(tbAnalyzeResults);
  } else {
    pgDefrag.SetActivePage(tbNotNecessary);
  }
}

// Shows the sizes and the percent in any case. It then returns false on an untrusted percent, and
// otherwise keeps the saving and percent texts for SaveOverview. A new size giving 75 passes; one
// giving 50 fails.
bool Tfrm_Defrag::ShowAnalysisResults(int32_t& percent) {
  lblCurrentSize.SetCaption(kx::TBConversionSize::BytesToKB(FCurrentSize));
  percent = kx::PercentOf(FNewSizeTotal, FCurrentSize);
  lblNewSize.SetCaption(kx::TBConversionSize::BytesToKB(FNewSizeTotal) + L" (" + std::to_wstring(percent) + L"%)");
  if (AnalysisFailed(percent)) {
    pgDefrag.SetActivePage(tbOverview);
    return false;
  }
  lblSizeSaved.SetCaption(tessa::SizeDifferenceText(FCurrentSize, FNewSizeTotal));
  FSizeDifferenceText = lblSizeSaved.Caption();
  FPercentText = tessa::PercentSavedText(FCurrentSize, FNewSizeTotal);
  return true;
}

// 50 and below counts as failed; 51 passes.
bool Tfrm_Defrag::AnalysisFailed(int32_t percent) {
  if (percent > kLowestTrustedPercent) return false;
  Ask(L"An error occurred during analysis. Process aborted. Please contact our support.", MB_OK | MB_ICONERROR);
  return true;
}

// Refreshes both backup flags from the settings. When the restore point interface can't be loaded,
// FRestorePointEnabled stays false, so btnDefragClick skips the restore point entirely.
void Tfrm_Defrag::ShowBackupOptions() {
  FRestorePointEnabled = false;
  FKeepBackups = false;
  if (tessa::ReadKeepRegistryFiles()) {
    FKeepBackups = true;
    lblOptionBackupReg.SetCaption(Word(L"LENABLED"));
  } else {
    lblOptionBackupReg.SetCaption(Word(L"LDISABLED"));
  }
  // The guard frees the interface on every way out, including an exception from ReadRestorePoint.
  const tbase::ScopeGuard freeClient([] { kx::FreeRestorePointApi(); });
  if (kx::LoadRestorePointApi()) {
    FRestorePointEnabled = tessa::ReadRestorePoint();
    lblOptionBackupRestore.SetCaption(Word(FRestorePointEnabled ? L"LENABLED" : L"LDISABLED"));
  } else {
    lblOptionBackupRestore.SetCaption(Word(L"LNOTSUPPORTED"));
  }
}

// Runs during the analysis wait. Disabling the button keeps a second click from doing anything.
// When the flag is set, btnAnalyzeClick closes the window after the thread ends.
void Tfrm_Defrag::btnStopClick(fw::Control&) {
  btnStop.SetEnabled(false);
  lblReadingHive.SetCaption(Word(L"LSTOPPROCESS"));
  lblReadingHive.Repaint();
  FStopRequested = true;
}

void Tfrm_Defrag::lblBackupOptionsClick(fw::Control&) {
  if (DefragWindowLinks.ShowOptions) DefragWindowLinks.ShowOptions();
  // Reread after the options window, since its settings may have changed the backup choices.
  ShowBackupOptions();
  // The options window may have changed the language.
  FormShow(*this);
}

// Blocks until the table window is closed.
void Tfrm_Defrag::lblSeeTableClick(fw::Control&) {
  kx::ShowFormModal(frm_TableDefrag);
}

void Tfrm_Defrag::btnCloseClick(fw::Control&) {
  Close();
}

void Tfrm_Defrag::btnClose2Click(fw::Control&) {
  Close();
}

void Tfrm_Defrag::btnClose3Click(fw::Control&) {
  Close();
}

// Ends a restore point even when beginning it failed, and reports the first failure: begun 0 with
// ended 5 gives the text for 5. Exceptions are caught, so FRestoreDone is always set; without it
// the window's wait would never end.
void Thread_Restore::Execute() {
  // Why no restore point was made, for the question that follows; empty when one was.
  std::wstring failure;
  try {
    if (kx::LoadRestorePointApi()) {
      int64_t sequence = 0;
      const uint32_t begun = kx::BeginRestorePoint(sequence, ProgramTitle);
      const uint32_t ended = kx::EndRestorePoint(sequence);
      if (begun != 0) {
        failure = RestorePointFailure(begun);
      } else if (ended != 0) {
        failure = RestorePointFailure(ended);
      }
    } else {
      // A missing restore point interface is reported as a module that was not found.
      failure = RestorePointFailure(ERROR_MOD_NOT_FOUND);
    }
  } catch (...) {
    failure = tbase::ExceptionText(std::current_exception());
  }
  // Freed outside the try, so it runs whether or not an exception occurred.
  kx::FreeRestorePointApi();
  frm_Defrag->FRestorePointFailure = failure;
  frm_Defrag->FRestorePointMade = failure.empty();
  // Last: once it is set, the window goes on.
  frm_Defrag->FRestoreDone = true;
}

void Tfrm_Defrag::btnDefragClick(fw::Control&) {
  fw::ScreenCursorScope cursor(IDC_APPSTARTING);
  // From here on a close leaves the temporary copies, which the defragmentation itself uses.
  FAnalysed = false;
  // Both buttons are disabled and repainted at once, so neither can be clicked again while the
  // work below blocks the window.
  btnDefrag.SetEnabled(false);
  btnDefrag.Repaint();
  btnClose2.SetEnabled(false);
  btnClose2.Repaint();
  // Only the reboot page leaves Cancel disabled; on every other way out the window can be closed.
  tbase::ScopeGuard cancelAgain([this] { btnClose2.SetEnabled(true); });

  if (FRestorePointEnabled) {
    const int width = tbAnalyzeResults.Width(), height = tbAnalyzeResults.Height();
    // Centred on the page and raised by 50: a 615 by 380 page and a 320 by 64 panel give left 147
    // and top 108.
    pnlRestorePoint.SetBounds(width / 2 - pnlRestorePoint.Width() / 2, height / 2 - pnlRestorePoint.Height() / 2 - 50,
                              pnlRestorePoint.Width(), pnlRestorePoint.Height());
    pnlRestorePoint.SetVisible(true);
    // Paints the panel before the thread starts.
    fw::App().ProcessMessages();
    FRestorePointMade = false;
    FRestoreDone = false;
    // The thread reports back through frm_Defrag; the wait ends when it sets FRestoreDone.
    fw::Thread::Start(std::make_unique<Thread_Restore>());
    WaitWhileProcessingMessages(FRestoreDone);
    pnlRestorePoint.SetVisible(false);
    fw::App().ProcessMessages();
    // The user asked for the restore point as a way back; replacing the registry without it is
    // for the user to decide.
    if (!FRestorePointMade &&
        Ask(Word(L"LRESTOREPOINTFAILED") + L"\r\r" + FRestorePointFailure, MB_YESNO | MB_ICONWARNING) != IDYES) {
      // Going back to the results page: the copies are deleted again on close, and Defragment can
      // be retried; the guard re-enables Cancel.
      FAnalysed = true;
      btnDefrag.SetEnabled(true);
      return;
    }
  }

  // The analysis loaded and compacted the hives; the restart is the user's to ask for.
  TDefragRequest request;
  request.LoadAndCompact = false;
  request.DeleteBackups = !FKeepBackups;
  TDefragOutcome outcome;
  std::exception_ptr failure;
  // Errors are held rather than passed on, so whatever outcome recorded before the error is still
  // saved below.
  try {
    DefragmentHives(request, outcome);
  } catch (...) {
    failure = std::current_exception();
  }
  // Hives that Windows accepted before an error are swapped at the next start whatever follows,
  // so they are recorded like any other.
  const std::vector<size_t>& scheduled = outcome.Scheduled;
  const size_t compacted = outcome.Compacted.size();
  if (scheduled.empty()) {
    // Nothing was scheduled: the original error is passed on if there was one; otherwise the
    // generic message is shown.
    if (failure) std::rethrow_exception(failure);
    throw fw::Exception(Word(L"LNOTHINGSCHEDULED"));
  }
  // With 5 hives compacted but only 3 scheduled, the warning is filled with 2 and 5, and the
  // saving texts are recomputed from the scheduled hives only.
  if (scheduled.size() < compacted) {
    // What is recorded and shown as done is what Windows will do.
    FSizeDifferenceText = tessa::SizeDifferenceText(outcome.ScheduledHiveSize, outcome.ScheduledNewSize);
    FPercentText = tessa::PercentSavedText(outcome.ScheduledHiveSize, outcome.ScheduledNewSize);
    // Given an error, the warning is skipped, because the error is rethrown at the end instead.
    if (!failure) {
      Ask(FillNumbers(Word(L"LPARTIALSCHEDULE"), {compacted - scheduled.size(), compacted}), MB_OK | MB_ICONWARNING);
    }
  }
  // The next Analyse is then refused at its first check until a restart clears this.
  tessa::WriteNeedRestart(true);
  SaveOverview();
  if (DefragWindowLinks.RefreshMainWindow) DefragWindowLinks.RefreshMainWindow();
  // Keeps Cancel disabled: on the reboot page only Restart and Later are offered.
  cancelAgain.Dismiss();
  pgDefrag.SetActivePage(tbReboot);
  // Rethrown only after the restart need, the overview and the page change have been recorded.
  if (failure) std::rethrow_exception(failure);
}

void Tfrm_Defrag::SaveOverview() {
  // Records the current time with the saving and percent texts, which may have been recomputed for
  // a partial schedule.
  tessa::WriteOverview(kx::Now(), FSizeDifferenceText, FPercentText);
}

void Tfrm_Defrag::btnRestartClick(fw::Control&) {
  if (Ask(Word(L"LRESTARTMSGBOX"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Cleared before the reboot, and restored below if the reboot is refused.
  tessa::WriteNeedRestart(false);
  if (!RestartActions().Reboot()) {
    // The replacement still waits for a restart: a new analysis must stay refused.
    tessa::WriteNeedRestart(true);
    throw fw::Exception(Word(L"LRESTARTREFUSED"));
  }
}

void Tfrm_Defrag::btnLaterClick(fw::Control&) {
  Close();
}

void Tfrm_Defrag::btnReportClick(fw::Control&) {
  // Does nothing when the main window has not set this callback.
  if (DefragWindowLinks.ShowReport) DefragWindowLinks.ShowReport();
}

}  // namespace tessa
