// Test hives in the test's own Wine prefix: hivelist values, hive files under C:\tessatest and the
// keys the values name, all removed again when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/privileges.h"
#include "unitRegistryFunc.h"

namespace tessatest {

inline const wchar_t* const HivelistKey = L"SYSTEM\\CurrentControlSet\\Control\\hivelist";
inline const wchar_t* const TestFolder = L"C:\\tessatest";
// C: of a Wine prefix.
inline const wchar_t* const SystemVolume = L"\\Device\\HarddiskVolume1";

struct THiveSetup {
  // name: last part of the key and of the file; fileBytes -1: no file; userHive: below
  // HKEY_USERS instead of HKEY_LOCAL_MACHINE; device: the volume in the value's data, empty: C:'s.
  THiveSetup(std::wstring name, int64_t fileBytes = 1000, bool key = true, bool userHive = false,
             std::wstring device = {})
      : name(std::move(name)), fileBytes(fileBytes), key(key), userHive(userHive), device(std::move(device)) {}
  std::wstring name;
  int64_t fileBytes;
  bool key;
  bool userHive;
  std::wstring device;
};

// Records what the engine hands to Windows, and on success leaves the old file behind as
// Windows would.
class TRecordingRestart : public tessa::TRestartActions {
 public:
  struct TCall {
    std::wstring keyName;  // as the kernel names the key, "\REGISTRY\MACHINE\..."
    std::wstring newFile;
    std::wstring oldFile;
    bool oldFileExisted = false;
  };
  LONG ReplaceHive(HKEY key, const std::wstring& newFile, const std::wstring& oldFile) override;
  bool Reboot() override;

  std::vector<TCall> calls;
  int reboots = 0;
  LONG result = ERROR_SUCCESS;
  // Copies whose replacement fails with ERROR_ACCESS_DENIED whatever result says.
  std::vector<std::wstring> refused;
  // A failing replacement still leaves a file under the old file's name.
  bool oldFileOnFailure = false;
  bool rebootResult = true;
  bool throwOnReplace = false;
};

// Records every privilege switch that the engine makes and passes it on to the real one, except
// the call with the index failAt, which fails as for a privilege that the token does not hold.
class TRecordingPrivileges {
 public:
  struct TCall {
    std::wstring name;
    bool enable;
    bool operator==(const TCall& other) const { return name == other.name && enable == other.enable; }
  };
  void Install();
  static void Remove();

  std::vector<TCall> calls;
  size_t failAt = static_cast<size_t>(-1);
};

// A descriptor that the engine applied: its access list and whether that list is protected
// from what the parent folder hands down.
struct TRecordedDescriptor {
  struct TAce {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::wstring sid;  // S-1-5-18 ...
  };
  std::wstring path;
  std::vector<TAce> aces;
  bool protectedList = false;
};
TRecordedDescriptor Describe(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor);
void RecordDescriptors(std::vector<TRecordedDescriptor>& into);
void StopRecordingDescriptors();

// Deletes the hivelist key for the guard's life and makes it again, empty, afterwards.
class TMissingHivelist {
 public:
  TMissingHivelist();
  ~TMissingHivelist();
  TMissingHivelist(const TMissingHivelist&) = delete;
  TMissingHivelist& operator=(const TMissingHivelist&) = delete;
  const bool deleted;
};

std::wstring KeyName(HKEY key);
bool FileExists(const std::wstring& path);
int64_t FileSize(const std::wstring& path);
std::string ReadFile(const std::wstring& path);
void WriteFile(const std::wstring& path, const std::string& bytes);
void DeleteKeyTree(HKEY root, const std::wstring& path);

class HivelistTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A hivelist value "\REGISTRY\MACHINE\SOFTWARE\TessalineTest\<name>" (or the user root's)
  // whose data is C:\tessatest\<name> on the system volume, with the file and key asked for.
  std::wstring AddHive(const THiveSetup& setup);
  void AddValue(const std::wstring& name, DWORD type, const void* data, DWORD size);
  void AddText(const std::wstring& name, const std::wstring& data, DWORD type = REG_SZ);
  static std::wstring FilePath(const std::wstring& name);
  static std::wstring KeyPath(const std::wstring& name);
  static std::wstring MachineValueName(const std::wstring& name);
  static std::wstring DeviceData(const std::wstring& name, const std::wstring& device = SystemVolume);
  // Removes what earlier runs or tests left: test values in hivelist, copies in Temp.
  static void RemoveLeftovers();
  static void RemoveCopies(const std::wstring& tempFolder);
  static const tessa::THive* Find(const std::wstring& keyTail);

  TRecordingRestart restart;
  TRecordingPrivileges privileges;
  std::vector<TRecordedDescriptor> descriptors;
};

}  // namespace tessatest
