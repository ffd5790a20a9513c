// The restore action run from the wizard window: the restore's questions, progress bar and report
// page go to the window and its message boxes.
#pragma once

namespace kestrelle {

class TForm1;

// Restores the archive chosen in the wizard into the selected profile and shows the report page.
void RestoreFromWizard(TForm1& wizard);

}  // namespace kestrelle
