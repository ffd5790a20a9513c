#include "unitRegistryFunc.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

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
#include "utf8codec.h"

namespace tessa {

std::vector<THive> Hives;
bool Use64BitView = false;
std::wstring WindowsDevicePrefix;

namespace {

const wchar_t* const MachinePrefix = L"\\REGISTRY\\MACHINE\\";
const wchar_t* const UserPrefix = L"\\REGISTRY\\USER\\";
const wchar_t* const HivelistKey = L"SYSTEM\\CurrentControlSet\\Control\\hivelist";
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

bool WindowsVolume(const std::wstring& path, std::wstring& fileSystem, bool& accessLists) {
  std::wstring root(path.size() + 2, L'\0');
  if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) return false;
  root.resize(wcslen(root.c_str()));
  wchar_t name[MAX_PATH + 1] = {};
  DWORD flags = 0;
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, name, MAX_PATH + 1)) return false;
  fileSystem = name;
  accessLists = (flags & FILE_PERSISTENT_ACLS) != 0;
  return true;
}

const SECURITY_INFORMATION OwnerAndList = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

std::wstring WindowsSecurity(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OwnerAndList, nullptr, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t* text = nullptr;
  std::wstring result;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, OwnerAndList, &text, nullptr)) {
    result = text;
  }
  LocalFree(text);
  LocalFree(descriptor);
  return result;
}

TRestartActions* InstalledActions = nullptr;
TPrivilegeSwitch InstalledSwitch;
TDescriptorObserver InstalledObserver;
TSaveKeyFunction InstalledSave;
TVolumeQuery InstalledVolumeQuery;
TSecurityQuery InstalledSecurityQuery;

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

void SetVolumeQuery(TVolumeQuery query) {
  InstalledVolumeQuery = std::move(query);
}

void SetSecurityQuery(TSecurityQuery query) {
  InstalledSecurityQuery = std::move(query);
}

namespace {

// Without the program's folder the copies would go to \Temp of the current drive.
bool ProgramFolderKnown(const std::wstring& applicationFolder) {
  return !applicationFolder.empty() && applicationFolder != L"\\";
}

// Creates the folder with the list that the copies need; the error code when that fails.
DWORD CreateProtectedFolder(const std::wstring& bare) {
  const TDescriptor descriptor(TempFolderAccess);
  Observe(bare, descriptor);
  SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
  if (CreateDirectoryW(bare.c_str(), &security)) return ERROR_SUCCESS;
  return GetLastError();
}

// What may change the folder's contents or its protection.
const ACCESS_MASK WriteRights = GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                WRITE_OWNER;

std::wstring AccountName(PSID sid) {
  wchar_t name[256] = {};
  wchar_t domain[256] = {};
  DWORD nameLength = 256, domainLength = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
    return domainLength > 0 && domain[0] != L'\0' ? std::wstring(domain) + L"\\" + name : std::wstring(name);
  }
  wchar_t* text = nullptr;
  std::wstring result = L"an unknown account";
  if (ConvertSidToStringSidW(sid, &text)) result = text;
  LocalFree(text);
  return result;
}

// The account that runs the program, when it is an administrator: Wine shows every file as its
// own, and on Windows it is the administrator at work, not someone else.
class TRunningAdministrator {
 public:
  TRunningAdministrator() {
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    BOOL member = FALSE;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
        !CheckTokenMembership(nullptr, administrators, &member) || !member) {
      return;
    }
    tbase::KernelHandle token;
    DWORD length = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &length);
    user_.resize(length);
    if (length == 0 || !GetTokenInformation(token.get(), TokenUser, user_.data(), length, &length)) user_.clear();
  }
  bool Is(PSID sid) const {
    return !user_.empty() && EqualSid(reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid, sid);
  }

 private:
  std::vector<BYTE> user_;
};

bool TrustedAccount(PSID sid, const TRunningAdministrator& running) {
  return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || running.Is(sid);
}

// Entries for these stand for the owner or for whoever creates something inside; on the folder
// itself they grant nobody else anything.
bool Placeholder(PSID sid) {
  return IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorGroupSid) ||
         IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

// Why a folder with this owner and access list must not hold copies of the hives; empty when it
// may. Only who is let in counts: entries that deny, audit or are handed down only are no grant.
std::wstring ForeignAccess(const std::wstring& security) {
  if (security.empty()) return L"its owner and access list cannot be read";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(security.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return L"its owner and access list cannot be read";
  }
  const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
  const TRunningAdministrator running;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
    return L"it has no owner";
  }
  if (!TrustedAccount(owner, running)) return L"it belongs to " + AccountName(owner);
  BOOL present = FALSE;
  PACL list = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) || !present || list == nullptr) {
    return L"it has no access list, which lets everyone write to it";
  }
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) return L"its access list cannot be read";
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    if (header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
        header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE) {
      return L"its access list holds an entry that cannot be judged";
    }
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) continue;
    // Both kinds keep the mask and the account at the same places.
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & WriteRights) != 0 && !TrustedAccount(sid, running) && !Placeholder(sid)) {
      return L"its access list lets " + AccountName(sid) + L" write to it";
    }
  }
  return {};
}

// The copies hold the password hashes of the hives, and only access lists keep them from other
// accounts.
void RefuseVolumeWithoutAccessLists(const std::wstring& applicationFolder) {
  std::wstring fileSystem;
  bool accessLists = false;
  const bool known = InstalledVolumeQuery ? InstalledVolumeQuery(applicationFolder, fileSystem, accessLists)
                                          : WindowsVolume(applicationFolder, fileSystem, accessLists);
  if (!known) {
    throw fw::Exception(L"Error: the file system of the program's folder " + applicationFolder +
                        L" cannot be determined, so the compacted copies of the registry, which hold its "
                        L"password hashes, could not be protected. No hive is saved.");
  }
  if (!accessLists) {
    throw fw::Exception(L"Error: the program's folder " + applicationFolder + L" lies on a " +
                        (fileSystem.empty() ? std::wstring(L"volume") : fileSystem + L" volume") +
                        L", which keeps no access lists: the compacted copies of the registry would hold its "
                        L"password hashes readable by everyone. Move the program to an NTFS drive. No hive is "
                        L"saved.");
  }
}

}  // namespace

std::wstring TempFolderIn(const std::wstring& applicationFolder) {
  if (!ProgramFolderKnown(applicationFolder)) {
    throw fw::Exception(L"Error: the program's folder cannot be determined; no hive is saved");
  }
  return applicationFolder + L"Temp\\";
}

std::wstring TempFolderPath() {
  return TempFolderIn(kx::TBApplicationPaths::GetApplicationFolder());
}

bool MakeTempFolder() {
  const std::wstring application = kx::TBApplicationPaths::GetApplicationFolder();
  if (!ProgramFolderKnown(application)) return false;
  const std::wstring bare = WithoutTrailingBackslash(TempFolderIn(application));
  if (GetFileAttributesW(bare.c_str()) == INVALID_FILE_ATTRIBUTES) CreateProtectedFolder(bare);
  return GetFileAttributesW(bare.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring PrepareTempFolder() {
  const std::wstring application = kx::TBApplicationPaths::GetApplicationFolder();
  const std::wstring folder = TempFolderIn(application);
  const std::wstring bare = WithoutTrailingBackslash(folder);
  RefuseVolumeWithoutAccessLists(application);
  DWORD attributes = GetFileAttributesW(bare.c_str());
  bool made = false;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = CreateProtectedFolder(bare);
    if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS) {
      throw fw::EInOutError(L"Error: the folder " + bare + L" cannot be created: " + fw::SysErrorMessage(error), error);
    }
    // Made by someone else in the meantime, it is judged like any folder that was there.
    made = error == ERROR_SUCCESS;
    attributes = GetFileAttributesW(bare.c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw fw::Exception(L"Error: " + bare + L" is not a folder");
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw fw::Exception(L"Error: the folder " + bare + L" is a link; no hive is saved into it");
  }
  if (!made) {
    // The list of a folder that was already there is left as it is: it may be a folder that
    // others use as well, such as C:\Temp for a program at a drive's root. Whoever else may
    // write into it could swap a copy for a hive of their own before Windows takes it.
    const std::wstring reason =
        ForeignAccess(InstalledSecurityQuery ? InstalledSecurityQuery(bare) : WindowsSecurity(bare));
    if (!reason.empty()) {
      throw fw::Exception(L"Error: the folder " + bare + L" was there before and " + reason +
                          L"; no hive is saved into it. Delete the folder, or let only SYSTEM and Administrators "
                          L"change it, and try again.");
    }
  }
  return folder;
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
      WithPrivileges(kx::TBPrivileges::Backup, kx::TBPrivileges::Restore, [&] { CompactHive(Hives[i], TSaveFormat::Latest); });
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
  if (!hive.PathFailure.empty()) line += L" (its file was not found: " + hive.PathFailure + L")";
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

}  // namespace tessa
