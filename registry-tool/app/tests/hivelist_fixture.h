// Test hives in the test's own Wine prefix: hivelist values, hive files under C:\tessatest and the
// keys the values name, all removed again when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "unitRegistryFunc.h"

namespace tessatest {

inline const wchar_t* const HivelistKey = L"SYSTEM\\CurrentControlSet\\Control\\hivelist";
inline const wchar_t* const TestFolder = L"C:\\tessatest";
// C: of a Wine prefix.
inline const wchar_t* const SystemVolume = L"\\Device\\HarddiskVolume1";

struct THiveSpec {
  // name: last part of the key and of the file; fileBytes -1: no file; userHive: below
  // HKEY_USERS instead of HKEY_LOCAL_MACHINE; device: the volume in the value's data, empty: C:'s.
  THiveSpec(std::wstring name, int64_t fileBytes = 1000, bool key = true, bool userHive = false,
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
  bool rebootResult = true;
  bool throwOnReplace = false;
};

std::wstring KeyName(HKEY key);
bool FileExists(const std::wstring& path);
int64_t FileSize(const std::wstring& path);
std::string ReadFile(const std::wstring& path);
void WriteFile(const std::wstring& path, const std::string& bytes);
bool PrivilegeEnabled(const wchar_t* name);
void DeleteKeyTree(HKEY root, const std::wstring& path);

class HivelistTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A hivelist value "\REGISTRY\MACHINE\SOFTWARE\TessalineTest\<name>" (or the user root's)
  // whose data is C:\tessatest\<name> on the system volume, with the file and key asked for.
  std::wstring AddHive(const THiveSpec& spec);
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
};

}  // namespace tessatest
