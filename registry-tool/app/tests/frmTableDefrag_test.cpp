/*
 * Tests the window that compares hive sizes before and after compaction. The tests fill the global
 * hive table directly and show the window through ShowAndClose. That helper posts a task to the
 * modal loop, waits until the window is visible, copies its state into a Shown record and then
 * presses OK. The checks cover texts, rows in whole kilobytes, column widths against the list's
 * usable width, window and list styles, and closing with Esc.
 */
#include "frmTableDefrag.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "kx_frm.h"
#include "tests/modal_window.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "unitRegistryFunc.h"

namespace {

namespace fs = std::filesystem;
using tessa::frm_TableDefrag;
using tessa::Hives;
using tessa::Tfrm_TableDefrag;
using tessa::THive;

// Builds a table entry with just the fields the window shows; a before size of -1 stands for a
// hive file that could not be measured.
THive Hive(const std::wstring& name, int64_t before, int64_t after, bool compacted) {
  THive hive;
  hive.HiveName = name;
  hive.HiveSize = before;
  hive.NewSize = after;
  hive.Compacted = compacted;
  return hive;
}

// What the window showed, read back from its controls while it was on the screen.
struct Shown {
  std::wstring caption, title, button;
  std::vector<std::wstring> columns;
  std::vector<int> widths;
  // The list's client width less the vertical scroll bar, and each text's width in the list's font.
  int rowWidth = 0;
  std::vector<int> widestText;
  std::vector<std::vector<std::wstring>> rows;
  LONG_PTR style = 0, listStyle = 0, listExStyle = 0;
  RECT client = {};
  // True when the global form pointer points at the form that was read, checked while it is on
  // screen.
  bool variableSet = false;
};

// Same zeroed-buffer read as elsewhere, limited to 256 characters.
std::wstring ListText(HWND list, int row, int column) {
  wchar_t text[256] = {};
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

Shown ReadWindow(Tfrm_TableDefrag& form) {
  Shown shown;
  shown.variableSet = frm_TableDefrag == &form;
  shown.caption = form.Caption();
  shown.title = form.lblTitle.Caption();
  shown.button = form.btnClose.Caption();
  HWND list = form.lvTable.Handle();
  for (int c = 0; c < form.lvTable.ColumnCount(); ++c) {
    wchar_t text[128] = {};
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT;
    column.pszText = text;
    column.cchTextMax = 128;
    SendMessageW(list, LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    shown.columns.push_back(text);
    shown.widths.push_back(static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0)));
  }
  int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int r = 0; r < count; ++r) {
    std::vector<std::wstring> row;
    // Always four cells per row, matching the four columns the tests expect.
    for (int c = 0; c < 4; ++c) row.push_back(ListText(list, r, c));
    shown.rows.push_back(row);
  }
  RECT listClient = {};
  GetClientRect(list, &listClient);
  shown.rowWidth = listClient.right;
  // If the rows outnumber one page but the list has no vertical scroll bar yet, the bar's width is
  // taken off now, so the width check holds once the bar appears.
  if ((GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) == 0 &&
      count > static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0)))
    shown.rowWidth -= GetSystemMetrics(SM_CXVSCROLL);
  // For each column, the widest of its header and all of its cells, in pixels of the list's font.
  for (int c = 0; c < static_cast<int>(shown.columns.size()); ++c) {
    auto width = [&](const std::wstring& text) {
      return static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
    };
    int widest = width(shown.columns[static_cast<size_t>(c)]);
    for (const auto& row : shown.rows) widest = std::max(widest, width(row[static_cast<size_t>(c)]));
    shown.widestText.push_back(widest);
  }
  shown.style = GetWindowLongPtrW(form.Handle(), GWL_STYLE);
  shown.listStyle = GetWindowLongPtrW(list, GWL_STYLE);
  shown.listExStyle = static_cast<LONG_PTR>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  GetClientRect(form.Handle(), &shown.client);
  return shown;
}

// No column runs past the list's right edge or hides behind a horizontal scroll bar; the sizes
// show whole, and the hive names get the rest, at least the share they started with.
void ExpectColumnsFitAndShowTheirTexts(const Shown& shown) {
  int total = 0;
  for (int width : shown.widths) total += width;
  EXPECT_LE(total, shown.rowWidth);
  // A slack of 4 pixels allows for rounding in how the window shares out the width.
  EXPECT_GE(total, shown.rowWidth - 4) << "the columns use the list's width";
  ASSERT_EQ(shown.widths.size(), 4u);
  ASSERT_EQ(shown.widestText.size(), 4u);
  // Strictly greater, because a cell also needs padding around its text.
  for (size_t c = 1; c < 4; ++c) EXPECT_GT(shown.widths[c], shown.widestText[c]) << "column " << c;
  // Integer share of the row: on a 650-pixel row the name column must be at least 200 wide.
  EXPECT_GE(shown.widths[0], shown.rowWidth * 200 / 650);
}

class TableDefragTest : public ::testing::Test {
 protected:
  // The folder name includes the process ID, so test processes running at the same time never
  // share a language file.
  void SetUp() override {
    folder_ = fs::current_path() / (L"table_defrag_" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / L"English.lng") << "[English]\r\n"
                                               "LCOMPARATION=Comparison of the registry files\r\n"
                                               "LHIVENAME=Hive name:\r\n"
                                               "LREGSIZEBEFORE=Size before\r\n"
                                               "LREGSIZEAFTER=Size after\r\n"
                                               "LREGSIZEDIFFERENCE=Difference\r\n"
                                               "LOKBUTTON=OK\r\n";
    kx::MultiLang = std::make_unique<kx::TMultiLang>(folder_.wstring());
    kx::MultiLang->SelectLanguageByName(L"English");
  }
  // Hives is cleared here because the window leaves the table filled after it closes.
  void TearDown() override {
    kx::MultiLang.reset();
    Hives.clear();
    std::error_code ignored;
    // Errors are ignored, so a folder that is already gone does not fail the test.
    fs::remove_all(folder_, ignored);
  }

  // Shows the table through ShowFormModal, reads it back, optionally saves a picture of it, and
  // closes it with its button.
  Shown ShowAndClose(const std::wstring& screenshot = {}) {
    Shown shown;
    bool closedByButton = false;
    // The task runs inside the modal loop that ShowFormModal starts, which is why it can
    // dereference the global form.
    tessatest::PostToLoop([&] {
      Tfrm_TableDefrag& form = *frm_TableDefrag;
      // The task may run before the window is visible, so reading waits until it is.
      tessatest::PumpUntil([&] { return IsWindowVisible(form.Handle()) != FALSE; });
      shown = ReadWindow(form);
      if (!screenshot.empty()) {
        EXPECT_TRUE(tessatest::SaveScreenshot(form.Handle(), screenshot));
      }
      SendMessageW(form.btnClose.Handle(), BM_CLICK, 0, 0);
      closedByButton = true;
    });
    kx::ShowFormModal(frm_TableDefrag);
    EXPECT_TRUE(closedByButton);
    // Closing resets the global form pointer.
    EXPECT_EQ(frm_TableDefrag, nullptr);
    return shown;
  }

  fs::path folder_;
};

TEST_F(TableDefragTest, ListsEveryCompactedHiveWithItsSizes) {
  Hives = {
      Hive(L"\\REGISTRY\\MACHINE\\SOFTWARE", 41943040, 37748736, true),
      Hive(L"\\REGISTRY\\MACHINE\\SYSTEM", 12582912, 11534336, true),
      Hive(L"\\REGISTRY\\USER\\S-1-5-21-1004336348-1177238915-682003330-1000", 5242880, 4194304, true),
  };
  // 41943040 bytes / 1024 = 40,960 KB, 37748736 / 1024 = 36,864 KB, and the difference is 4,096
  // KB.
  Shown shown = ShowAndClose((fs::current_path() / L"frmTableDefrag.png").wstring());

  EXPECT_TRUE(shown.variableSet);
  EXPECT_EQ(shown.caption, L"Comparison of the registry files");
  EXPECT_EQ(shown.title, shown.caption);
  EXPECT_EQ(shown.button, L"OK");
  EXPECT_EQ(shown.columns, (std::vector<std::wstring>{L"Hive name:", L"Size before", L"Size after", L"Difference"}));
  ExpectColumnsFitAndShowTheirTexts(shown);
  const std::vector<std::vector<std::wstring>> rows = {
      {L"\\REGISTRY\\MACHINE\\SOFTWARE", L"40,960 KB", L"36,864 KB", L"4,096 KB"},
      {L"\\REGISTRY\\MACHINE\\SYSTEM", L"12,288 KB", L"11,264 KB", L"1,024 KB"},
      {L"\\REGISTRY\\USER\\S-1-5-21-1004336348-1177238915-682003330-1000", L"5,120 KB", L"4,096 KB", L"1,024 KB"},
  };
  EXPECT_EQ(shown.rows, rows);

  // A fixed window of 600 by 340 with a single border, system menu and minimise box.
  EXPECT_EQ(shown.client.right, 600);
  EXPECT_EQ(shown.client.bottom, 340);
  EXPECT_TRUE(shown.style & WS_CAPTION);
  EXPECT_TRUE(shown.style & WS_SYSMENU);
  EXPECT_TRUE(shown.style & WS_MINIMIZEBOX);
  EXPECT_FALSE(shown.style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(shown.style & WS_THICKFRAME);
  // A read-only report list that selects whole rows.
  EXPECT_EQ(shown.listStyle & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_FALSE(shown.listStyle & LVS_EDITLABELS);
  EXPECT_TRUE(shown.listExStyle & LVS_EX_FULLROWSELECT);
  EXPECT_TRUE(shown.listExStyle & LVS_EX_LABELTIP) << "a hive name cut off shows whole in a tip";
}

// The SECURITY hive was not compacted, so its row is missing. .DEFAULT's before size of -1 shows
// as 0 KB, and its difference is 0 - 8 = -8 KB.
TEST_F(TableDefragTest, LeavesOutHivesWithoutACopyAndShowsAMissingFileAsZero) {
  // After a stopped or partly failed analysis only the hives whose copies were written appear.
  Hives = {
      Hive(L"\\REGISTRY\\MACHINE\\SAM", 262144, 131072, true),
      Hive(L"\\REGISTRY\\MACHINE\\SECURITY", 262144, 0, false),
      Hive(L"\\REGISTRY\\USER\\.DEFAULT", -1, 8192, true),
  };
  Shown shown = ShowAndClose();
  const std::vector<std::vector<std::wstring>> rows = {
      {L"\\REGISTRY\\MACHINE\\SAM", L"256 KB", L"128 KB", L"128 KB"},
      {L"\\REGISTRY\\USER\\.DEFAULT", L"0 KB", L"8 KB", L"-8 KB"},
  };
  EXPECT_EQ(shown.rows, rows);
  // Unlike the information window, this window leaves the table in place after it closes.
  EXPECT_EQ(Hives.size(), 3u) << "the table belongs to the window that loaded it";
}

TEST_F(TableDefragTest, SixteenHivesWithTheirScrollBarStillFitTheList) {
  for (int i = 0; i < 16; ++i)
    Hives.push_back(Hive(L"\\REGISTRY\\USER\\S-1-5-21-1004336348-1177238915-682003330-" + std::to_wstring(1000 + i),
                         1073741824, 536870912 + i, true));
  Shown shown = ShowAndClose((fs::current_path() / L"frmTableDefrag_full.png").wstring());
  ASSERT_EQ(shown.rows.size(), 16u);
  ExpectColumnsFitAndShowTheirTexts(shown);
}

TEST_F(TableDefragTest, AnEmptyTableShowsAnEmptyList) {
  // Hives is empty here: TearDown cleared it after the previous test.
  Shown shown = ShowAndClose();
  EXPECT_TRUE(shown.rows.empty());
  EXPECT_EQ(shown.columns.size(), 4u);
  ExpectColumnsFitAndShowTheirTexts(shown);
}

TEST_F(TableDefragTest, EscClosesTheWindowWhereverTheFocusIs) {
  Hives = {Hive(L"\\REGISTRY\\MACHINE\\SAM", 262144, 131072, true)};
  for (int target = 0; target < 2; ++target) {
    tessatest::TKeyClose key;
    // ShowModalAndRun is used here because Esc, not the button, has to close the window.
    ASSERT_TRUE(tessatest::ShowModalAndRun<Tfrm_TableDefrag>(frm_TableDefrag, [&](Tfrm_TableDefrag& form) {
      fw::WinControl& focus = target == 0 ? static_cast<fw::WinControl&>(form.lvTable) : form.btnClose;
      key.Press(form.Handle(), focus.Handle(), VK_ESCAPE);
    }));
    EXPECT_TRUE(key.ClosedByKey()) << (target == 0 ? "list" : "button");
  }
}

}  // namespace
