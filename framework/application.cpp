// The application object, its message loops and the queue of synchronised calls.
#include "application.h"

#include <commctrl.h>

#include "components.h"
#include "exceptiontext.h"
#include "forms.h"
#include "sysutils.h"

namespace fw {

// The function-local static is built on the first call, so the thread that first calls App becomes
// the window thread the constructor records.
Application& App() {
  static Application application;
  return application;
}

// Registers the window classes: the container and form classes use DefWindowProcW, and the form
// class adds icon resource 1. A third class routes synchronised calls and timers through
// UtilityProc. Its window is message-only (HWND_MESSAGE), so it is never shown but still receives
// posted messages.
Application::Application() : threadId_(GetCurrentThreadId()), instance_(GetModuleHandleW(nullptr)) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance_;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = L"fwContainer";
  RegisterClassExW(&windowClass);
  // Reuses the container setup, changing only the class name and adding the icon.
  windowClass.lpszClassName = L"fwForm";
  windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  RegisterClassExW(&windowClass);
  windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = UtilityProc;
  windowClass.hInstance = instance_;
  windowClass.lpszClassName = L"fwUtility";
  RegisterClassExW(&windowClass);
  utility_ = CreateWindowExW(0, L"fwUtility", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, nullptr);
  messageBox_ = [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  };
}

Application::~Application() {
  // The main form pointer is cleared before the forms are freed, and the forms are popped from the
  // back, so they are destroyed newest first.
  mainForm_ = nullptr;
  while (!forms_.empty()) forms_.pop_back();
  if (utility_) DestroyWindow(utility_);
}

LRESULT CALLBACK Application::UtilityProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // An exception must not leave a window procedure, so each one is reported through
  // HandleException and the message counts as handled.
  try {
    switch (message) {
      case WM_FW_SYNCHRONIZE:
        App().CheckSynchronize();
        return 0;
      case WM_TIMER:
        // wParam is the timer id, which Timer::Restart sets to the timer's own address.
        Timer::Fire(wParam);
        return 0;
      default:
        break;
    }
  } catch (...) {
    App().HandleException(std::current_exception());
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Application::Dispatch(MSG& message) {
  try {
    // A key message goes first to the form at the root of its target window; when that form's
    // PreTranslate takes it, the message is neither translated nor dispatched.
    if (message.hwnd && message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) {
      auto* form = dynamic_cast<Form*>(WinControl::FromHandle(GetAncestor(message.hwnd, GA_ROOT)));
      if (form && form->PreTranslate(message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  } catch (...) {
    HandleException(std::current_exception());
  }
}

bool Application::HandleMessage() {
  // Queued calls run before the thread blocks in GetMessageW; the WM_FW_SYNCHRONIZE that
  // Synchronize posts also ends that block.
  CheckSynchronize();
  if (terminated_) return false;
  MSG message;
  BOOL result = GetMessageW(&message, nullptr, 0, 0);
  // 0 means WM_QUIT and -1 an error; both end the loop.
  if (result == 0 || result == -1) {
    terminated_ = true;
    return false;
  }
  Dispatch(message);
  CheckSynchronize();
  return !terminated_;
}

void Application::ProcessMessages() {
  CheckSynchronize();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is not dispatched; it only marks the application terminated, which ends Run's loop.
    if (message.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    Dispatch(message);
    CheckSynchronize();
  }
}

void Application::Run() {
  if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
  while (HandleMessage()) {
  }
}

void Application::SetScreenCursor(const wchar_t* cursor) {
  screenCursor_ = cursor;
  ::SetCursor(LoadCursorW(nullptr, cursor ? cursor : IDC_ARROW));
}

ScreenCursorScope::ScreenCursorScope(const wchar_t* cursor) : previous_(App().ScreenCursor()) {
  App().SetScreenCursor(cursor);
}

ScreenCursorScope::~ScreenCursorScope() {
  App().SetScreenCursor(previous_);
}

void Application::Terminate() {
  // The exchange lets only the first call post the quit message, even when several threads call
  // Terminate.
  if (!terminated_.exchange(true)) PostQuitMessage(0);
}

void Application::HandleException(std::exception_ptr error) {
  // The report itself must not throw out of the window procedure that called it.
  try {
    if (OnException) {
      OnException(error);
    } else {
      ShowMessageBox(tbase::ExceptionText(error), Title, MB_OK | MB_ICONERROR);
    }
  } catch (...) {
  }
}

int Application::ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags) {
  // The active window owns the box, so the box is modal to whichever window the user is working
  // in.
  return messageBox_(GetActiveWindow(), text, caption, flags);
}

void Application::SetMessageBoxFunction(MessageBoxFunction function) {
  messageBox_ = std::move(function);
}

void Application::Synchronize(const std::function<void()>& call) {
  // The call runs inline on the window thread; queuing it there would wait forever, because only
  // this thread empties the queue.
  if (IsWindowThread()) {
    call();
    return;
  }
  // item lives on this thread's stack and points at call; both stay valid because this function
  // does not return until done is set.
  SyncCall item{&call, nullptr, false};
  {
    std::lock_guard<std::mutex> lock(syncMutex_);
    syncQueue_.push_back(&item);
  }
  // Wakes the window thread in whichever loop it is: ours, a message box's or a dialog's.
  PostMessageW(utility_, WM_FW_SYNCHRONIZE, 0, 0);
  std::unique_lock<std::mutex> lock(syncMutex_);
  // done is set under syncMutex_, the same lock this wait uses, so the notification cannot slip in
  // between the check and the sleep.
  syncDone_.wait(lock, [&] { return item.done; });
  lock.unlock();
  if (item.error) std::rethrow_exception(item.error);
}

void Application::CheckSynchronize() {
  // Only the window thread runs queued calls; a worker that calls this returns at once.
  if (!IsWindowThread()) return;
  while (true) {
    SyncCall* item = nullptr;
    {
      std::lock_guard<std::mutex> lock(syncMutex_);
      if (syncQueue_.empty()) return;
      item = syncQueue_.front();
      // The lock is let go before the call runs, so workers can queue more calls while this one
      // runs.
      syncQueue_.pop_front();
    }
    try {
      (*item->call)();
    } catch (...) {
      // The exception is stored for the waiting thread, which raises it again, and does not escape
      // here.
      item->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(syncMutex_);
      // Once done is set, the waiting thread may return and destroy item, so item is not touched
      // after this block.
      item->done = true;
    }
    syncDone_.notify_all();
  }
}

}  // namespace fw
