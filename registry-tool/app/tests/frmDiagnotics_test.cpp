/*
 * Tests the diagnostics window, shown modally over a hive table that the hivelist fixture fills.
 * The window's memo holds a program line, an operating system line and a blank line. It then holds
 * one block per hive, or a single error line when the hive list cannot be read. Captions come from
 * a one-section English language file. Save As is driven through a dialog double that records what
 * the dialog was given and answers with a fixed path or a cancel. Exceptions reach an error
 * recorder hooked into the application's handler, and every check runs inside the modal loop
 * before the window closes.
 */
#include "frmDiagnotics.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "application.h"
#include "components.h"
#include "exceptiontext.h"
#include "kx_frm.h"
#include "kx_paths.h"
#include "kx_win.h"
#include "sysutils.h"
#include "tests/hivelist_fixture.h"
#include "tests/language_fixture.h"
#include "tests/modal_window.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "utf8codec.h"

namespace {

namespace fs = std::filesystem;
using tessa::frm_Diagnotics;
using tessa::Tfrm_Diagnotics;

// Only this file sits in the language folder, so every caption and every line prefix that the
// tests expect comes from these keys.
const char* const kEnglish =
    "[English]\r\n"
    "LDIAGTITLE=Diagnostics\r\n"
    "LSAVEASBUTTON=Save As...\r\n"
    "LSO=Operating system:\r\n"
    "LERROR=Error: the list of registry files cannot be read.\r\n"
    "LHIVENAME=Hive name:\r\n"
    "LLOGICALPATH=File:\r\n"
    "LMAPPATH=Device path:\r\n"
    "LTEMPPATH=Compact copy:\r\n"
    "LHIVESIZE=Size:\r\n"
    "LKEY=Key:\r\n"
    "LVALIDFILE=The file is valid.\r\n"
    "LNOTVALIDFILE=The file is missing.\r\n";

// Splits only on CR-LF and drops the separators. A blank line in the middle gives an empty entry,
// but a trailing CR-LF gives none, because start then equals the size. Example: "a\r\n\r\nb\r\n"
// gives {"a", "", "b"}.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// What a save dialog was given and what it answered, for one scope.
class SaveDialogDouble {
 public:
  // Installs the dialog function for this object's lifetime. The lambda captures this, so every
  // dialog shown while it is installed must come before the destructor removes it.
  explicit SaveDialogDouble(std::wstring answer) : answer_(std::move(answer)) {
    fw::FileDialog::SetFunction([this](fw::FileDialog& dialog, bool save) {
      ++shown;
      this->save = save;
      filter = dialog.Filter;
      defaultExt = dialog.DefaultExt;
      initialDir = dialog.InitialDir;
      // An empty answer reports a cancel and leaves the dialog's FileName as it was.
      if (answer_.empty()) return false;
      dialog.FileName = answer_;
      return true;
    });
  }
  ~SaveDialogDouble() { fw::FileDialog::SetFunction(nullptr); }
  // Count of dialogs shown, plus the values the last dialog carried when it was shown.
  int shown = 0;
  bool save = false;
  std::wstring filter, defaultExt, initialDir;

 private:
  std::wstring answer_;
};

class ErrorRecorder {
 public:
  ErrorRecorder() {
    // Collects the text of every exception passed to the application's handler while this object
    // lives. The destructor unhooks it so later tests are unaffected.
    fw::App().OnException = [this](std::exception_ptr error) { errors.push_back(tbase::ExceptionText(error)); };
  }
  ~ErrorRecorder() { fw::App().OnException = nullptr; }
  std::vector<std::wstring> errors;
};

// The check's window is closed through its title bar afterwards.
bool ShowAndRun(const std::function<void(Tfrm_Diagnotics& form)>& check) {
  return tessatest::ShowModalAndRun<Tfrm_Diagnotics>(frm_Diagnotics, [&](Tfrm_Diagnotics& form) {
    check(form);
    // Posted rather than sent, so the close is handled by the modal loop after the check has
    // returned.
    PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
  });
}

class DiagnosticsTest : public tessatest::HivelistTest {
 protected:
  // A temporary folder with English.lng only. Saved files are also written here, so the file
  // counts below include this one language file.
  tessatest::TLanguageFolder languages_{{{L"English.lng", kEnglish}}};
  // Appends the name directly, so Folder() is expected to end with a separator.
  std::wstring Saved(const wchar_t* name) const { return languages_.Folder() + name; }
};

TEST_F(DiagnosticsTest, TenLinesForEveryHiveAfterTheProgramAndTheSystem) {
  // Sizes 0 and -1 show the edge cases. The fourth hive's two extra flags lead to the HKEY_USERS
  // root that the facts table expects for it.
  AddHive({L"Software", 1234});
  AddHive({L"Empty", 0});
  AddHive({L"Missing", -1});
  AddHive({L"Ntuser", 4096, true, true});

  std::vector<std::wstring> lines;
  std::vector<tessa::THive> table;
  std::wstring caption, title, button;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Diagnotics& form) {
    lines = SplitLines(form.mmoDiag.Text());
    // Copied inside the check, because closing the window empties tessa::Hives, as the next
    // assertion shows.
    table = tessa::Hives;
    caption = form.Caption();
    title = form.lblTitle.Caption();
    button = form.btnSaveAs.Caption();
    EXPECT_TRUE(tessatest::SaveScreenshot(form.Handle(), (fs::current_path() / L"frmDiagnotics.png").wstring()));
  }));
  EXPECT_TRUE(tessa::Hives.empty()) << "closing empties the hive table";
  EXPECT_EQ(caption, L"Diagnostics");
  EXPECT_EQ(title, L"Diagnostics");
  EXPECT_EQ(button, L"Save As...");

  // Hives of zero bytes are listed here too.
  ASSERT_EQ(table.size(), 4u);
  struct Facts {
    const wchar_t* size;
    const wchar_t* root;
    const wchar_t* valid;
  };
  // Looked up by logical path, so the expectations do not depend on the order the window lists the
  // hives in. KB is bytes divided by 1024 toward zero: 1234 gives 1, 4096 gives 4, -1 gives 0.
  const std::map<std::wstring, Facts> facts = {
      {L"C:\\tessatest\\Software", {L"Size: 1234 bytes (1 KB)", L"HKEY: HKEY_LOCAL_MACHINE", L"The file is valid."}},
      {L"C:\\tessatest\\Empty", {L"Size: 0 bytes (0 KB)", L"HKEY: HKEY_LOCAL_MACHINE", L"The file is valid."}},
      {L"C:\\tessatest\\Missing", {L"Size: -1 bytes (0 KB)", L"HKEY: HKEY_LOCAL_MACHINE", L"The file is missing."}},
      {L"C:\\tessatest\\Ntuser", {L"Size: 4096 bytes (4 KB)", L"HKEY: HKEY_USERS", L"The file is valid."}},
  };
  // Header: program line, operating system line, then one blank line before the first hive.
  std::vector<std::wstring> expected = {L"Brenmoor Tessaline 2.7",
                                        L"Operating system: " + kx::TBWindowsInfo::GetWindowsDescription(), L""};
  for (size_t i = 0; i < table.size(); ++i) {
    const tessa::THive& hive = table[i];
    ASSERT_TRUE(facts.count(hive.LogicalPath)) << tbase::WideToUtf8(hive.LogicalPath);
    const Facts& f = facts.at(hive.LogicalPath);
    EXPECT_FALSE(hive.HiveName.empty());
    EXPECT_FALSE(hive.MapPath.empty());
    EXPECT_FALSE(hive.Key.empty());
    // Nine lines per hive, starting with the bracketed table index. With the blank line between
    // hives that makes ten, and no blank line follows the last hive.
    expected.insert(expected.end(), {L"[" + std::to_wstring(i) + L"]", L"Hive name: " + hive.HiveName,
                                     L"File: " + hive.LogicalPath, L"Device path: " + hive.MapPath,
                                     L"Compact copy: " + hive.TempPath, f.size, f.root, L"Key: " + hive.Key, f.valid});
    if (i + 1 < table.size()) expected.emplace_back();
  }
  EXPECT_EQ(lines, expected);
}

TEST_F(DiagnosticsTest, SaveAsWritesTheLinesAsAnsiTextWithWindowsLineEndsReplacingTheFile) {
  AddHive({L"Software", 1234});
  const std::wstring target = Saved(L"diagnostics.txt");
  // Longer than the new text, so the later check for '#' shows that the file is cut to the new
  // length rather than written over in place.
  tessatest::WriteFile(target, std::string(20000, '#'));  // longer than the new text
  SaveDialogDouble dialog(target);
  std::wstring text;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Diagnotics& form) {
    text = form.mmoDiag.Text();
    SendMessageW(form.btnSaveAs.Handle(), BM_CLICK, 0, 0);
  }));
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_TRUE(dialog.save);
  EXPECT_EQ(dialog.filter, L"Text Files (*.txt)|*.txt");
  EXPECT_EQ(dialog.defaultExt, L"txt");
  EXPECT_EQ(dialog.initialDir, kx::TBApplicationPaths::GetApplicationFolder());

  const std::string bytes = tessatest::ReadFile(target);
  EXPECT_EQ(bytes, tbase::WideToUtf8(text)) << "ASCII text is the same in UTF-8 and the ANSI code page";
  EXPECT_EQ(bytes.rfind("Brenmoor Tessaline 2.7\r\n", 0), 0u) << "no byte-order mark";
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last line is ended too";
  // The first LF sits right after the first CR, so at least the first line ends in CR-LF and not
  // in a bare LF.
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
  EXPECT_EQ(bytes.find('#'), std::string::npos) << "the old file is replaced whole";
  // Nothing is left beside it.
  size_t files = 0;
  // Counting regular files catches any temporary or extra file left in the folder by the save.
  for (const auto& entry : fs::directory_iterator(languages_.Folder())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u) << "the language file and the saved text";
}

TEST_F(DiagnosticsTest, TextOutsideTheAnsiCodePageIsWrittenInIt) {
  const std::wstring target = Saved(L"ansi.txt");
  // Called without the window. The ö is written as the single byte 0xF6 in the code page the test
  // expects, while the Cyrillic letter has no mapping there and becomes '?'.
  tessa::SaveDiagnosticsFile(target, L"K\u00F6nig \u0416\r\n");
  EXPECT_EQ(tessatest::ReadFile(target), "K\xF6nig ?\r\n");
}

TEST_F(DiagnosticsTest, CancellingTheDialogWritesNothing) {
  SaveDialogDouble dialog(L"");
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Diagnotics& form) { SendMessageW(form.btnSaveAs.Handle(), BM_CLICK, 0, 0); }));
  EXPECT_EQ(dialog.shown, 1);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(languages_.Folder())) files += entry.is_regular_file();
  // Only the language file is there.
  EXPECT_EQ(files, 1u);
}

TEST_F(DiagnosticsTest, AFileThatCannotBeCreatedIsReportedAndTheWindowStays) {
  AddHive({L"Software", 1234});
  // The subfolder does not exist, so the file cannot be created.
  const std::wstring target = Saved(L"no such folder\\diagnostics.txt");
  SaveDialogDouble dialog(target);
  ErrorRecorder recorder;
  std::wstring before, after;
  bool stillShown = false;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Diagnotics& form) {
    before = form.mmoDiag.Text();
    SendMessageW(form.btnSaveAs.Handle(), BM_CLICK, 0, 0);
    // SendMessageW runs the click handler, and the error report, before it returns, so this
    // reading follows the failed save.
    after = form.mmoDiag.Text();
    stillShown = IsWindowVisible(form.Handle()) != FALSE;
  }));
  ASSERT_EQ(recorder.errors.size(), 1u);
  // Only the prefix with the quoted path is compared; the rest of the message is not checked.
  EXPECT_EQ(recorder.errors[0].rfind(L"Cannot create file \"" + target + L"\". ", 0), 0u)
      << tbase::WideToUtf8(recorder.errors[0]);
  EXPECT_TRUE(stillShown);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(tessatest::FileExists(target));
}

TEST_F(DiagnosticsTest, AnUnreadableHiveListEndsTheTextWithTheErrorLineAndSaveAsStillWorks) {
  // Removing the hivelist key makes the window's read of the registry-file list fail.
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, tessatest::HivelistKey), ERROR_SUCCESS);
  const std::wstring target = Saved(L"error.txt");
  SaveDialogDouble dialog(target);
  std::vector<std::wstring> lines;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_Diagnotics& form) {
    lines = SplitLines(form.mmoDiag.Text());
    SendMessageW(form.btnSaveAs.Handle(), BM_CLICK, 0, 0);
  }));
  const std::vector<std::wstring> expected = {L"Brenmoor Tessaline 2.7",
                                              L"Operating system: " + kx::TBWindowsInfo::GetWindowsDescription(), L"",
                                              L"Error: the list of registry files cannot be read."};
  EXPECT_EQ(lines, expected);
  // The saved file holds the same four lines, each ended by CR-LF including the last.
  EXPECT_EQ(tessatest::ReadFile(target),
            tbase::WideToUtf8(expected[0] + L"\r\n" + expected[1] + L"\r\n\r\n" + expected[3] + L"\r\n"));
}

}  // namespace
