#include "tempfiles.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_set>

#include "ansistr.h"
#include "codepage.h"
#include "findfiles.h"
#include "l10n.h"
#include "okna.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace kestrelle {

namespace {

constexpr std::string_view kListPrefix = "folders-";
constexpr std::string_view kListSuffix = ".txt";
// File systems keep creation times coarsely (FAT in steps of 10 ms, some shares in seconds): a
// folder made just after its process started may look a little older than the process.
constexpr uint64_t kClockSlack = 2ull * 10'000'000;

uint64_t TimeValue(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::string HexText(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
  return text;
}

// Takes 1 to maxDigits digits of the base from the front of text; more digits than that is no
// name of ours.
bool TakeNumber(std::string_view& text, int base, size_t maxDigits, uint64_t& value) {
  size_t used = 0;
  uint64_t result = 0;
  for (; used < text.size(); ++used) {
    const char c = tbase::LowerAZ(text[used]);
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) break;
    if (used == maxDigits) return false;
    result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (used == 0) return false;
  text.remove_prefix(used);
  value = result;
  return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (!tbase::StartsWithNoCaseAZ(text, expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// "<id>-<start>" in hexadecimal.
bool TakeOwner(std::string_view& text, TRunOwner& owner) {
  uint64_t id = 0, start = 0;
  if (!TakeNumber(text, 16, 8, id) || !TakeText(text, "-") || !TakeNumber(text, 16, 16, start)) return false;
  owner = {static_cast<uint32_t>(id), start};
  return true;
}

bool ParseFolderListName(std::string_view name, TRunOwner& owner) {
  return TakeText(name, kListPrefix) && TakeOwner(name, owner) && TakeText(name, kListSuffix) && name.empty();
}

enum class TProcessState { Gone, Running, Unknown };

// Whether the process with the id runs, and when it started.
TProcessState QueryProcess(uint32_t processId, uint64_t& startTime) {
  tbase::KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId));
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER ? TProcessState::Gone : TProcessState::Unknown;
  // An ended process stays as long as somebody holds a handle to it.
  if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return TProcessState::Gone;
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return TProcessState::Unknown;
  startTime = TimeValue(created);
  return TProcessState::Running;
}

// Whether what was created at the time belongs to a process with the id that still runs: only a
// process that had started by then can have made it.
bool MadeByRunningProcess(uint32_t processId, uint64_t created) {
  uint64_t start = 0;
  const TProcessState state = QueryProcess(processId, start);
  return state == TProcessState::Unknown || (state == TProcessState::Running && start <= created + kClockSlack);
}

std::string SystemText(DWORD code) {
  return tbase::WideToUtf8(fw::SysErrorMessage(code));
}

// The list of the folders in which this run makes temporary files.
struct TFolderList {
  std::mutex Lock;  // guards both members
  std::unordered_set<std::string> Noted;
  tbase::FileHandle File;
};

TFolderList& FolderList() {
  static TFolderList list;
  return list;
}

// One sweep's answers, so that a folder of many leftovers asks once per owner.
class TOwners {
 public:
  bool Gone(const TRunOwner& owner) {
    const auto key = std::make_pair(owner.ProcessId, owner.StartTime);
    auto found = gone_.find(key);
    if (found == gone_.end()) found = gone_.emplace(key, !IsRunning(owner)).first;
    return found->second;
  }

 private:
  std::map<std::pair<uint32_t, uint64_t>, bool> gone_;
};

class TSweep {
 public:
  std::vector<TLeftover> Failures;

  // True when the file (UTF-8 path) is gone, also when another run removed it first.
  bool Remove(const std::string& path) {
    if (DeleteFileW(DiskPath(path).c_str())) return true;
    return Failed(path, GetLastError());
  }
  bool RemoveFolder(const std::string& path) {
    if (RemoveDirectoryW(DiskPath(path).c_str())) return true;
    return Failed(path, GetLastError());
  }
  // The temporary files of gone runs in folder (UTF-8), and the folders in which a restore built
  // chains of new folders; true when none stayed.
  bool Folder(const std::string& folder) {
    bool clean = true;
    for (const TFoundEntry& entry : ListFolder(DiskPath(folder + "*kst*")).Entries) {
      TRunOwner owner;
      if (IsLink(entry) || !ParseTemporaryName(entry.Name.Utf8(), owner) || !Owners.Gone(owner)) continue;
      const std::string path = folder + entry.Name.Utf8();
      clean = (entry.IsFolder() ? RemoveBuiltFolders(path) : Remove(path)) && clean;
    }
    return clean;
  }
  // Such a chain holds folders alone; a file in it is no run's to remove, and keeps its folders,
  // which are named by the one that the run made.
  bool RemoveBuiltFolders(const std::string& folder) {
    RemoveInnerFolders(folder);
    return RemoveFolder(folder);
  }
  static void RemoveInnerFolders(const std::string& folder) {
    for (const TFoundEntry& entry : ListFolder(DiskPath(folder + "\\*")).Entries) {
      if (!entry.IsFolder() || IsLink(entry)) continue;
      const std::string inner = folder + "\\" + entry.Name.Utf8();
      RemoveInnerFolders(inner);
      RemoveDirectoryW(DiskPath(inner).c_str());
    }
  }
  // A line of a list: UTF-8 from this version, ANSI from an older one. An ANSI name is at times
  // well-formed UTF-8 as well (C3 A9 is two letters of code page 1252, and an e with an acute accent
  // in UTF-8), and nothing in the line tells which was meant, so such a line is swept in both
  // readings; true when neither kept a leftover. A reading that names no folder holds none.
  bool ListedFolder(const std::string& line) {
    std::vector<std::string> readings;
    if (tbase::IsValidUtf8(line)) readings.push_back(line);
    const std::string ansi = TPath::FromAnsi(line).Utf8();
    if (readings.empty() || ansi != line) readings.push_back(ansi);
    bool clean = true;
    for (std::string& folder : readings) {
      if (folder.back() != '\\') folder += '\\';
      clean = Folder(folder) && clean;
    }
    return clean;
  }
  // A gone run's index folder: the files it holds are the run's, a folder in it is not.
  void IndexFolder(const std::string& folder) {
    bool emptied = true;
    for (const TFoundEntry& entry : ListFolder(tbase::Utf8ToWide(folder + "\\*")).Entries) {
      if (entry.IsFolder()) {
        emptied = false;
        continue;
      }
      emptied = Remove(folder + "\\" + entry.Name.Utf8()) && emptied;
    }
    if (emptied) RemoveFolder(folder);
  }

  TOwners Owners;

 private:
  bool Failed(const std::string& path, DWORD code) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    Failures.push_back({path, SystemText(code)});
    return false;
  }
};

}  // namespace

TRunOwner ThisRun() {
  static const TRunOwner owner = [] {
    FILETIME created, exited, kernel, user;
    TRunOwner run{GetCurrentProcessId(), 0};
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) run.StartTime = TimeValue(created);
    return run;
  }();
  return owner;
}

bool IsRunning(const TRunOwner& owner) {
  uint64_t start = 0;
  const TProcessState state = QueryProcess(owner.ProcessId, start);
  return state == TProcessState::Unknown || (state == TProcessState::Running && start == owner.StartTime);
}

std::string TemporaryName(std::string_view prefix, const TRunOwner& owner, uint32_t number) {
  return std::string(prefix) + HexText(owner.ProcessId) + "-" + HexText(owner.StartTime) + "-" + HexText(number) +
         ".tmp";
}

bool ParseTemporaryName(std::string_view name, TRunOwner& owner) {
  if (!TakeText(name, "~kst") && !TakeText(name, "kst")) return false;
  uint64_t number = 0;
  TRunOwner found;
  if (!TakeOwner(name, found) || !TakeText(name, "-") || !TakeNumber(name, 16, 8, number) || !TakeText(name, ".tmp"))
    return false;
  // The engine writes a new archive into the archive's name, "." and eight hexadecimal digits.
  if (!name.empty() && (!TakeText(name, ".") || !TakeNumber(name, 16, 16, number) || !name.empty())) return false;
  owner = found;
  return true;
}

bool ParseIndexFolderName(std::string_view name, uint32_t& processId) {
  size_t letters = 0;
  while (letters < name.size() && tbase::LowerAZ(name[letters]) >= 'a' && tbase::LowerAZ(name[letters]) <= 'z')
    ++letters;
  if (letters == 0) return false;
  name.remove_prefix(letters);
  uint64_t id = 0, ignored = 0;
  if (!TakeText(name, "-") || !TakeNumber(name, 10, 10, id) || id > UINT32_MAX || !TakeText(name, "-") ||
      !TakeNumber(name, 10, 20, ignored) || !TakeText(name, "-") || !TakeNumber(name, 10, 20, ignored) ||
      !name.empty()) {
    return false;
  }
  processId = static_cast<uint32_t>(id);
  return true;
}

TPath TemporaryFolderListPath() {
  const TRunOwner run = ThisRun();
  return IndexCopyFolder() + TPath::FromUtf8(std::string(kListPrefix) + HexText(run.ProcessId) + "-" +
                                             HexText(run.StartTime) + std::string(kListSuffix));
}

tbase::FileHandle CreateTemporaryFile(const TPath& folder, std::string_view prefix, TPath& path) {
  std::string made;
  tbase::FileHandle file = CreateTemporaryFileUtf8(folder.Utf8(), prefix, made);
  path = TPath::FromUtf8(std::move(made));
  return file;
}

tbase::FileHandle CreateTemporaryFileUtf8(const std::string& folder, std::string_view prefix, std::string& path) {
  // The start time makes the names of this run its own; the number only tells its files apart.
  static std::atomic<uint32_t> counter{0};
  NoteTemporaryFolder(folder);
  return CreateNewFile(
      folder, [&] { return TemporaryName(prefix, ThisRun(), counter++); }, path);
}

void NoteTemporaryFolder(const std::string& folder) noexcept {
  TFolderList& list = FolderList();
  try {
    std::lock_guard lock(list.Lock);
    if (!list.Noted.insert(tbase::LowerAZ(folder)).second) return;
    if (!list.File) {
      CreateDirectoryW(IndexCopyFolder().Wide().c_str(), nullptr);
      // Shared for reading only: while this run lives, no other can take the list away.
      list.File.reset(CreateFileW(TemporaryFolderListPath().Wide().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    // Written, not flushed: what a killed process wrote is kept; a power cut is another matter,
    // and flushing once per folder would slow a restore of many folders. The lines are UTF-8,
    // those of an older run ANSI.
    const std::string line = folder + "\r\n";
    DWORD written = 0;
    if (list.File) WriteFile(list.File.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  } catch (...) {
    // Out of memory: the work goes on; only a later run would have used the list.
  }
}

void ForgetTemporaryFolders() {
  TFolderList& list = FolderList();
  std::lock_guard lock(list.Lock);
  if (list.File) {
    list.File.reset();
    DeleteFileW(TemporaryFolderListPath().Wide().c_str());
  }
  list.Noted.clear();
}

std::vector<TLeftover> RemoveLeftovers(const TPath& homeFolder) {
  const std::string home = (homeFolder.empty() ? IndexCopyFolder() : homeFolder).Utf8();
  TSweep sweep;
  std::vector<std::string> lists;
  for (const TFoundEntry& entry : ListFolder(tbase::Utf8ToWide(home + "*")).Entries) {
    const std::string& name = entry.Name.Utf8();
    const std::string path = home + name;
    TRunOwner owner;
    uint32_t processId = 0;
    if (entry.IsFolder()) {
      if (IsLink(entry) || !ParseIndexFolderName(name, processId)) continue;
      WIN32_FILE_ATTRIBUTE_DATA info = {};
      if (!GetFileAttributesExW(tbase::Utf8ToWide(path).c_str(), GetFileExInfoStandard, &info)) continue;
      if (!MadeByRunningProcess(processId, TimeValue(info.ftCreationTime))) sweep.IndexFolder(path);
    } else if (ParseFolderListName(name, owner)) {
      if (sweep.Owners.Gone(owner)) lists.push_back(path);
    } else if (ParseTemporaryName(name, owner) && sweep.Owners.Gone(owner)) {
      sweep.Remove(path);
    }
  }
  for (const std::string& list : lists) {
    std::string text;
    try {
      text = ReadWholeFile(TPath::FromUtf8(list));
    } catch (const fw::EInOutError& error) {
      sweep.Failures.push_back({list, tbase::WideToUtf8(error.Message())});
      continue;
    }
    bool clean = true;
    for (const std::string& line : SplitLines(text)) {
      if (!line.empty()) clean = sweep.ListedFolder(line) && clean;
    }
    if (clean) sweep.Remove(list);
  }
  return sweep.Failures;
}

void RemoveLeftovers(TWizardUi& ui) {
  for (const TLeftover& left : RemoveLeftovers()) {
    ui.AddProgressLine(FormatFirst(L10n().GetText("Kestrelle14", "LANG_LEFTOVER_KEPT"), left.Path) + " (" +
                       left.Reason + ")");
  }
}

TPath IndexCopyFolder() {
  const TPath temp = GetTempDir();
  // Without it the copy would go below the current folder.
  if (temp.empty()) throw fw::Exception(L"Cannot read the name of the temporary folder.");
  return temp + "Kestrelle\\";
}

TPath NewRunFolder(std::string_view kind) {
  static int counter = 0;
  CreateDirectoryW(IndexCopyFolder().Wide().c_str(), nullptr);
  const TPath folder =
      IndexCopyFolder() + TPath::FromUtf8(std::string(kind) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(GetTickCount()) + "-" + std::to_string(counter++) + "\\");
  return CreateDirectoryW(folder.Wide().c_str(), nullptr) ? folder : TPath();
}

}  // namespace kestrelle
