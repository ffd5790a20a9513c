// The restore of older backups: one text file in which every restorable file of the profile
// follows a section name and ends at the separator line. Each section is written into a new file
// beside its target, which replaces the target only once the whole section was read.
#pragma once

#include <string>

#include "handleowners.h"
#include "restore.h"

namespace kestrelle {

// The backup read line by line; lines end with LF or CR LF.
class TLegacyFile {
 public:
  // Raises fw::EInOutError when the file cannot be opened.
  explicit TLegacyFile(const std::string& path);
  // False at the end of the file; a read error raises fw::EInOutError.
  bool ReadLine(std::string& line);

 private:
  bool Fill();

  std::string path_;
  tbase::FileHandle file_;
  std::string buffer_;
  size_t at_ = 0;
  bool ended_ = false;
};

// The legacy restore of BackupFile into ProfileDir, for the checked components.
void RestoreLegacyBackup(TRestoreUi& ui, TWizardState& state, TRestoreRun& run);
// Copies the section's content lines up to its separator into ProfileDir + storedName. An early
// end, a write error or Cancel at the running-application check shows its warning and ends the
// program; the target keeps its old content then.
void CopyLegacySection(TRestoreUi& ui, const TWizardState& state, TLegacyFile& file, const std::string& storedName);
// Creates the folders that storedName names inside ProfileDir; the file itself is not created.
void CreateLegacyFolders(TRestoreUi& ui, const TWizardState& state, const std::string& storedName);
// A stored name is restored only when its full path lies below the profile folder: no drive,
// stream, "/" or "..", and no folder of the way there a link.
bool IsSafeLegacyName(const std::string& profileDir, const std::string& storedName);

}  // namespace kestrelle
