#include "UnitDimmer.h"

#include <algorithm>

#include "unitArtwork.h"

namespace tessa {

TDimmerForm* DimmerForm = nullptr;

TDimmerForm::TDimmerForm() {
  OnCreate = On(&TDimmerForm::FormCreate);
}

void TDimmerForm::FormCreate(fw::Control&) {
  // The border style rewrites the window styles, so it goes before the disabling.
  SetBorderStyle(fw::BorderStyle::None);
  SetEnabled(false);
  SetColor(ColorRef(kColourBlack));
  SetAlphaBlend(true, static_cast<BYTE>(opacity_));
  // After the framework's own extended styles, which the calls above rewrite.
  LONG_PTR ex = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
  SetWindowLongPtrW(Handle(), GWL_EXSTYLE, ex | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
}

void TDimmerForm::SetOpacity(int value) {
  opacity_ = std::clamp(value, 1, 255);
  // Directly: the framework's alpha setter would rewrite the extended styles.
  SetLayeredWindowAttributes(Handle(), 0, static_cast<BYTE>(opacity_), LWA_ALPHA);
}

void TDimmerForm::SetVisible(bool visible) {
  if (!Initialized()) Initialize();
  visible_ = visible;
  ShowWindow(Handle(), visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

bool TDimmerForm::FadeIn() {
  SetOpacity(1);
  SetBounds(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  Show();
  // No timer and no pause: each step lasts as long as its repaint.
  while (opacity_ <= 120) {
    SetOpacity(opacity_ + 10);
    Repaint();
  }
  return true;
}

bool TDimmerForm::FadeOut() {
  while (opacity_ > 1) {
    SetOpacity(opacity_ - 10);
    Repaint();
  }
  return true;
}

}  // namespace tessa
