// The dimming overlay: a black, translucent window over the primary display behind the
// defragmentation window while an analysis runs. It never takes input, focus or activation, and
// has no taskbar button.
#pragma once

#include <windows.h>

#include "forms.h"

namespace tessa {

class TDimmerForm : public fw::Form {
 public:
  TDimmerForm();

  void FormCreate(fw::Control& sender);

  // Covers the primary display, shows the overlay and darkens it from opacity 1 to 121 in steps
  // of 10, repainting after each step. Always true.
  bool FadeIn();
  // Lightens it back to opacity 1 in steps of 10; the overlay stays shown until its caller hides
  // it. Always true.
  bool FadeOut();

  // Of 255.
  int Opacity() const { return opacity_; }

  // Shows without activating: the overlay is disabled and must not take the foreground.
  void SetVisible(bool visible) override;

 private:
  void SetOpacity(int value);

  int opacity_ = 1;
};

// Created at program start with the main window; lives until the program ends.
extern TDimmerForm* DimmerForm;

}  // namespace tessa
