/*
 * Runs the program's main window. It paints its own artwork with TArtwork once at creation, lays
 * out the menu links, the overview and the update area, and opens the options, about,
 * defragmentation and registry-information windows modally. RefreshMainWindow is the one way the
 * window is brought up to date: it picks the update icon from the auto-update setting, may start
 * an update check, reloads the overview figures and reapplies every translated caption through
 * FormShow. The options and defragmentation windows are handed the same refresh. WndProc keeps
 * UpdateThread on the newest check still running, and StopUpdateChecks, run before the window
 * closes, waits until no check is left.
 */
#include "frmMain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "frmAbout.h"
#include "frmDefrag.h"
#include "frmOptions.h"
#include "frmRegistryInfo.h"
#include "kx_frm.h"
#include "kx_process.h"
#include "threadHTTP.h"
#include "unitArtwork.h"
#include "unitConsts.h"
#include "unitSettings.h"

namespace tessa {

using kx::Word;

// The refresh handed to other windows goes through this pointer and does nothing while it is null.
Tfrm_Main* frm_Main = nullptr;
// The newest update check: set when RefreshMainWindow starts one, moved by WndProc to the latest
// still running, and null once StopUpdateChecks has waited for all of them.
THTTPUpdate* UpdateThread = nullptr;

namespace {

constexpr int kClientWidth = 650;
constexpr int kClientHeight = 465;
constexpr int kHeaderHeight = 64;
constexpr int kInsetMargin = 14;
constexpr int kUpdateAreaTop = 336;
constexpr int kUpdateAreaBottom = 446;
constexpr int kMenuIconSize = 16;
// The menu links at the top right: each icon, then its caption, the row ending at the right
// margin; a caption longer than the widest a link may take ends in "...".
constexpr int kMenuRight = kClientWidth - 14;
// kMenuRight is 650 - 14 = 636, the point the rightmost link ends at.
constexpr int kMenuIconGap = 4;
constexpr int kMenuSpacing = 14;
constexpr int kMenuCaptionMaxWidth = 150;
constexpr int kActionBarWidth = 401;
constexpr int kActionBarHeight = 30;
constexpr int kUpdateIconSize = 32;
// Rows 0 to 64 are the header band, rows 64 to 67 a solid accent rule, then the body down to the
// bottom; the update area from 336 to 446 is inset 14 pixels on each side and gets a one-pixel
// rule along its top.
fw::Picture Background() {
  TArtwork art(kClientWidth, kClientHeight, false);
  art.FillRows(0, kHeaderHeight, kColourBandTop, kColourBandBottom);
  art.FillRows(kHeaderHeight, kHeaderHeight + 3, kColourAccent, kColourAccent);
  art.FillRows(kHeaderHeight + 3, kClientHeight, kColourWhite, kColourPanelTop);
  // The update area sits on a panel of its own.
  art.FillRect(kInsetMargin, kUpdateAreaTop, kClientWidth - kInsetMargin, kUpdateAreaBottom, kColourInset);
  art.FillRect(kInsetMargin, kUpdateAreaTop, kClientWidth - kInsetMargin, kUpdateAreaTop + 1, kColourInsetRule);
  // A stylised hive block in the header, three slabs each narrower than the one before.
  for (int i = 0; i < 3; ++i) {
    // i = 0 gives {20, 16, 32, 48} and i = 1 gives {34, 20, 46, 44}: each slab steps 14 to the
    // right and loses 4 at top and bottom.
    const TRectF slab{20.0 + i * 14, 16.0 + i * 4, 32.0 + i * 14, 48.0 - i * 4};
    art.RoundRect(slab, 3, kColourAccent);
  }
  return art.Picture();
}

enum class TMenuIcon { Options, Help, About };

fw::Picture MenuIcon(TMenuIcon kind) {
  TArtwork art(kMenuIconSize, kMenuIconSize, true);
  const TPointF centre{8, 8};
  switch (kind) {
    case TMenuIcon::Options:  // a cog
      for (int tooth = 0; tooth < 8; ++tooth) {
        // Eight strokes 45 degrees apart reach 6.5 from the centre; the disc of radius 5 drawn
        // over them leaves only their tips as teeth, and the small band-coloured disc makes the
        // hole.
        const double angle = tooth * 3.14159265 / 4;
        art.Line(centre, {8 + 6.5 * std::cos(angle), 8 + 6.5 * std::sin(angle)}, 2.6, kColourCog);
      }
      art.Disc(centre, 5, kColourCog);
      art.Disc(centre, 2.2, kColourBandBottom);
      break;
    case TMenuIcon::Help:  // a question mark on a disc
      art.Disc(centre, 7.5, kColourAccent);
      // Three strokes form the hook and the fourth the stem; the dot is drawn below it separately.
      for (const auto& [from, to] : {std::pair<TPointF, TPointF>{{5.8, 5.6}, {8, 3.8}},
                                     {{8, 3.8}, {10.3, 5.6}},
                                     {{10.3, 5.6}, {8, 8.6}},
                                     {{8, 8.6}, {8, 9.8}}})
        art.Line(from, to, 1.8, kColourWhite);
      art.Disc({8, 12.4}, 1.1, kColourWhite);
      break;
    case TMenuIcon::About:  // an i on a disc
      art.Disc(centre, 7.5, kColourInformation);
      art.Disc({8, 4.6}, 1.2, kColourWhite);
      art.Line({8, 7.2}, {8, 12.2}, 2, kColourWhite);
      break;
  }
  return art.Picture();
}

fw::Picture Bullet() {
  TArtwork art(16, 16, true);
  art.RoundRect({2, 2, 14, 14}, 3, kColourBandBottom);
  art.RoundRect({5, 5, 11, 11}, 1.5, kColourAccent);
  return art.Picture();
}

fw::Picture ActionBar() {
  TArtwork art(kActionBarWidth, kActionBarHeight, true);
  const double right = kActionBarWidth, bottom = kActionBarHeight;
  // The edge colour fills the whole bar, the face is inset by one pixel, and the shade covers the
  // lower half from row 15.
  art.RoundRect({0, 0, right, bottom}, 5, kColourBarEdge);
  art.RoundRect({1, 1, right - 1, bottom - 1}, 4, kColourBarFace);
  art.RoundRect({1, bottom / 2, right - 1, bottom - 1}, 4, kColourBarShade);
  // The arrow at the right end.
  art.Line({right - 17, 9}, {right - 11, 15}, 2, kColourBandBottom);
  art.Line({right - 11, 15}, {right - 17, 21}, 2, kColourBandBottom);
  return art.Picture();
}

enum class TUpdateIcon { Latest, New, Disabled };

// The three icons sit at the same spot in the layout; RefreshMainWindow makes one of them visible
// and hides the others.
fw::Picture UpdateIcon(TUpdateIcon kind) {
  TArtwork art(kUpdateIconSize, kUpdateIconSize, true);
  const TPointF centre{16, 16};
  constexpr double kStroke = 3.4;
  switch (kind) {
    case TUpdateIcon::Latest:  // a tick
      art.Disc(centre, 15, kColourUpToDate);
      art.Line({9, 16.5}, {14, 21.5}, kStroke, kColourWhite);
      art.Line({14, 21.5}, {23, 11}, kStroke, kColourWhite);
      break;
    case TUpdateIcon::New:  // an arrow up
      art.Disc(centre, 15, kColourAccent);
      art.Line({16, 24}, {16, 9}, kStroke, kColourWhite);
      art.Line({16, 8.5}, {10, 14.5}, kStroke, kColourWhite);
      art.Line({16, 8.5}, {22, 14.5}, kStroke, kColourWhite);
      break;
    case TUpdateIcon::Disabled:  // a bar
      art.Disc(centre, 15, kColourDisabled);
      art.Line({9.5, 16}, {22.5, 16}, kStroke, kColourWhite);
      break;
  }
  return art.Picture();
}

}  // namespace

Tfrm_Main::Tfrm_Main() {
  SetCaption(ProgramTitle);
  SetClientSize(kClientWidth, kClientHeight);
  SetBorderStyle(fw::BorderStyle::Single);
  SetBorderIcons(true, true, false);
  SetPosition(fw::Position::ScreenCenter);
  SetColor(ColorRef(kColourWhite));
  SetDoubleBuffered(true);
  SetFont(TextFont());

  for (fw::Label* label : {&lblOptions, &lblHelp, &lblAbout, &lblVersion, &lblOverview, &lblTitleLastDefrag,
                           &lblLastDefrag, &lblTitleSizeRecovered, &lblSizeRecovered, &lblTitlePercent, &lblPercent,
                           &lblWouldLike, &lblDefrag, &lblRegInfo, &lblUpdates, &lblUpdate, &lblMoreInfo}) {
    // Transparent labels let the painted background show through behind the text.
    label->SetTransparent(true);
    label->SetFont(TextFont());
  }
  // These four sit on the header band, so their text is white.
  for (fw::Label* label : {&lblOptions, &lblHelp, &lblAbout, &lblVersion}) label->SetFontColor(ColorRef(kColourWhite));
  // Together with the width cap in FormShow, a long menu caption is cut with "..." instead of
  // overlapping.
  for (fw::Label* label : {&lblOptions, &lblHelp, &lblAbout}) label->SetEllipsis(fw::Ellipsis::End);
  for (fw::Label* label : {&lblOverview, &lblWouldLike, &lblDefrag, &lblRegInfo, &lblUpdates, &lblMoreInfo})
    label->SetFont(BoldFont());
  lblMoreInfo.SetFontColor(ColorRef(kColourBoldLink));
  lblVersion.SetAlignment(fw::Alignment::Right);
  // Both bar images count as links too, and clicking one does the same as clicking its label.
  for (fw::Control* link : {static_cast<fw::Control*>(&lblOptions), static_cast<fw::Control*>(&lblHelp),
                            static_cast<fw::Control*>(&lblAbout), static_cast<fw::Control*>(&lblDefrag),
                            static_cast<fw::Control*>(&lblRegInfo), static_cast<fw::Control*>(&lblMoreInfo),
                            static_cast<fw::Control*>(&imgDefrag), static_cast<fw::Control*>(&imgRegInfo)})
    link->SetCursor(IDC_HAND);

  OnCreate = On(&Tfrm_Main::FormCreate);
  OnShow = On(&Tfrm_Main::FormShow);
  OnClose = [this](fw::Control& sender, fw::CloseAction& action) { FormClose(sender, action); };
  OnCloseQuery = [this](fw::Control& sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  // clang-format off
  Layout({
      {.control = imgBackground, .name = L"imgBackground", .left = 0, .top = 0, .width = kClientWidth, .height = kClientHeight},
      {.control = imgOptions, .name = L"imgOptions", .left = 400, .top = 12, .width = 16, .height = 16},
      {.control = lblOptions, .name = L"lblOptions", .left = 418, .top = 13, .width = 60, .height = 14, .handler = On(&Tfrm_Main::lblOptionsClick)},
      {.control = imgHelp, .name = L"imgHelp", .left = 492, .top = 12, .width = 16, .height = 16},
      {.control = lblHelp, .name = L"lblHelp", .left = 510, .top = 13, .width = 50, .height = 14, .handler = On(&Tfrm_Main::lblHelpClick)},
      {.control = imgAbout, .name = L"imgAbout", .left = 566, .top = 12, .width = 16, .height = 16},
      {.control = lblAbout, .name = L"lblAbout", .left = 584, .top = 13, .width = 50, .height = 14, .handler = On(&Tfrm_Main::lblAboutClick)},
      {.control = lblVersion, .name = L"lblVersion", .left = 560, .top = 42, .width = 76, .height = 14},
      {.control = imgOverview, .name = L"imgOverview", .left = 24, .top = 84, .width = 16, .height = 16},
      {.control = lblOverview, .name = L"lblOverview", .left = 46, .top = 85, .width = 400, .height = 14},
      {.control = lblTitleLastDefrag, .name = L"lblTitleLastDefrag", .left = 46, .top = 110, .width = 220, .height = 14},
      {.control = lblLastDefrag, .name = L"lblLastDefrag", .left = 270, .top = 110, .width = 360, .height = 14},
      {.control = lblTitleSizeRecovered, .name = L"lblTitleSizeRecovered", .left = 46, .top = 130, .width = 220, .height = 14},
      {.control = lblSizeRecovered, .name = L"lblSizeRecovered", .left = 270, .top = 130, .width = 360, .height = 14},
      {.control = lblTitlePercent, .name = L"lblTitlePercent", .left = 46, .top = 150, .width = 220, .height = 14},
      {.control = lblPercent, .name = L"lblPercent", .left = 270, .top = 150, .width = 360, .height = 14},
      {.control = imgWouldLike, .name = L"imgWouldLike", .left = 24, .top = 186, .width = 16, .height = 16},
      {.control = lblWouldLike, .name = L"lblWouldLike", .left = 46, .top = 187, .width = 400, .height = 14},
      {.control = imgDefrag, .name = L"imgDefrag", .left = 46, .top = 212, .width = 401, .height = 30, .handler = On(&Tfrm_Main::imgDefragClick)},
      {.control = lblDefrag, .name = L"lblDefrag", .left = 60, .top = 220, .width = 360, .height = 14, .handler = On(&Tfrm_Main::lblDefragClick)},
      {.control = imgRegInfo, .name = L"imgRegInfo", .left = 46, .top = 252, .width = 401, .height = 30, .handler = On(&Tfrm_Main::imgRegInfoClick)},
      {.control = lblRegInfo, .name = L"lblRegInfo", .left = 60, .top = 260, .width = 360, .height = 14, .handler = On(&Tfrm_Main::lblRegInfoClick)},
      {.control = imgUpdateLatest, .name = L"imgUpdateLatest", .left = 24, .top = 350, .width = 32, .height = 32},
      {.control = imgUpdateNew, .name = L"imgUpdateNew", .left = 24, .top = 350, .width = 32, .height = 32},
      {.control = imgUpdateDisabled, .name = L"imgUpdateDisabled", .left = 24, .top = 350, .width = 32, .height = 32},
      {.control = lblUpdates, .name = L"lblUpdates", .left = 66, .top = 349, .width = 400, .height = 14},
      {.control = lblUpdate, .name = L"lblUpdate", .left = 66, .top = 369, .width = 560, .height = 14},
      {.control = lblMoreInfo, .name = L"lblMoreInfo", .left = 66, .top = 395, .width = 300, .height = 14, .handler = On(&Tfrm_Main::lblMoreInfoClick)}
  });
  // clang-format on
}

void Tfrm_Main::FormCreate(fw::Control&) {
  // The pictures are drawn once here and kept by the image controls.
  imgBackground.SetPicture(Background());
  imgOptions.SetPicture(MenuIcon(TMenuIcon::Options));
  imgHelp.SetPicture(MenuIcon(TMenuIcon::Help));
  imgAbout.SetPicture(MenuIcon(TMenuIcon::About));
  imgOverview.SetPicture(Bullet());
  imgWouldLike.SetPicture(Bullet());
  imgDefrag.SetPicture(ActionBar());
  imgRegInfo.SetPicture(ActionBar());
  imgUpdateLatest.SetPicture(UpdateIcon(TUpdateIcon::Latest));
  imgUpdateNew.SetPicture(UpdateIcon(TUpdateIcon::New));
  imgUpdateDisabled.SetPicture(UpdateIcon(TUpdateIcon::Disabled));

  // The first style flag stays as each label's weight, false for the menu links and true for the
  // bold ones; the second is set only while the pointer is over the label.
  for (fw::Label* link : {&lblOptions, &lblHelp, &lblAbout}) {
    link->OnMouseEnter = On(&Tfrm_Main::MenuLinkMouseEnter);
    link->OnMouseLeave = On(&Tfrm_Main::MenuLinkMouseLeave);
  }
  for (fw::Label* link : {&lblDefrag, &lblRegInfo, &lblMoreInfo}) {
    link->OnMouseEnter = On(&Tfrm_Main::BoldLinkMouseEnter);
    link->OnMouseLeave = On(&Tfrm_Main::BoldLinkMouseLeave);
  }
  // Hovering a bar image styles its label as if the label itself were hovered.
  imgDefrag.OnMouseEnter = On(&Tfrm_Main::imgDefragMouseEnter);
  imgDefrag.OnMouseLeave = On(&Tfrm_Main::imgDefragMouseLeave);
  imgRegInfo.OnMouseEnter = On(&Tfrm_Main::imgRegInfoMouseEnter);
  imgRegInfo.OnMouseLeave = On(&Tfrm_Main::imgRegInfoMouseLeave);

  lblVersion.SetCaption(std::wstring(L"v") + VersionText);
  // OK of the options window and Defragment of the defragmentation window bring this window up
  // to date.
  auto refresh = [] {
    if (frm_Main != nullptr) frm_Main->RefreshMainWindow();
  };
  SetMainWindowRefresh(refresh);
  DefragWindowLinks.RefreshMainWindow = refresh;
  // The first fill of the update area, overview and captions.
  RefreshMainWindow();
}

void Tfrm_Main::RefreshMainWindow() {
  // Every refresh with auto-update on starts a new check and overwrites UpdateThread; any earlier
  // check stays listed in THTTPUpdate::Running, which WndProc and StopUpdateChecks consult.
  if (tessa::ReadAutoUpdate()) {
    imgUpdateLatest.SetVisible(true);
    imgUpdateNew.SetVisible(false);
    imgUpdateDisabled.SetVisible(false);
    UpdateThread = THTTPUpdate::Create(Handle());
  } else {
    imgUpdateDisabled.SetVisible(true);
    imgUpdateLatest.SetVisible(false);
    imgUpdateNew.SetVisible(false);
    // lblMoreInfoClick compares against this exact caption to choose what the link opens.
    lblUpdate.SetCaption(Word(L"LUPDATEDISABLED"));
  }
  LoadOverview();
  // Reapplying the captions here lets a language picked in the options window show at once.
  FormShow(*this);
}

void Tfrm_Main::LoadOverview() {
  const tessa::TOverview overview = tessa::ReadOverview(Word(L"LNEVERUSED"));
  lblLastDefrag.SetCaption(overview.LastDefrag);
  lblSizeRecovered.SetCaption(overview.SizeDifference);
  lblPercent.SetCaption(overview.Percent);
}

void Tfrm_Main::FormShow(fw::Control&) {
  const std::pair<fw::Label*, fw::Image*> menu[] = {
      {&lblOptions, &imgOptions}, {&lblHelp, &imgHelp}, {&lblAbout, &imgAbout}};
  const wchar_t* menuKeys[] = {L"LMENUOPTIONS", L"LMENUHELP", L"LMENUABOUT"};
  for (size_t i = 0; i < 3; ++i) menu[i].first->SetCaption(Word(menuKeys[i]));
  // From the right: a long caption moves its link and the ones before it to the left instead of
  // running into the next icon.
  int right = kMenuRight;
  // The loop runs i = 2, 1, 0. With an About caption 40 pixels wide, the label gets width 41 and
  // left 595, its icon left 575, and the next link must end at 561. A 200-pixel caption is capped
  // at 150.
  for (size_t i = 3; i-- > 0;) {
    fw::Label& label = *menu[i].first;
    fw::Image& icon = *menu[i].second;
    const int width = std::min(label.CaptionWidth() + 1, kMenuCaptionMaxWidth);
    // Only left and width change; top and height keep their layout values.
    label.SetBounds(right - width, label.Top(), width, label.Height());
    icon.SetLeft(label.Left() - kMenuIconGap - icon.Width());
    right = icon.Left() - kMenuSpacing;
  }
  lblOverview.SetCaption(Word(L"LOVERVIEW"));
  lblTitleLastDefrag.SetCaption(Word(L"LLASTDEFRAG"));
  lblTitleSizeRecovered.SetCaption(Word(L"LSIZERECOVERED"));
  lblTitlePercent.SetCaption(Word(L"LPERCENT"));
  lblWouldLike.SetCaption(Word(L"LWOULDLIKE"));
  lblDefrag.SetCaption(Word(L"LDEFRAGTITLE"));
  lblRegInfo.SetCaption(Word(L"LREGINFOTITLE"));
  lblUpdates.SetCaption(Word(L"LUPDATES"));
  lblMoreInfo.SetCaption(Word(L"LMOREINFO"));
}

void Tfrm_Main::FormCloseQuery(fw::Control&, bool& canClose) {
  // The checks were given this window's handle, so the close waits for them to end first; closing
  // is never refused.
  StopUpdateChecks();
  canClose = true;
}

void Tfrm_Main::FormClose(fw::Control&, fw::CloseAction&) {
  try {
    tessa::WriteNeedRestart(false);
  } catch (...) {
    // In a program folder that cannot be written the write fails at every attempt: a window that
    // stayed open for it could never be closed. The user learns that the flag stays, once.
    fw::App().HandleException(std::current_exception());
  }
}

void Tfrm_Main::lblOptionsClick(fw::Control&) {
  kx::ShowFormModal(frm_Options);
}

void Tfrm_Main::lblHelpClick(fw::Control&) {
  kx::TBProcess::ShellOpen(HelpPage, SW_SHOW);
}

void Tfrm_Main::lblAboutClick(fw::Control&) {
  kx::ShowFormModal(frm_About);
}

void Tfrm_Main::lblMoreInfoClick(fw::Control& sender) {
  // With checks enabled the update page is opened with the version appended; when they are
  // disabled, the options window opens instead.
  if (lblUpdate.Caption() != Word(L"LUPDATEDISABLED"))
    kx::TBProcess::ShellOpen(std::wstring(UpdatePage) + VersionText, SW_SHOW);
  else
    lblOptionsClick(sender);
}

void Tfrm_Main::lblDefragClick(fw::Control& sender) {
  // The label and its bar image lead to the same window.
  imgDefragClick(sender);
}

void Tfrm_Main::lblRegInfoClick(fw::Control& sender) {
  imgRegInfoClick(sender);
}

void Tfrm_Main::imgDefragClick(fw::Control&) {
  kx::ShowFormModal(frm_Defrag);
}

void Tfrm_Main::imgRegInfoClick(fw::Control&) {
  kx::ShowFormModal(frm_RegistryInfo);
}

void Tfrm_Main::MenuLinkMouseEnter(fw::Control& sender) {
  // The cast makes a non-label sender a no-op.
  if (auto* label = dynamic_cast<fw::Label*>(&sender)) label->SetFontStyle(false, true);
}

void Tfrm_Main::MenuLinkMouseLeave(fw::Control& sender) {
  if (auto* label = dynamic_cast<fw::Label*>(&sender)) label->SetFontStyle(false, false);
}

void Tfrm_Main::BoldLinkMouseEnter(fw::Control& sender) {
  if (auto* label = dynamic_cast<fw::Label*>(&sender)) label->SetFontStyle(true, true);
}

void Tfrm_Main::BoldLinkMouseLeave(fw::Control& sender) {
  if (auto* label = dynamic_cast<fw::Label*>(&sender)) label->SetFontStyle(true, false);
}

void Tfrm_Main::imgDefragMouseEnter(fw::Control&) {
  BoldLinkMouseEnter(lblDefrag);
}

void Tfrm_Main::imgDefragMouseLeave(fw::Control&) {
  BoldLinkMouseLeave(lblDefrag);
}

void Tfrm_Main::imgRegInfoMouseEnter(fw::Control&) {
  BoldLinkMouseEnter(lblRegInfo);
}

void Tfrm_Main::imgRegInfoMouseLeave(fw::Control&) {
  BoldLinkMouseLeave(lblRegInfo);
}

LRESULT Tfrm_Main::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The base handles the message first, so WM_UPDATE_DONE still gets its normal processing before
  // the pointer moves.
  const LRESULT result = Form::WndProc(message, wParam, lParam);
  if (message == WM_UPDATE_DONE) {
    // The message does not say which check ended; the latest one that still runs, if any, is
    // the one a close must wait for.
    const auto& running = THTTPUpdate::Running();
    // With checks A, B and C started and C ending, the pointer moves to B; once none is left it
    // becomes null.
    UpdateThread = running.empty() ? nullptr : running.back();
  }
  return result;
}

void StopUpdateChecks() {
  // All checks are asked to stop, and messages keep being pumped so that checks which still need
  // the window thread can finish.
  THTTPUpdate::StopAll();
  while (!THTTPUpdate::Running().empty()) {
    fw::App().ProcessMessages();
    // Waits at most 50 ms or until input arrives; the second test skips that wait when the last
    // check ended during ProcessMessages.
    if (!THTTPUpdate::Running().empty()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  // No check runs any more, so no pointer to one may remain.
  UpdateThread = nullptr;
}

}  // namespace tessa
