#include "frmMain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "frmAbout.h"
#include "frmDefrag.h"
#include "frmOptions.h"
#include "frmRegistryInfo.h"
#include "kx_frm.h"
#include "kx_process.h"
#include "threadHTTP.h"
#include "unitConsts.h"
#include "unitSettings.h"

namespace tessa {

Tfrm_Main* frm_Main = nullptr;
THTTPUpdate* UpdateThread = nullptr;

namespace {

constexpr int kClientWidth = 650;
constexpr int kClientHeight = 465;
constexpr int kHeaderHeight = 64;
constexpr COLORREF kHeaderText = RGB(255, 255, 255);
constexpr COLORREF kLinkText = RGB(0x1F, 0x4E, 0x9A);

const fw::FontSpec kPlain{L"Tahoma", -11};
const fw::FontSpec kBold{L"Tahoma", -11, true};

std::wstring Word(const wchar_t* key) {
  return kx::MultiLang->Translate(key);
}

// ---- artwork, drawn here rather than kept as files ----

uint32_t Opaque(COLORREF colour) {
  return 0xFF000000u | static_cast<uint32_t>(GetRValue(colour)) << 16 | static_cast<uint32_t>(GetGValue(colour)) << 8 |
         GetBValue(colour);
}

COLORREF Mix(COLORREF from, COLORREF to, double share) {
  auto channel = [&](int a, int b) { return static_cast<BYTE>(std::lround(a + (b - a) * share)); };
  return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
             channel(GetBValue(from), GetBValue(to)));
}

class TArtwork {
 public:
  TArtwork(int width, int height, bool transparent) {
    image_.width = width;
    image_.height = height;
    image_.hasAlpha = transparent;
    image_.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), transparent ? 0u : 0xFFFFFFFFu);
  }
  // Paints `colour` over the pixel with the given coverage (0..1), premultiplied.
  void Blend(int x, int y, COLORREF colour, double coverage) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height || coverage <= 0) return;
    coverage = std::min(coverage, 1.0);
    uint32_t& pixel =
        image_.pixels[static_cast<size_t>(y) * static_cast<size_t>(image_.width) + static_cast<size_t>(x)];
    auto mix = [&](int shift, double source) {
      const double below = static_cast<double>((pixel >> shift) & 0xFF);
      return static_cast<uint32_t>(std::lround(source * coverage + below * (1 - coverage))) << shift;
    };
    pixel = mix(24, 255) | mix(16, GetRValue(colour)) | mix(8, GetGValue(colour)) | mix(0, GetBValue(colour));
  }
  void FillRows(int top, int bottom, COLORREF from, COLORREF to) {
    for (int y = top; y < bottom; ++y) {
      const uint32_t colour = Opaque(Mix(from, to, bottom - top > 1 ? double(y - top) / (bottom - top - 1) : 0));
      for (int x = 0; x < image_.width; ++x) Set(x, y, colour);
    }
  }
  void FillRect(int left, int top, int right, int bottom, COLORREF colour) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) Blend(x, y, colour, 1);
  }
  void Disc(double cx, double cy, double radius, COLORREF colour) {
    Shape([&](double x, double y) { return radius - std::hypot(x - cx, y - cy); }, colour);
  }
  void Line(double x0, double y0, double x1, double y1, double width, COLORREF colour) {
    Shape(
        [&](double x, double y) {
          const double dx = x1 - x0, dy = y1 - y0;
          const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
          return width / 2 - std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
        },
        colour);
  }
  void RoundRect(double left, double top, double right, double bottom, double radius, COLORREF colour) {
    Shape(
        [&](double x, double y) {
          const double qx = std::max(std::max(left + radius - x, x - (right - radius)), 0.0);
          const double qy = std::max(std::max(top + radius - y, y - (bottom - radius)), 0.0);
          return radius - std::hypot(qx, qy);
        },
        colour);
  }
  fw::Picture Picture() const { return fw::Picture::FromImage(image_); }

 private:
  void Set(int x, int y, uint32_t colour) {
    image_.pixels[static_cast<size_t>(y) * static_cast<size_t>(image_.width) + static_cast<size_t>(x)] = colour;
  }
  // `inside` gives the signed distance to the shape's edge at a pixel centre, positive inside.
  template <class F>
  void Shape(F inside, COLORREF colour) {
    for (int y = 0; y < image_.height; ++y)
      for (int x = 0; x < image_.width; ++x) Blend(x, y, colour, inside(x + 0.5, y + 0.5) + 0.5);
  }
  fw::RawImage image_;
};

constexpr COLORREF kHeaderTop = RGB(0x1B, 0x3A, 0x6B);
constexpr COLORREF kHeaderBottom = RGB(0x2F, 0x5F, 0xA8);
constexpr COLORREF kAccent = RGB(0xE8, 0xA3, 0x3D);

fw::Picture Background() {
  TArtwork art(kClientWidth, kClientHeight, false);
  art.FillRows(0, kHeaderHeight, kHeaderTop, kHeaderBottom);
  art.FillRows(kHeaderHeight, kHeaderHeight + 3, kAccent, kAccent);
  art.FillRows(kHeaderHeight + 3, kClientHeight, RGB(255, 255, 255), RGB(0xF2, 0xF5, 0xFA));
  // The update area sits on a panel of its own.
  art.FillRect(14, 336, kClientWidth - 14, 446, RGB(0xE6, 0xEC, 0xF5));
  art.FillRect(14, 336, kClientWidth - 14, 337, RGB(0xC8, 0xD3, 0xE6));
  // A stylised hive block in the header.
  for (int i = 0; i < 3; ++i) art.RoundRect(20 + i * 14, 16 + i * 4, 32 + i * 14, 48 - i * 4, 3, kAccent);
  return art.Picture();
}

fw::Picture MenuIcon(int kind) {
  TArtwork art(16, 16, true);
  const COLORREF white = RGB(255, 255, 255);
  switch (kind) {
    case 0:  // options: a cog
      for (int tooth = 0; tooth < 8; ++tooth) {
        const double angle = tooth * 3.14159265 / 4;
        art.Line(8, 8, 8 + 6.5 * std::cos(angle), 8 + 6.5 * std::sin(angle), 2.6, RGB(0xD5, 0xDD, 0xEA));
      }
      art.Disc(8, 8, 5, RGB(0xD5, 0xDD, 0xEA));
      art.Disc(8, 8, 2.2, kHeaderBottom);
      break;
    case 1:  // help: a question mark on a disc
      art.Disc(8, 8, 7.5, kAccent);
      art.Line(5.8, 5.6, 8, 3.8, 1.8, white);
      art.Line(8, 3.8, 10.3, 5.6, 1.8, white);
      art.Line(10.3, 5.6, 8, 8.6, 1.8, white);
      art.Line(8, 8.6, 8, 9.8, 1.8, white);
      art.Disc(8, 12.4, 1.1, white);
      break;
    default:  // about: an i on a disc
      art.Disc(8, 8, 7.5, RGB(0x5B, 0x9B, 0xE0));
      art.Disc(8, 4.6, 1.2, white);
      art.Line(8, 7.2, 8, 12.2, 2, white);
      break;
  }
  return art.Picture();
}

fw::Picture Bullet() {
  TArtwork art(16, 16, true);
  art.RoundRect(2, 2, 14, 14, 3, kHeaderBottom);
  art.RoundRect(5, 5, 11, 11, 1.5, kAccent);
  return art.Picture();
}

fw::Picture ActionBar() {
  TArtwork art(401, 30, true);
  art.RoundRect(0, 0, 401, 30, 5, RGB(0x9F, 0xB8, 0xDC));
  art.RoundRect(1, 1, 400, 29, 4, RGB(0xE9, 0xF0, 0xFA));
  art.RoundRect(1, 15, 400, 29, 4, RGB(0xDC, 0xE6, 0xF5));
  art.Line(384, 9, 390, 15, 2, kHeaderBottom);
  art.Line(390, 15, 384, 21, 2, kHeaderBottom);
  return art.Picture();
}

enum class TUpdateIcon { Latest, New, Disabled };

fw::Picture UpdateIcon(TUpdateIcon kind) {
  TArtwork art(32, 32, true);
  const COLORREF white = RGB(255, 255, 255);
  switch (kind) {
    case TUpdateIcon::Latest:
      art.Disc(16, 16, 15, RGB(0x3C, 0xA5, 0x5C));
      art.Line(9, 16.5, 14, 21.5, 3.4, white);
      art.Line(14, 21.5, 23, 11, 3.4, white);
      break;
    case TUpdateIcon::New:
      art.Disc(16, 16, 15, kAccent);
      art.Line(16, 24, 16, 9, 3.4, white);
      art.Line(16, 8.5, 10, 14.5, 3.4, white);
      art.Line(16, 8.5, 22, 14.5, 3.4, white);
      break;
    case TUpdateIcon::Disabled:
      art.Disc(16, 16, 15, RGB(0xA8, 0xAE, 0xB8));
      art.Line(9.5, 16, 22.5, 16, 3.4, white);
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
  SetColor(RGB(255, 255, 255));
  SetDoubleBuffered(true);
  SetFont(kPlain);

  for (fw::Label* label : {&lblOptions, &lblHelp, &lblAbout, &lblVersion, &lblOverview, &lblTitleLastDefrag,
                           &lblLastDefrag, &lblTitleSizeRecovered, &lblSizeRecovered, &lblTitlePercent, &lblPercent,
                           &lblWouldLike, &lblDefrag, &lblRegInfo, &lblUpdates, &lblUpdate, &lblMoreInfo}) {
    label->SetTransparent(true);
    label->SetFont(kPlain);
  }
  for (fw::Label* label : {&lblOptions, &lblHelp, &lblAbout, &lblVersion}) label->SetFontColor(kHeaderText);
  for (fw::Label* label : {&lblOptions, &lblHelp, &lblAbout}) label->SetAutoSize(true);
  for (fw::Label* label : {&lblOverview, &lblWouldLike, &lblDefrag, &lblRegInfo, &lblUpdates, &lblMoreInfo})
    label->SetFont(kBold);
  lblMoreInfo.SetFontColor(kLinkText);
  lblVersion.SetAlignment(fw::Alignment::Right);
  for (fw::Control* link : {static_cast<fw::Control*>(&lblOptions), static_cast<fw::Control*>(&lblHelp),
                            static_cast<fw::Control*>(&lblAbout), static_cast<fw::Control*>(&lblDefrag),
                            static_cast<fw::Control*>(&lblRegInfo), static_cast<fw::Control*>(&lblMoreInfo),
                            static_cast<fw::Control*>(&imgDefrag), static_cast<fw::Control*>(&imgRegInfo)})
    link->SetCursor(IDC_HAND);

  OnCreate = On(&Tfrm_Main::FormCreate);
  OnShow = On(&Tfrm_Main::FormShow);
  OnClose = [this](fw::Control& sender, fw::CloseAction& action) { FormClose(sender, action); };
  OnCloseQuery = [this](fw::Control& sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  Layout({
      {imgBackground, L"imgBackground", nullptr, 0, 0, kClientWidth, kClientHeight},
      {imgOptions, L"imgOptions", nullptr, 400, 12, 16, 16},
      {lblOptions, L"lblOptions", nullptr, 418, 13, 60, 14, {}, On(&Tfrm_Main::lblOptionsClick)},
      {imgHelp, L"imgHelp", nullptr, 492, 12, 16, 16},
      {lblHelp, L"lblHelp", nullptr, 510, 13, 50, 14, {}, On(&Tfrm_Main::lblHelpClick)},
      {imgAbout, L"imgAbout", nullptr, 566, 12, 16, 16},
      {lblAbout, L"lblAbout", nullptr, 584, 13, 50, 14, {}, On(&Tfrm_Main::lblAboutClick)},
      {lblVersion, L"lblVersion", nullptr, 560, 42, 76, 14},
      {imgOverview, L"imgOverview", nullptr, 24, 84, 16, 16},
      {lblOverview, L"lblOverview", nullptr, 46, 85, 400, 14},
      {lblTitleLastDefrag, L"lblTitleLastDefrag", nullptr, 46, 110, 220, 14},
      {lblLastDefrag, L"lblLastDefrag", nullptr, 270, 110, 360, 14},
      {lblTitleSizeRecovered, L"lblTitleSizeRecovered", nullptr, 46, 130, 220, 14},
      {lblSizeRecovered, L"lblSizeRecovered", nullptr, 270, 130, 360, 14},
      {lblTitlePercent, L"lblTitlePercent", nullptr, 46, 150, 220, 14},
      {lblPercent, L"lblPercent", nullptr, 270, 150, 360, 14},
      {imgWouldLike, L"imgWouldLike", nullptr, 24, 186, 16, 16},
      {lblWouldLike, L"lblWouldLike", nullptr, 46, 187, 400, 14},
      {imgDefrag, L"imgDefrag", nullptr, 46, 212, 401, 30, {}, On(&Tfrm_Main::imgDefragClick)},
      {lblDefrag, L"lblDefrag", nullptr, 60, 220, 360, 14, {}, On(&Tfrm_Main::lblDefragClick)},
      {imgRegInfo, L"imgRegInfo", nullptr, 46, 252, 401, 30, {}, On(&Tfrm_Main::imgRegInfoClick)},
      {lblRegInfo, L"lblRegInfo", nullptr, 60, 260, 360, 14, {}, On(&Tfrm_Main::lblRegInfoClick)},
      {imgUpdateLatest, L"imgUpdateLatest", nullptr, 24, 350, 32, 32},
      {imgUpdateNew, L"imgUpdateNew", nullptr, 24, 350, 32, 32},
      {imgUpdateDisabled, L"imgUpdateDisabled", nullptr, 24, 350, 32, 32},
      {lblUpdates, L"lblUpdates", nullptr, 66, 349, 400, 14},
      {lblUpdate, L"lblUpdate", nullptr, 66, 369, 560, 14},
      {lblMoreInfo, L"lblMoreInfo", nullptr, 66, 395, 300, 14, {}, On(&Tfrm_Main::lblMoreInfoClick)},
  });
}

void Tfrm_Main::FormCreate(fw::Control&) {
  imgBackground.SetPicture(Background());
  imgOptions.SetPicture(MenuIcon(0));
  imgHelp.SetPicture(MenuIcon(1));
  imgAbout.SetPicture(MenuIcon(2));
  imgOverview.SetPicture(Bullet());
  imgWouldLike.SetPicture(Bullet());
  imgDefrag.SetPicture(ActionBar());
  imgRegInfo.SetPicture(ActionBar());
  imgUpdateLatest.SetPicture(UpdateIcon(TUpdateIcon::Latest));
  imgUpdateNew.SetPicture(UpdateIcon(TUpdateIcon::New));
  imgUpdateDisabled.SetPicture(UpdateIcon(TUpdateIcon::Disabled));

  for (fw::Label* link : {&lblOptions, &lblHelp, &lblAbout}) {
    link->OnMouseEnter = On(&Tfrm_Main::MenuLinkMouseEnter);
    link->OnMouseLeave = On(&Tfrm_Main::MenuLinkMouseLeave);
  }
  for (fw::Label* link : {&lblDefrag, &lblRegInfo, &lblMoreInfo}) {
    link->OnMouseEnter = On(&Tfrm_Main::BoldLinkMouseEnter);
    link->OnMouseLeave = On(&Tfrm_Main::BoldLinkMouseLeave);
  }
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
  RefreshMainWindow();
}

void Tfrm_Main::RefreshMainWindow() {
  if (tessa::ReadAutoUpdate()) {
    imgUpdateLatest.SetVisible(true);
    imgUpdateNew.SetVisible(false);
    imgUpdateDisabled.SetVisible(false);
    UpdateThread = THTTPUpdate::Create(Handle());
  } else {
    imgUpdateDisabled.SetVisible(true);
    imgUpdateLatest.SetVisible(false);
    imgUpdateNew.SetVisible(false);
    lblUpdate.SetCaption(Word(L"LUPDATEDISABLED"));
  }
  LoadOverview();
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
  for (size_t i = 0; i < 3; ++i) {
    menu[i].first->SetCaption(Word(menuKeys[i]));
    menu[i].first->SetLeft(menu[i].second->Left() + menu[i].second->Width() + 2);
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
  StopUpdateChecks();
  canClose = true;
}

void Tfrm_Main::FormClose(fw::Control&, fw::CloseAction&) {
  tessa::WriteNeedRestart(false);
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
  if (lblUpdate.Caption() != Word(L"LUPDATEDISABLED"))
    kx::TBProcess::ShellOpen(std::wstring(UpdatePage) + VersionText, SW_SHOW);
  else
    lblOptionsClick(sender);
}

void Tfrm_Main::lblDefragClick(fw::Control& sender) {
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
  const LRESULT result = Form::WndProc(message, wParam, lParam);
  if (message == WM_UPDATE_DONE) {
    // The message does not say which check ended; the latest one that still runs, if any, is
    // the one a close must wait for.
    const auto& running = THTTPUpdate::Running();
    UpdateThread = running.empty() ? nullptr : running.back();
  }
  return result;
}

void StopUpdateChecks() {
  THTTPUpdate::StopAll();
  while (!THTTPUpdate::Running().empty()) {
    fw::App().ProcessMessages();
    if (!THTTPUpdate::Running().empty()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  UpdateThread = nullptr;
}

}  // namespace tessa
