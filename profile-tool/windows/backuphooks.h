// The wizard's backup: the components page's profile check and unknown entries, the backup
// action with its report page, and the batch mode's start and run, bound into the wizard's hooks.
#pragma once

#include "hlavni.h"

namespace kestrelle {

// Binds ReadProfileComponents, FillUnknownFilesList, ShowUnknownFiles, BackupProfile,
// InitBatchMode and BackupAction. The program calls it before it creates the wizard.
void BindBackupHooks();

// Backs the selected profile up from the checked boxes and the unknown entries checked in the
// dialog, and shows the report page; the wizard's backup when its BackupProfile hook is empty.
void BackupFromWizard(TForm1& wizard);

// Backup: lists the profile's unknown entries in the dialog, all checked, and shows or hides the
// Unknown files button. Restore: the same for the entries that the archive's index names.
void FillUnknownFilesList(TForm1& wizard);
// The batch backup: the profile check, the progress page, the backup and the report page, which
// ends the program; exit code 1 after any error, which goes to the error log.
void BackupAction(TForm1& wizard);

}  // namespace kestrelle
