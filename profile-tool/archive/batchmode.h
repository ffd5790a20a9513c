// The batch mode: started with exactly one parameter, the program backs up one profile without a
// question, as an INI file describes it, and ends. Its errors go to the error log.
//
// The INI file is the parameter taken relative to the program's folder, or as it is when it is an
// absolute path. Section "General": "action" ("backup", any case), "application" (a part of
// "firefox" or "thunderbird"), "profile" (a part of the profile's name, any case), "output" (a
// file-name pattern; "<profile>" becomes the profile's name) and "password" (empty: none).
#pragma once

#include <string>

#include "profiles.h"
#include "wizardstate.h"

namespace kestrelle {

// Stores the manager and runs InitBackupAction on the command line's INI file. False when a check
// failed or an error stopped it: its message is in the error log, and the program is to end with
// exit code 1 without a backup.
bool InitBatchMode(TMozManager& manager, TWizardState& state);
// The same for an INI file named here.
bool InitBatchMode(TMozManager& manager, TWizardState& state, const TPath& iniFile);
// The checks in their order; at the first that fails its fixed English message goes to the
// error log. Any other error is logged with its own message. Sets the wizard's AppType.
bool InitBackupAction(TWizardState& state, const TPath& iniFile);
// The INI file that the parameter names.
TPath BatchIniPath(const TPath& parameter);

// The batch profile's folder with backslashes only and a trailing one.
TPath GetBatchProfileFolder();
// What BackupAction sets before the backup: the backup operation, BackupFile, ProfileDir and Password.
// Raises "Cannot call BackupAction before init!" when the batch mode was not prepared.
void PrepareBatchBackup(TWizardState& state);
// Forgets what InitBatchMode stored, the password wiped first.
void ResetBatchMode();

// What InitBackupAction found; empty before it ran.
const TPath& BatchOutputFile();
const TAppProfile* BatchProfile();
const TMozApp* BatchApplication();

}  // namespace kestrelle
