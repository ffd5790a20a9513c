// The wizard's third page: the profile of the chosen application and the backup file, proposed
// from the settings' folders and file-name pattern or chosen in a file dialog.
#pragma once

#include <string>

#include "pathname.h"

namespace kestrelle {

class TForm1;

// Takes the operation from the radio buttons, lists the profiles and proposes the backup file.
void ShowProfilePage(TForm1& wizard);
// Next is enabled while a profile is selected.
void UpdateNextForProfile(TForm1& wizard);
// Reads the profile list afresh, nothing selected.
void RefreshProfileList(TForm1& wizard);
// Adds an entry to the profile list, which keeps its entries sorted.
void AddProfileEntry(TForm1& wizard, const std::string& entry);
// The application's backup folder, else the general one, else the folder remembered for the
// application, else the documents; each only when it exists. The file-name pattern expanded in it.
TPath DefaultBackupPath(TForm1& wizard);
void UpdateBackupFilePath(TForm1& wizard);
// The save dialog for a backup (the file gets the ".kst" extension), the open dialog for a
// restore (only a backup file is taken, as it is named).
void ChooseBackupFile(TForm1& wizard);

// A path chosen in a file or folder dialog, with every character it has; false for an empty one.
bool TakeChosenPath(const std::wstring& chosen, TPath& path);

}  // namespace kestrelle
