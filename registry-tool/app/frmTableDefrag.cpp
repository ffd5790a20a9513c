#include "frmTableDefrag.h"

#include <algorithm>
#include <cstdint>

#include "Brenmoor_Multilanguage.h"
#include "kx_fad.h"
#include "unitArtwork.h"
#include "unitRegistryFunc.h"

namespace tessa {

using kx::Word;

Tfrm_TableDefrag* frm_TableDefrag = nullptr;

namespace {

constexpr int kClientWidth = 600;
constexpr int kClientHeight = 340;
constexpr int kBandHeight = 40;

}  // namespace

Tfrm_TableDefrag::Tfrm_TableDefrag() {
  SetBorderStyle(fw::BorderStyle::Single);
  SetBorderIcons(true, true, false);
  SetClientSize(kClientWidth, kClientHeight);
  SetFont(TextFont());
  lblTitle.SetTransparent(true);
  lblTitle.SetFont(TitleFont());
  lvTable.SetReadOnly(true);
  lvTable.SetRowSelect(true);
  OnCreate = On(&Tfrm_TableDefrag::FormCreate);
  OnShow = On(&Tfrm_TableDefrag::FormShow);
  // The list has the focus when the window opens, and a list keeps Esc to itself.
  SetKeyPreview(true);
  OnKeyPress = [this](fw::Control& sender, wchar_t& key) { FormKeyPress(sender, key); };
  // clang-format off
  Layout({
      {.control = imgBackground, .name = L"imgBackground", .left = 0, .top = 0, .width = kClientWidth, .height = kClientHeight},
      {.control = lblTitle, .name = L"lblTitle", .left = 16, .top = 10, .width = 568, .height = 22},
      {.control = lvTable, .name = L"lvTable", .left = 16, .top = 52, .width = 568, .height = 236},
      {.control = btnClose, .name = L"btnClose", .left = 496, .top = 300, .width = 88, .height = 26, .handler = On(&Tfrm_TableDefrag::btnCloseClick)}
  });
  // clang-format on
}

void Tfrm_TableDefrag::FormCreate(fw::Control&) {
  imgBackground.SetPicture(
      BandedPicture(kClientWidth, kClientHeight, kBandHeight, kColourPanelTop, kColourPanelBottom));
  imgBackground.SetStretch(true);
  for (int width : {200, 150, 150, 150}) lvTable.AddColumn(L"", width);
  for (const THive& hive : Hives) {
    if (!hive.Compacted) continue;
    lvTable.AddItem({hive.HiveName,
                     {kx::TBConversionSize::BytesToKB(hive.HiveSize), kx::TBConversionSize::BytesToKB(hive.NewSize),
                      kx::TBConversionSize::BytesToKB(hive.HiveSize - hive.NewSize)}});
  }
}

void Tfrm_TableDefrag::FormShow(fw::Control&) {
  SetCaption(Word(L"LCOMPARATION"));
  lblTitle.SetCaption(Caption());
  lvTable.SetColumnCaption(0, Word(L"LHIVENAME"));
  lvTable.SetColumnCaption(1, Word(L"LREGSIZEBEFORE"));
  lvTable.SetColumnCaption(2, Word(L"LREGSIZEAFTER"));
  lvTable.SetColumnCaption(3, Word(L"LREGSIZEDIFFERENCE"));
  // The starting widths add up to more than the list holds: the sizes take what their texts need
  // and the hive names the rest, so that no column hides behind a scroll bar.
  lvTable.FitColumns(0);
  btnClose.SetCaption(Word(L"LOKBUTTON"));
}

void Tfrm_TableDefrag::FormKeyPress(fw::Control&, wchar_t& key) {
  if (key == VK_ESCAPE) {
    key = 0;
    Close();
  }
}

void Tfrm_TableDefrag::btnCloseClick(fw::Control&) {
  Close();
}

}  // namespace tessa
