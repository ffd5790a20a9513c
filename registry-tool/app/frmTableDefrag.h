// The comparison table: every hive that the analysis compacted, with its size before and after
// and the difference. Opened from the results page through ShowFormModal.
#pragma once

#include "forms.h"

namespace tessa {

class Tfrm_TableDefrag : public fw::Form {
 public:
  Tfrm_TableDefrag();

  void FormCreate(fw::Control& sender);
  void FormShow(fw::Control& sender);
  void FormKeyPress(fw::Control& sender, wchar_t& key);
  void btnCloseClick(fw::Control& sender);

  fw::Image imgBackground;
  fw::Label lblTitle;
  fw::ListView lvTable;
  fw::Button btnClose;
};

extern Tfrm_TableDefrag* frm_TableDefrag;

}  // namespace tessa
