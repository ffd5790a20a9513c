#include "unitRegistryFunc.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "exceptiontext.h"
#include "handleowners.h"
#include "kx_fad.h"
#include "kx_paths.h"
#include "kx_rgf.h"
#include "kx_win.h"
#include "stringrules.h"
#include "sysutils.h"
#include "unitRegistryFunc_parts.h"
#include "utf8codec.h"

namespace tessa {

std::vector<THive> Hives;
bool Use64BitView = false;
std::wstring WindowsDevicePrefix;

namespace {

using detail::Observe;
using detail::TDescriptor;
using detail::WithoutTrailingBackslash;

const wchar_t* const MachinePrefix = L"\\REGISTRY\\MACHINE\\";
const wchar_t* const UserPrefix = L"\\REGISTRY\\USER\\";
const wchar_t* const HivelistKey = L"SYSTEM\\CurrentControlSet\\Control\\hivelist";
const wchar_t* const BackupExtension = L".tsbkp";
// Appended to a backup's name while Windows is asked to keep a new one under that name.
const wchar_t* const AsideSuffix = L".old";
// How many names ".old", ".old2" ... ".old9" a previous backup may be moved to.
const int AsideNames = 9;
// A compacted copy holds the hive's password hashes: SYSTEM and Administrators only, nothing
// inherited from the folder it lies in.
const wchar_t* const CopyAccess = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

class TWindowsRestartActions : public TRestartActions {
 public:
  LONG ReplaceHive(HKEY key, const std::wstring& newFile, const std::wstring& oldFile) override {
    return RegReplaceKeyW(key, nullptr, newFile.c_str(), oldFile.c_str());
  }
  bool Reboot() override { return kx::TBShutdown::Reboot(false); }
};

LONG WindowsSaveKey(HKEY key, const std::wstring& file, SECURITY_ATTRIBUTES* security, TSaveFormat format) {
  return format == TSaveFormat::Latest ? RegSaveKeyExW(key, file.c_str(), security, REG_LATEST_FORMAT)
                                       : RegSaveKeyW(key, file.c_str(), security);
}

TRestartActions* InstalledActions = nullptr;
TPrivilegeSwitch InstalledSwitch;
TDescriptorObserver InstalledObserver;
TSaveKeyFunction InstalledSave;

LONG SaveKey(HKEY key, const std::wstring& file, SECURITY_ATTRIBUTES* security, TSaveFormat format) {
  return InstalledSave ? InstalledSave(key, file, security, format) : WindowsSaveKey(key, file, security, format);
}

uint8_t View() {
  return Use64BitView ? 1 : 0;
}

void SwitchPrivilege(const wchar_t* name, bool enable) {
  if (InstalledSwitch) {
    InstalledSwitch(name, enable);
  } else {
    kx::TBPrivileges::SetPrivilege(name, enable);
  }
}

// Runs work with both privileges enabled in the given order, then disables them in the same
// order, also when enabling or the work failed. The first error reaches the caller; a privilege
// that could not be enabled usually cannot be disabled either, and that second error says nothing.
void WithPrivileges(const wchar_t* first, const wchar_t* second, const std::function<void()>& work) {
  std::exception_ptr failure;
  try {
    SwitchPrivilege(first, true);
    SwitchPrivilege(second, true);
    work();
  } catch (...) {
    failure = std::current_exception();
  }
  for (const wchar_t* name : {first, second}) {
    try {
      SwitchPrivilege(name, false);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

size_t FindIgnoringCase(const std::wstring& text, const std::wstring& part) {
  return tbase::UpperAZ(text).find(tbase::UpperAZ(part));
}

std::vector<std::wstring> ValueNames(HKEY key) {
  std::vector<std::wstring> names;
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    return names;
  }
  std::wstring buffer(longest + 1, L'\0');
  for (DWORD index = 0;;) {
    DWORD length = static_cast<DWORD>(buffer.size());
    LONG rc = RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) {
      // A longer name was added after the size query.
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), length);
    ++index;
  }
  return names;
}

// The value's data when it is a string or an expandable string, as stored (not expanded), up to
// its first terminator. False for any other type and for a value that cannot be read.
bool ReadText(HKEY key, const std::wstring& name, std::wstring& text) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    buffer.resize(read / sizeof(wchar_t));
    size_t end = buffer.find(L'\0');
    if (end != std::wstring::npos) buffer.resize(end);
    text = std::move(buffer);
    return true;
  }
  return false;
}

uint64_t ToUInt64(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// What the file at path is now; false when it cannot be opened, or is a folder or a link.
bool ReadIdentity(const std::wstring& path, TFileIdentity& identity) {
  // Reading attributes needs no access that a share mode could refuse, and the link itself is
  // judged, not what it points to.
  tbase::FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION facts;
  if (!file || !GetFileInformationByHandle(file.get(), &facts)) return false;
  if ((facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
  identity.VolumeSerial = facts.dwVolumeSerialNumber;
  identity.FileIndex = (static_cast<uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
  identity.Size = static_cast<int64_t>((static_cast<uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow);
  identity.WriteTime = ToUInt64(facts.ftLastWriteTime);
  return true;
}

// A hive file that was found under a drive path; only such a hive can be replaced.
bool HiveFileLocated(const THive& hive) {
  const std::wstring& path = hive.LogicalPath;
  bool drivePath = path.size() > 3 && path[1] == L':' && path[2] == L'\\' &&
                   ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  return drivePath && hive.ValidFile && hive.HiveSize >= 0;
}

bool TempFolderIsSound() {
  DWORD attributes = GetFileAttributesW(WithoutTrailingBackslash(TempFolderPath()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The file at TempPath is still the plain file that the save wrote: the same file of the same
// volume, with the same size and write time.
bool CopyUnchanged(const THive& hive) {
  TFileIdentity now;
  return ReadIdentity(hive.TempPath, now) && now == hive.CopyIdentity;
}

void DeleteCopyAt(const std::wstring& path) {
  if (!path.empty() && kx::TBFilesX64::FileExists(path)) kx::TBFilesX64::DeleteFile(path);
}

void DeleteCopy(const THive& hive) {
  DeleteCopyAt(hive.TempPath);
}

// The entry no longer has a copy: neither the sums nor a later replacement may count one.
void DiscardCopy(THive& hive) {
  hive.Compacted = false;
  hive.NewSize = 0;
  hive.CopyIdentity = TFileIdentity();
  DeleteCopy(hive);
}

// Never over an existing file: what lies at the target may be a backup of its own. Hive files may
// lie below the system folder, which a 32-bit process on 64-bit Windows sees redirected; renames
// of backups beside them must reach the real files. Returns the error code, 0 for success, taken
// before switching redirection back can change it.
DWORD MoveWithoutRedirection(const std::wstring& from, const std::wstring& to) {
  kx::TBX64Redirection::TOff off;
  return MoveFileExW(from.c_str(), to.c_str(), 0) ? ERROR_SUCCESS : GetLastError();
}

// Keeps the previous backup of a hive under another name until Windows has accepted the new
// replacement, and puts it back otherwise: the backup may be the only good copy of the hive.
//
// A ".old" file that is already there is the previous backup of a run that could not put it
// back, or that ended before it could. It is left alone, and the backup goes to the first free
// name of ".old", ".old2" ... ".old9" instead: no backup is ever overwritten, and the hive can
// still be defragmented. When every name is taken, the backup is not touched and the hive is not
// replaced. A backup that cannot be put back because Windows has put a file under its name in
// the meantime stays under its other name.
class TBackupAside {
 public:
  explicit TBackupAside(const std::wstring& backup) : backup_(backup) {}
  ~TBackupAside() {
    if (moved_ && !committed_) MoveWithoutRedirection(aside_, backup_);
  }
  TBackupAside(const TBackupAside&) = delete;
  TBackupAside& operator=(const TBackupAside&) = delete;

  // False when a previous backup exists and cannot be moved.
  bool MoveAside() {
    if (!kx::TBFilesX64::FileExists(backup_)) return true;
    for (int n = 1; n <= AsideNames; ++n) {
      const std::wstring name = backup_ + AsideSuffix + (n == 1 ? std::wstring() : std::to_wstring(n));
      const DWORD error = MoveWithoutRedirection(backup_, name);
      if (error == ERROR_SUCCESS) {
        aside_ = name;
        moved_ = true;
        return true;
      }
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    }
    return false;
  }
  void Commit() {
    committed_ = true;
    if (moved_) kx::TBFilesX64::DeleteFile(aside_);
  }

 private:
  std::wstring backup_;
  std::wstring aside_;
  bool moved_ = false;
  bool committed_ = false;
};

// Gives the copy its own access list: whatever the folder it lies in lets others do, the copy
// does not inherit it.
bool ProtectCopy(const std::wstring& path, const TDescriptor& descriptor) {
  return SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          descriptor.get()) != FALSE;
}

// Both privileges must be enabled.
bool ReplaceOneHive(const THive& hive) {
  tbase::RegKey key;
  if (kx::OpenKeyForBackup(hive.RootKey, hive.Key, View(), *key.out()) != ERROR_SUCCESS) return false;
  const std::wstring backup = HiveBackupPath(hive);
  TBackupAside previous(backup);
  if (!previous.MoveAside()) return false;
  if (RestartActions().ReplaceHive(key.get(), hive.TempPath, backup) != ERROR_SUCCESS) return false;
  previous.Commit();
  return true;
}

}  // namespace

TRestartActions& RestartActions() {
  static TWindowsRestartActions windows;
  return InstalledActions != nullptr ? *InstalledActions : windows;
}

void SetRestartActions(TRestartActions* actions) {
  InstalledActions = actions;
}

void SetPrivilegeSwitch(TPrivilegeSwitch privilegeSwitch) {
  InstalledSwitch = std::move(privilegeSwitch);
}

void SetDescriptorObserver(TDescriptorObserver observer) {
  InstalledObserver = std::move(observer);
}

void SetSaveKeyFunction(TSaveKeyFunction save) {
  InstalledSave = std::move(save);
}

std::wstring NormalizeHiveName(const std::wstring& name) {
  for (const std::wstring prefix : {MachinePrefix, UserPrefix}) {
    if (tbase::StartsWithNoCaseAZ(name, prefix)) return prefix + name.substr(prefix.size());
  }
  return name;
}

void SplitRootKey(THive& hive) {
  hive.RootKey = nullptr;
  hive.Key.clear();
  const std::pair<const wchar_t*, HKEY> roots[] = {{MachinePrefix, HKEY_LOCAL_MACHINE}, {UserPrefix, HKEY_USERS}};
  for (const auto& [text, root] : roots) {
    const std::wstring prefix = text;
    if (hive.HiveName.size() > prefix.size() && hive.HiveName.starts_with(prefix)) {
      hive.RootKey = root;
      hive.Key = hive.HiveName.substr(prefix.size());
      return;
    }
  }
}

std::wstring DeviceToDrivePath(const std::wstring& path, std::wstring* failure) {
  try {
    std::vector<std::wstring> roots;
    kx::TBDrives::GetDriveList(roots);
    for (const std::wstring& root : roots) {
      const std::wstring device = kx::TBDrives::GetDosDevice(root);
      if (device.empty()) continue;
      // A device path names a volume only up to the backslash after it: \Device\HarddiskVolume1
      // must not take hold of \Device\HarddiskVolume10\...
      if (path.size() > device.size() && path.starts_with(device) && path[device.size()] == L'\\') {
        return root.substr(0, 2) + path.substr(device.size());
      }
    }
  } catch (const std::exception&) {
    // The hive then keeps its device path and is never replaced; the reason goes with it.
    if (failure != nullptr)
      *failure = L"the drives cannot be listed: " + tbase::ExceptionText(std::current_exception());
  }
  return {};
}

std::wstring WindowsFolderFallback(const std::wstring& path) {
  const std::wstring windows = kx::TBWindowsFolders::GetWindowsFolder();
  // A Windows folder at a drive's root has no folder part to look for in a device path: its "\"
  // would match the first backslash of every path, teach "\" as the device and try
  // "C:\Device\HarddiskVolume1\..." for every hive, which is never the hive file and, when
  // such a file exists, a wrong one. The path stays as hivelist gives it, as it would whenever that
  // file does not exist. The same holds for a Windows folder that cannot be read or has no drive.
  if (windows.size() < 4 || windows[1] != L':') return path;
  const std::wstring drive = windows.substr(0, 2) + L"\\";
  const std::wstring rest = windows.substr(2);
  std::wstring candidate = path;
  size_t at = path.find(rest);
  if (at != std::wstring::npos) {
    const size_t devicePart = at + 1;
    if (WindowsDevicePrefix.empty()) WindowsDevicePrefix = path.substr(0, devicePart);
    candidate = drive + path.substr(devicePart);
  } else if (!WindowsDevicePrefix.empty() && path.find(WindowsDevicePrefix) != std::wstring::npos) {
    size_t from = FindIgnoringCase(path, WindowsDevicePrefix);
    candidate = path;
    candidate.replace(from, WindowsDevicePrefix.size(), drive);
  }
  return kx::TBFiles::FileExists(candidate) ? candidate : path;
}

bool CanOpenHiveKey(const THive& hive) {
  if (hive.RootKey == nullptr || hive.Key.empty()) return false;
  tbase::RegKey key;
  return kx::OpenKeyForBackup(hive.RootKey, hive.Key, View(), *key.out()) == ERROR_SUCCESS;
}

bool LoadHives(bool IncludeEmpty) {
  bool opened = false;
  WithPrivileges(kx::TBPrivileges::Backup, kx::TBPrivileges::Restore, [&] {
    tbase::RegKey hivelist;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, HivelistKey, 0, KEY_READ, hivelist.out()) != ERROR_SUCCESS) return;
    opened = true;
    const std::wstring tempFolder = TempFolderPath();
    std::vector<THive> table;
    table.reserve(HiveCapacity);
    for (const std::wstring& name : ValueNames(hivelist.get())) {
      if (table.size() == HiveCapacity) break;
      std::wstring data;
      if (!ReadText(hivelist.get(), name, data) || data.empty()) continue;
      // Every candidate starts from a blank entry, so nothing of a dropped one can pass its key
      // test for it.
      THive hive;
      hive.HiveName = NormalizeHiveName(name);
      hive.MapPath = data;
      hive.LogicalPath = DeviceToDrivePath(data, &hive.PathFailure);
      if (hive.LogicalPath.empty()) hive.LogicalPath = WindowsFolderFallback(data);
      SplitRootKey(hive);
      hive.HiveSize = kx::TBFilesX64::GetFileSize(hive.LogicalPath);
      hive.ValidFile = kx::TBFilesX64::FileExists(hive.LogicalPath);
      if (!IncludeEmpty && hive.HiveSize == 0) continue;
      hive.TempPath = tempFolder + L"BREG" + std::to_wstring(table.size()) + L".tstmp";
      if (CanOpenHiveKey(hive)) table.push_back(std::move(hive));
    }
    Hives = std::move(table);
  });
  return opened;
}

void ClearHives() {
  Hives.clear();
}

int64_t TotalHiveSize(bool OnlyCompacted) {
  int64_t total = 0;
  for (const THive& hive : Hives) {
    if (!OnlyCompacted || hive.Compacted) total += hive.HiveSize;
  }
  return total;
}

bool CompactHive(THive& hive, TSaveFormat format) {
  // Whatever happens below, the copy of an earlier save is gone.
  DiscardCopy(hive);
  if (hive.RootKey == nullptr) return false;
  tbase::RegKey key;
  if (kx::OpenKeyForBackup(hive.RootKey, hive.Key, View(), *key.out()) != ERROR_SUCCESS) return false;
  // The copy comes into being with its own list, so no handle can be opened on it under what the
  // folder hands down.
  const TDescriptor descriptor(CopyAccess);
  Observe(hive.TempPath, descriptor);
  SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
  LONG rc = SaveKey(key.get(), hive.TempPath, &security, format);
  if (rc == ERROR_UNKNOWN_REVISION) {
    // Wine takes no security attributes in the save. The copy is then made with what the folder
    // hands down and narrowed right after it, below.
    DeleteCopy(hive);
    rc = SaveKey(key.get(), hive.TempPath, nullptr, format);
  }
  if (rc != ERROR_SUCCESS) {
    // A failed save may leave part of the hive behind.
    DeleteCopy(hive);
    return false;
  }
  // Set on the file again, whatever the save made of the attributes; a copy that cannot be
  // narrowed to its own list does not stay, and neither does one that cannot be recognised later.
  TFileIdentity identity;
  if (!ProtectCopy(hive.TempPath, descriptor) || !ReadIdentity(hive.TempPath, identity)) {
    DeleteCopy(hive);
    return false;
  }
  hive.Compacted = true;
  hive.NewSize = kx::TBFilesX64::GetFileSize(hive.TempPath);
  hive.CopyIdentity = identity;
  return true;
}

bool CompactHives() {
  return CompactHivesWithProgress({});
}

bool CompactHivesWithProgress(const TCompactionProgress& progress) {
  if (Hives.empty()) return true;
  // The window's messages run in the progress call, and a window that closes meanwhile empties
  // the table: hence an index, tested again after the call, and the paths of the copies written,
  // which the table no longer names then.
  std::vector<std::wstring> written;
  try {
    PrepareTempFolder();
    for (size_t i = 0; i < Hives.size(); ++i) {
      if (progress) progress(i, Hives.size());
      if (i >= Hives.size()) {
        // Nothing of this run is handed to Windows, so none of its copies may stay behind.
        for (const std::wstring& path : written) DeleteCopyAt(path);
        break;
      }
      WithPrivileges(kx::TBPrivileges::Backup, kx::TBPrivileges::Restore,
                     [&] { CompactHive(Hives[i], TSaveFormat::Latest); });
      if (Hives[i].Compacted) written.push_back(Hives[i].TempPath);
    }
  } catch (...) {
    // Nothing is handed to Windows after such an error, so no copy of a hive, the one of the
    // password hashes among them, may stay behind.
    for (THive& hive : Hives) DiscardCopy(hive);
    throw;
  }
  return true;
}

void ReplaceHives(std::vector<size_t>& scheduled) {
  scheduled.clear();
  size_t index = 0;
  bool accepted = false;
  try {
    const bool folderSound = TempFolderIsSound();
    for (; index < Hives.size(); ++index) {
      THive& hive = Hives[index];
      if (!hive.Compacted) continue;
      accepted = false;
      if (folderSound && HiveFileLocated(hive) && CopyUnchanged(hive)) {
        WithPrivileges(kx::TBPrivileges::Restore, kx::TBPrivileges::Backup, [&] {
          accepted = ReplaceOneHive(hive);
          // Recorded at once: an error while the privileges are disabled does not undo what
          // Windows has accepted.
          if (accepted) scheduled.push_back(index);
        });
      }
      if (!accepted) DiscardCopy(hive);
    }
  } catch (...) {
    // The hives not reached keep no copy of themselves beside the program either; a copy that
    // Windows accepted before the error is its own.
    for (size_t rest = accepted ? index + 1 : index; rest < Hives.size(); ++rest) {
      if (Hives[rest].Compacted) DiscardCopy(Hives[rest]);
    }
    throw;
  }
}

std::wstring HiveBackupPath(const THive& hive) {
  return hive.LogicalPath + BackupExtension;
}

const wchar_t* const NothingScheduledText =
    L"Error: No registry file could be scheduled for replacement. The registry is unchanged.";

bool DefragmentHives(const TDefragRequest& request, TDefragOutcome& outcome) {
  outcome = TDefragOutcome();
  if (request.LoadAndCompact) {
    outcome.HivelistRead = LoadHives(false);
    if (!outcome.HivelistRead) return false;
    CompactHivesWithProgress(request.Progress);
  } else {
    outcome.HivelistRead = true;
  }
  for (size_t i = 0; i < Hives.size(); ++i) {
    if (Hives[i].Compacted) outcome.Compacted.push_back(i);
  }
  // The list names every hive that Windows accepted, also when an error ended the replacement:
  // those swaps happen at the next start whatever follows, so their backups are treated like
  // any other.
  std::exception_ptr failure;
  try {
    ReplaceHives(outcome.Scheduled);
  } catch (...) {
    failure = std::current_exception();
  }
  for (size_t i : outcome.Compacted) {
    if (std::find(outcome.Scheduled.begin(), outcome.Scheduled.end(), i) == outcome.Scheduled.end()) {
      outcome.Refused.push_back(i);
    }
  }
  for (size_t i : outcome.Scheduled) {
    outcome.ScheduledHiveSize += Hives[i].HiveSize;
    outcome.ScheduledNewSize += Hives[i].NewSize;
  }
  if (request.DeleteBackups) {
    // Only beside the hives scheduled now: the backup of a hive that stays as it is may be the
    // only good copy of it. One that cannot be deleted stays for -REMOVEBACKUPS.
    for (size_t i : outcome.Scheduled) {
      const std::wstring backup = HiveBackupPath(Hives[i]);
      if (kx::TBFilesX64::FileExists(backup)) kx::TBFilesX64::DeleteFile(backup);
    }
  }
  if (failure) std::rethrow_exception(failure);
  if (outcome.Scheduled.empty()) return false;
  if (request.Reboot) {
    outcome.Restarted = RestartActions().Reboot();
    outcome.RestartRefused = !outcome.Restarted;
    if (outcome.RestartRefused) return false;
  }
  return true;
}

namespace {

std::wstring RefusalLine(const THive& hive) {
  std::wstring line = L"Not scheduled for replacement, its compacted copy is deleted: " + hive.HiveName;
  if (!hive.PathFailure.empty()) {
    line += L" (its file was not found: " + hive.PathFailure + L")";
  } else if (!HiveFileLocated(hive)) {
    line += L" (its file was not found: " + hive.LogicalPath + L")";
  }
  return line;
}

}  // namespace

int DefragFromCommandLine(bool Reboot, const TLineWriter& writeLine, const TCompactionProgress& progress,
                          TDefragOutcome& outcome) {
  TDefragRequest request;
  request.Progress = progress;
  request.Reboot = Reboot;
  bool done = false;
  try {
    done = DefragmentHives(request, outcome);
  } catch (...) {
    writeLine(tbase::ExceptionText(std::current_exception()));
    for (size_t i : outcome.Scheduled) {
      writeLine(L"Scheduled before the error, replaced at the next start: " + Hives[i].HiveName);
    }
    return 1;
  }
  if (!outcome.HivelistRead) {
    writeLine(L"Error: the list of loaded hives cannot be read");
    return 1;
  }
  for (size_t i : outcome.Refused) writeLine(RefusalLine(Hives[i]));
  if (outcome.Scheduled.empty()) writeLine(NothingScheduledText);
  if (outcome.RestartRefused) writeLine(L"Error: Windows refused the restart");
  return done ? 0 : 1;
}

namespace detail {

void Observe(const std::wstring& path, const TDescriptor& descriptor) {
  if (InstalledObserver) InstalledObserver(path, descriptor.get());
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace detail

}  // namespace tessa
