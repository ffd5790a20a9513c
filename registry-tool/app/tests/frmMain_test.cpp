// The main window under Xvfb: its captions and overview, its links and the windows it opens.
#include "frmMain.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "exceptiontext.h"
#include "frmAbout.h"
#include "frmDefrag.h"
#include "frmOptions.h"
#include "frmRegistryInfo.h"
#include "kx_process.h"
#include "sysutils.h"
#include "tests/main_window_fixture.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "threadHTTP.h"
#include "unitConsts.h"
#include "utf8codec.h"

namespace {

using tessa::frm_Main;
using tessa::Tfrm_Main;

// One shell-execute request as the recorder received it.
struct TShellCall {
  std::wstring verb, target;
  int32_t show;
};

class ShellRecorder {
 public:
  ShellRecorder() {
    // Replaces the shell-execute function, so links append a call here instead of opening
    // anything. The destructor restores it with an empty function.
    kx::TBProcess::SetShellExecuteForTesting(
        [this](HWND, const std::wstring& verb, const std::wstring& target, int32_t show) {
          calls.push_back({verb, target, show});
        });
  }
  ~ShellRecorder() { kx::TBProcess::SetShellExecuteForTesting({}); }
  std::vector<TShellCall> calls;
};

LPARAM Point(int x, int y) {
  // Packs x in the low word and y in the high word, as mouse messages carry client coordinates.
  return MAKELPARAM(x, y);
}

LPARAM Centre(const fw::Control& control) {
  // Uses the control's Left and Top as client coordinates of the main window, where the clicks are
  // posted.
  return Point(control.Left() + control.Width() / 2, control.Top() + control.Height() / 2);
}

// Near the left edge: the test texts are long, so a menu link runs under the next one's icon.
LPARAM LeftEnd(const fw::Control& control) {
  return Point(control.Left() + 3, control.Top() + control.Height() / 2);
}

void ClickAt(HWND window, LPARAM point) {
  // Posting queues the three messages in order. None is handled until the caller pumps messages,
  // for example through PumpUntil or a modal loop.
  PostMessageW(window, WM_MOUSEMOVE, 0, point);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(window, WM_LBUTTONUP, 0, point);
}

// Each menu link a few pixels right of its icon, none running into the next icon or past the
// window's edge, and a caption cut short shown with "...".
void ExpectMenuLinksApart(Tfrm_Main& window) {
  const std::pair<fw::Label*, fw::Image*> links[] = {{&window.lblOptions, &window.imgOptions},
                                                     {&window.lblHelp, &window.imgHelp},
                                                     {&window.lblAbout, &window.imgAbout}};
  for (size_t i = 0; i < 3; ++i) {
    const auto [label, icon] = links[i];
    SCOPED_TRACE(tbase::WideToUtf8(label->Name()));
    const int iconRight = icon->Left() + icon->Width(), labelRight = label->Left() + label->Width();
    // The gap between the icon's right edge and the label's left edge must be 4 to 6 pixels. For
    // example, an icon ending at 100 allows a label Left of 104 to 106.
    EXPECT_GE(label->Left(), iconRight + 4);
    EXPECT_LE(label->Left(), iconRight + 6);
    EXPECT_GE(icon->Left(), 0);
    if (i + 1 < 3) {
      // The label must end more than 8 pixels before the next link's icon starts.
      EXPECT_LT(labelRight, links[i + 1].second->Left() - 8);
    } else {
      EXPECT_LE(labelRight, window.ClientWidth());
    }
    // A caption needing at least the label's width has been cut and must show "..."; otherwise it
    // is shown whole.
    if (label->CaptionWidth() >= label->Width()) {
      EXPECT_NE(label->ShownCaption().find(L"..."), std::wstring::npos) << tbase::WideToUtf8(label->ShownCaption());
    } else {
      EXPECT_EQ(label->ShownCaption(), label->Caption());
    }
  }
}

class MainWindowTest : public tessatest::MainWindowTest {
 protected:
  Tfrm_Main& ShowMainWindow() {
    Tfrm_Main& window = CreateMainWindow();
    window.Show();
    // Pumps messages until the window reports itself visible, failing the test if it never does.
    EXPECT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(window.Handle()) != FALSE; }));
    return window;
  }
};

TEST_F(MainWindowTest, ShowsItsCaptionsTheOverviewAndTheDisabledUpdateArea) {
  // AutoUpdate=0 keeps the update area disabled and starts no update thread, as checked at the
  // end.
  WriteSettings(
      "[Overview]\r\nLastDefrag=16/12/2026 08:15:00\r\nSizeDifference=1,234 KB\r\nPercent=12%\r\n"
      "[Options]\r\nAutoUpdate=0\r\n");
  Tfrm_Main& window = ShowMainWindow();

  EXPECT_EQ(window.Caption(), L"Brenmoor Tessaline");
  RECT client;
  GetClientRect(window.Handle(), &client);
  // The client area is fixed at 650 by 465, and the style allows neither maximizing nor resizing.
  EXPECT_EQ(client.right, 650);
  EXPECT_EQ(client.bottom, 465);
  const LONG_PTR style = GetWindowLongPtrW(window.Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);

  const std::pair<fw::Label*, const wchar_t*> captions[] = {
      {&window.lblOptions, L"LMENUOPTIONS"},
      {&window.lblHelp, L"LMENUHELP"},
      {&window.lblAbout, L"LMENUABOUT"},
      {&window.lblOverview, L"LOVERVIEW"},
      {&window.lblTitleLastDefrag, L"LLASTDEFRAG"},
      {&window.lblTitleSizeRecovered, L"LSIZERECOVERED"},
      {&window.lblTitlePercent, L"LPERCENT"},
      {&window.lblWouldLike, L"LWOULDLIKE"},
      {&window.lblDefrag, L"LDEFRAGTITLE"},
      {&window.lblRegInfo, L"LREGINFOTITLE"},
      {&window.lblUpdates, L"LUPDATES"},
      {&window.lblUpdate, L"LUPDATEDISABLED"},
      {&window.lblMoreInfo, L"LMOREINFO"},
  };
  // English() looks a key up in the fixture's English language file.
  for (const auto& [label, key] : captions) EXPECT_EQ(label->Caption(), English(key)) << label->Name();
  EXPECT_EQ(window.lblVersion.Caption(), L"v2.7");
  EXPECT_EQ(window.lblLastDefrag.Caption(), L"16/12/2026 08:15:00");
  EXPECT_EQ(window.lblSizeRecovered.Caption(), L"1,234 KB");
  EXPECT_EQ(window.lblPercent.Caption(), L"12%");
  ExpectMenuLinksApart(window);
  EXPECT_TRUE(window.imgUpdateDisabled.Visible());
  EXPECT_FALSE(window.imgUpdateLatest.Visible());
  EXPECT_FALSE(window.imgUpdateNew.Visible());
  // No update thread exists while automatic checks are off.
  EXPECT_EQ(tessa::UpdateThread, nullptr);

  const std::wstring picture = (std::filesystem::current_path() / L"frmMain.png").wstring();
  EXPECT_TRUE(tessatest::SaveScreenshot(window.Handle(), picture));
}

TEST_F(MainWindowTest, OverviewKeysThatAreMissingShowNeverUsedAndEmptyOnesStayEmpty) {
  struct Case {
    std::string settings;
    std::wstring lastDefrag, size, percent;
  };
  const std::wstring never = English(L"LNEVERUSED");
  // A missing key shows the never-used text, while a key present but empty shows an empty caption.
  // Each case mixes the two.
  const Case cases[] = {
      {"", never, never, never},
      {"[Overview]\r\nPercent=\r\n", never, never, L""},
      {"[Overview]\r\nLastDefrag=yesterday\r\nSizeDifference=\r\n", L"yesterday", L"", never},
  };
  for (const Case& c : cases) {
    WriteSettings(c.settings);
    Tfrm_Main& window = CreateMainWindow();
    EXPECT_EQ(window.lblLastDefrag.Caption(), c.lastDefrag) << c.settings;
    EXPECT_EQ(window.lblSizeRecovered.Caption(), c.size) << c.settings;
    EXPECT_EQ(window.lblPercent.Caption(), c.percent) << c.settings;
    // Resets the fixture's window holder, so each case's window is created afresh from that case's
    // settings.
    main_.reset();
  }
}

TEST_F(MainWindowTest, RefreshTranslatesEveryCaptionAnewAndShowsTheNewOverview) {
  Tfrm_Main& window = ShowMainWindow();
  // The language and the settings both change before the refresh, so the checks show that
  // RefreshMainWindow reads both again.
  kx::MultiLang->SelectLanguageByName(L"Deutsch");
  WriteSettings("[Overview]\r\nLastDefrag=today\r\nSizeDifference=99 KB\r\nPercent=3%\r\n");
  window.RefreshMainWindow();
  // The fixture's German file is expected to put "auf Deutsch" into each of these captions.
  for (fw::Label* label :
       {&window.lblOptions, &window.lblHelp, &window.lblAbout, &window.lblOverview, &window.lblTitleLastDefrag,
        &window.lblDefrag, &window.lblRegInfo, &window.lblUpdates, &window.lblMoreInfo, &window.lblUpdate})
    EXPECT_NE(label->Caption().find(L"auf Deutsch"), std::wstring::npos) << label->Name();
  EXPECT_EQ(window.lblDefrag.Caption(), German(L"LDEFRAGTITLE"));
  // The links make room for the longer captions.
  ExpectMenuLinksApart(window);
  EXPECT_EQ(window.lblLastDefrag.Caption(), L"today");
  EXPECT_EQ(window.lblSizeRecovered.Caption(), L"99 KB");
  EXPECT_EQ(window.lblPercent.Caption(), L"3%");
}

TEST_F(MainWindowTest, HelpAndMoreInformationOpenTheirPagesThroughTheShell) {
  ShellRecorder shell;
  // A check that fails at once says so, and More information then leads to the update page,
  // where the user can look for a newer version.
  WriteSettings("[Options]\r\nAutoUpdate=1\r\n");
  Tfrm_Main& window = ShowMainWindow();
  ASSERT_TRUE(WaitForUpdateChecks());
  ASSERT_EQ(window.lblUpdate.Caption(), English(L"LUPDATEFAILED"));

  ClickAt(window.Handle(), LeftEnd(window.lblHelp));
  // Each click is awaited before the next, so calls[0] belongs to Help and calls[1] to More
  // information.
  ASSERT_TRUE(tessatest::PumpUntil([&] { return shell.calls.size() == 1; }));
  ClickAt(window.Handle(), Centre(window.lblMoreInfo));
  ASSERT_TRUE(tessatest::PumpUntil([&] { return shell.calls.size() == 2; }));
  EXPECT_EQ(shell.calls[0].verb, L"open");
  EXPECT_EQ(shell.calls[0].target, std::wstring(tessa::HelpPage));
  EXPECT_EQ(shell.calls[0].show, SW_SHOW);
  // After a failed check, More information opens the update page with the version as the v
  // parameter.
  EXPECT_EQ(shell.calls[1].target, std::wstring(tessa::ProductSite) + L"/index.php?s=update&v=2.7");
  EXPECT_EQ(shell.calls[1].show, SW_SHOW);
  // Only the last five characters of the help address are checked.
  EXPECT_EQ(std::wstring(tessa::HelpPage).substr(std::wstring(tessa::HelpPage).size() - 5), L"/FAQs");
}

// Clicks `point` of the main window and, inside the modal loop that follows, waits for the window
// in `variable` to be shown and closes it. True when it was shown.
template <class F>
bool ClickOpens(Tfrm_Main& window, LPARAM point, F*& variable) {
  bool shown = false;
  bool closed = false;
  tessatest::PostToLoop([&] {
    // variable is the global form pointer, set while that window exists. Its return to null after
    // WM_CLOSE shows that the modal window was freed.
    shown = tessatest::PumpUntil([&] { return variable != nullptr && IsWindowVisible(variable->Handle()) != FALSE; });
    if (variable != nullptr) PostMessageW(variable->Handle(), WM_CLOSE, 0, 0);
    closed = true;
  });
  ClickAt(window.Handle(), point);
  // closed is set even when the window never showed, so a missing window fails within 20 seconds
  // instead of hanging.
  EXPECT_TRUE(tessatest::PumpUntil([&] { return closed && variable == nullptr; }, std::chrono::seconds(20)));
  return shown;
}

TEST_F(MainWindowTest, LinksAndActionsOpenTheirWindowsModally) {
  Tfrm_Main& window = ShowMainWindow();
  // Over the action picture but beside its label.
  const LPARAM besideDefragLabel =
      Point(window.imgDefrag.Left() + window.imgDefrag.Width() - 5, Centre(window.imgDefrag) >> 16);
  const LPARAM besideRegInfoLabel =
      Point(window.imgRegInfo.Left() + window.imgRegInfo.Width() - 5, Centre(window.imgRegInfo) >> 16);
  EXPECT_TRUE(ClickOpens(window, LeftEnd(window.lblOptions), tessa::frm_Options));
  // With update checks off, More information leads to the options.
  EXPECT_TRUE(ClickOpens(window, Centre(window.lblMoreInfo), tessa::frm_Options));
  EXPECT_TRUE(ClickOpens(window, LeftEnd(window.lblAbout), tessa::frm_About));
  EXPECT_TRUE(ClickOpens(window, Centre(window.lblRegInfo), tessa::frm_RegistryInfo));
  EXPECT_TRUE(ClickOpens(window, besideRegInfoLabel, tessa::frm_RegistryInfo));
  EXPECT_TRUE(ClickOpens(window, Centre(window.lblDefrag), tessa::frm_Defrag));
  EXPECT_TRUE(ClickOpens(window, besideDefragLabel, tessa::frm_Defrag));
  EXPECT_TRUE(IsWindowVisible(window.Handle()));
}

TEST_F(MainWindowTest, LinksChangeTheirFontWhileTheMouseIsOverThem) {
  Tfrm_Main& window = ShowMainWindow();
  // Taken to be over no link in the 650 by 465 client area.
  const LPARAM empty = Point(600, 300);
  auto moveTo = [&](LPARAM point) { SendMessageW(window.Handle(), WM_MOUSEMOVE, 0, point); };
  // The pair is (bold, underline).
  auto style = [](const fw::Label& label) { return std::pair{label.Font().bold, label.Font().underline}; };
  const std::pair<bool, bool> plain{false, false}, underlined{false, true}, bold{true, false},
      boldUnderlined{true, true};

  moveTo(LeftEnd(window.lblHelp));
  // Menu links are plain and gain an underline while hovered. Action labels and More information
  // are bold and gain an underline while hovered.
  EXPECT_EQ(style(window.lblHelp), underlined);
  moveTo(empty);
  EXPECT_EQ(style(window.lblHelp), plain);

  moveTo(Centre(window.lblMoreInfo));
  EXPECT_EQ(style(window.lblMoreInfo), boldUnderlined);
  moveTo(empty);
  EXPECT_EQ(style(window.lblMoreInfo), bold);

  // The picture under an action's label underlines the label too, and moving from the picture
  // onto the label keeps it so.
  moveTo(Point(window.imgDefrag.Left() + window.imgDefrag.Width() - 5, window.imgDefrag.Top() + 15));
  EXPECT_EQ(style(window.lblDefrag), boldUnderlined);
  moveTo(Centre(window.lblDefrag));
  EXPECT_EQ(style(window.lblDefrag), boldUnderlined);
  moveTo(empty);
  EXPECT_EQ(style(window.lblDefrag), bold);
  moveTo(Point(window.imgRegInfo.Left() + 3, window.imgRegInfo.Top() + 15));
  EXPECT_EQ(style(window.lblRegInfo), boldUnderlined);
  moveTo(empty);
  EXPECT_EQ(style(window.lblRegInfo), bold);
}

TEST_F(MainWindowTest, ClosingClearsThePendingRestartAndKeepsTheOtherSettings) {
  // Closing must write NeedRestart=0 without losing the Backups section.
  WriteSettings("[Options]\r\nNeedRestart=1\r\n[Backups]\r\nRegistryFiles=1\r\n");
  Tfrm_Main& window = ShowMainWindow();
  window.Close();
  EXPECT_FALSE(IsWindowVisible(window.Handle()));
  const std::string settings = ReadSettings();
  EXPECT_NE(settings.find("NeedRestart=0"), std::string::npos) << settings;
  EXPECT_NE(settings.find("RegistryFiles=1"), std::string::npos) << settings;
}

TEST_F(MainWindowTest, MenuLinksMakeRoomForTheirCaptionsShortAndLong) {
  Tfrm_Main& window = ShowMainWindow();
  const std::vector<std::vector<std::wstring>> cases = {
      {L"Options", L"Help", L"About"},
      {L"Optionen und Einstellungen", L"Hilfe",
       L"\x00DC"
       L"ber"},
      {std::wstring(60, L'W'), std::wstring(60, L'W'), std::wstring(60, L'W')},
  };
  for (const auto& captions : cases) {
    SCOPED_TRACE(tbase::WideToUtf8(captions[0]));
    // Rewrites the English file with a UTF-8 byte-order mark before each refresh. The cases are
    // short captions, German ones with Ü, and 60-character captions that must be cut short with
    // "...".
    std::ofstream(folder_ / L"Languages" / L"English.lng", std::ios::binary)
        << "\xEF\xBB\xBF[English]\r\nLMENUOPTIONS=" << tbase::WideToUtf8(captions[0])
        << "\r\nLMENUHELP=" << tbase::WideToUtf8(captions[1]) << "\r\nLMENUABOUT=" << tbase::WideToUtf8(captions[2])
        << "\r\n";
    window.RefreshMainWindow();
    EXPECT_EQ(window.lblOptions.Caption(), captions[0]);
    ExpectMenuLinksApart(window);
  }
  // The result of this screenshot is not checked.
  tessatest::SaveScreenshot(window.Handle(), (std::filesystem::current_path() / L"frmMain_long.png").wstring());
}

TEST_F(MainWindowTest, InAFolderThatCannotBeWrittenTheWindowStillClosesAndSaysSoOnce) {
  WriteSettings("[Options]\r\nNeedRestart=1\r\n");
  Tfrm_Main& window = ShowMainWindow();
  std::vector<std::wstring> errors;
  fw::App().OnException = [&](std::exception_ptr error) { errors.push_back(tbase::ExceptionText(error)); };
  {
    // As a program folder without write access would: every write of the flag is refused.
    const std::wstring settings = (folder_ / L"info.ini").wstring();
    // Share mode 0 locks the file against every other open, so the write of NeedRestart=0 fails
    // while this handle is held.
    HANDLE held = CreateFileW(settings.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    window.Close();
    CloseHandle(held);
  }
  fw::App().OnException = nullptr;
  EXPECT_FALSE(IsWindowVisible(window.Handle()));
  // The failed write is reported once, and the window still closes.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"Unable to write to ", 0), 0u) << tbase::WideToUtf8(errors[0]);
  EXPECT_NE(ReadSettings().find("NeedRestart=1"), std::string::npos) << "the flag stays as it was";
}

}  // namespace
