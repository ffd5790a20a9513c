// The dialog of unknown profile entries: a check list of the entries at the top of a profile
// that the list of known names does not name, with a select-all box. The backup takes the checked
// ones; OK remembers the checks, Cancel leaves them until the dialog is shown again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controls.h"
#include "forms.h"
#include "wizardstate.h"

namespace kestrelle {

class TUnknowFilesFM : public fw::Form {
 public:
  fw::StaticText StaticText1;
  fw::CheckListBox CheckListBox1;
  fw::CheckBox CheckBox1;
  fw::Button Button1;
  fw::Button Button2;

  TUnknowFilesFM();
  ~TUnknowFilesFM() override;

  void FormShow(fw::Control& sender);
  void Button1Click(fw::Control& sender);
  void Button2Click(fw::Control& sender);
  void CheckBox1Click(fw::Control& sender);

  // Forgets the accepted checks; the next showing starts from the checks the list holds.
  void ResetCheckStates();
  // Empties the list and fills it with one entry per item, in order, without changing a check.
  void FillEntries(const std::vector<TUnknowItem>& items);
  // The items of the list that filled the dialog whose entries are checked now: the entries are
  // matched to these items, never to a listing made later, which could have changed meanwhile.
  std::vector<TUnknowItem> CheckedItems() const;
  const std::vector<TUnknowItem>& Items() const { return FItems; }
  // "true" or "false" per entry as OK last stored them; none before the first showing and after
  // ResetCheckStates.
  const std::optional<std::vector<std::string>>& CheckStates() const { return FCheckStates; }

 private:
  std::optional<std::vector<std::string>> FCheckStates;
  std::vector<TUnknowItem> FItems;
};

extern TUnknowFilesFM* UnknowFilesFM;

// A file's name, or a folder's name followed by " (directory)" in the language file's words.
std::string UnknownEntryText(const TUnknowItem& item);

}  // namespace kestrelle
