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

// Which file a path named, and how it was: a file put in its place, even with the same size and
// time, has another index, and one on another volume another serial number.
struct TFileIdentity {
  uint32_t VolumeSerial = 0;
  uint64_t FileIndex = 0;
  int64_t Size = -1;
  uint64_t WriteTime = 0;
  bool operator==(const TFileIdentity&) const = default;
};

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
  // The copy right after it was saved: whether the file at TempPath is still the copy this
  // program wrote when it is handed to Windows.
  TFileIdentity CopyIdentity;
  // Why the hive file's drive path could not be worked out, when an error stopped the search.
  std::wstring PathFailure;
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

// Saves a hive key into a new file, with the file's security attributes (nullptr: what the folder
// hands down). Returns a Windows error code. Wine refuses any security attributes with
// ERROR_UNKNOWN_REVISION, so tests that must see them install a recording double; an empty
// function restores the real save calls.
using TSaveKeyFunction =
    std::function<LONG(HKEY key, const std::wstring& file, SECURITY_ATTRIBUTES* security, TSaveFormat format)>;
void SetSaveKeyFunction(TSaveKeyFunction save);

// The file system of the volume that holds path, and whether it keeps access lists; false when
// the volume cannot be asked. Wine shows every volume as NTFS, so tests pretend FAT through it.
using TVolumeQuery = std::function<bool(const std::wstring& path, std::wstring& fileSystem, bool& accessLists)>;
void SetVolumeQuery(TVolumeQuery query);

// The owner and access list of an existing file or folder in the text form of security
// descriptors ("O:...D:..."); empty when they cannot be read. Wine shows every file as owned by
// the account that runs the program, so tests give other owners through it.
using TSecurityQuery = std::function<std::wstring(const std::wstring& path)>;
void SetSecurityQuery(TSecurityQuery query);

// Writes the compacted copy of one hive to its TempPath. The copy is created with an access list
// of SYSTEM and Administrators only, which is set on it again after the save. Needs the backup and
// restore privileges enabled by the caller and the Temp folder prepared (PrepareTempFolder). True
// when saved and protected.
bool CompactHive(THive& hive, TSaveFormat format);

// Called before each hive is compacted, with its index and the table's length. The progress
// window shows the hive and processes its messages here; the table may be emptied meanwhile.
using TCompactionProgress = std::function<void(size_t index, size_t count)>;
// Compacts every hive; throws when the Temp folder cannot be prepared or a privilege cannot be
// set. Always true otherwise.
bool CompactHives();
// CompactHives with a call of progress before each hive. Throws as CompactHives does, after
// deleting every copy of the table; always true otherwise. A progress call that empties the table
// ends the compaction, and the copies written until then are deleted.
bool CompactHivesWithProgress(const TCompactionProgress& progress);
// Schedules the replacement of every compacted hive. scheduled is emptied first and receives the
// index of each hive right when Windows accepts it, so after an error it still names the hives
// that Windows will swap at the next start. Copies that were not scheduled are deleted and their
// entries are no longer compacted.
void ReplaceHives(std::vector<size_t>& scheduled);

// Where Windows keeps the replaced hive file: beside it, under its name with ".tsbkp" appended.
std::wstring HiveBackupPath(const THive& hive);

// One defragmentation from the hive list to the restart.
struct TDefragRequest {
  // False when the table holds the copies of an analysis already (the defragmentation window).
  bool LoadAndCompact = true;
  TCompactionProgress Progress;
  // The backups beside the hives scheduled now are deleted: the user keeps none.
  bool DeleteBackups = false;
  // A forced restart once a hive is scheduled.
  bool Reboot = false;
};

// What a defragmentation did, filled in as it goes: after an error it tells how far it came.
struct TDefragOutcome {
  bool HivelistRead = false;
  std::vector<size_t> Compacted;  // entries whose copy was written
  std::vector<size_t> Scheduled;  // entries that Windows swaps at the next start
  std::vector<size_t> Refused;    // compacted but not scheduled; their copies are deleted
  // HiveSize and NewSize summed over the scheduled entries: what the restart will save.
  int64_t ScheduledHiveSize = 0;
  int64_t ScheduledNewSize = 0;
  bool Restarted = false;  // Windows accepted the restart
  bool RestartRefused = false;
};

// Loads and compacts the hives when asked, schedules the replacements, deletes the backups when
// asked, and restarts when asked and a hive was scheduled. False when hivelist could not be read,
// when no hive was scheduled, or when the restart was refused. Errors of the privileges and the
// Temp folder are thrown; the copies of a compaction that an error ended are deleted first, and
// the backups beside hives scheduled before an error are still deleted when asked.
bool DefragmentHives(const TDefragRequest& request, TDefragOutcome& outcome);

// The error of a defragmentation that scheduled nothing.
extern const wchar_t* const NothingScheduledText;

// Writes one line of an unattended run's report.
using TLineWriter = std::function<void(const std::wstring& line)>;
// -DEFRAG, with or without its progress window: DefragmentHives with a line through writeLine for
// each refused hive, for a failure, and after an error for each hive scheduled before it.
// Returns the exit code: 1 when an error ended it or DefragmentHives gave false, else 0. outcome
// tells whether the restart was accepted.
int DefragFromCommandLine(bool Reboot, const TLineWriter& writeLine, const TCompactionProgress& progress,
                          TDefragOutcome& outcome);

// The folder of the compacted copies, beside the program, with a trailing backslash. Nothing is
// created. Throws fw::Exception when the program's folder cannot be determined.
std::wstring TempFolderPath();
// The same for a given program folder ("\" when it could not be determined).
std::wstring TempFolderIn(const std::wstring& applicationFolder);
// Creates the Temp folder with an access list of SYSTEM and Administrators only when it is
// missing. False when it is not there afterwards; PrepareTempFolder then says why.
bool MakeTempFolder();
// Makes the Temp folder ready for copies of the hives, which hold password hashes, and throws
// fw::Exception with an "Error: ..." text where that is impossible: the program's volume keeps no
// access lists, the folder cannot be made, is a link or a file, or was there already with an owner
// other than SYSTEM, Administrators or the account that runs the program, or with an access list
// that lets anyone else write to it. An existing folder's list is left as it is.
std::wstring PrepareTempFolder();

// Helpers of LoadHives, reachable for tests.
std::wstring NormalizeHiveName(const std::wstring& name);
void SplitRootKey(THive& hive);
// Empty when no drive holds the device; failure, when given, receives the reason of an error that
// stopped the search.
std::wstring DeviceToDrivePath(const std::wstring& path, std::wstring* failure = nullptr);
std::wstring WindowsFolderFallback(const std::wstring& path);
bool CanOpenHiveKey(const THive& hive);

}  // namespace tessa
