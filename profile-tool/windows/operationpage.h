// The wizard's second page: backup or restore, and the application, chosen from the detected
// ones.
#pragma once

namespace kestrelle {

class TForm1;

// Detects the applications afresh and lists them, nothing selected.
void ShowOperationPage(TForm1& wizard);
// Next is enabled while an application is selected.
void UpdateNextForApplication(TForm1& wizard);
// AppName and AppType of the selected entry; both stay as they were when nothing is selected or
// the entry names no known application (the portable entry).
void SelectApplication(TForm1& wizard);

}  // namespace kestrelle
