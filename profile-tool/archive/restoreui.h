// What the restore asks of the wizard, and what it keeps of one run: the restore of a zip archive
// and the restore of an older text backup share both.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "wizardui.h"

namespace kestrelle {

// What the restore asks of the wizard beyond the progress page.
class TRestoreUi : public TWizardUi {
 public:
  virtual void SetProgressMax(int max) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual int ProgressPosition() = 0;
  // A message box with the Windows flags given; its answer (IDYES, IDRETRY, ...).
  virtual int ShowMessageBox(const std::string& caption, const std::string& text, unsigned flags) = 0;
  // Whether the application of the wizard's AppType runs.
  virtual bool IsApplicationRunning() = 0;
  // Whether the unknown-files dialog's entry at index is checked.
  virtual bool UnknownItemChecked(size_t index) = 0;
  // The report page; a failure text replaces its sentence that the backup was restored.
  virtual void ShowFinalPage(const std::string& failure) = 0;
};

// The restore's own record of one run.
struct TRestoreRun {
  // A "prefs.js" was written into the profile by this restore; only then is it filtered.
  bool PrefsRestored = false;
  // Errors of the component being extracted; its done text shows only when none came.
  std::vector<std::string> Failures;
  // Report lines of the files that the component's steps after the extraction left alone
  // because a link lies on their way inside the profile; they count as failures.
  std::vector<std::string> Untouched;
  // Something chosen was not restored; the report page says so.
  bool Incomplete = false;
  // Once the disk is full, every file after it fails alike: the first is listed, the others counted,
  // of the whole run and of the component being extracted.
  bool DiskFullTold = false;
  size_t DiskFullUntold = 0;
  size_t DiskFullUntoldHere = 0;
};

}  // namespace kestrelle
