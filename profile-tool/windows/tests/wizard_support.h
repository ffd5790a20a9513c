// Support of the wizard's window tests: the files the program needs beside the test executable,
// message boxes answered from a script and recorded, and the clicks of a user.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "controls.h"

namespace kestrelle {
class TForm1;
}

namespace kestrelle::test {

struct TShownBox {
  std::string Caption;
  std::string Text;
  UINT Flags = 0;
};

// Replaces the application's message box for one scope: each box takes the next scripted answer
// (IDOK when none is left) and is recorded.
class TBoxScript {
 public:
  TBoxScript();
  ~TBoxScript();
  TBoxScript(const TBoxScript&) = delete;
  TBoxScript& operator=(const TBoxScript&) = delete;

  void Answer(std::initializer_list<int> answers) { answers_.insert(answers_.end(), answers); }
  std::vector<TShownBox> Boxes;

 private:
  std::deque<int> answers_;
};

// Writes "Default.lng", "Backup.ini" and "Profilefiles.txt" beside the test executable with the
// given settings text, and puts back what was there before.
class TProgramFiles {
 public:
  explicit TProgramFiles(const std::string& settings = "[General]\r\naskForPassword=false\r\n");
  ~TProgramFiles();
  TProgramFiles(const TProgramFiles&) = delete;
  TProgramFiles& operator=(const TProgramFiles&) = delete;

 private:
  struct Saved {
    std::string Path;
    bool Existed = false;
    std::string Content;
  };
  std::vector<Saved> saved_;
};

// Removes HKEY_CURRENT_USER\Software\Kestrelle now and when the scope ends.
class THkcuKestrelle {
 public:
  THkcuKestrelle() { Remove(); }
  ~THkcuKestrelle() { Remove(); }
  THkcuKestrelle(const THkcuKestrelle&) = delete;
  THkcuKestrelle& operator=(const THkcuKestrelle&) = delete;
  static void Remove() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kestrelle"); }
  static std::string Read(const std::string& name);
};

// What a user does: a click of a button, a click or double-click on a list entry.
void Click(fw::WinControl& button);
void SelectEntry(fw::ListBox& list, int index);
void DoubleClickEntry(fw::ListBox& list, int index);
int FindEntry(fw::ListBox& list, const std::wstring& text);
std::vector<std::string> Entries(fw::ListBox& list);
std::string CaptionOf(const fw::Control& control);

// Drives a shown wizard from its welcome page to the restore's components page: Restore, the
// last application entry that holds `application`, the profile entry `profile` and the archive.
// Each step is expected to reach its page; the caller checks what the components page shows.
void OpenRestoreComponents(TForm1& wizard, const std::string& application, const std::wstring& profile,
                           const std::string& archive);

// Types the password into the archive-password dialog whenever it shows, counting how often: a
// thread timer also runs inside the dialog's modal loop.
class TPasswordTyping {
 public:
  explicit TPasswordTyping(std::string password);
  ~TPasswordTyping();
  TPasswordTyping(const TPasswordTyping&) = delete;
  TPasswordTyping& operator=(const TPasswordTyping&) = delete;

  static inline std::string Password;
  static inline int Asked = 0;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  UINT_PTR timer_ = 0;
};

}  // namespace kestrelle::test
