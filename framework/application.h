// The application object: title, main form, message loop, synchronised calls of worker threads
// and the general error report.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fw {

class Form;

class Application {
 public:
  using MessageBoxFunction =
      std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags)>;

  // Used as the caption of the error report and of the programs' message boxes.
  std::wstring Title;
  intptr_t Tag = 0;

  // The first form made with CreateForm becomes the main form; closing it ends Run.
  Form* MainForm() const { return mainForm_; }
  void SetMainForm(Form* form) { mainForm_ = form; }
  // Forms the application owns until it ends, in creation order.
  template <class F, class... Args>
  F& CreateForm(F*& variable, Args&&... args);

  // Shows the main form and runs the message loop until the main form closes or Terminate.
  void Run();
  // Handles every pending message, and runs the queued synchronised calls.
  void ProcessMessages();
  // Waits for one message and handles it; returns false once the application terminates.
  bool HandleMessage();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // For tests that run several message loops in one process.
  void ResetTerminated() { terminated_ = false; }

  // The general error report: shows the exception's text in a message box, or hands it to
  // OnException when that is set.
  void HandleException(std::exception_ptr error);
  std::function<void(std::exception_ptr error)> OnException;

  // Every message box of the programs goes through here; tests replace the function.
  int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags);
  void SetMessageBoxFunction(MessageBoxFunction function);

  // Runs `call` on the window thread and waits for it; an exception it raises is raised again
  // in the calling thread. On the window thread itself it runs at once.
  void Synchronize(const std::function<void()>& call);
  // Runs the queued calls; every message pump calls it.
  void CheckSynchronize();
  bool IsWindowThread() const { return GetCurrentThreadId() == threadId_; }

  // Runs when the application becomes active.
  std::function<void()> OnActivate;

  // A cursor shown over every window of the program instead of the controls' own; null for none.
  const wchar_t* ScreenCursor() const { return screenCursor_; }
  void SetScreenCursor(const wchar_t* cursor);

  HWND UtilityWindow() const { return utility_; }
  HINSTANCE Instance() const { return instance_; }

  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  struct SyncCall {
    const std::function<void()>* call;
    std::exception_ptr error;
    bool done = false;
  };
  void Dispatch(MSG& message);
  static LRESULT CALLBACK UtilityProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  Form* mainForm_ = nullptr;
  std::vector<std::unique_ptr<Form>> forms_;
  std::atomic<bool> terminated_{false};
  MessageBoxFunction messageBox_;
  std::mutex syncMutex_;
  std::condition_variable syncDone_;
  std::deque<SyncCall*> syncQueue_;
  DWORD threadId_;
  HINSTANCE instance_;
  HWND utility_ = nullptr;
  const wchar_t* screenCursor_ = nullptr;

  friend class Form;
};

// Shows a screen cursor for one scope, and the previous one again on every way out of it.
class ScreenCursorScope {
 public:
  explicit ScreenCursorScope(const wchar_t* cursor);
  ~ScreenCursorScope();
  ScreenCursorScope(const ScreenCursorScope&) = delete;
  ScreenCursorScope& operator=(const ScreenCursorScope&) = delete;

 private:
  const wchar_t* previous_;
};

// The one application object of the process.
Application& App();

}  // namespace fw

#include "forms.h"

namespace fw {
template <class F, class... Args>
F& Application::CreateForm(F*& variable, Args&&... args) {
  auto form = fw::CreateForm<F>(variable, std::forward<Args>(args)...);
  if (!mainForm_) mainForm_ = form.get();
  F& result = *form;
  forms_.push_back(std::move(form));
  return result;
}
}  // namespace fw
