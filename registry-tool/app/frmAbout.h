// The about box: the product's title and version, the maker's notice and links to the product's
// and the maker's web sites. Opened from the main window through kx::ShowFormModal(frm_About).
#pragma once

#include "Brenmoor_LinkLabel.h"
#include "forms.h"

namespace tessa {

// The maker's notice shown under the title, two lines.
extern const wchar_t* const LegalNotice;

class Tfrm_About : public fw::Form {
 public:
  Tfrm_About();

  void FormCreate(fw::Control& sender);
  void FormShow(fw::Control& sender);
  void FormKeyPress(fw::Control& sender, wchar_t& key);
  void btnOKClick(fw::Control& sender);

  fw::Image imgBackground;
  fw::Image imgIcon;
  fw::Label lblTessaline;
  fw::Label lblCopyright;
  kx::TBLinkLabel lblWebsiteTessaline;
  kx::TBLinkLabel lblWebsiteBrenmoor;
  fw::Button btnOK;
};

extern Tfrm_About* frm_About;

}  // namespace tessa
