// The registry information window: the loaded hives with their files and sizes, the registry's
// total size, the Windows description and the user's name. Opened from the main window and by
// "-WINDOWREGINFO", always through kx::ShowFormModal(frm_RegistryInfo).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "forms.h"

namespace tessa {

// The direction of the next column click's sort, shared by both columns and by every opening of
// the window for the life of the process: each click sorts by it and then flips it.
extern bool RegInfoSortFlag;

// A report list with a thin flat border that keeps its rows in ascending order of their text as
// they are added, and reports clicks on its column headers.
class TRegInfoListView : public fw::ListView {
 public:
  // Adds the row and sorts the list by row text with the user locale's comparison.
  int AddSortedItem(const fw::ListItem& item);
  std::function<void(fw::Control& sender, int column)> OnColumnClick;

 protected:
  void CreateWindowed() override;
  LRESULT Notify(NMHDR* header) override;
};

// The number a size text of the list stands for: " KB" in any letter case, ".", "," and blanks
// removed, the rest read as a whole number. Nothing when the rest is not one, as with thousands
// separators of other kinds.
std::optional<long long> SizeTextNumber(const std::wstring& text);

class Tfrm_RegistryInfo : public fw::Form {
 public:
  Tfrm_RegistryInfo();

  void FormCreate(fw::Control& sender);
  void FormShow(fw::Control& sender);
  void FormClose(fw::Control& sender, fw::CloseAction& action);
  void FormKeyPress(fw::Control& sender, wchar_t& key);
  void btnCloseClick(fw::Control& sender);
  void lvRegInfoColumnClick(fw::Control& sender, int column);

  void FillHiveList();
  // Negative when item1 goes first. Both follow RegInfoSortFlag: sizes run from small to large
  // and paths from Z to A while it is false.
  int CompareBySize(const fw::ListItem& item1, const fw::ListItem& item2) const;
  int CompareByPath(const fw::ListItem& item1, const fw::ListItem& item2) const;

  fw::Image imgBackground;
  fw::Label lblTitle;
  fw::Label lblDescription;
  fw::Label lblInformations;
  fw::Label lblOperationalSystem;
  fw::Label lblOS;
  fw::Label lblUserLogged;
  fw::Label lblUser;
  fw::Label lblRegistrySize;
  fw::Label lblSize;
  fw::Label lblRegistryFiles;
  TRegInfoListView lvRegInfo;
  fw::Button btnClose;
};

extern Tfrm_RegistryInfo* frm_RegistryInfo;

}  // namespace tessa
