#include "unitRegistryFunc.h"

#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "controls.h"
#include "exceptiontext.h"
#include "handleowners.h"
#include "kx_fad.h"
#include "kx_paths.h"
#include "kx_rgf.h"
#include "kx_win.h"
#include "stringrules.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace tessa {

std::vector<THive> Hives;
bool Use64BitView = false;
std::wstring WindowsDevicePrefix;

namespace {

const wchar_t* const MachinePrefix = L"\\REGISTRY\\MACHINE\\";
const wchar_t* const UserPrefix = L"\\REGISTRY\\USER\\";
const wchar_t* const HivelistKey = L"SYSTEM\\CurrentControlSet\\Control\\hivelist";
const wchar_t* const BackupPrivilege = L"SeBackupPrivilege";
const wchar_t* const RestorePrivilege = L"SeRestorePrivilege";
const wchar_t* const BackupExtension = L".tsbkp";
// Appended to a backup's name while Windows is asked to keep a new one under that name.
const wchar_t* const AsideSuffix = L".old";
// How many names ".old", ".old2" ... ".old9" a previous backup may be moved to.
const int AsideNames = 9;
// SYSTEM and Administrators, inherited by everything created inside, nothing from above.
const wchar_t* const TempFolderAccess = L"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)";
// A compacted copy holds the hive's password hashes: SYSTEM and Administrators only, nothing
// inherited from the folder it lies in.
const wchar_t* const CopyAccess = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

// Hive files may lie below the system folder, which a 32-bit process on 64-bit Windows sees
// redirected; renames of backups beside them must reach the real files.
class TRedirectionOff {
 public:
  TRedirectionOff() { kx::TBX64Redirection::SetDisabled(true); }
  ~TRedirectionOff() { kx::TBX64Redirection::SetDisabled(false); }
  TRedirectionOff(const TRedirectionOff&) = delete;
  TRedirectionOff& operator=(const TRedirectionOff&) = delete;
};

class TWindowsRestartActions : public TRestartActions {
 public:
  LONG ReplaceHive(HKEY key, const std::wstring& newFile, const std::wstring& oldFile) override {
    return RegReplaceKeyW(key, nullptr, newFile.c_str(), oldFile.c_str());
  }
  bool Reboot() override { return kx::TBShutdown::Reboot(false); }
};

TRestartActions* InstalledActions = nullptr;
TPrivilegeSwitch InstalledSwitch;
TDescriptorObserver InstalledObserver;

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

// A security descriptor made from its text form, freed with the object.
class TDescriptor {
 public:
  explicit TDescriptor(const wchar_t* text) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor_, nullptr)) {
      DWORD error = GetLastError();
      throw fw::EOSError(L"Error: " + fw::SysErrorMessage(error), error);
    }
  }
  ~TDescriptor() { LocalFree(descriptor_); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

void Observe(const std::wstring& path, const TDescriptor& descriptor) {
  if (InstalledObserver) InstalledObserver(path, descriptor.get());
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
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

std::wstring WithoutTrailingBackslash(std::wstring path) {
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

uint64_t ToUInt64(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool FileFacts(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& facts) {
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts) != FALSE;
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

// The file at TempPath is still the plain file that the save wrote: same size, same write time.
bool CopyUnchanged(const THive& hive) {
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (!FileFacts(hive.TempPath, facts)) return false;
  if ((facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
  int64_t size = (static_cast<int64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
  return size == hive.NewSize && ToUInt64(facts.ftLastWriteTime) == hive.CopyWriteTime;
}

void DeleteCopy(const THive& hive) {
  if (!hive.TempPath.empty() && kx::TBFilesX64::FileExists(hive.TempPath)) kx::TBFilesX64::DeleteFile(hive.TempPath);
}

// The entry no longer has a copy: neither the sums nor a later replacement may count one.
void DiscardCopy(THive& hive) {
  hive.Compacted = false;
  hive.NewSize = 0;
  hive.CopyWriteTime = 0;
  DeleteCopy(hive);
}

// Never over an existing file: what lies at the target may be a backup of its own. Returns the
// error code, 0 for success, taken before switching redirection back can change it.
DWORD MoveWithoutRedirection(const std::wstring& from, const std::wstring& to) {
  TRedirectionOff off;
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

// Gives the copy an access list of its own: whatever the folder it lies in lets others do, the
// copy does not inherit it.
bool ProtectCopy(const std::wstring& path) {
  const TDescriptor descriptor(CopyAccess);
  Observe(path, descriptor);
  return SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          descriptor.get()) != FALSE;
}

// Both privileges must be enabled.
bool ReplaceOneHive(const THive& hive) {
  tbase::RegKey key;
  if (kx::OpenKeyForBackup(hive.RootKey, hive.Key, View(), *key.out()) != ERROR_SUCCESS) return false;
  const std::wstring backup = hive.LogicalPath + BackupExtension;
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

std::wstring TempFolderIn(const std::wstring& applicationFolder) {
  // Without the program's folder the copies would go to \Temp of the current drive.
  if (applicationFolder.empty() || applicationFolder == L"\\") {
    throw fw::Exception(L"Error: the program's folder cannot be determined; no hive is saved");
  }
  return applicationFolder + L"Temp\\";
}

std::wstring TempFolderPath() {
  return TempFolderIn(kx::TBApplicationPaths::GetApplicationFolder());
}

std::wstring PrepareTempFolder() {
  const std::wstring folder = TempFolderPath();
  const std::wstring bare = WithoutTrailingBackslash(folder);
  DWORD attributes = GetFileAttributesW(bare.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const TDescriptor descriptor(TempFolderAccess);
    Observe(bare, descriptor);
    SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
    if (!CreateDirectoryW(bare.c_str(), &security) && GetLastError() != ERROR_ALREADY_EXISTS) {
      DWORD error = GetLastError();
      throw fw::EInOutError(L"Error: the folder " + bare + L" cannot be created: " + fw::SysErrorMessage(error), error);
    }
    attributes = GetFileAttributesW(bare.c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw fw::Exception(L"Error: " + bare + L" is not a folder");
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw fw::Exception(L"Error: the folder " + bare + L" is a link; no hive is saved into it");
  }
  // The list of a folder that was already there is left as it is: it may be a folder that others
  // use as well. Each copy is protected by a list of its own right after it is saved.
  return folder;
}

namespace {

// The folder exists from the start of every run. A folder that cannot be made must not stop the
// program here: the maintenance options and the windows work without it, and a compaction
// reports it when it needs the folder.
struct TTempFolderAtStart {
  TTempFolderAtStart() {
    try {
      PrepareTempFolder();
    } catch (...) {
    }
  }
} TempFolderAtStart;

}  // namespace

std::wstring NormalizeHiveName(const std::wstring& name) {
  const std::wstring upper = tbase::UpperAZ(name);
  for (const std::wstring prefix : {MachinePrefix, UserPrefix}) {
    if (StartsWith(upper, prefix)) return prefix + name.substr(prefix.size());
  }
  return name;
}

void SplitRootKey(THive& hive) {
  hive.RootKey = nullptr;
  hive.Key.clear();
  const std::pair<const wchar_t*, HKEY> roots[] = {{MachinePrefix, HKEY_LOCAL_MACHINE}, {UserPrefix, HKEY_USERS}};
  for (const auto& [text, root] : roots) {
    const std::wstring prefix = text;
    if (hive.HiveName.size() > prefix.size() && StartsWith(hive.HiveName, prefix)) {
      hive.RootKey = root;
      hive.Key = hive.HiveName.substr(prefix.size());
      return;
    }
  }
}

std::wstring DeviceToDrivePath(const std::wstring& path) {
  try {
    std::vector<std::wstring> roots;
    kx::TBDrives::GetDriveList(roots);
    for (const std::wstring& root : roots) {
      const std::wstring device = kx::TBDrives::GetDosDevice(root);
      if (device.empty()) continue;
      // A device path names a volume only up to the backslash after it: \Device\HarddiskVolume1
      // must not take hold of \Device\HarddiskVolume10\...
      if (path.size() > device.size() && StartsWith(path, device) && path[device.size()] == L'\\') {
        return root.substr(0, 2) + path.substr(device.size());
      }
    }
  } catch (const std::exception&) {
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
  WithPrivileges(BackupPrivilege, RestorePrivilege, [&] {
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
      hive.LogicalPath = DeviceToDrivePath(data);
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
  LONG rc = format == TSaveFormat::Latest ? RegSaveKeyExW(key.get(), hive.TempPath.c_str(), nullptr, REG_LATEST_FORMAT)
                                          : RegSaveKeyW(key.get(), hive.TempPath.c_str(), nullptr);
  if (rc != ERROR_SUCCESS) {
    // A failed save may leave part of the hive behind.
    DeleteCopy(hive);
    return false;
  }
  // The save takes no security attributes here, so the copy is first created with what the
  // folder hands down; a copy that cannot be narrowed to its own list does not stay.
  if (!ProtectCopy(hive.TempPath)) {
    DeleteCopy(hive);
    return false;
  }
  hive.Compacted = true;
  hive.NewSize = kx::TBFilesX64::GetFileSize(hive.TempPath);
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (FileFacts(hive.TempPath, facts)) hive.CopyWriteTime = ToUInt64(facts.ftLastWriteTime);
  return true;
}

bool CompactHives() {
  if (Hives.empty()) return true;
  PrepareTempFolder();
  for (THive& hive : Hives) {
    WithPrivileges(BackupPrivilege, RestorePrivilege, [&] { CompactHive(hive, TSaveFormat::Latest); });
  }
  return true;
}

bool CompactHivesWithProgress(fw::ProgressBar& Bar, fw::Label& KeyLabel, fw::Label& CountLabel) {
  if (Hives.empty()) return true;
  PrepareTempFolder();
  const std::wstring count = L"/" + std::to_wstring(Hives.size());
  // The window's messages run between the hives, and a window that closes meanwhile empties the
  // table: hence an index, tested again after the messages.
  try {
    for (size_t i = 0; i < Hives.size(); ++i) {
      Bar.SetPosition(Bar.Position() + 1);
      KeyLabel.SetCaption(kx::MultiLang->Translate(L"LDEFRAGNOW") + L" " + kx::RootKeyName(Hives[i].RootKey) + L"\\" +
                          Hives[i].Key);
      CountLabel.SetCaption(std::to_wstring(i) + count);
      fw::App().ProcessMessages();
      if (i >= Hives.size()) break;
      WithPrivileges(BackupPrivilege, RestorePrivilege, [&] { CompactHive(Hives[i], TSaveFormat::Latest); });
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
        WithPrivileges(RestorePrivilege, BackupPrivilege, [&] {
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

bool DefragFromCommandLine(bool Reboot, TDefragReport& report) {
  report = TDefragReport();
  report.HivelistRead = LoadHives(false);
  if (!report.HivelistRead) return false;
  try {
    CompactHives();
  } catch (...) {
    // Nothing is handed to Windows after such an error, and no copy of a hive, the one of the
    // password hashes among them, stays behind.
    for (THive& hive : Hives) DiscardCopy(hive);
    throw;
  }
  for (size_t i = 0; i < Hives.size(); ++i) {
    if (Hives[i].Compacted) report.Compacted.push_back(i);
  }
  ReplaceHives(report.Scheduled);
  for (size_t i : report.Compacted) {
    if (std::find(report.Scheduled.begin(), report.Scheduled.end(), i) == report.Scheduled.end()) {
      report.Refused.push_back(i);
    }
  }
  if (!report.Compacted.empty() && report.Scheduled.empty()) return false;
  if (Reboot && !report.Scheduled.empty() && !RestartActions().Reboot()) {
    report.RestartRefused = true;
    return false;
  }
  return true;
}

int RunCommandLineDefrag(bool Reboot, const std::function<void(const std::wstring&)>& writeLine) {
  TDefragReport report;
  bool done = false;
  try {
    done = DefragFromCommandLine(Reboot, report);
  } catch (...) {
    writeLine(tbase::ExceptionText(std::current_exception()));
    for (size_t i : report.Scheduled) {
      writeLine(L"Scheduled before the error, replaced at the next start: " + Hives[i].HiveName);
    }
    return 1;
  }
  if (!report.HivelistRead) writeLine(L"Error: the list of loaded hives cannot be read");
  for (size_t i : report.Refused) {
    writeLine(L"Not scheduled for replacement, its compacted copy is deleted: " + Hives[i].HiveName);
  }
  if (report.RestartRefused) writeLine(L"Error: Windows refused the restart");
  return done ? 0 : 1;
}

}  // namespace tessa
