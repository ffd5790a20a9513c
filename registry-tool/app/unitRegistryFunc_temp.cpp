// The hive engine's Temp folder: made with an access list of its own, and refused when it lies on
// a volume without access lists or when someone else may write into it, since the compacted
// copies hold the hives' password hashes.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <utility>
#include <vector>

#include "handleowners.h"
#include "kx_paths.h"
#include "sysutils.h"
#include "unitRegistryFunc.h"
#include "unitRegistryFunc_parts.h"

namespace tessa {

namespace {

using detail::Observe;
using detail::TDescriptor;
using detail::WithoutTrailingBackslash;

// SYSTEM and Administrators, inherited by everything created inside, nothing from above.
const wchar_t* const TempFolderAccess = L"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)";

TVolumeQuery InstalledVolumeQuery;
TSecurityQuery InstalledSecurityQuery;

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

void SetVolumeQuery(TVolumeQuery query) {
  InstalledVolumeQuery = std::move(query);
}

void SetSecurityQuery(TSecurityQuery query) {
  InstalledSecurityQuery = std::move(query);
}

}  // namespace tessa
