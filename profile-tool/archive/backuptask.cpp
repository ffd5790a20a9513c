#include "backuptask.h"

#include <windows.h>

#include <algorithm>

#include "ansistr.h"
#include "codepage.h"
#include "findfiles.h"
#include "handleowners.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace kestrelle {

std::string JoinPath(const std::string& left, const std::string& right) {
  if (right.empty()) return left;
  if (left.empty()) return right;
  size_t end = left.size();
  while (end > 0 && left[end - 1] == '\\') --end;
  size_t begin = 0;
  while (begin < right.size() && right[begin] == '\\') ++begin;
  return left.substr(0, end) + "\\" + right.substr(begin);
}

TBackupTask::TBackupTask(std::string profileDir, std::function<void()> processMessages)
    : FProfileDir(std::move(profileDir)), FProcessMessages(std::move(processMessages)), FWalk(FProfileDir) {}

int64_t TBackupTask::FileSizeOf(const std::string& path) {
  const std::wstring wide = DiskPath(path);
  tbase::FileHandle file(
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    throw fw::Exception(L"Cannot open file \"" + wide + L"\". " + fw::SysErrorMessage(code));
  }
  // While the file is open others cannot write to it, so its length by path is the stream's. Under
  // Wine that costs a look at the file system, where the handle's first use costs a round trip to
  // the server, for every file of the profile.
  WIN32_FILE_ATTRIBUTE_DATA info = {};
  if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.get(), &size)) {
    const DWORD code = GetLastError();
    throw fw::Exception(L"Cannot open file \"" + wide + L"\". " + fw::SysErrorMessage(code));
  }
  return size.QuadPart;
}

bool TBackupTask::TakesFile(const std::string& path, bool listed) const {
  if (listed) {
    // The scan saw whether it is a link; the user chose what it saw, so a file that went
    // meanwhile is told, not dropped.
    const DWORD attributes = GetFileAttributesW(DiskPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
    Skipped(TSkipReason::Gone, path);
    return false;
  }
  TFoundEntry entry;
  if (!FindEntry(DiskPath(path), entry) || entry.IsFolder()) return false;
  if (IsLink(entry)) {
    Skipped(TSkipReason::FileLink, path);
    return false;
  }
  return true;
}

void TBackupTask::AddFile(const std::string& relativeName) {
  // A named file is reached through folders that no scan has looked at.
  if (const TFolderWalk::TStop link = FWalk.FindLink(relativeName)) {
    Skipped(TSkipReason::Link, link.Level);
    return;
  }
  const std::string path = JoinPath(FProfileDir, relativeName);
  if (!TakesFile(path, false)) return;
  FFiles.push_back(relativeName);
  FTotalSize += FileSizeOf(path);
}

void TBackupTask::AddListedFile(const std::string& relativeName) {
  const std::string path = JoinPath(FProfileDir, relativeName);
  if (!TakesFile(path, true)) return;
  FFiles.push_back(relativeName);
  FTotalSize += FileSizeOf(path);
}

void TBackupTask::AddExternalFile(const std::string& fileName, const std::string& folder) {
  const std::string path = JoinPath(folder, fileName);
  if (!TakesFile(path, false)) return;
  const int64_t size = FileSizeOf(path);
  FExternalFiles.emplace_back(folder, fileName);
  FTotalSize += size;
}

void TBackupTask::AddListedExternalFile(const std::string& fileName, const std::string& folder) {
  const std::string path = JoinPath(folder, fileName);
  if (!TakesFile(path, true)) return;
  const int64_t size = FileSizeOf(path);
  FExternalFiles.emplace_back(folder, fileName);
  FTotalSize += size;
}

void TBackupTask::AddFolder(const std::string& folder, const std::string& mask) {
  if (!folder.empty()) {
    // A component's folder that is itself a link would pull in whatever it points to.
    const std::string path = JoinPath(FProfileDir, folder);
    if (IsFolderLink(TPath::FromUtf8(path))) {
      Skipped(TSkipReason::Link, path);
      return;
    }
  }
  ScanFolder(folder, mask, FProfileDir);
}

void TBackupTask::AddEmptyFolders(const std::string& folder) {
  const std::string path = JoinPath(FProfileDir, folder);
  const std::vector<TFoundEntry> entries = ListFolderEntries(DiskPath(JoinPath(path, "*.*")));
  if (entries.empty()) {
    const DWORD attributes = GetFileAttributesW(DiskPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      FEmptyFolders.push_back(folder);
    }
    return;
  }
  for (const TFoundEntry& entry : entries) {
    if (entry.IsFolder() && !IsLink(entry)) AddEmptyFolders(folder + "\\" + tbase::WideToUtf8(entry.FullName));
  }
}

void TBackupTask::Skipped(TSkipReason reason, const std::string& path) const {
  if (FSkipReport) FSkipReport(reason, path);
}

// A scan descends into subfolders only through entries that match the mask (all of them for
// "*.*"). Where a folder holds nothing that matches, every subfolder is searched for the mask
// deeper down; that fallback enters ".mozmsgs" folders too and pumps no messages. A link to a
// folder is never entered, so a junction in a profile can neither pull in a whole disk nor loop.
void TBackupTask::ScanFolder(const std::string& folder, const std::string& mask, const std::string& base) {
  const std::string here = JoinPath(base, folder);
  // Every name counts: the full one is read and stored, whatever the code page holds.
  const std::vector<TFoundEntry> entries = ListFolderEntries(DiskPath(JoinPath(here, mask)));
  if (!entries.empty()) {
    for (const TFoundEntry& entry : entries) {
      const std::string name = tbase::WideToUtf8(entry.FullName);
      const std::string path = JoinPath(here, name);
      const std::string sub = folder + "\\" + name;
      if (entry.IsFolder()) {
        if (FProcessMessages) FProcessMessages();
        if (IsLink(entry)) {
          Skipped(TSkipReason::Link, path);
        } else if (!Contains(sub, ".mozmsgs")) {
          ScanFolder(sub, mask, base);
        }
      } else if (IsLink(entry)) {
        Skipped(TSkipReason::FileLink, path);
      } else if (Contains(path, FProfileDir)) {
        AddListedFile(sub);
      } else {
        AddListedExternalFile(sub, base);
      }
    }
    return;
  }
  if (mask == "*.*") return;
  for (const TFoundEntry& entry : ListFolderEntries(DiskPath(JoinPath(here, "*.*")))) {
    if (!entry.IsFolder()) continue;
    const std::string name = tbase::WideToUtf8(entry.FullName);
    if (IsLink(entry)) {
      Skipped(TSkipReason::Link, JoinPath(here, name));
    } else {
      ScanFolder(folder + "\\" + name, mask, base);
    }
  }
}

}  // namespace kestrelle
