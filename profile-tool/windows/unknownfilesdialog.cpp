#include "unknownfilesdialog.h"

#include <algorithm>

#include "ansistr.h"
#include "application.h"
#include "codepage.h"
#include "editbox.h"
#include "heslo.h"
#include "l10n.h"

namespace kestrelle {

TUnknowFilesFM* UnknowFilesFM = nullptr;

namespace {

std::wstring Text(const char* section, const char* key) {
  return tbase::AnsiToWide(L10n().GetText(section, key));
}

constexpr const char* kChecked = "true";
constexpr const char* kUnchecked = "false";

}  // namespace

std::string UnknownEntryText(const TUnknowItem& item) {
  if (!item.IsFolder()) return item.GetName();
  return item.GetName() + " (" + L10n().GetText("Kestrelle14", "LANG_DIRECTORY") + ")";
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
  Layout({{StaticText1, L"StaticText1", nullptr, 8, 8, 228, 35},
          {CheckListBox1, L"CheckListBox1", nullptr, 8, 49, 228, 208},
          {CheckBox1, L"CheckBox1", nullptr, 8, 263, 228, 17, {}, On(&TUnknowFilesFM::CheckBox1Click)},
          {Button1, L"Button1", nullptr, 72, 286, 75, 25, L"OK", On(&TUnknowFilesFM::Button1Click)},
          {Button2, L"Button2", nullptr, 161, 286, 75, 25, L"Cancel", On(&TUnknowFilesFM::Button2Click)}});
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
  FCheckStates.emplace(static_cast<size_t>(CheckListBox1.Count()), kChecked);
}

void TUnknowFilesFM::Button1Click(fw::Control&) {
  if (FCheckStates) {
    for (size_t i = 0; i < FCheckStates->size() && static_cast<int>(i) < CheckListBox1.Count(); ++i) {
      (*FCheckStates)[i] = CheckListBox1.Checked(static_cast<int>(i)) ? kChecked : kUnchecked;
    }
  }
  SetModalResult(fw::mrOk);
}

void TUnknowFilesFM::Button2Click(fw::Control&) {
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
  FItems = items;
  for (const TUnknowItem& item : items) CheckListBox1.AddItem(tbase::AnsiToWide(UnknownEntryText(item)));
}

std::vector<TUnknowItem> TUnknowFilesFM::CheckedItems() const {
  std::vector<TUnknowItem> checked;
  for (size_t i = 0; i < FItems.size() && static_cast<int>(i) < CheckListBox1.Count(); ++i) {
    if (CheckListBox1.Checked(static_cast<int>(i))) checked.push_back(FItems[i]);
  }
  return checked;
}

}  // namespace kestrelle
