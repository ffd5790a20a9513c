/*
 * Support for tests that use the system hive list. HivelistTest adds values to that registry key,
 * together with matching test keys and hive files. It removes everything it made before and after
 * each test, recognising its own values by name. SetUp installs recorders in place of the restart
 * actions, the privilege switch and the security descriptor writes; TearDown removes them again
 * before cleaning up. The file and key helpers let tests inspect what the code under test left
 * behind.
 */
#include "hivelist_fixture.h"

#include <sddl.h>

#include <stdexcept>

#include "handleowners.h"
#include "kx_win.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace tessatest {

namespace {

// Test keys under HKLM and HKU; IsTestValue finds hive list values by these markers.
const wchar_t* const MachineTestKey = L"SOFTWARE\\TessalineTest";
const wchar_t* const UserTestKey = L"TessalineTest";

void OpenHivelist(tbase::RegKey& key) {
  // Creates the key when it is absent, so this also restores a hive list that a test deleted; any
  // failure throws with the registry error code.
  LONG rc =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, HivelistKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
  if (rc != ERROR_SUCCESS) throw std::runtime_error("hivelist cannot be opened: " + std::to_string(rc));
}

bool IsTestValue(const std::wstring& name) {
  return name.find(L"TessalineTest") != std::wstring::npos || name.find(L"tessatest") != std::wstring::npos;
}

}  // namespace

// Asks ntdll for the kernel's full name of an open key, since the Win32 registry API has no call
// for it. The reply begins with a ULONG byte count followed by the UTF-16 name, which has no
// terminating null. Any failure gives an empty string.
std::wstring KeyName(HKEY key) {
  using NtQueryKeyFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<NtQueryKeyFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
  if (query == nullptr) return {};
  alignas(ULONG) unsigned char buffer[2048] = {};
  ULONG length = 0;
  const int keyNameInformation = 3;
  if (query(key, keyNameInformation, buffer, sizeof(buffer), &length) != 0) return {};
  ULONG bytes = *reinterpret_cast<ULONG*>(buffer);
  return std::wstring(reinterpret_cast<wchar_t*>(buffer + sizeof(ULONG)), bytes / sizeof(wchar_t));
}

LONG TRecordingRestart::ReplaceHive(HKEY key, const std::wstring& newFile, const std::wstring& oldFile) {
  // The call is recorded before any failure is simulated, and records whether the old file existed
  // before this call.
  calls.push_back({KeyName(key), newFile, oldFile, FileExists(oldFile)});
  if (throwOnReplace) throw std::runtime_error("replacement double failed");
  LONG rc = result;
  // Any refused new file turns the result into ERROR_ACCESS_DENIED, whatever result was set.
  for (const std::wstring& file : refused) {
    if (file == newFile) rc = ERROR_ACCESS_DENIED;
  }
  if (rc == ERROR_SUCCESS) {
    // On success the old file is written, as if the system had kept the hive there.
    WriteFile(oldFile, "hive file as Windows keeps it");
  } else if (oldFileOnFailure) {
    WriteFile(oldFile, "left by Windows");
  }
  return rc;
}

void TRecordingPrivileges::Install() {
  tessa::SetPrivilegeSwitch([this](const std::wstring& name, bool enable) {
    calls.push_back({name, enable});
    // failAt is the zero-based index of the call that fails: with failAt 0 the first call throws.
    if (calls.size() - 1 == failAt) {
      // A failed disabling is made anyway, so that no test leaves a privilege enabled.
      if (!enable) kx::TBPrivileges::SetPrivilege(name, false);
      throw fw::EOSError(fw::SysErrorMessage(ERROR_NOT_ALL_ASSIGNED), ERROR_NOT_ALL_ASSIGNED);
    }
    kx::TBPrivileges::SetPrivilege(name, enable);
  });
}

void TRecordingPrivileges::Remove() {
  tessa::SetPrivilegeSwitch({});
}

// Copies the type, flags, mask and SID text of each DACL entry, plus the protected bit. A missing
// or null DACL gives no entries, and a SID that cannot be converted is recorded as an empty text.
TRecordedDescriptor Describe(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
  TRecordedDescriptor recorded;
  recorded.path = path;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present && dacl != nullptr) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      wchar_t* sid = nullptr;
      ConvertSidToStringSidW(&allowed->SidStart, &sid);
      recorded.aces.push_back(
          {allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask, sid != nullptr ? sid : L""});
      LocalFree(sid);
    }
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    recorded.protectedList = (control & SE_DACL_PROTECTED) != 0;
  }
  return recorded;
}

void RecordDescriptors(std::vector<TRecordedDescriptor>& into) {
  // The lambda holds a reference to into, so that vector must outlive recording until
  // StopRecordingDescriptors.
  tessa::SetDescriptorObserver([&into](const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
    into.push_back(Describe(path, descriptor));
  });
}

void StopRecordingDescriptors() {
  tessa::SetDescriptorObserver({});
}

// deleted records whether removing the key succeeded; the destructor creates the key again either
// way, without its former values.
TMissingHivelist::TMissingHivelist() : deleted(RegDeleteKeyW(HKEY_LOCAL_MACHINE, HivelistKey) == ERROR_SUCCESS) {}

TMissingHivelist::~TMissingHivelist() {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, HivelistKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    RegCloseKey(key);
  }
}

bool TRecordingRestart::Reboot() {
  ++reboots;
  return rebootResult;
}

bool FileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // A directory at the path counts as absent.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA facts;
  // -1 when the file cannot be queried, for example because it does not exist.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts)) return -1;
  return (static_cast<int64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
}

// An unopenable file gives an empty string; reading stops at end of file, when a read returns 0
// bytes, or on a read error.
std::string ReadFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // This ASSERT returns only from this helper; the calling test carries on.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << tbase::WideToUtf8(path);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Both results are ignored, so a key that is already gone is not an error.
void DeleteKeyTree(HKEY root, const std::wstring& path) {
  RegDeleteTreeW(root, path.c_str());
  RegDeleteKeyW(root, path.c_str());
}

void HivelistTest::SetUp() {
  // Clears what an earlier, interrupted run may have left before anything new is made.
  RemoveLeftovers();
  CreateDirectoryW(TestFolder, nullptr);
  tessa::ClearHives();
  tessa::Use64BitView = false;
  tessa::WindowsDevicePrefix.clear();
  // As program start does.
  tessa::MakeTempFolder();
  tessa::SetRestartActions(&restart);
  privileges.Install();
  RecordDescriptors(descriptors);
}

void HivelistTest::TearDown() {
  // The recorder holds a reference to this fixture's vector, so it is removed first; the other
  // hooks are reset so the next test starts with the defaults.
  StopRecordingDescriptors();
  TRecordingPrivileges::Remove();
  tessa::SetSaveKeyFunction({});
  tessa::SetVolumeQuery({});
  tessa::SetSecurityQuery({});
  tessa::SetRestartActions(nullptr);
  tessa::ClearHives();
  RemoveLeftovers();
}

void HivelistTest::RemoveLeftovers() {
  tbase::RegKey hivelist;
  OpenHivelist(hivelist);
  // All names are collected first, because deleting values during RegEnumValueW would shift the
  // indexes and skip entries.
  std::vector<std::wstring> names;
  wchar_t name[1024];
  for (DWORD index = 0;; ++index) {
    // Reset on each pass, because RegEnumValueW replaces it with the length of the name it
    // returns.
    DWORD length = 1024;
    if (RegEnumValueW(hivelist.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  for (const std::wstring& n : names) {
    if (IsTestValue(n)) RegDeleteValueW(hivelist.get(), n.c_str());
  }
  DeleteKeyTree(HKEY_LOCAL_MACHINE, MachineTestKey);
  DeleteKeyTree(HKEY_USERS, UserTestKey);
  WIN32_FIND_DATAW found;
  const std::wstring folder = std::wstring(TestFolder) + L"\\";
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // Attributes are cleared first, so read-only files can be deleted too.
      SetFileAttributesW((folder + found.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(TestFolder);
  RemoveCopies(tessa::TempFolderPath());
}

void HivelistTest::RemoveCopies(const std::wstring& tempFolder) {
  WIN32_FIND_DATAW found;
  // Removes the compacted copies that the code under test writes into the temp folder.
  HANDLE search = FindFirstFileW((tempFolder + L"BREG*.tstmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    DeleteFileW((tempFolder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

std::wstring HivelistTest::FilePath(const std::wstring& name) {
  return std::wstring(TestFolder) + L"\\" + name;
}

std::wstring HivelistTest::KeyPath(const std::wstring& name) {
  return std::wstring(MachineTestKey) + L"\\" + name;
}

std::wstring HivelistTest::MachineValueName(const std::wstring& name) {
  return L"\\REGISTRY\\MACHINE\\" + KeyPath(name);
}

std::wstring HivelistTest::DeviceData(const std::wstring& name, const std::wstring& device) {
  // Example: DeviceData(L"Sam", SystemVolume) gives SystemVolume followed by \tessatest\Sam.
  return device + L"\\tessatest\\" + name;
}

void HivelistTest::AddValue(const std::wstring& name, DWORD type, const void* data, DWORD size) {
  tbase::RegKey hivelist;
  OpenHivelist(hivelist);
  ASSERT_EQ(RegSetValueExW(hivelist.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

void HivelistTest::AddText(const std::wstring& name, const std::wstring& data, DWORD type) {
  // The byte count includes the terminating null, as REG_SZ data needs.
  AddValue(name, type, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// Example: a machine hive named Sam has the key SOFTWARE\TessalineTest\Sam, the value name
// \REGISTRY\MACHINE\SOFTWARE\TessalineTest\Sam and a file of 'h' bytes in the test folder. A
// negative size writes no file, and an empty device means SystemVolume.
std::wstring HivelistTest::AddHive(const THiveSetup& setup) {
  const HKEY root = setup.userHive ? HKEY_USERS : HKEY_LOCAL_MACHINE;
  const std::wstring keyPath = setup.userHive ? std::wstring(UserTestKey) + L"\\" + setup.name : KeyPath(setup.name);
  const std::wstring valueName = (setup.userHive ? L"\\REGISTRY\\USER\\" : L"\\REGISTRY\\MACHINE\\") + keyPath;
  if (setup.key) {
    tbase::RegKey key;
    EXPECT_EQ(RegCreateKeyExW(root, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr),
              ERROR_SUCCESS);
    const std::wstring text = L"value of " + setup.name;
    RegSetValueExW(key.get(), L"Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  if (setup.fileBytes >= 0) WriteFile(FilePath(setup.name), std::string(static_cast<size_t>(setup.fileBytes), 'h'));
  AddText(valueName, DeviceData(setup.name, setup.device.empty() ? SystemVolume : setup.device));
  return valueName;
}

// Returns the first hive whose key ends with keyTail, or null. The pointer refers into
// tessa::Hives and is only valid until that table changes.
const tessa::THive* HivelistTest::Find(const std::wstring& keyTail) {
  for (const tessa::THive& hive : tessa::Hives) {
    if (hive.Key.size() >= keyTail.size() &&
        hive.Key.compare(hive.Key.size() - keyTail.size(), keyTail.size(), keyTail) == 0) {
      return &hive;
    }
  }
  return nullptr;
}

}  // namespace tessatest
