// Components without a window of their own: the timer and the standard dialogs. The dialogs
// block in a modal loop, so each has a replaceable function for tests.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace fw {

// A timer of the window thread, fired from whichever of its message loops runs. It must end
// before main does: the bookkeeping of live timers is itself a static object, and a timer held
// by another static object would be destroyed after it.
class Timer {
 public:
  Timer() = default;
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  UINT Interval() const { return interval_; }
  void SetInterval(UINT milliseconds);

  intptr_t Tag = 0;
  std::function<void(Timer& sender)> OnTimer;

  static void Fire(UINT_PTR id);

 private:
  void Restart();
  bool enabled_ = false;
  UINT interval_ = 1000;
  UINT_PTR id_ = 0;
};

// The file dialogs; Filter is a list of pairs "description|pattern|description|pattern".
class FileDialog {
 public:
  using Function = std::function<bool(FileDialog& dialog, bool save)>;

  std::wstring Title;
  std::wstring Filter;
  int FilterIndex = 1;
  std::wstring FileName;
  std::wstring InitialDir;
  std::wstring DefaultExt;
  bool OverwritePrompt = false;
  bool FileMustExist = false;

  // True when the user chose a file; FileName then holds it.
  bool Execute(HWND owner = nullptr);
  // Replaces the system dialog of every open and save dialog; empty restores it.
  static void SetFunction(Function function);

 protected:
  explicit FileDialog(bool save) : save_(save) {}

 private:
  bool save_;
};

class OpenDialog : public FileDialog {
 public:
  OpenDialog() : FileDialog(false) {}
};

class SaveDialog : public FileDialog {
 public:
  SaveDialog() : FileDialog(true) {}
};

// The folder browser. True when the user chose a folder; `folder` then holds it.
using FolderDialogFunction = std::function<bool(const std::wstring& caption, std::wstring& folder)>;
bool SelectFolder(const std::wstring& caption, std::wstring& folder, HWND owner = nullptr);
void SetFolderDialogFunction(FolderDialogFunction function);

}  // namespace fw
