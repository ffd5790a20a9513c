/*
 * Builds and runs the check-list dialog of unknown profile entries. FillEntries puts one entry per
 * item into the list and keeps the items. On the first showing, FormShow records every entry as
 * checked; on later showings it puts back the checks that OK last stored. Cancel only closes, so
 * the stored checks stay as they were. CheckedItems matches the current checks to the kept items
 * by position.
 */
#include "unknownfilesdialog.h"

#include <algorithm>

#include "ansistr.h"
#include "application.h"
#include "codepage.h"
#include "editbox.h"
#include "heslo.h"
#include "l10n.h"
#include "utf8codec.h"

namespace kestrelle {

// The destructor clears this only when it points at the instance being destroyed, so destroying
// any other instance leaves it as it is.
TUnknowFilesFM* UnknowFilesFM = nullptr;

namespace {

std::wstring Text(const char* section, const char* key) {
  return tbase::Utf8ToWide(L10n().GetText(section, key));
}

// Checks are stored as these strings. FormShow treats any stored value other than kChecked as
// unchecked.
constexpr const char* kChecked = "true";
constexpr const char* kUnchecked = "false";

}  // namespace

std::string UnknownEntryText(const TUnknowItem& item) {
  if (!item.IsFolder()) return item.GetName().Utf8();
  return item.GetName().Utf8() + " (" + L10n().GetText("Kestrelle14", "LANG_DIRECTORY") + ")";
}

TUnknowFilesFM::TUnknowFilesFM() {
  SetBorderStyle(fw::BorderStyle::Dialog);
  SetClientSize(244, 327);
  SetOwner(fw::App().MainForm());
  SetPosition(fw::Position::OwnerCenter);
  SetFont({.name = L"Tahoma", .height = -11});
  OnShow = On(&TUnknowFilesFM::FormShow);
  CheckBox1.SetChecked(true);
  Button1.SetDefault(true);
  Button2.SetCancel(true);
  // clang-format off
  Layout({
      {.control = StaticText1, .name = L"StaticText1", .left = 8, .top = 8, .width = 228, .height = 35},
      {.control = CheckListBox1, .name = L"CheckListBox1", .left = 8, .top = 49, .width = 228, .height = 208},
      {.control = CheckBox1, .name = L"CheckBox1", .left = 8, .top = 263, .width = 228, .height = 17, .handler = On(&TUnknowFilesFM::CheckBox1Click)},
      {.control = Button1, .name = L"Button1", .left = 72, .top = 286, .width = 75, .height = 25, .caption = L"OK", .handler = On(&TUnknowFilesFM::Button1Click)},
      {.control = Button2, .name = L"Button2", .left = 161, .top = 286, .width = 75, .height = 25, .caption = L"Cancel", .handler = On(&TUnknowFilesFM::Button2Click)},
  });
  // clang-format on
  StaticText1.SetWordWrap(true);
}

TUnknowFilesFM::~TUnknowFilesFM() {
  if (UnknowFilesFM == this) UnknowFilesFM = nullptr;
}

void TUnknowFilesFM::FormShow(fw::Control&) {
  ApplyL10nFont(*this);
  SetCaption(Text("Kestrelle14", "LANG_UNKNOW_FILES"));
  Button1.SetCaption(Text("TForm1", "LANG_BUTTON_OK"));
  Button2.SetCaption(Text("TForm1", "LANG_BUTTON_2"));
  StaticText1.SetCaption(Text("Kestrelle14", "LANG_UNKNOW_FILES_DESC"));
  CheckBox1.SetCaption(Text("Kestrelle14", "LANG_SEL_DESEL_ALL"));
  if (FCheckStates) {
    // Entries beyond the stored states keep their checks; states beyond the entries are unused.
    const int count = std::min(CheckListBox1.Count(), static_cast<int>(FCheckStates->size()));
    for (int i = 0; i < count; ++i) CheckListBox1.SetChecked(i, (*FCheckStates)[static_cast<size_t>(i)] == kChecked);
    return;
  }
  // This is the first showing, or the first after ResetCheckStates. Every entry is recorded as
  // checked, whatever the list shows; three entries give "true", "true", "true". The list's own
  // checks are not changed.
  FCheckStates.emplace(static_cast<size_t>(CheckListBox1.Count()), kChecked);
}

void TUnknowFilesFM::Button1Click(fw::Control&) {
  if (FCheckStates) {
    // Only indices present in both the states and the list are updated. With 5 states and 3
    // entries, states 3 and 4 keep their old values.
    for (size_t i = 0; i < FCheckStates->size() && static_cast<int>(i) < CheckListBox1.Count(); ++i) {
      (*FCheckStates)[i] = CheckListBox1.Checked(static_cast<int>(i)) ? kChecked : kUnchecked;
    }
  }
  SetModalResult(fw::mrOk);
}

void TUnknowFilesFM::Button2Click(fw::Control&) {
  // Nothing is stored, so the next FormShow puts back the checks from the last OK over any changes
  // made here.
  Close();
}

void TUnknowFilesFM::CheckBox1Click(fw::Control&) {
  for (int i = 0; i < CheckListBox1.Count(); ++i) CheckListBox1.SetChecked(i, CheckBox1.Checked());
}

void TUnknowFilesFM::ResetCheckStates() {
  FCheckStates.reset();
}

void TUnknowFilesFM::FillEntries(const std::vector<TUnknowItem>& items) {
  CheckListBox1.Clear();
  // The items are kept so that CheckedItems and the restore's UnknownItemChecked can match entries
  // to them by position.
  FItems = items;
  for (const TUnknowItem& item : items) CheckListBox1.AddItem(tbase::Utf8ToWide(UnknownEntryText(item)));
}

std::vector<TUnknowItem> TUnknowFilesFM::CheckedItems() const {
  std::vector<TUnknowItem> checked;
  // The loop stops at the shorter of the items and the list, so list entries beyond the kept items
  // are never returned.
  for (size_t i = 0; i < FItems.size() && static_cast<int>(i) < CheckListBox1.Count(); ++i) {
    if (CheckListBox1.Checked(static_cast<int>(i))) checked.push_back(FItems[i]);
  }
  return checked;
}

}  // namespace kestrelle
