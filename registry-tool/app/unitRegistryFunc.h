// The hive table and the hive engine: lists the hives that Windows has loaded, writes a compacted
// copy of each with the registry's own save call, and has Windows put the copies in place of the
// hive files at the next system start.
//
// The table has no lock: one activity uses it at a time (an analysis thread writes it only while
// the window thread waits for it).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessa {

// One registry hive.
struct THive {
  std::wstring HiveName;     // hivelist value name with a canonical prefix
  std::wstring LogicalPath;  // hive file with a drive letter; the device path when no mapping worked
  std::wstring MapPath;      // hive file as hivelist gives it, on an NT device
  std::wstring TempPath;     // the compacted copy, Temp\BREG<index>.tstmp
  int64_t HiveSize = 0;      // bytes when the table was loaded; -1 when the file cannot be found
  int64_t NewSize = 0;       // bytes of the compacted copy when it was written
  HKEY RootKey = nullptr;    // HKEY_LOCAL_MACHINE or HKEY_USERS
  std::wstring Key;          // the hive's root key below RootKey
  bool Compacted = false;    // a copy was written since the table was loaded
  bool ValidFile = false;    // the hive file exists at LogicalPath
  // Last write time of the copy right after it was saved. With NewSize it tells whether the file
  // at TempPath is still the copy this program wrote when it is handed to Windows.
  uint64_t CopyWriteTime = 0;
};

// LoadHives keeps at most this many hives and ignores further hivelist values.
inline constexpr size_t HiveCapacity = 16;

extern std::vector<THive> Hives;
// Set once at start from the WOW64 test: every hive key is then opened in the 64-bit view.
extern bool Use64BitView;
// Device part of the Windows folder's path, learned by the first hive found in the Windows folder.
extern std::wstring WindowsDevicePrefix;

// What takes effect only at the next system start, or ends the session. Under Wine neither can
// be observed (the replacement call does nothing, a restart kills every process of the prefix),
// so tests install a recording double.
class TRestartActions {
 public:
  virtual ~TRestartActions() = default;
  // Has Windows start with newFile as the hive behind key and keep the running hive file as
  // oldFile. Returns a Windows error code, 0 for success.
  virtual LONG ReplaceHive(HKEY key, const std::wstring& newFile, const std::wstring& oldFile) = 0;
  // A forced restart; false when Windows refused it.
  virtual bool Reboot() = 0;
};

TRestartActions& RestartActions();
// Installs actions for tests; nullptr restores the real calls. The caller keeps ownership.
void SetRestartActions(TRestartActions* actions);

// Enables or disables one privilege of the process token and throws when that fails. The engine
// makes every such call through it, so tests can see the order and make one call fail.
using TPrivilegeSwitch = std::function<void(const std::wstring& name, bool enable)>;
// An empty switch restores the real one.
void SetPrivilegeSwitch(TPrivilegeSwitch privilegeSwitch);

// Sees every security descriptor that the engine gives to the Temp folder or to a compacted copy,
// just before it is applied. Wine keeps of a descriptor only what Unix permissions can say, so
// tests check the rest of it here. An empty observer removes it.
using TDescriptorObserver = std::function<void(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor)>;
void SetDescriptorObserver(TDescriptorObserver observer);

// Rebuilds the table from hivelist; false only when hivelist cannot be opened, and then the
// table is left as it was. IncludeEmpty keeps hives whose file has zero bytes.
bool LoadHives(bool IncludeEmpty);
void ClearHives();
// Sum of HiveSize over all entries, or over the compacted ones only.
int64_t TotalHiveSize(bool OnlyCompacted);

enum class TSaveFormat {
  Latest,   // RegSaveKeyExW with REG_LATEST_FORMAT
  Standard  // RegSaveKeyW
};
// Writes the compacted copy of one hive to its TempPath and gives the copy an access list of
// SYSTEM and Administrators only. Needs the backup and restore privileges enabled by the caller
// and the Temp folder prepared (PrepareTempFolder). True when saved and protected.
bool CompactHive(THive& hive, TSaveFormat format);
// Compacts every hive; throws when the Temp folder cannot be prepared or a privilege cannot be
// set. Always true otherwise.
bool CompactHives();
// Schedules the replacement of every compacted hive. scheduled is emptied first and receives the
// index of each hive right when Windows accepts it, so after an error it still names the hives
// that Windows will swap at the next start. Copies that were not scheduled are deleted and their
// entries are no longer compacted.
void ReplaceHives(std::vector<size_t>& scheduled);

// What DefragFromCommandLine did, filled in as it goes: after an error it tells how far it came.
struct TDefragReport {
  bool HivelistRead = false;
  std::vector<size_t> Compacted;  // entries whose copy was written
  std::vector<size_t> Scheduled;  // entries that Windows swaps at the next start
  std::vector<size_t> Refused;    // compacted but not scheduled; their copies are deleted
  bool RestartRefused = false;
};
// Loads, compacts and replaces the hives, then restarts when Reboot is true and at least one
// hive was scheduled. False when hivelist could not be read, when hives were compacted and none
// was scheduled, or when the restart was refused. Errors of the privileges and the Temp folder
// are thrown; the copies of a compaction that an error ended are deleted first.
bool DefragFromCommandLine(bool Reboot, TDefragReport& report);
// -DEFRAG without a progress window: DefragFromCommandLine with a line through writeLine for
// each refused hive, for a failure, and after an error for each hive scheduled before it.
// Returns the exit code: 1 when an error ended it or DefragFromCommandLine gave false, else 0.
int RunCommandLineDefrag(bool Reboot, const std::function<void(const std::wstring&)>& writeLine);

// The folder of the compacted copies, beside the program, with a trailing backslash. Nothing is
// created. Throws fw::Exception when the program's folder cannot be determined.
std::wstring TempFolderPath();
// The same for a given program folder ("\" when it could not be determined).
std::wstring TempFolderIn(const std::wstring& applicationFolder);
// Makes the Temp folder ready for copies of the hives, which hold password hashes: creates it
// with an access list of SYSTEM and Administrators only when it is missing, and refuses a link
// or a file. An existing folder keeps its access list: the program may lie at a drive's root, and
// the folder is then C:\Temp, which others use too. Throws fw::Exception when it is impossible.
std::wstring PrepareTempFolder();

// Helpers of LoadHives, reachable for tests.
std::wstring NormalizeHiveName(const std::wstring& name);
void SplitRootKey(THive& hive);
std::wstring DeviceToDrivePath(const std::wstring& path);
std::wstring WindowsFolderFallback(const std::wstring& path);
bool CanOpenHiveKey(const THive& hive);

}  // namespace tessa
