// Window helpers shared by the registry defragmenter's windows.
#pragma once

#include <windows.h>

#include <memory>

#include "forms.h"

namespace kx {

// Creates a window of class F for one showing, stores it in variable before its create handler
// runs (so the window's own code reaches it there), shows it modally in the centre of the screen,
// then frees it and empties variable, also when creating or showing it raised an error, which is
// passed on. The modal result is not passed on.
template <class F>
void ShowFormModal(F*& variable) {
  auto form = std::make_unique<F>();
  variable = form.get();
  try {
    form->Initialize();
    form->SetPosition(fw::Position::ScreenCenter);
    form->ShowModal();
  } catch (...) {
    form.reset();
    variable = nullptr;
    throw;
  }
  form.reset();
  variable = nullptr;
}

// Greys (or enables again) the Close command of the window's system menu.
void SetCloseGrayed(HWND window, bool greyed);

// While blocked, Alt+Tab reaches the window as hot key 202 instead of switching tasks. Blocking
// twice or releasing a block that is not there fails silently.
void SetAltTabBlocked(HWND window, bool blocked);

}  // namespace kx
