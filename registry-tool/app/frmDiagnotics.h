// The diagnostics window: everything the hive engine knows about each loaded hive, as text that
// the user can save to a file for support. Opened by "-WINDOWDIAG" through
// kx::ShowFormModal(frm_Diagnotics).
//
// The text file: the window's lines, each ended by CR LF (the last one too), in the ANSI code
// page without a byte-order mark.
#pragma once

#include <string>
#include <vector>

#include "components.h"
#include "forms.h"
#include "unitRegistryFunc.h"

namespace tessa {

// The diagnostics text, one entry per line: the program and its version, the operating system,
// an empty line, then ten lines for each hive of the table (without the empty tenth after the
// last), or the translated "LERROR" when the table could not be built.
std::vector<std::wstring> DiagnosticsLines(bool hivesRead, const std::vector<THive>& hives);

// Writes text as a new file beside path and renames it over path, so an existing file is either
// replaced whole or left as it was. Throws fw::EInOutError "Cannot create file "<path>". <reason>".
void SaveDiagnosticsFile(const std::wstring& path, const std::wstring& text);

class Tfrm_Diagnotics : public fw::Form {
 public:
  Tfrm_Diagnotics();

  void FormCreate(fw::Control& sender);
  void FormShow(fw::Control& sender);
  void FormClose(fw::Control& sender, fw::CloseAction& action);
  void btnSaveAsClick(fw::Control& sender);

  fw::Image imgBackground;
  fw::Label lblTitle;
  fw::Memo mmoDiag;
  fw::Button btnSaveAs;
  fw::SaveDialog dlgSave;
};

extern Tfrm_Diagnotics* frm_Diagnotics;

}  // namespace tessa
