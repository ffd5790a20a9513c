/*
 * Shows the registry information window: the Windows description, the user, the total size and
 * number of the hives, and a list of every hive with its size. FormCreate loads the shared hive
 * table and throws when it cannot; FormShow writes the captions and fills the list from that
 * table; FormClose empties the table again. Clicking a column header sorts by path or by size. A
 * single flag, RegInfoSortFlag, is flipped after each click on either column and sets the
 * direction. TRegInfoListView adds the flat border, the column click event and sorted adding.
 */
#include "frmRegistryInfo.h"

#include <algorithm>
#include <cwctype>
#include <limits>

#include "Brenmoor_Multilanguage.h"
#include "kx_fad.h"
#include "kx_win.h"
#include "stringrules.h"
#include "sysutils.h"
#include "unitArtwork.h"
#include "unitRegistryFunc.h"

namespace tessa {

using kx::Word;

Tfrm_RegistryInfo* frm_RegistryInfo = nullptr;
// Shared by both columns: each sort reads it before the click flips it.
bool RegInfoSortFlag = false;

namespace {

constexpr int kClientWidth = 615;
constexpr int kClientHeight = 450;
constexpr int kBandHeight = 40;

// Letters A to Z compared without regard to case, every other character by its code.
int CompareText(const std::wstring& a, const std::wstring& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const wchar_t x = tbase::UpperAZ(a[i]), y = tbase::UpperAZ(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // A text that is a prefix of the other sorts first: "ab" against "aBc" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::wstring RemoveAll(std::wstring text, const std::wstring& what, bool ignoreCase) {
  auto upper = [](std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
  };
  for (;;) {
    // The search starts from the beginning after each removal, so a match formed by joining the
    // text around an erased one is removed too. With ignoreCase, towupper copies are searched, and
    // since they have the same length the erase hits the same place in the original text.
    const size_t at = ignoreCase ? upper(text).find(upper(what)) : text.find(what);
    if (at == std::wstring::npos) return text;
    text.erase(at, what.size());
  }
}

// The whole kilobytes the size column shows for a hive; a missing file (-1) shows 0.
intptr_t ShownKilobytes(int64_t bytes) {
  return static_cast<intptr_t>(bytes / 1024);
}

}  // namespace

// Reads a size text back into a number. " KB" in any case is removed first, then every dot, comma
// and blank, so "1.234 KB" becomes 1234. An empty rest, any other character, or a value beyond
// long long gives no number.
std::optional<long long> SizeTextNumber(const std::wstring& text) {
  std::wstring rest = RemoveAll(text, L" KB", true);
  for (const wchar_t* separator : {L".", L",", L" "}) rest = RemoveAll(rest, separator, false);
  if (rest.empty()) return std::nullopt;
  long long value = 0;
  for (wchar_t c : rest) {
    if (c < L'0' || c > L'9') return std::nullopt;
    const int digit = c - L'0';
    // Checked before the multiplication, so value * 10 + digit can never pass the long long
    // maximum.
    if (value > (std::numeric_limits<long long>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// ---- TRegInfoListView ----

void TRegInfoListView::CreateWindowed() {
  // The base call creates the window whose handle the style changes need; SWP_FRAMECHANGED makes
  // Windows apply the changed frame.
  fw::ListView::CreateWindowed();
  // A flat single line instead of the sunken edge.
  SetWindowLongPtrW(handle_, GWL_EXSTYLE, GetWindowLongPtrW(handle_, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_CLIENTEDGE});
  SetWindowLongPtrW(handle_, GWL_STYLE, GetWindowLongPtrW(handle_, GWL_STYLE) | WS_BORDER);
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

LRESULT TRegInfoListView::Notify(NMHDR* header) {
  if (header->code == LVN_COLUMNCLICK) {
    // The column click is answered here and not passed on to the base class; iSubItem is the
    // clicked column, 0 for the path and 1 for the size.
    if (OnColumnClick) OnColumnClick(*this, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
    return 0;
  }
  return fw::ListView::Notify(header);
}

int TRegInfoListView::AddSortedItem(const fw::ListItem& item) {
  const int index = AddItem(item);
  // Each added item re-sorts the whole list by caption with lstrcmpW, so the list stays in path
  // order while FillHiveList adds to it.
  Sort([](const fw::ListItem& a, const fw::ListItem& b) { return lstrcmpW(a.caption.c_str(), b.caption.c_str()); });
  return index;
}

// ---- Tfrm_RegistryInfo ----

Tfrm_RegistryInfo::Tfrm_RegistryInfo() {
  SetBorderStyle(fw::BorderStyle::Single);
  SetBorderIcons(true, true, false);
  SetClientSize(kClientWidth, kClientHeight);
  SetDoubleBuffered(true);
  SetFont(TextFont());
  for (fw::Label* label : {&lblTitle, &lblDescription, &lblInformations, &lblOperationalSystem, &lblOS, &lblUserLogged,
                           &lblUser, &lblRegistrySize, &lblSize, &lblRegistryFiles}) {
    label->SetTransparent(true);
  }
  lblTitle.SetFont(TitleFont());
  lblInformations.SetFont(BoldFont());
  lblRegistryFiles.SetFont(BoldFont());
  lvRegInfo.SetGridLines(true);
  lvRegInfo.SetRowSelect(true);
  lvRegInfo.SetReadOnly(true);
  lvRegInfo.OnColumnClick = [this](fw::Control& sender, int column) { lvRegInfoColumnClick(sender, column); };
  OnCreate = On(&Tfrm_RegistryInfo::FormCreate);
  OnShow = On(&Tfrm_RegistryInfo::FormShow);
  OnClose = [this](fw::Control& sender, fw::CloseAction& action) { FormClose(sender, action); };
  OnKeyPress = [this](fw::Control& sender, wchar_t& key) { FormKeyPress(sender, key); };
  // clang-format off
  Layout({
      {.control = imgBackground, .name = L"imgBackground", .left = 0, .top = 0, .width = kClientWidth, .height = kClientHeight},
      {.control = lblTitle, .name = L"lblTitle", .left = 16, .top = 10, .width = 583, .height = 22},
      {.control = lblDescription, .name = L"lblDescription", .left = 16, .top = 52, .width = 583, .height = 16},
      {.control = lblInformations, .name = L"lblInformations", .left = 16, .top = 80, .width = 583, .height = 16},
      {.control = lblOperationalSystem, .name = L"lblOperationalSystem", .left = 28, .top = 102, .width = 150, .height = 16},
      {.control = lblOS, .name = L"lblOS", .left = 180, .top = 102, .width = 419, .height = 16},
      {.control = lblUserLogged, .name = L"lblUserLogged", .left = 28, .top = 122, .width = 150, .height = 16},
      {.control = lblUser, .name = L"lblUser", .left = 180, .top = 122, .width = 419, .height = 16},
      {.control = lblRegistrySize, .name = L"lblRegistrySize", .left = 28, .top = 142, .width = 150, .height = 16},
      {.control = lblSize, .name = L"lblSize", .left = 180, .top = 142, .width = 419, .height = 16},
      {.control = lblRegistryFiles, .name = L"lblRegistryFiles", .left = 16, .top = 172, .width = 583, .height = 16},
      {.control = lvRegInfo, .name = L"lvRegInfo", .left = 16, .top = 194, .width = 583, .height = 208},
      {.control = btnClose, .name = L"btnClose", .left = 511, .top = 412, .width = 88, .height = 26, .handler = On(&Tfrm_RegistryInfo::btnCloseClick)}
  });
  // clang-format on
}

void Tfrm_RegistryInfo::FormCreate(fw::Control&) {
  // Key preview lets FormKeyPress see Escape before the focused list or button does.
  SetKeyPreview(true);
  imgBackground.SetPicture(WhiteBackgroundPicture(kClientWidth, kClientHeight, kBandHeight));
  imgBackground.SetStretch(true);
  // Two columns, path and size; their captions are set in FormShow, in the current language.
  lvRegInfo.AddColumn(L"", 430);
  lvRegInfo.AddColumn(L"", 80);
  // Hives of zero bytes hold nothing worth listing.
  if (!LoadHives(false)) throw fw::Exception(L"Error! Not possible to read registry information.");
  // The number in brackets is the count of hives just loaded, one for each row the list will show.
  lblSize.SetCaption(kx::TBConversionSize::BytesToKB(TotalHiveSize(false)) + L" (" + Word(L"LNUMBERFILES") + L" " +
                     std::to_wstring(Hives.size()) + L")");
}

void Tfrm_RegistryInfo::FormShow(fw::Control&) {
  SetCaption(Word(L"LREGINFOTITLE"));
  lblTitle.SetCaption(Word(L"LREGINFOTITLE"));
  lblDescription.SetCaption(Word(L"LREGINFODESCRIPTION"));
  lblInformations.SetCaption(Word(L"LINFORMATIONS"));
  lblOperationalSystem.SetCaption(Word(L"LSO"));
  lblUserLogged.SetCaption(Word(L"LUSER"));
  lblRegistrySize.SetCaption(Word(L"LREGSIZE"));
  lblRegistryFiles.SetCaption(Word(L"LREGISTRYFILES"));
  lvRegInfo.SetColumnCaption(0, Word(L"LCOLUMNPATH"));
  lvRegInfo.SetColumnCaption(1, Word(L"LCOLUMNSIZE"));
  btnClose.SetCaption(Word(L"LOKBUTTON"));
  lblOS.SetCaption(kx::TBWindowsInfo::GetWindowsDescription());
  lblUser.SetCaption(kx::TBWindowsUser::GetUserName());
  // The list is rebuilt from the shared hive table each time the window is shown.
  FillHiveList();
  btnClose.SetDefault(true);
}

void Tfrm_RegistryInfo::FillHiveList() {
  // A second showing lists each hive once, not twice.
  lvRegInfo.Clear();
  for (const THive& hive : Hives) {
    // Each row holds its size twice: as text in its one sub-item, which the size column shows, and
    // as whole kilobytes in data, which CompareBySize falls back on.
    lvRegInfo.AddSortedItem(
        {hive.LogicalPath, {kx::TBConversionSize::BytesToKB(hive.HiveSize)}, ShownKilobytes(hive.HiveSize)});
  }
}

void Tfrm_RegistryInfo::lvRegInfoColumnClick(fw::Control&, int column) {
  // Column 1 is the size; any other column sorts by path.
  if (column == 1) {
    lvRegInfo.Sort([this](const fw::ListItem& a, const fw::ListItem& b) { return CompareBySize(a, b); });
  } else {
    lvRegInfo.Sort([this](const fw::ListItem& a, const fw::ListItem& b) { return CompareByPath(a, b); });
  }
  // The flip comes after the sort, so the first click uses false: CompareBySize then gives the
  // smaller size a negative result, and CompareByPath gives the path that comes later
  // alphabetically a negative result. The next click on either column reverses both.
  RegInfoSortFlag = !RegInfoSortFlag;
}

int Tfrm_RegistryInfo::CompareBySize(const fw::ListItem& item1, const fw::ListItem& item2) const {
  auto text = [](const fw::ListItem& item) { return item.subItems.empty() ? std::wstring() : item.subItems[0]; };
  std::optional<long long> size1 = SizeTextNumber(text(item1)), size2 = SizeTextNumber(text(item2));
  // Under a locale whose thousands separator is none of those removed (a no-break space, an
  // apostrophe) the texts are no numbers; the kilobytes the rows were made from still are.
  if (!size1 || !size2) {
    // Both items fall back together, so the two are never compared in different units.
    size1 = item1.data;
    size2 = item2.data;
  }
  // raw is negative when item1 is the larger: sizes 20 and 10 give -1, which becomes 1 when the
  // flag is false.
  const int raw = *size1 > *size2 ? -1 : (*size1 < *size2 ? 1 : 0);
  return RegInfoSortFlag ? raw : -raw;
}

int Tfrm_RegistryInfo::CompareByPath(const fw::ListItem& item1, const fw::ListItem& item2) const {
  const int raw = CompareText(item1.caption, item2.caption);
  return RegInfoSortFlag ? raw : -raw;
}

void Tfrm_RegistryInfo::FormKeyPress(fw::Control&, wchar_t& key) {
  if (key == VK_ESCAPE) {
    // Clearing the key keeps the Escape from being handled any further once the form has closed.
    key = 0;
    Close();
  }
}

void Tfrm_RegistryInfo::btnCloseClick(fw::Control&) {
  Close();
}

void Tfrm_RegistryInfo::FormClose(fw::Control&, fw::CloseAction&) {
  // Empties the shared hive table that FormCreate loaded.
  ClearHives();
}

}  // namespace tessa
