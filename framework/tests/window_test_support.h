// Helpers for tests that drive real windows: bounded waits that keep the message loop running,
// and a recorder in place of the message box.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "application.h"

namespace fwtest {

// Pumps messages until `done` holds or `timeout` passes; returns whether it holds.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

struct RecordedBox {
  std::wstring text;
  std::wstring caption;
  UINT flags;
};

// Replaces the application's message box for one scope and records what would have been shown.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = IDOK);
  ~MessageBoxRecorder();
  std::vector<RecordedBox> boxes;

 private:
  int answer_;
};

// Saves what the screen shows of `window` as a BMP file, for a person to look at.
bool SaveScreenshot(HWND window, const std::wstring& path);

// Posts a message that the window thread handles when its next loop runs, e.g. inside ShowModal.
void PostToLoop(std::function<void()> call);

}  // namespace fwtest
