// The restore of older backups: one text file in which every restorable file of the profile
// follows a section name and ends at the separator line. Each section is written into a new file
// beside its target, which replaces the target only once the whole section was read.
#pragma once

#include <stdexcept>
#include <string>

#include "handleowners.h"
#include "restoreui.h"
#include "wizardstate.h"

namespace kestrelle {

// Every line of a text backup is a line of a text file of the profile: preferences, bookmarks,
// mail. The longest that real profiles hold, one-line HTML mails and preferences that carry whole
// JSON documents, are a few hundred kilobytes; a longer line than this is a damaged backup, and
// one that the 32-bit build could not hold twice while it copies it.
inline constexpr size_t kMaxLegacyLine = 16u << 20;

// A line of a text backup longer than any real one: the backup is damaged.
class ELegacyLineTooLong : public std::runtime_error {
 public:
  explicit ELegacyLineTooLong(const TPath& path)
      : std::runtime_error("The file \"" + path.Utf8() + "\" holds a line longer than any backup holds.") {}
};

// The backup read line by line; lines end with LF or CR LF.
class TLegacyFile {
 public:
  // Raises fw::EInOutError when the file cannot be opened.
  explicit TLegacyFile(const TPath& path, size_t maxLine = kMaxLegacyLine);
  // False at the end of the file; a read error raises fw::EInOutError, a line longer than
  // maxLine ELegacyLineTooLong, before more of it is read.
  bool ReadLine(std::string& line);

 private:
  bool Fill();

  TPath path_;
  size_t maxLine_;
  tbase::FileHandle file_;
  std::string buffer_;
  size_t at_ = 0;
  bool ended_ = false;
};

// The legacy restore of BackupFile into ProfileDir, for the checked components. A line longer
// than any real backup holds shows "LANG_END_FILE" and ends the program, as an early end does.
void RestoreLegacyBackup(TRestoreUi& ui, TWizardState& state, TRestoreRun& run);
// Copies the section's content lines up to its separator into ProfileDir + storedName. An early
// end, a write error or Cancel at the running-application check shows its warning and ends the
// program; the target keeps its old content then.
void CopyLegacySection(TRestoreUi& ui, const TWizardState& state, TLegacyFile& file, const TPath& storedName);
// Creates the folders that storedName names inside ProfileDir; the file itself is not created.
void CreateLegacyFolders(TRestoreUi& ui, const TWizardState& state, const TPath& storedName);
// A stored name is restored only when its full path lies below the profile folder: no drive,
// stream, "/" or "..", and no folder of the way there a link.
bool IsSafeLegacyName(const TPath& profileDir, const TPath& storedName);

}  // namespace kestrelle
