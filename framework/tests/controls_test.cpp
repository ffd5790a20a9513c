// Controls on a real form: states set in code and by (synthesised) user input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application.h"
#include "components.h"
#include "sysutils.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "utf8codec.h"

using tessatest::PumpUntil;

namespace {

// One control of each kind on a 600 by 420 form. The handlers append to log, so a test can check
// which events fired and in what order.
class ControlsForm : public fw::Form {
 public:
  fw::Image imgBackground;
  fw::Label lblLink;
  fw::Label lblAuto;
  fw::CheckBox chkOption;
  fw::RadioButton rbBackup, rbRestore;
  fw::ComboBox cmbLanguages;
  fw::ListBox lstItems;
  fw::ListView lvTable;
  fw::CheckListBox clbEntries;
  fw::ProgressBar pbAnalyzing;
  fw::Memo mmoDiag;
  fw::PageControl pgPages;
  fw::TabSheet tbFirst, tbSecond;
  fw::Button btnOnSecond;
  std::vector<std::string> log;

  ControlsForm() {
    SetClientSize(600, 420);
    SetColor(RGB(255, 255, 255));
    // The sorted-order test relies on this being set before any item is added.
    cmbLanguages.SetSorted(true);
    // Each entry gives the control, its name, its parent (null for the form), left, top, width,
    // height and, where needed, a caption and a handler. The tab sheets get no size and fill
    // pgPages, as the page test checks. imgBackground covers the whole client area, beneath the
    // label tested below.
    Layout({
        {imgBackground, L"imgBackground", nullptr, 0, 0, 600, 420},
        {lblLink, L"lblLink", nullptr, 10, 10, 120, 20, L"Options", On(&ControlsForm::lblLinkClick)},
        {lblAuto, L"lblAuto", nullptr, 10, 40, 10, 20, L"x"},
        {chkOption, L"chkOption", nullptr, 10, 70, 150, 20, L"&Option", On(&ControlsForm::chkOptionClick)},
        {rbBackup, L"rbBackup", nullptr, 10, 95, 150, 20, L"Backup", On(&ControlsForm::rbClick)},
        {rbRestore, L"rbRestore", nullptr, 10, 120, 150, 20, L"Restore", On(&ControlsForm::rbClick)},
        {cmbLanguages, L"cmbLanguages", nullptr, 200, 10, 150, 24, L"", On(&ControlsForm::cmbChange)},
        {lstItems, L"lstItems", nullptr, 200, 45, 150, 80},
        {lvTable, L"lvTable", nullptr, 360, 10, 230, 120},
        {clbEntries, L"clbEntries", nullptr, 200, 135, 150, 80},
        {pbAnalyzing, L"pbAnalyzing", nullptr, 10, 230, 300, 16},
        {mmoDiag, L"mmoDiag", nullptr, 10, 255, 300, 80},
        {pgPages, L"pgPages", nullptr, 360, 230, 230, 150},
        {tbFirst, L"tbFirst", &pgPages, 0, 0, 0, 0},
        {tbSecond, L"tbSecond", &pgPages, 0, 0, 0, 0},
        {btnOnSecond, L"btnOnSecond", &tbSecond, 10, 10, 75, 25, L"Second"},
    });
  }
  void lblLinkClick(fw::Control&) { log.push_back("link"); }
  void chkOptionClick(fw::Control&) { log.push_back(chkOption.Checked() ? "checked" : "unchecked"); }
  // Both radio buttons share this handler; logging the sender's name tells them apart.
  void rbClick(fw::Control& sender) { log.push_back(tbase::WideToUtf8(sender.Name())); }
  // Logs the caption, which after a selection holds the selected item's text.
  void cmbChange(fw::Control&) { log.push_back("change " + tbase::WideToUtf8(cmbLanguages.Caption())); }
};

class Controls : public ::testing::Test {
 protected:
  // CreateForm sets variable and returns the owner. form is only an alias; the form is destroyed
  // with owner_ when the fixture goes away. Showing the form first means each test works on real
  // windows.
  void SetUp() override {
    ControlsForm* variable = nullptr;
    owner_ = fw::CreateForm(variable);
    form = variable;
    form->Show();
  }
  std::unique_ptr<ControlsForm> owner_;
  ControlsForm* form = nullptr;
};

// Mouse messages carry x in the low word and y in the high word, so Point(20, 15) is 0x000F0014.
LPARAM Point(int x, int y) {
  return MAKELPARAM(x, y);
}

// Three log entries are expected: the first SetChecked(true), SetChecked(false), and the click,
// which toggles the box back on.
TEST_F(Controls, CheckBoxRunsItsClickHandlerWhenItsStateChangesInCodeOrByTheUser) {
  form->chkOption.SetChecked(true);
  form->chkOption.SetChecked(true);  // no change, no click
  form->chkOption.SetChecked(false);
  SendMessageW(form->chkOption.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form->log, (std::vector<std::string>{"checked", "unchecked", "checked"}));
  EXPECT_TRUE(form->chkOption.Checked());
}

TEST_F(Controls, CheckingARadioButtonClearsItsSiblings) {
  // Logs rbBackup. The click on rbRestore then logs rbRestore and clears rbBackup.
  form->rbBackup.SetChecked(true);
  SendMessageW(form->rbRestore.Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(form->rbBackup.Checked());
  EXPECT_TRUE(form->rbRestore.Checked());
  SendMessageW(form->rbRestore.Handle(), BM_CLICK, 0, 0);  // already checked: nothing happens
  // Setting the state through a CheckBox reference must still clear the sibling and log rbBackup.
  fw::CheckBox& asCheckBox = form->rbBackup;
  asCheckBox.SetChecked(true);
  EXPECT_FALSE(form->rbRestore.Checked());
  EXPECT_EQ(form->log, (std::vector<std::string>{"rbBackup", "rbRestore", "rbBackup"}));
}

TEST_F(Controls, WindowlessLabelGetsClicksAndHoverThroughItsParent) {
  // The label has no window of its own. Each mouse message below therefore goes to the form's
  // window, at a point inside or outside the label's rectangle, which runs from (10,10) to
  // (130,30).
  fw::Label& label = form->lblLink;
  label.SetCursor(IDC_HAND);
  std::vector<std::string> hover;
  label.OnMouseEnter = [&](fw::Control& sender) {
    hover.push_back("enter");
    sender.SetFontStyle(true, true);
  };
  label.OnMouseLeave = [&](fw::Control& sender) {
    hover.push_back("leave");
    sender.SetFontStyle(false, false);
  };
  HWND window = form->Handle();
  // Entering the label runs the handler, which sets bold and underline.
  SendMessageW(window, WM_MOUSEMOVE, 0, Point(20, 15));
  EXPECT_TRUE(label.Font().bold && label.Font().underline);
  SendMessageW(window, WM_MOUSEMOVE, 0, Point(25, 16));  // still inside: no second enter
  // (300, 400) lies outside the label, so leave fires and the handler resets the style.
  SendMessageW(window, WM_MOUSEMOVE, 0, Point(300, 400));
  EXPECT_FALSE(label.Font().underline);
  SendMessageW(window, WM_MOUSEMOVE, 0, Point(20, 15));
  // WM_MOUSELEAVE on the form also ends the hover that began at (20, 15).
  SendMessageW(window, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(hover, (std::vector<std::string>{"enter", "leave", "enter", "leave"}));

  // Pressed and released on the label: one click, logged as link.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 15));
  SendMessageW(window, WM_LBUTTONUP, 0, Point(20, 15));
  // Pressed on the label and released outside it is no click.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 15));
  SendMessageW(window, WM_LBUTTONUP, 0, Point(300, 400));
  EXPECT_EQ(form->log, std::vector<std::string>{"link"});
  // A hidden label takes no clicks; the picture below it has no handler.
  label.SetVisible(false);
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 15));
  SendMessageW(window, WM_LBUTTONUP, 0, Point(20, 15));
  EXPECT_EQ(form->log, std::vector<std::string>{"link"});
}

// The form is only initialised, never shown. Its 2 by 2 layout size must still give way to the
// caption's size.
TEST(Label, AutoSizedInItsLayoutFitsItsCaptionWhenPlaced) {
  struct LabelForm : fw::Form {
    fw::Label lblVersion;
    LabelForm() {
      lblVersion.SetAutoSize(true);
      Layout({{lblVersion, L"lblVersion", nullptr, 10, 10, 2, 2, L"v2.7 and more"}});
    }
  } form;
  form.Initialize();
  EXPECT_GT(form.lblVersion.Width(), 20);
  EXPECT_GT(form.lblVersion.Height(), 5);
}

TEST_F(Controls, AutoSizedLabelFollowsItsCaptionAndFont) {
  fw::Label& label = form->lblAuto;
  // The caption is still x, so this first width is small.
  label.SetAutoSize(true);
  int narrow = label.Width();
  label.SetCaption(L"A much longer caption than before");
  int wide = label.Width();
  EXPECT_GT(wide, narrow);
  // Bold text is no narrower, so the width may grow or stay the same.
  label.SetFontStyle(true, false);
  EXPECT_GE(label.Width(), wide);
  // With word wrap on, the width set below stays and the height grows to hold the wrapped lines.
  label.SetWordWrap(true);
  label.SetWidth(60);
  label.SetCaption(L"several words that wrap onto more lines");
  EXPECT_EQ(label.Width(), 60);
  EXPECT_GT(label.Height(), 20);
}

TEST_F(Controls, SortedComboBoxListsItemsInOrderAndReportsSelectionChanges) {
  fw::ComboBox& combo = form->cmbLanguages;
  // The items are added unsorted, yet the control returns them in alphabetical order.
  combo.SetItemIndex(-1);
  for (const wchar_t* name : {L"Italiano", L"English", L"Deutsch"}) combo.AddItem(name);
  EXPECT_EQ(combo.Count(), 3);
  EXPECT_EQ(combo.Item(0), L"Deutsch");
  EXPECT_EQ(combo.Item(2), L"Italiano");
  EXPECT_EQ(combo.ItemIndex(), -1);
  combo.SetItemIndex(combo.IndexOf(L"English"));  // in code: no change event
  EXPECT_EQ(combo.Caption(), L"English");
  EXPECT_TRUE(form->log.empty());
  // Simulates the notification the parent receives: the control id and CBN_SELCHANGE in wParam,
  // the combo box's handle in lParam.
  SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(combo.Id(), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo.Handle()));
  EXPECT_EQ(form->log, std::vector<std::string>{"change English"});
  // Index 7 is out of range for three items.
  EXPECT_THROW(combo.Item(7), fw::Exception);
}

TEST_F(Controls, ListBoxSelectsAndReportsDoubleClicks) {
  fw::ListBox& list = form->lstItems;
  int doubleClicks = 0;
  list.OnDblClick = [&](fw::Control&) { ++doubleClicks; };
  list.AddItem(L"Firefox");
  list.AddItem(L"Thunderbird");
  EXPECT_EQ(list.ItemIndex(), -1);
  list.SetItemIndex(1);
  EXPECT_EQ(list.Item(list.ItemIndex()), L"Thunderbird");
  // The double-click notification is routed the same way as the combo box's selection change.
  SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(list.Id(), LBN_DBLCLK), reinterpret_cast<LPARAM>(list.Handle()));
  EXPECT_EQ(doubleClicks, 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(Controls, ReportListSortsItsRowsWithTheCompareCallback) {
  fw::ListView& view = form->lvTable;
  view.AddColumn(L"Hive", 80);
  view.AddColumn(L"Size", 60);
  EXPECT_EQ(view.ColumnCount(), 2);
  struct Row {
    const wchar_t* name;
    int size;
  } rows[] = {{L"SYSTEM", 300}, {L"SAM", 20}, {L"SOFTWARE", 900}, {L"DEFAULT", 20}};
  // Each item holds its caption, its subitem texts and an integer data value. The size goes into
  // both the Size column and data.
  for (const Row& row : rows) view.AddItem({row.name, {std::to_wstring(row.size)}, row.size});
  ASSERT_EQ(view.Count(), 4);
  // By size descending, equal sizes by name.
  view.Sort([](const fw::ListItem& a, const fw::ListItem& b) {
    // The callback returns a negative value when a must come first. Traced: 900 comes before 300,
    // which comes before the two 20s. For those two, L"DEFAULT".compare(L"SAM") is negative, so
    // DEFAULT precedes SAM.
    if (a.data != b.data) return a.data > b.data ? -1 : 1;
    return a.caption.compare(b.caption);
  });
  std::vector<std::wstring> order;
  for (int i = 0; i < view.Count(); ++i) order.push_back(view.Item(i).caption);
  EXPECT_EQ(order, (std::vector<std::wstring>{L"SOFTWARE", L"SYSTEM", L"DEFAULT", L"SAM"}));
  EXPECT_EQ(view.Item(0).subItems, std::vector<std::wstring>{L"900"});
  wchar_t text[32] = {};
  LVITEMW cell = {};
  cell.iSubItem = 1;
  cell.pszText = text;
  cell.cchTextMax = 32;
  // Reads row 3, column 1 straight from the native control. After sorting, that row is SAM, with
  // size 20.
  SendMessageW(view.Handle(), LVM_GETITEMTEXTW, 3, reinterpret_cast<LPARAM>(&cell));
  EXPECT_STREQ(text, L"20");
  int doubleClicks = 0;
  view.OnDblClick = [&](fw::Control&) { ++doubleClicks; };
  // NMHDR holds the sender's handle, its id and the code. WM_NOTIFY goes to the form, the list
  // view's parent.
  NMHDR header = {view.Handle(), static_cast<UINT_PTR>(view.Id()), static_cast<UINT>(NM_DBLCLK)};
  SendMessageW(form->Handle(), WM_NOTIFY, view.Id(), reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(doubleClicks, 1);
  // A failing compare callback does not unwind through the list view; its error comes out here.
  EXPECT_THROW(view.Sort([](const fw::ListItem&, const fw::ListItem&) -> int { throw fw::Exception(L"x"); }),
               fw::Exception);
}

TEST_F(Controls, CheckListKeepsTheStateOfEachEntry) {
  fw::CheckListBox& list = form->clbEntries;
  // The second argument is the entry's initial check state.
  list.AddItem(L"extensions", true);
  list.AddItem(L"cache", false);
  EXPECT_TRUE(list.Checked(0));
  EXPECT_FALSE(list.Checked(1));
  list.SetChecked(1, true);
  list.SetChecked(0, false);
  EXPECT_FALSE(list.Checked(0));
  EXPECT_TRUE(list.Checked(1));
}

TEST_F(Controls, ProgressBarKeepsItsPositionWithinItsMaximum) {
  fw::ProgressBar& bar = form->pbAnalyzing;
  bar.SetMax(16);
  // Position starts at 0, so one step gives 1.
  bar.SetPosition(bar.Position() + 1);
  EXPECT_EQ(bar.Position(), 1);
  // A position above the maximum is clamped, so 40 becomes 16.
  bar.SetPosition(40);
  EXPECT_EQ(bar.Position(), 16);
  // Lowering the maximum below the position pulls the position down with it.
  bar.SetMax(8);
  EXPECT_EQ(bar.Position(), 8);
  bar.SetShowPercent(true);
  bar.SetMax(100);
  bar.SetPosition(67);
  bar.Repaint();
  EXPECT_EQ(bar.PercentText(), L"67%");
  // 2 of 3 is 66.67 percent. The text shows 66%, so the value is truncated, not rounded.
  bar.SetMax(3);
  bar.SetPosition(2);
  EXPECT_EQ(bar.PercentText(), L"66%");
}

TEST_F(Controls, ScreenCursorHoldsForItsScopeAndIsRestoredOnAnError) {
  form->lblLink.SetCursor(IDC_HAND);
  try {
    // The scope sets the application's screen cursor and restores it when destroyed, including
    // while unwinding from the throw below.
    fw::ScreenCursorScope busy(IDC_APPSTARTING);
    EXPECT_EQ(fw::App().ScreenCursor(), IDC_APPSTARTING);
    // Over a control with a cursor of its own the screen cursor still wins.
    SendMessageW(form->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form->Handle()), MAKELPARAM(HTCLIENT, 0));
    // GetCursor shows which cursor the form set while it handled WM_SETCURSOR.
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_APPSTARTING));
    throw fw::Exception(L"Error: Current Registry Size Error.");
  } catch (const fw::Exception&) {
  }
  // After unwinding, no screen cursor is set any more.
  EXPECT_EQ(fw::App().ScreenCursor(), nullptr);
}

TEST_F(Controls, ReadOnlyMemoHoldsItsLines) {
  fw::Memo& memo = form->mmoDiag;
  memo.SetReadOnly(true);
  memo.AddLine(L"Windows 7");
  // An empty line still counts, so the memo holds three lines.
  memo.AddLine(L"");
  memo.AddLine(L"Hives: 8");
  EXPECT_EQ(memo.LineCount(), 3);
  EXPECT_EQ(memo.Line(2), L"Hives: 8");
  // The read-only setting must reach the native edit control's style.
  EXPECT_TRUE(GetWindowLongPtrW(memo.Handle(), GWL_STYLE) & ES_READONLY);
  memo.Clear();
  EXPECT_EQ(memo.LineCount(), 0);
}

TEST_F(Controls, PagesWithoutTabsAreSwitchedInCode) {
  // With no page chosen in code, the first sheet in layout order is active.
  EXPECT_EQ(form->pgPages.ActivePage(), &form->tbFirst);
  EXPECT_EQ(form->pgPages.PageCount(), 2);
  EXPECT_TRUE(IsWindowVisible(form->tbFirst.Handle()));
  // IsWindowVisible also checks the ancestors, so the button counts as invisible while its sheet
  // is hidden.
  EXPECT_FALSE(IsWindowVisible(form->btnOnSecond.Handle()));
  form->pgPages.SetActivePage(form->tbSecond);
  EXPECT_FALSE(IsWindowVisible(form->tbFirst.Handle()));
  EXPECT_TRUE(IsWindowVisible(form->btnOnSecond.Handle()));
  RECT page;
  GetClientRect(form->tbSecond.Handle(), &page);
  // The sheet fills the page control: its client size equals the 230 by 150 given to pgPages in
  // the layout.
  EXPECT_EQ(page.right, 230);
  EXPECT_EQ(page.bottom, 150);
}

// Asks the tooltip window how many tools it holds.
int ToolCount(HWND tip) {
  return static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
}

TEST_F(Controls, HintsBecomeToolsOfTheFormsTooltipWhileShowHintIsOn) {
  HWND tip = form->ToolTip();
  int before = ToolCount(tip);
  fw::CheckBox& box = form->chkOption;
  // A hint alone registers no tool until ShowHint is turned on.
  box.SetHint(L"Firefox & Thunderbird only");
  EXPECT_EQ(ToolCount(tip), before);
  box.SetShowHint(true);
  // One tool for the enabled window, one for its area on the parent once it is disabled.
  EXPECT_EQ(ToolCount(tip), before + 2);
  wchar_t text[80] = {};
  TTTOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  tool.hwnd = form->Handle();
  // A tool is looked up by the form's handle and the control's address.
  tool.uId = reinterpret_cast<UINT_PTR>(&box);
  tool.lpszText = text;
  // wParam is the buffer size in characters. The text comes back as set, ampersand included.
  SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ(text, L"Firefox & Thunderbird only");
  box.SetShowHint(false);
  EXPECT_EQ(ToolCount(tip), before);

  // The windowless label registers one tool, and an empty hint removes it even while ShowHint
  // stays on.
  form->lblLink.SetShowHint(true);
  form->lblLink.SetHint(L"C:\\a long path\\backup.kst");
  EXPECT_EQ(ToolCount(tip), before + 1);
  form->lblLink.SetHint(L"");
  EXPECT_EQ(ToolCount(tip), before);
}

// Every kind of control on one window, saved as controls_gallery.bmp beside the test for a
// person to look at; the assertions only check that painting left the state alone.
TEST_F(Controls, GalleryPaintsEveryKindOfControl) {
  // Builds a 60 by 42 opaque picture. Red falls by 3 per row, from 255 to 132. Green stays at 200.
  // Blue rises by 4 per column, from 0 to 236.
  std::vector<uint32_t> gradient;
  for (int y = 0; y < 42; ++y)
    for (int x = 0; x < 60; ++x)
      gradient.push_back(0xFF000000u | (static_cast<uint32_t>(255 - y * 3) << 16) | (200u << 8) | (x * 4u));
  // The picture is stretched over the 600 by 420 image control.
  form->imgBackground.SetPicture(fw::Picture::FromImage({60, 42, false, gradient}));
  form->imgBackground.SetStretch(true);
  form->lblLink.SetTransparent(true);
  form->lblLink.SetFontStyle(true, true);
  form->lblLink.SetFontColor(RGB(0, 0, 255));
  form->lblAuto.SetAutoSize(true);
  form->lblAuto.SetCaption(L"An opaque label on the picture");
  form->chkOption.SetChecked(true);
  form->rbBackup.SetChecked(true);
  form->cmbLanguages.AddItem(L"English");
  form->cmbLanguages.SetItemIndex(0);
  form->lstItems.AddItem(L"Firefox");
  form->lvTable.AddColumn(L"Hive", 100);
  form->lvTable.AddColumn(L"Size", 100);
  form->lvTable.AddItem({L"SOFTWARE", {L"12,345 KB"}, 0});
  form->clbEntries.AddItem(L"extensions", true);
  form->pbAnalyzing.SetPosition(60);
  form->mmoDiag.AddLine(L"Multi-line edit");
  form->Repaint();
  // Runs the pending paint messages so the screenshot shows the finished drawing.
  fw::App().ProcessMessages();
  EXPECT_TRUE(tessatest::SaveScreenshot(form->Handle(), L"controls_gallery.png"));
  EXPECT_EQ(form->pbAnalyzing.Position(), 60);
  EXPECT_TRUE(form->lblLink.Font().underline);
}

TEST_F(Controls, TimerFiresInTheMessageLoopUntilDisabled) {
  fw::Timer timer;
  int fired = 0;
  // The interval is 10 ms. The handler turns the timer off on its second run, so exactly two
  // firings are expected.
  timer.SetInterval(10);
  timer.OnTimer = [&](fw::Timer& sender) {
    if (++fired == 2) sender.SetEnabled(false);
  };
  timer.SetEnabled(true);
  // PumpUntil runs the message loop, which delivers the timer ticks, until the condition holds.
  EXPECT_TRUE(PumpUntil([&] { return fired == 2; }));
  EXPECT_FALSE(timer.Enabled());
}

TEST_F(Controls, FileAndFolderDialogsGoThroughTheirReplaceableFunctions) {
  // The replacement stands in for the system dialog. It receives the dialog and whether it is a
  // save dialog, and its result becomes what Execute returns.
  fw::FileDialog::SetFunction([](fw::FileDialog& dialog, bool save) {
    EXPECT_TRUE(save);
    EXPECT_EQ(dialog.Filter, L"Zip archives|*.zip");
    dialog.FileName = L"C:\\backup\\profile.zip";
    return true;
  });
  fw::SaveDialog save;
  save.Filter = L"Zip archives|*.zip";
  EXPECT_TRUE(save.Execute(form->Handle()));
  EXPECT_EQ(save.FileName, L"C:\\backup\\profile.zip");
  // Restoring the default keeps the replacement out of later tests.
  fw::FileDialog::SetFunction(nullptr);

  // The folder function sets the folder, and its return value becomes SelectFolder's result: here
  // true only for the caption Choose.
  fw::SetFolderDialogFunction([](const std::wstring& caption, std::wstring& folder) {
    folder = L"C:\\target";
    return caption == L"Choose";
  });
  std::wstring folder;
  EXPECT_TRUE(fw::SelectFolder(L"Choose", folder));
  EXPECT_EQ(folder, L"C:\\target");
  fw::SetFolderDialogFunction(nullptr);
}

}  // namespace
