// The file lists of one backup: names relative to the profile folder, files that lie outside
// it (mail folders of accounts kept elsewhere), and the total size that drives the progress bar
// while the archive is written.
//
// Every name and path of a task is in UTF-8: a mailbox is named after its folder, and a folder
// name that the ANSI code page cannot hold ("Отчёты" on a Western system, an emoji on any) must
// still be found, read and stored under its own name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "folderwalk.h"

namespace kestrelle {

// One file outside the profile, stored in the archive under FileName relative to Folder.
class TBackupTaskExternal {
 public:
  TBackupTaskExternal(std::string folder, std::string fileName)
      : FFolder(std::move(folder)), FFileName(std::move(fileName)) {}
  const std::string& GetFolder() const { return FFolder; }      // with a trailing backslash
  const std::string& GetFileName() const { return FFileName; }  // may hold subfolders

 private:
  std::string FFolder;
  std::string FFileName;
};

// Why a scan left an entry out; the backup lists each one in its progress lines. The path is in
// UTF-8.
enum class TSkipReason {
  Link,      // a folder that is a junction, symbolic link or mount point
  FileLink,  // a file that is a link to a file elsewhere
  Gone,      // a file that a scan listed and that no longer exists
};
using TSkipReport = std::function<void(TSkipReason reason, const std::string& path)>;

class TBackupTask {
 public:
  // profileDir (UTF-8) ends with a backslash. processMessages runs once per folder that a scan enters,
  // so that the window stays alive during long scans; it may be empty.
  explicit TBackupTask(std::string profileDir, std::function<void()> processMessages = {});

  // Takes the file only when it exists. Names may hold subfolders, separated by backslashes. A
  // file that exists but cannot be opened for its size raises, and the name has already been
  // listed by then. A file that is a link, or that lies below a folder of the profile that is
  // one, is not read: what it leads to is not the profile's. It goes to the skip report, with
  // the folder that is the link.
  void AddFile(const std::string& relativeName);
  // As AddFile for a file outside the profile; only the file itself is tested for a link.
  void AddExternalFile(const std::string& fileName, const std::string& folder);
  // folder is relative to the profile, or empty for the profile folder itself; mask is a file
  // mask such as "*.*" or "*.mab".
  void AddFolder(const std::string& folder, const std::string& mask);
  // Files found below base + folder that lie in the profile are listed by their names relative
  // to base, others become external files under base. See the mask rules in the source.
  // Never descends into a reparse point, and takes no file that is one; both are handed to the
  // skip report, and so is a listed file that is gone when it is taken.
  void ScanFolder(const std::string& folder, const std::string& mask, const std::string& base);
  void SetSkipReport(TSkipReport report) { FSkipReport = std::move(report); }
  // The folders below folder (relative to the profile), and folder itself, that hold nothing: the
  // archive keeps them as folder entries, since an application may need them there. Every name
  // is kept whole, whatever the code page holds; links are left to the scan, which reports them.
  void AddEmptyFolders(const std::string& folder);

  const std::vector<std::string>& GetFiles() const { return FFiles; }
  const std::vector<TBackupTaskExternal>& GetExternalFiles() const { return FExternalFiles; }
  const std::vector<std::string>& GetEmptyFolders() const { return FEmptyFolders; }
  int64_t GetTotalSize() const { return FTotalSize; }
  const std::string& GetProfileDir() const { return FProfileDir; }

  // The length of the file (UTF-8 path) opened for reading with others denied write access, as
  // the archive will read it; raises fw::Exception when it cannot be opened so.
  static int64_t FileSizeOf(const std::string& path);

 private:
  std::string FProfileDir;
  std::vector<std::string> FFiles;  // in the order added, duplicates kept
  std::vector<TBackupTaskExternal> FExternalFiles;
  std::vector<std::string> FEmptyFolders;  // relative to the profile
  int64_t FTotalSize = 0;
  std::function<void()> FProcessMessages;
  TSkipReport FSkipReport;
  // The folders of the profile on the way to named files, each looked at for a link once.
  TFolderWalk FWalk;
  void Skipped(TSkipReason reason, const std::string& path) const;
  // Whether path names a file to take: a file, and no link, which is reported. listed: a scan
  // has just seen it, so that not finding it now is worth a report.
  bool TakesFile(const std::string& path, bool listed) const;
  // The files of a scan, whose folders the scan has already tested for links.
  void AddListedFile(const std::string& relativeName);
  void AddListedExternalFile(const std::string& fileName, const std::string& folder);
};

// Joins two path parts with one backslash between them, however many either side brings.
std::string JoinPath(const std::string& left, const std::string& right);

}  // namespace kestrelle
