// Timers run on the application's utility window; dialogs call the common dialogs.
#include "components.h"

#include <commdlg.h>
#include <shlobj.h>

#include <set>
#include <vector>

#include "application.h"

namespace fw {
namespace {

// Timers that Restart has started; Fire checks this set to tell a live timer from a freed one.
std::set<Timer*>& LiveTimers() {
  static std::set<Timer*> timers;
  return timers;
}

// Empty until SetFunction stores a function; while it is empty, Execute shows the system dialog.
FileDialog::Function& FileDialogFunction() {
  static FileDialog::Function function;
  return function;
}

FolderDialogFunction& FolderFunction() {
  static FolderDialogFunction function;
  return function;
}

}  // namespace

Timer::~Timer() {
  // Kills the Windows timer and drops this timer from the set, so Fire ignores a WM_TIMER that is
  // already queued.
  if (id_) KillTimer(App().UtilityWindow(), id_);
  LiveTimers().erase(this);
}

void Timer::SetEnabled(bool value) {
  enabled_ = value;
  Restart();
}

void Timer::SetInterval(UINT milliseconds) {
  interval_ = milliseconds;
  Restart();
}

// Every change stops the old timer first. A new one starts only when the timer is enabled and the
// interval is nonzero, so SetInterval(0) stops the timer while Enabled stays true.
void Timer::Restart() {
  if (id_) {
    KillTimer(App().UtilityWindow(), id_);
    id_ = 0;
  }
  LiveTimers().erase(this);
  if (!enabled_ || interval_ == 0) return;
  // The timer's address is its id, so Fire can map WM_TIMER's wParam back to the object.
  id_ = SetTimer(App().UtilityWindow(), reinterpret_cast<UINT_PTR>(this), interval_, nullptr);
  LiveTimers().insert(this);
}

void Timer::Fire(UINT_PTR id) {
  // A timer freed while its WM_TIMER waited in the queue is no longer in the set.
  auto* timer = reinterpret_cast<Timer*>(id);
  if (!LiveTimers().count(timer)) return;
  if (timer->OnTimer) timer->OnTimer(*timer);
}

void FileDialog::SetFunction(Function function) {
  FileDialogFunction() = std::move(function);
}

bool FileDialog::Execute(HWND owner) {
  if (FileDialogFunction()) return FileDialogFunction()(*this, save_);
  // The common dialog wants the pairs separated by NUL and ended by a double NUL: "Text|*.txt"
  // becomes "Text\0*.txt\0", followed by the string's own terminator.
  std::wstring filter = Filter;
  for (wchar_t& c : filter)
    if (c == L'|') c = L'\0';
  filter += L'\0';
  // The buffer is all zeros and copy writes at most size - 1 characters, so the initial name
  // always stays terminated.
  std::vector<wchar_t> name(32768, L'\0');
  FileName.copy(name.data(), name.size() - 1);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner ? owner : GetActiveWindow();
  ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING | (OverwritePrompt ? OFN_OVERWRITEPROMPT : 0) |
              (FileMustExist ? OFN_FILEMUSTEXIST : 0);
  // On success the dialog has written the chosen name into the buffer; on cancel or error,
  // FileName and FilterIndex are left unchanged.
  BOOL chosen = save_ ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!chosen) return false;
  FileName = name.data();
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  return true;
}

void SetFolderDialogFunction(FolderDialogFunction function) {
  FolderFunction() = std::move(function);
}

bool SelectFolder(const std::wstring& caption, std::wstring& folder, HWND owner) {
  if (FolderFunction()) return FolderFunction()(caption, folder);
  BROWSEINFOW info = {};
  info.hwndOwner = owner ? owner : GetActiveWindow();
  info.lpszTitle = caption.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  // The shell allocates the returned item list, which is freed with CoTaskMemFree whether or not
  // it has a file-system path.
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  if (!list) return false;
  wchar_t path[MAX_PATH] = {};
  bool ok = SHGetPathFromIDListW(list, path) != FALSE;
  CoTaskMemFree(list);
  if (ok) folder = path;
  return ok;
}

}  // namespace fw
