/*
 * Test helpers that act as the user and set up the program's surroundings. TBoxScript routes every
 * message box to a scripted recorder while it lives. TProgramFiles overwrites the program's files
 * beside the executable and puts them back or deletes them when it ends. List actions reach the
 * form as the same WM_COMMAND notifications a real list box sends. TPasswordTyping fills the
 * password dialog from a thread timer. OpenRestoreComponents chains these clicks across the
 * wizard's first pages.
 */
#include "wizard_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "application.h"
#include "codepage.h"
#include "editbox.h"
#include "heslo.h"
#include "hlavni.h"
#include "settings.h"
#include "sysfiles.h"

namespace kestrelle::test {

TBoxScript::TBoxScript() {
  // Answers are taken from the front, so Answer({IDYES, IDNO}) gives IDYES to the first box and
  // IDNO to the second.
  fw::App().SetMessageBoxFunction([this](HWND, const std::wstring& text, const std::wstring& caption, UINT flags) {
    Boxes.push_back({tbase::WideToAnsi(caption), tbase::WideToAnsi(text), flags});
    if (answers_.empty()) return IDOK;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

TBoxScript::~TBoxScript() {
  // Afterwards boxes go straight to MessageBoxW with their own owner, whatever function was
  // installed before.
  fw::App().SetMessageBoxFunction([](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  });
}

TProgramFiles::TProgramFiles(const std::string& settings) {
  const std::string folder = GetProgramFolder().Utf8();
  const std::pair<const char*, std::string> files[] = {{"Default.lng", "[Common]\r\nDefaultCharset=1\r\nFont=\r\n"},
                                                       {"Backup.ini", settings},
                                                       {"Profilefiles.txt", "prefs.js\r\n"}};
  for (const auto& [name, content] : files) {
    Saved entry;
    entry.Path = folder + name;
    // Existence and content are read before the overwrite, so the destructor can bring back the
    // old file or remove one the test created.
    entry.Existed = FileExists(TPath::FromUtf8(entry.Path));
    if (entry.Existed) entry.Content = ReadWholeFile(TPath::FromUtf8(entry.Path));
    std::ofstream(entry.Path, std::ios::binary | std::ios::trunc) << content;
    saved_.push_back(entry);
  }
}

TProgramFiles::~TProgramFiles() {
  for (const Saved& entry : saved_) {
    if (entry.Existed) {
      std::ofstream(entry.Path, std::ios::binary | std::ios::trunc) << entry.Content;
    } else {
      DeleteFileA(entry.Path.c_str());
    }
  }
}

std::string THkcuKestrelle::Read(const std::string& name) {
  char buffer[1024] = {};
  // One byte is held back so the text stays terminated; any failure, a missing key or a value too
  // long for the buffer, reads as "<missing>".
  DWORD size = sizeof(buffer) - 1;
  if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Kestrelle", name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return "<missing>";
  }
  return buffer;
}

void Click(fw::WinControl& button) {
  SendMessageW(button.Handle(), BM_CLICK, 0, 0);
}

namespace {
// The parent gets the control's id and the notification code in WM_COMMAND, so its handler runs as
// it would for a user's action.
void Notify(fw::ListBox& list, WORD code) {
  HWND window = list.Handle();
  SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code), reinterpret_cast<LPARAM>(window));
}
}  // namespace

void SelectEntry(fw::ListBox& list, int index) {
  list.SetItemIndex(index);
  Notify(list, LBN_SELCHANGE);
}

void DoubleClickEntry(fw::ListBox& list, int index) {
  SelectEntry(list, index);
  Notify(list, LBN_DBLCLK);
}

// The first matching entry wins; -1 when none matches.
int FindEntry(fw::ListBox& list, const std::wstring& text) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.Item(i) == text) return i;
  return -1;
}

std::vector<std::string> Entries(fw::ListBox& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(tbase::WideToAnsi(list.Item(i)));
  return entries;
}

std::string CaptionOf(const fw::Control& control) {
  return tbase::WideToAnsi(control.Caption());
}

TPasswordTyping::TPasswordTyping(std::string password) {
  Password = std::move(password);
  Asked = 0;
  // Without a password no timer runs, so Asked stays 0. A 20 ms thread timer also fires inside the
  // dialog's modal loop.
  if (!Password.empty()) timer_ = SetTimer(nullptr, 0, 20, Tick);
}

TPasswordTyping::~TPasswordTyping() {
  if (timer_ != 0) KillTimer(nullptr, timer_);
}

void CALLBACK TPasswordTyping::Tick(HWND, UINT, UINT_PTR, DWORD) {
  // Text already in the edit means this showing was answered, so later ticks before the click
  // closes the dialog are not counted again.
  if (Form5 == nullptr || !IsWindowVisible(Form5->Handle()) || !Form5->Edit1.Text().empty()) return;
  ++Asked;
  // The password as the code page holds it, typed as the window takes it.
  Form5->Edit1.SetCaption(tbase::AnsiToWide(Password));
  Click(Form5->Button1);
}

void OpenRestoreComponents(TForm1& w, const std::string& application, const std::wstring& profile,
                           const std::string& archive) {
  Click(w.Button1);
  Click(w.RadioButton2);
  const std::vector<std::string> apps = Entries(w.ListBox1);
  for (size_t i = 0; i < apps.size(); ++i) {
    if (apps[i].find(application) != std::string::npos) SelectEntry(w.ListBox1, static_cast<int>(i));
  }
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Profile);
  SelectEntry(w.ListBox2, FindEntry(w.ListBox2, profile));
  // The archive path is set on the wizard's state directly; no file dialog is shown.
  w.Wizard.BackupFile = TPath::FromUtf8(archive);
  Click(w.Button1);
  EXPECT_EQ(w.Wizard.Step, TWizardStep::Components);
}

}  // namespace kestrelle::test
