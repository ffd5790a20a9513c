#include "backuptask.h"

#include <windows.h>

#include "ansistr.h"
#include "codepage.h"
#include "handleowners.h"
#include "sysfiles.h"
#include "sysutils.h"

namespace kestrelle {

namespace {

// The names of a search, without "." and "..", in the order the system returns them.
std::vector<std::string> FindEntries(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data = {};
  tbase::FindHandle find(FindFirstFileA(pattern.c_str(), &data));
  if (!find) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find.get(), &data));
  return names;
}

}  // namespace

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
    : FProfileDir(std::move(profileDir)), FProcessMessages(std::move(processMessages)) {}

int64_t TBackupTask::FileSizeOf(const std::string& path) {
  tbase::FileHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    throw fw::Exception(L"Cannot open file \"" + tbase::AnsiToWide(path) + L"\". " + fw::SysErrorMessage(code));
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.get(), &size)) {
    const DWORD code = GetLastError();
    throw fw::Exception(L"Cannot open file \"" + tbase::AnsiToWide(path) + L"\". " + fw::SysErrorMessage(code));
  }
  return size.QuadPart;
}

void TBackupTask::AddFile(const std::string& relativeName) {
  const std::string path = JoinPath(FProfileDir, relativeName);
  if (!FileExists(path)) return;
  FFiles.push_back(relativeName);
  FTotalSize += FileSizeOf(path);
}

void TBackupTask::AddExternalFile(const std::string& fileName, const std::string& folder) {
  const std::string path = JoinPath(folder, fileName);
  if (!FileExists(path)) return;
  const int64_t size = FileSizeOf(path);
  FExternalFiles.emplace_back(folder, fileName);
  FTotalSize += size;
}

void TBackupTask::AddFolder(const std::string& folder, const std::string& mask) {
  ScanFolder(folder, mask, FProfileDir);
}

// A scan descends into subfolders only through entries that match the mask (all of them for
// "*.*"). Where a folder holds nothing that matches, every subfolder is searched for the mask
// deeper down; that fallback enters ".mozmsgs" folders too and pumps no messages.
void TBackupTask::ScanFolder(const std::string& folder, const std::string& mask, const std::string& base) {
  const std::string here = JoinPath(base, folder);
  const std::vector<std::string> entries = FindEntries(JoinPath(here, mask));
  if (!entries.empty()) {
    for (const std::string& name : entries) {
      const std::string path = JoinPath(here, name);
      const std::string sub = folder + "\\" + name;
      if (DirectoryExists(path)) {
        if (FProcessMessages) FProcessMessages();
        if (!Contains(sub, ".mozmsgs")) ScanFolder(sub, mask, base);
      } else if (FileExists(path)) {
        if (Contains(path, FProfileDir)) {
          AddFile(sub);
        } else {
          AddExternalFile(sub, base);
        }
      }
    }
    return;
  }
  if (mask == "*.*") return;
  for (const std::string& name : FindEntries(JoinPath(here, "*.*"))) {
    if (DirectoryExists(JoinPath(here, name))) ScanFolder(folder + "\\" + name, mask, base);
  }
}

}  // namespace kestrelle
