// The controls that hold lists of items: combo box, list box, report list and check list.
#include <algorithm>

#include "controls.h"
#include "sysutils.h"

namespace fw {
namespace {

// One item's text of a combo box or a list box, which differ only in their message numbers; both
// answer -1 (CB_ERR, LB_ERR) for an index out of range.
std::wstring ListItemText(HWND list, UINT lengthMessage, UINT textMessage, int index) {
  // The single check against LB_ERR below also holds for a combo box only because CB_ERR has the
  // same value; this assertion stops the build if the two ever differ.
  static_assert(CB_ERR == LB_ERR);
  // The length message counts characters without the terminator, e.g. 5 for "Hello", or answers -1
  // for a bad index.
  LRESULT length = SendMessageW(list, lengthMessage, index, 0);
  if (length == LB_ERR) throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
  // One extra character leaves room for the terminator that the text message writes, so "Hello"
  // gets a buffer of 6.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(list, textMessage, index, reinterpret_cast<LPARAM>(text.data()));
  // Cuts the terminator off so that the string's size is the item's length, 5 in the example.
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

// ---- ComboBox, ListBox ----

void ComboBox::CreateWindowed() {
  // The drop-down list style only lets the user pick an item, while the other style also allows
  // typing. With CBS_SORT the control files each added string in order, so indexes follow the sort
  // order and not the order of AddItem calls.
  DWORD style = WS_TABSTOP | WS_VSCROLL | (style_ == Style::DropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN) |
                (sorted_ ? CBS_SORT : 0);
  // The height is saved first because bounds_ is stretched for creation and then set back to it.
  int height = Height();
  bounds_.bottom = bounds_.top + height + 200;  // the window includes the dropped-down list
  CreateHandle(WC_COMBOBOXW, style, 0);
  // Restores the height that layout works with, so only the edit part counts and not the 200 extra
  // pixels given to the window.
  bounds_.bottom = bounds_.top + height;
}

void ComboBox::AddItem(const std::wstring& text) {
  // With CBS_SORT the string goes to its sorted place; otherwise it goes to the end.
  SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
void ComboBox::Clear() {
  SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
}
int ComboBox::Count() const {
  return static_cast<int>(SendMessageW(handle_, CB_GETCOUNT, 0, 0));
}

std::wstring ComboBox::Item(int index) const {
  return ListItemText(handle_, CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
}

int ComboBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(handle_, CB_GETCURSEL, 0, 0));
}
// An index of -1 clears the selection.
void ComboBox::SetItemIndex(int index) {
  SendMessageW(handle_, CB_SETCURSEL, index, 0);
}

// A linear, case-sensitive search over whole texts that returns the first match, so duplicates
// give the lowest index; the answer is -1 when no item matches.
int ComboBox::IndexOf(const std::wstring& text) const {
  for (int i = 0; i < Count(); ++i)
    if (Item(i) == text) return i;
  return -1;
}

// With an item selected its text is returned; with none, such as text typed into a drop-down style
// box, the window's own text is used.
std::wstring ComboBox::Caption() const {
  int index = ItemIndex();
  return index >= 0 ? Item(index) : WinControl::Caption();
}

void ComboBox::Command(WORD code) {
  // Only selection changes raise OnChange; text typed into the edit part does not.
  if (code == CBN_SELCHANGE && OnChange) OnChange(*this);
}

void ListBox::CreateWindowed() {
  // LBS_NOTIFY makes the box send the selection-change and double-click codes that Command
  // handles; LBS_NOINTEGRALHEIGHT keeps the exact height given instead of rounding it to whole
  // lines.
  CreateHandle(L"LISTBOX",
               WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | (sorted_ ? LBS_SORT : 0),
               WS_EX_CLIENTEDGE);
}

// A list box never widens what it can scroll to by itself: without this, a line longer than the
// box (a path in a report) is cut off with no way to read the rest.
void ListBox::AddItem(const std::wstring& text) {
  SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  WindowDC dc(handle_);
  // The text is measured in the box's own font; the DC's default font would give other widths.
  SelectGuard font(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageW(handle_, WM_GETFONT, 0, 0)));
  SIZE size = {};
  // If measuring fails the item is still added, and only the scroll width stays as it was.
  if (!GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size)) return;
  // The list box draws its items a few pixels in from the left edge.
  const int itemMargin = 6;
  // The extent only ever grows: items measuring 200 and then 150 pixels leave it at 206. Only
  // Clear shrinks it again.
  if (size.cx + itemMargin > widestItem_) {
    widestItem_ = size.cx + itemMargin;
    SendMessageW(handle_, LB_SETHORIZONTALEXTENT, widestItem_, 0);
  }
}
void ListBox::Clear() {
  SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
  // Resetting the tracked width keeps the old scroll range from outliving the items that needed
  // it.
  widestItem_ = 0;
  SendMessageW(handle_, LB_SETHORIZONTALEXTENT, 0, 0);
}
int ListBox::Count() const {
  return static_cast<int>(SendMessageW(handle_, LB_GETCOUNT, 0, 0));
}

std::wstring ListBox::Item(int index) const {
  return ListItemText(handle_, LB_GETTEXTLEN, LB_GETTEXT, index);
}

int ListBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(handle_, LB_GETCURSEL, 0, 0));
}
void ListBox::SetItemIndex(int index) {
  SendMessageW(handle_, LB_SETCURSEL, index, 0);
}

void ListBox::Command(WORD code) {
  if (code == LBN_SELCHANGE) Click();
  if (code == LBN_DBLCLK) DblClick();
}

HBRUSH ListBox::CtlColor(HDC dc) {
  // With no colour of its own the null brush leaves the default painting in place; otherwise the
  // DC gets the colours and the brush fills the background.
  if (color_ == CLR_INVALID) return nullptr;
  SetBkColor(dc, color_);
  SetTextColor(dc, font_.color);
  return BackgroundBrush();
}

// ---- ListView, CheckListBox ----

void ListView::CreateWindowed() {
  // A single-selection report view. LVS_SHOWSELALWAYS keeps the selection visible when the list
  // loses focus, and labels can be edited in place unless the list is read-only.
  DWORD style = WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | (header_ ? 0 : LVS_NOCOLUMNHEADER) |
                (readOnly_ ? 0 : LVS_EDITLABELS);
  CreateHandle(WC_LISTVIEWW, style, WS_EX_CLIENTEDGE);
  // A text cut off by its column shows whole in a tip while the mouse rests on it.
  DWORD ex =
      extraExStyle_ | LVS_EX_LABELTIP | (rowSelect_ ? LVS_EX_FULLROWSELECT : 0) | (gridLines_ ? LVS_EX_GRIDLINES : 0);
  // Passing the same value as mask and bits sets exactly these extended bits. extraExStyle_ lets a
  // subclass add its own, as CheckListBox does with check boxes.
  SendMessageW(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
}

LRESULT ListView::Notify(NMHDR* header) {
  if (header->code == NM_CLICK) Click();
  if (header->code == NM_DBLCLK) DblClick();
  // Other notifications get 0, the default answer.
  return 0;
}

void ListView::AddColumn(const std::wstring& caption, int width) {
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = const_cast<wchar_t*>(caption.c_str());
  column.cx = width;
  // Inserting at the current column count places the new column after the last one.
  SendMessageW(handle_, LVM_INSERTCOLUMNW, ColumnCount(), reinterpret_cast<LPARAM>(&column));
}

void ListView::SetColumnCaption(int index, const std::wstring& caption) {
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT;
  column.pszText = const_cast<wchar_t*>(caption.c_str());
  SendMessageW(handle_, LVM_SETCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

int ListView::ColumnCount() const {
  HWND header = reinterpret_cast<HWND>(SendMessageW(handle_, LVM_GETHEADER, 0, 0));
  // The column count comes from the header control, and without a header it is 0.
  return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int ListView::ColumnWidth(int index) const {
  return static_cast<int>(SendMessageW(handle_, LVM_GETCOLUMNWIDTH, index, 0));
}

// Gives the client width, less a vertical scroll bar when there are more rows than fit a page but
// the bar is not yet shown, so widths fitted now still fit once it appears. Example: client 400,
// 30 rows, 20 per page and no bar yet gives 400 minus the bar's system width.
int ListView::RowWidth() const {
  RECT client = {};
  GetClientRect(handle_, &client);
  int width = client.right - client.left;
  const bool scrollBarShown = (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_VSCROLL) != 0;
  const int perPage = static_cast<int>(SendMessageW(handle_, LVM_GETCOUNTPERPAGE, 0, 0));
  if (!scrollBarShown && Count() > perPage) width -= GetSystemMetrics(SM_CXVSCROLL);
  return std::max(width, 0);
}

// Each column's fitted width is its widest text, heading or cell, plus 16; the fill column takes
// what remains after the others' fitted widths. If that is less than the fill column's
// proportional share of its present width, every column is scaled from its present width instead,
// and the last column takes the remainder so that the widths add up to the row width exactly.
void ListView::FitColumns(int fillColumn) {
  const int count = ColumnCount();
  // A fill column out of range leaves every width unchanged.
  if (fillColumn < 0 || fillColumn >= count) return;
  // The space a cell and a heading keep around their text.
  constexpr int kPadding = 16;
  auto textWidth = [this](const std::wstring& text) {
    return static_cast<int>(SendMessageW(handle_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
  };
  std::vector<int> present, fitted;
  int presentTotal = 0, fittedOthers = 0;
  for (int column = 0; column < count; ++column) {
    present.push_back(ColumnWidth(column));
    presentTotal += present.back();
    // A heading longer than 255 characters is measured cut short.
    wchar_t heading[256] = {};
    LVCOLUMNW info = {};
    info.mask = LVCF_TEXT;
    info.pszText = heading;
    info.cchTextMax = 256;
    SendMessageW(handle_, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
    int widest = textWidth(heading);
    // Cells are read from the copies in items_, not from the control. Column 0 is the caption and
    // column n is subItems[n-1]; a row with fewer sub-items counts as empty text there.
    for (const ListItem& item : items_) {
      const std::wstring& text = column == 0 ? item.caption
                                 : static_cast<size_t>(column - 1) < item.subItems.size()
                                     ? item.subItems[static_cast<size_t>(column - 1)]
                                     : std::wstring();
      widest = std::max(widest, textWidth(text));
    }
    fitted.push_back(widest + kPadding);
    if (column != fillColumn) fittedOthers += fitted.back();
  }
  const int available = RowWidth();
  // With every column at width 0 there is no proportion to share out, and the divisions below
  // would divide by zero.
  if (presentTotal <= 0) return;
  std::vector<int> widths(fitted);
  // Example: available 500 and the other columns fitted at 120 and 80 give the fill column 300.
  widths[static_cast<size_t>(fillColumn)] = available - fittedOthers;
  // The 64-bit product cannot overflow. Example: present widths 100, 200 and 100 (total 400), fill
  // column 1 and available 500 give a share of 250.
  const int fillShare =
      static_cast<int>(static_cast<int64_t>(present[static_cast<size_t>(fillColumn)]) * available / presentTotal);
  // Continuing the example, if the others had fitted at 200 and 150 the fill column would get only
  // 150, less than 250, so the widths become 125 and 250, and the last column gets 500 - 375 =
  // 125.
  if (widths[static_cast<size_t>(fillColumn)] < fillShare) {
    int used = 0;
    for (int column = 0; column < count; ++column) {
      const size_t i = static_cast<size_t>(column);
      widths[i] = column + 1 < count ? static_cast<int>(static_cast<int64_t>(present[i]) * available / presentTotal)
                                     : available - used;
      used += widths[i];
    }
  }
  for (int column = 0; column < count; ++column)
    SendMessageW(handle_, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(widths[static_cast<size_t>(column)], 0));
}

// Appends a row whose lParam is the item's index in items_. Item and Sort find the copy through
// it, so it still points to the right copy after the control reorders its rows.
int ListView::AddItem(const ListItem& item) {
  LVITEMW row = {};
  row.mask = LVIF_TEXT | LVIF_PARAM;
  row.iItem = Count();
  row.pszText = const_cast<wchar_t*>(item.caption.c_str());
  // Taken before push_back, so it equals the new element's index: with 3 items stored it is 3.
  row.lParam = static_cast<LPARAM>(items_.size());
  items_.push_back(item);
  int index = static_cast<int>(SendMessageW(handle_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
  for (size_t i = 0; i < item.subItems.size(); ++i) {
    LVITEMW cell = {};
    // Sub-item 0 is the caption, so subItems[0] goes to column 1.
    cell.iSubItem = static_cast<int>(i + 1);
    cell.pszText = const_cast<wchar_t*>(item.subItems[i].c_str());
    SendMessageW(handle_, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&cell));
  }
  return index;
}

void ListView::Clear() {
  SendMessageW(handle_, LVM_DELETEALLITEMS, 0, 0);
  // The rows and items_ are cleared together, so lParam indexes stay in step with the vector.
  items_.clear();
}

int ListView::Count() const {
  return static_cast<int>(SendMessageW(handle_, LVM_GETITEMCOUNT, 0, 0));
}

// Maps a shown row to its stored copy through lParam and throws for a missing row or a lParam
// outside items_. The copy returned does not change the list.
ListItem ListView::Item(int index) const {
  LVITEMW row = {};
  row.mask = LVIF_PARAM;
  row.iItem = index;
  if (!SendMessageW(handle_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&row)) || row.lParam < 0 ||
      static_cast<size_t>(row.lParam) >= items_.size())
    throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
  return items_[static_cast<size_t>(row.lParam)];
}

int ListView::ItemIndex() const {
  // A search from -1 starts at the first row and gives the first selected row, or -1 if there is
  // none.
  return static_cast<int>(SendMessageW(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// First takes selection and focus off every row (index -1 means all), then puts both on the given
// row; a negative index leaves nothing selected.
void ListView::SetItemIndex(int index) {
  LVITEMW state = {};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = 0;
  SendMessageW(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  if (index < 0) return;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(handle_, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
}

namespace {
// Carries the comparer and the items through the one LPARAM that the sort callback receives, and
// keeps the first exception raised.
struct SortContext {
  const std::function<int(const ListItem&, const ListItem&)>* compare;
  const std::vector<ListItem>* items;
  std::exception_ptr error;
};

// Runs inside the list view: an exception is carried out, never thrown through it.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM data) {
  // a and b are row lParams, i.e. indexes into items_ as set by AddItem.
  auto* context = reinterpret_cast<SortContext*>(data);
  // After an error every further pair counts as equal, so the sort runs to its end without calling
  // the comparer again.
  if (context->error) return 0;
  try {
    return (*context->compare)((*context->items)[static_cast<size_t>(a)], (*context->items)[static_cast<size_t>(b)]);
  } catch (...) {
    context->error = std::current_exception();
    return 0;
  }
}
}  // namespace

// Only the control's row order changes; items_ and each row's lParam stay, so Item(i) follows the
// new order. compare answers negative, zero or positive like a three-way comparison.
void ListView::Sort(const std::function<int(const ListItem& a, const ListItem& b)>& compare) {
  SortContext context{&compare, &items_, nullptr};
  SendMessageW(handle_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context), reinterpret_cast<LPARAM>(CompareRows));
  // The exception is thrown again only after the sort has returned to this code.
  if (context.error) std::rethrow_exception(context.error);
}

CheckListBox::CheckListBox() {
  // A check list shows no header and a check box on each row.
  header_ = false;
  extraExStyle_ = LVS_EX_CHECKBOXES;
}

void CheckListBox::CreateWindowed() {
  ListView::CreateWindowed();
  // Adds the single column and sizes it to the new window.
  BoundsChanged();
}

void CheckListBox::BoundsChanged() {
  // Before a window exists there is nothing to size.
  if (!handle_) return;
  // The column is added once, only while none exists.
  if (ColumnCount() == 0) ListView::AddColumn(L"", 100);
  RECT client;
  GetClientRect(handle_, &client);
  // The one column spans the client width, so the text uses the whole row.
  SendMessageW(handle_, LVM_SETCOLUMNWIDTH, 0, client.right);
}

void CheckListBox::AddItem(const std::wstring& text, bool checked) {
  // The row has no sub-items, and its check state is set after insertion.
  int index = ListView::AddItem(ListItem{text, {}, 0});
  SetChecked(index, checked);
}

bool CheckListBox::Checked(int index) const {
  // The state image index sits in bits 12 to 15: 1 is unchecked and 2 is checked, so subtracting 1
  // gives 0 or 1. Example: state 0x2000 gives 2, then 1, so true.
  return ((SendMessageW(handle_, LVM_GETITEMSTATE, index, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1;
}

void CheckListBox::SetChecked(int index, bool value) {
  LVITEMW state = {};
  state.stateMask = LVIS_STATEIMAGEMASK;
  // Image 2 (0x2000) is the checked box and image 1 (0x1000) the unchecked one.
  state.state = INDEXTOSTATEIMAGEMASK(value ? 2 : 1);
  SendMessageW(handle_, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
}

}  // namespace fw
