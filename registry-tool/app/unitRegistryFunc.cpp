#include "unitRegistryFunc.h"

#include <sddl.h>
#include <windows.h>

#include <exception>
#include <functional>
#include <utility>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "controls.h"
#include "kx_fad.h"
#include "kx_paths.h"
#include "kx_rgf.h"
#include "kx_win.h"
#include "sysutils.h"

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
// SYSTEM and Administrators, inherited by everything created inside, nothing from above.
const wchar_t* const TempFolderAccess = L"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)";

class TKey {
 public:
  TKey() = default;
  ~TKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  TKey(const TKey&) = delete;
  TKey& operator=(const TKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY& ref() { return key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class TLocalMemory {
 public:
  TLocalMemory() = default;
  ~TLocalMemory() {
    if (memory_ != nullptr) LocalFree(memory_);
  }
  TLocalMemory(const TLocalMemory&) = delete;
  TLocalMemory& operator=(const TLocalMemory&) = delete;
  PSECURITY_DESCRIPTOR* out() { return &memory_; }
  PSECURITY_DESCRIPTOR get() const { return memory_; }

 private:
  PSECURITY_DESCRIPTOR memory_ = nullptr;
};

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

uint8_t View() {
  return Use64BitView ? 1 : 0;
}

// Runs work with both privileges enabled in the given order, then disables them in the same
// order, also when enabling or the work failed. The first error reaches the caller; a privilege
// that could not be enabled usually cannot be disabled either, and that second error says nothing.
void WithPrivileges(const wchar_t* first, const wchar_t* second, const std::function<void()>& work) {
  std::exception_ptr failure;
  try {
    kx::TBPrivileges::SetPrivilege(first, true);
    kx::TBPrivileges::SetPrivilege(second, true);
    work();
  } catch (...) {
    failure = std::current_exception();
  }
  for (const wchar_t* name : {first, second}) {
    try {
      kx::TBPrivileges::SetPrivilege(name, false);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

size_t FindIgnoringCase(const std::wstring& text, const std::wstring& part) {
  return AsciiUpper(text).find(AsciiUpper(part));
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

bool MoveWithoutRedirection(const std::wstring& from, const std::wstring& to) {
  TRedirectionOff off;
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Keeps the previous backup of a hive under another name until Windows has accepted the new
// replacement, and puts it back otherwise: the backup may be the only good copy of the hive.
class TBackupAside {
 public:
  explicit TBackupAside(const std::wstring& backup) : backup_(backup), aside_(backup + AsideSuffix) {}
  ~TBackupAside() {
    if (moved_ && !committed_) MoveWithoutRedirection(aside_, backup_);
  }
  TBackupAside(const TBackupAside&) = delete;
  TBackupAside& operator=(const TBackupAside&) = delete;

  // False when a previous backup exists and cannot be moved.
  bool MoveAside() {
    if (!kx::TBFilesX64::FileExists(backup_)) return true;
    moved_ = MoveWithoutRedirection(backup_, aside_);
    return moved_;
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

// Both privileges must be enabled.
bool ReplaceOneHive(const THive& hive) {
  TKey key;
  if (kx::OpenKeyForBackup(hive.RootKey, hive.Key, View(), key.ref()) != ERROR_SUCCESS) return false;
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

std::wstring TempFolderPath() {
  return kx::TBApplicationPaths::GetApplicationFolder() + L"Temp\\";
}

std::wstring PrepareTempFolder() {
  const std::wstring folder = TempFolderPath();
  const std::wstring bare = WithoutTrailingBackslash(folder);
  TLocalMemory descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(TempFolderAccess, SDDL_REVISION_1, descriptor.out(),
                                                            nullptr)) {
    DWORD error = GetLastError();
    throw fw::EOSError(L"Error: " + fw::SysErrorMessage(error), error);
  }
  DWORD attributes = GetFileAttributesW(bare.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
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
  // A folder made by an earlier run or by someone else may carry the program folder's access
  // list, which lets users read what is saved in it. The folder's own list is what counts: every
  // copy is created anew inside it and inherits from it.
  if (!SetFileSecurityW(bare.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        descriptor.get())) {
    DWORD error = GetLastError();
    throw fw::EOSError(L"Error: the access list of " + bare + L" cannot be set: " + fw::SysErrorMessage(error), error);
  }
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
  const std::wstring upper = AsciiUpper(name);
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
  // A Windows folder at a drive's root has no folder part to look for in a device path.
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
  TKey key;
  return kx::OpenKeyForBackup(hive.RootKey, hive.Key, View(), key.ref()) == ERROR_SUCCESS;
}

bool LoadHives(bool IncludeEmpty) {
  bool opened = false;
  WithPrivileges(BackupPrivilege, RestorePrivilege, [&] {
    TKey hivelist;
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
  hive.Compacted = false;
  hive.NewSize = 0;
  hive.CopyWriteTime = 0;
  DeleteCopy(hive);
  if (hive.RootKey == nullptr) return false;
  TKey key;
  if (kx::OpenKeyForBackup(hive.RootKey, hive.Key, View(), key.ref()) != ERROR_SUCCESS) return false;
  LONG rc = format == TSaveFormat::Latest ? RegSaveKeyExW(key.get(), hive.TempPath.c_str(), nullptr, REG_LATEST_FORMAT)
                                          : RegSaveKeyW(key.get(), hive.TempPath.c_str(), nullptr);
  if (rc != ERROR_SUCCESS) {
    // A failed save may leave part of the hive behind.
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
  for (size_t i = 0; i < Hives.size(); ++i) {
    Bar.SetPosition(Bar.Position() + 1);
    KeyLabel.SetCaption(kx::MultiLang->Translate(L"LDEFRAGNOW") + L" " + kx::RootKeyName(Hives[i].RootKey) + L"\\" +
                        Hives[i].Key);
    CountLabel.SetCaption(std::to_wstring(i) + count);
    fw::App().ProcessMessages();
    if (i >= Hives.size()) break;
    WithPrivileges(BackupPrivilege, RestorePrivilege, [&] { CompactHive(Hives[i], TSaveFormat::Latest); });
  }
  return true;
}

std::vector<size_t> ReplaceHives() {
  std::vector<size_t> scheduled;
  const bool folderSound = TempFolderIsSound();
  size_t index = 0;
  bool accepted = false;
  try {
    for (; index < Hives.size(); ++index) {
      const THive& hive = Hives[index];
      if (!hive.Compacted) continue;
      accepted = false;
      if (folderSound && HiveFileLocated(hive) && CopyUnchanged(hive)) {
        WithPrivileges(RestorePrivilege, BackupPrivilege, [&] { accepted = ReplaceOneHive(hive); });
      }
      if (accepted) {
        scheduled.push_back(index);
      } else {
        DeleteCopy(hive);
      }
    }
  } catch (...) {
    // The hives not reached keep no copy of themselves beside the program either; a copy that
    // Windows accepted before the error is its own.
    for (size_t rest = accepted ? index + 1 : index; rest < Hives.size(); ++rest) {
      if (Hives[rest].Compacted) DeleteCopy(Hives[rest]);
    }
    throw;
  }
  return scheduled;
}

bool DefragFromCommandLine(bool Reboot) {
  if (!LoadHives(false)) return false;
  CompactHives();
  const std::vector<size_t> scheduled = ReplaceHives();
  if (Reboot && !scheduled.empty()) return RestartActions().Reboot();
  return true;
}

}  // namespace tessa
