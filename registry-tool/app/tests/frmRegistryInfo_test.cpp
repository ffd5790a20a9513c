/*
 * Tests the registry information window. The fixture writes hive list values and hive files. Each
 * test opens the window modally, copies captions, list cells and window styles while it is on
 * screen, and then checks them once it has closed. Column sorting depends on the global
 * RegInfoSortFlag, which the window reads and flips and which keeps its value after the window
 * closes, so the fixture resets it before each test. The last tests call the size parser and
 * comparer directly, with no window.
 */
#include "frmRegistryInfo.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "kx_frm.h"
#include "kx_win.h"
#include "sysutils.h"
#include "tests/hivelist_fixture.h"
#include "tests/language_fixture.h"
#include "tests/modal_window.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "unitRegistryFunc.h"
#include "utf8codec.h"

namespace {

namespace fs = std::filesystem;
using tessa::frm_RegistryInfo;
using tessa::Tfrm_RegistryInfo;

// Language file for the fixture's folder, holding every text key the window looks up.
const char* const kEnglish =
    "[English]\r\n"
    "LREGINFOTITLE=Registry Information\r\n"
    "LREGINFODESCRIPTION=The registry files of this computer and their sizes.\r\n"
    "LINFORMATIONS=Information\r\n"
    "LSO=Operating system:\r\n"
    "LUSER=User:\r\n"
    "LREGSIZE=Registry size:\r\n"
    "LNUMBERFILES=Number of files:\r\n"
    "LREGISTRYFILES=Registry files\r\n"
    "LCOLUMNPATH=Path\r\n"
    "LCOLUMNSIZE=Size\r\n"
    "LOKBUTTON=OK\r\n";

using Rows = std::vector<std::vector<std::wstring>>;

// Reads one cell into a zeroed 512-character buffer, so a cell the list does not fill comes back
// empty, and a longer text is cut at the buffer's size.
std::wstring ListText(HWND list, int row, int column) {
  wchar_t text[512] = {};
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

// Reads the first two columns of each row in display order, so the result shows the order of the
// current sort.
Rows ReadRows(HWND list) {
  Rows rows;
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int r = 0; r < count; ++r) rows.push_back({ListText(list, r, 0), ListText(list, r, 1)});
  return rows;
}

// A press and release of the mouse on a column header, as the user clicks it.
void ClickColumn(HWND list, int column) {
  // The header control is a child of the list; the centre of the column's rectangle, in header
  // coordinates, is where the press and release land.
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  RECT r = {};
  SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(header, WM_LBUTTONUP, 0, at);
}

// Runs check while the window is shown and returns what ShowModalAndRun reports; check must close
// the window itself.
bool ShowAndRun(const std::function<void(Tfrm_RegistryInfo& form)>& check) {
  return tessatest::ShowModalAndRun(frm_RegistryInfo, check);
}

class RegistryInfoTest : public tessatest::HivelistTest {
 protected:
  // The sort flag outlives every window, so without this reset the first size click of a test
  // could sort either way.
  void SetUp() override {
    HivelistTest::SetUp();
    tessa::RegInfoSortFlag = false;
  }
  // Built before each test body, so the window finds English.lng when it loads its texts.
  tessatest::TLanguageFolder languages_{{{L"English.lng", kEnglish}}};
};

TEST_F(RegistryInfoTest, ShowsEveryHiveWithItsSizeTheTotalAndTheSystem) {
  AddHive({L"Software", 1100000});
  AddHive({L"Sam", 2048});
  // Missing has no file at all (a negative size writes none), and unlike Empty it is still listed
  // and counted.
  AddHive({L"Empty", 0});  // holds nothing: not listed, not counted
  AddHive({L"Missing", -1});
  AddHive({L"Ntuser", 5000, true, true});

  std::wstring caption, title, os, user, size, button, columns[2];
  int widths[2] = {};
  Rows rows;
  LONG_PTR style = 0, listStyle = 0, listExStyle = 0, listWindowExStyle = 0;
  RECT client = {};
  bool isDefault = false;
  size_t hivesWhileShown = 0;
  // Everything is copied out inside the callback and checked after it returns, because the
  // controls no longer exist once the window has closed.
  ASSERT_TRUE(ShowAndRun([&](Tfrm_RegistryInfo& form) {
    caption = form.Caption();
    title = form.lblTitle.Caption();
    os = form.lblOS.Caption();
    user = form.lblUser.Caption();
    size = form.lblSize.Caption();
    button = form.btnClose.Caption();
    isDefault = form.btnClose.Default();
    HWND list = form.lvRegInfo.Handle();
    for (int c = 0; c < 2; ++c) {
      wchar_t text[64] = {};
      LVCOLUMNW column = {};
      column.mask = LVCF_TEXT;
      column.pszText = text;
      column.cchTextMax = 64;
      SendMessageW(list, LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
      columns[c] = text;
      widths[c] = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0));
    }
    rows = ReadRows(list);
    style = GetWindowLongPtrW(form.Handle(), GWL_STYLE);
    listStyle = GetWindowLongPtrW(list, GWL_STYLE);
    listWindowExStyle = GetWindowLongPtrW(list, GWL_EXSTYLE);
    listExStyle = static_cast<LONG_PTR>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    GetClientRect(form.Handle(), &client);
    // Four of the five hives added: Empty is not loaded into the table.
    hivesWhileShown = tessa::Hives.size();
    EXPECT_TRUE(
        tessatest::SaveScreenshot(form.Handle(), (fs::current_path() / L"frmRegistryInfo.png").wstring()));
    // Closing the window ends the modal run; the hive table is emptied on the way out, as the
    // check after it expects.
    SendMessageW(form.btnClose.Handle(), BM_CLICK, 0, 0);
  }));

  EXPECT_EQ(caption, L"Registry Information");
  EXPECT_EQ(title, caption);
  EXPECT_EQ(button, L"OK");
  EXPECT_TRUE(isDefault);
  EXPECT_EQ(os, kx::TBWindowsInfo::GetWindowsDescription());
  EXPECT_FALSE(os.empty());
  EXPECT_EQ(user, kx::TBWindowsUser::GetUserName());
  // 1100000 + 2048 + 5000 bytes and -1 for the missing file: 1107047 bytes, 1081 whole KB.
  EXPECT_EQ(size, L"1,081 KB (Number of files: 4)");
  EXPECT_EQ(columns[0], L"Path");
  EXPECT_EQ(columns[1], L"Size");
  EXPECT_EQ(widths[0], 430);
  EXPECT_EQ(widths[1], 80);
  // In ascending order of path as they were added; the missing file shows 0 KB.
  const Rows expected = {
      {L"C:\\tessatest\\Missing", L"0 KB"},
      {L"C:\\tessatest\\Ntuser", L"4 KB"},
      {L"C:\\tessatest\\Sam", L"2 KB"},
      {L"C:\\tessatest\\Software", L"1,074 KB"},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(hivesWhileShown, 4u);
  EXPECT_TRUE(tessa::Hives.empty()) << "closing empties the hive table";

  EXPECT_EQ(client.right, 615);
  EXPECT_EQ(client.bottom, 450);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_EQ(listStyle & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_FALSE(listStyle & LVS_EDITLABELS);
  EXPECT_TRUE(listExStyle & LVS_EX_GRIDLINES);
  EXPECT_TRUE(listExStyle & LVS_EX_FULLROWSELECT);
  EXPECT_FALSE(listWindowExStyle & WS_EX_CLIENTEDGE) << "a flat border";
}

// Traced from the expectations: with the flag false a size click sorts ascending and a path click
// descending; with it true, the reverse. Each click flips the flag afterwards. The first opening
// ends with the flag true, so the second opening's first size click sorts descending.
TEST_F(RegistryInfoTest, ColumnClicksAlternateOneDirectionThatOutlivesTheWindow) {
  // Sizes whose texts sort differently from their numbers: "1,024 KB" is larger than "999 KB".
  AddHive({L"Alpha", 999 * 1024});
  // The lower-case name checks that path sorting ignores case.
  AddHive({L"bravo", 1024 * 1024});
  AddHive({L"Charlie", 5 * 1024});
  // No file, so it sorts as 0 KB, below every real size.
  AddHive({L"Delta", -1});

  const Rows bySizeUp = {{L"C:\\tessatest\\Delta", L"0 KB"},
                         {L"C:\\tessatest\\Charlie", L"5 KB"},
                         {L"C:\\tessatest\\Alpha", L"999 KB"},
                         {L"C:\\tessatest\\bravo", L"1,024 KB"}};
  const Rows bySizeDown(bySizeUp.rbegin(), bySizeUp.rend());
  // Paths compare without regard to case: "bravo" between "Alpha" and "Charlie".
  const Rows byPathUp = {{L"C:\\tessatest\\Alpha", L"999 KB"},
                         {L"C:\\tessatest\\bravo", L"1,024 KB"},
                         {L"C:\\tessatest\\Charlie", L"5 KB"},
                         {L"C:\\tessatest\\Delta", L"0 KB"}};
  const Rows byPathDown(byPathUp.rbegin(), byPathUp.rend());

  struct Click {
    int column;
    const Rows* rows;
    bool flagAfter;
  };
  // The first click after start sorts sizes ascending; every click flips the shared direction.
  const std::vector<Click> first = {{1, &bySizeUp, true}, {1, &bySizeDown, false}, {0, &byPathDown, true}};
  const std::vector<Click> second = {{1, &bySizeDown, false}, {0, &byPathDown, true}, {0, &byPathUp, false}};
  // Both openings run the same check loop, each with its own click list.
  for (const auto* clicks : {&first, &second}) {
    // A new table for the second opening: the first one's closing emptied it.
    ASSERT_TRUE(ShowAndRun([&](Tfrm_RegistryInfo& form) {
      for (size_t i = 0; i < clicks->size(); ++i) {
        const Click& click = (*clicks)[i];
        ClickColumn(form.lvRegInfo.Handle(), click.column);
        EXPECT_EQ(ReadRows(form.lvRegInfo.Handle()), *click.rows) << "click " << i << " on column " << click.column;
        EXPECT_EQ(tessa::RegInfoSortFlag, click.flagAfter) << "click " << i;
      }
      SendMessageW(form.btnClose.Handle(), BM_CLICK, 0, 0);
    }));
  }
}

TEST_F(RegistryInfoTest, EscClosesTheWindowWhereverTheFocusIs) {
  AddHive({L"Sam", 2048});
  for (int target = 0; target < 2; ++target) {
    // A fresh key watcher for each focus target, so ClosedByKey reports only this opening.
    tessatest::TKeyClose key;
    ASSERT_TRUE(ShowAndRun([&](Tfrm_RegistryInfo& form) {
      fw::WinControl& focus = target == 0 ? static_cast<fw::WinControl&>(form.lvRegInfo) : form.btnClose;
      key.Press(form.Handle(), focus.Handle(), VK_ESCAPE);
    }));
    EXPECT_TRUE(key.ClosedByKey()) << (target == 0 ? "list" : "button");
  }
}

// Deleting the hive list key makes the window's loading fail before it is shown. TearDown creates
// the key again.
TEST_F(RegistryInfoTest, AnUnreadableHiveListKeepsTheWindowFromOpening) {
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, tessatest::HivelistKey), ERROR_SUCCESS);
  bool shown = false;
  // If this posted task runs while the loop is active it records whether the form exists; if it
  // never runs, shown stays false anyway.
  tessatest::PostToLoop([&] { shown = frm_RegistryInfo != nullptr; });
  try {
    kx::ShowFormModal(frm_RegistryInfo);
    ADD_FAILURE() << "the window opened";
  } catch (const fw::Exception& error) {
    EXPECT_EQ(error.Message(), L"Error! Not possible to read registry information.");
  }
  EXPECT_EQ(frm_RegistryInfo, nullptr);
  EXPECT_FALSE(shown);
  // TearDown creates the hive list key again.
}

TEST(RegistryInfoSizes, SizeTextsReadAsWholeNumbersWhateverTheirSeparator) {
  struct Case {
    const wchar_t* text;
    long long number;  // -1: no number
  };
  // A comma, a dot or a plain space may group the digits, and the unit may be lower case; an
  // apostrophe, a no-break space, an empty text or a unit with no digits give no number.
  const Case cases[] = {
      {L"999 KB", 999}, {L"1,024 KB", 1024}, {L"1.024 KB", 1024},    {L"1 024 KB", 1024}, {L"12,345,678 kb", 12345678},
      {L"0 KB", 0},     {L"1'024 KB", -1},   {L"1\u00A0024 KB", -1}, {L"", -1},           {L" KB", -1},
  };
  for (const Case& c : cases) {
    std::optional<long long> number = tessa::SizeTextNumber(c.text);
    // value_or(-1) lets the cases write "no number" as -1.
    EXPECT_EQ(number.value_or(-1), c.number) << tbase::WideToUtf8(c.text);
  }
}

// The two texts with a no-break space or an apostrophe fail SizeTextNumber, as the test before
// shows, so their order comes from the number stored with each item: 1024 against 1024 compares
// equal.
TEST(RegistryInfoSizes, SizesWithOtherSeparatorsCompareByTheirKilobytes) {
  // A locale that groups with a no-break space or an apostrophe.
  Tfrm_RegistryInfo form;
  const fw::ListItem small{L"a", {L"999 KB"}, 999}, large{L"b", {L"1\u00A0024 KB"}, 1024},
      swiss{L"c", {L"1'024 KB"}, 1024};
  tessa::RegInfoSortFlag = false;
  EXPECT_LT(form.CompareBySize(small, large), 0);
  EXPECT_GT(form.CompareBySize(large, small), 0);
  EXPECT_EQ(form.CompareBySize(large, swiss), 0);
  tessa::RegInfoSortFlag = true;
  EXPECT_GT(form.CompareBySize(small, large), 0);
  // A plain TEST has no SetUp, so the flag is put back for the tests that run after it.
  tessa::RegInfoSortFlag = false;
}

}  // namespace
