// The temporary files and folders of the profile tool, and what runs that were ended half-way
// left of them.
//
// A backup builds its archive beside the old one and writes its index into a folder under the
// temporary folder; a restore writes every file beside its target before it takes the target's
// place. A run that is killed leaves all of these behind. Each name tells which process made it,
// so that a later run can tell the files of a run that is gone from those of one that still
// works: a file's name carries the process id and the process's start time (ids are used again),
// an index folder's name the process id, and its creation time the rest. A restore writes all
// over a mail store, far too large to be searched, so every run also keeps a list of the folders
// it makes files in, "folders-<id>-<start>.txt" beside the index folders, and a later run looks
// only in the folders that the lists of gone runs name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diskname.h"
#include "handleowners.h"
#include "pathname.h"
#include "utf8codec.h"
#include "wizardui.h"

namespace kestrelle {

// The program's own folder under the temporary folder, with a trailing backslash, which holds the
// folders of the runs (NewRunFolder); no file of the user's is ever overwritten there.
TPath IndexCopyFolder();
// A new folder below IndexCopyFolder() that belongs to this run alone, with a trailing backslash:
// kind ("backup", "restore"), then the process id, the tick count and a counter, so that two
// copies of the program, or two runs of one, never share one. Empty when it cannot be made.
TPath NewRunFolder(std::string_view kind);

// One process among all that ran on the machine.
struct TRunOwner {
  uint32_t ProcessId = 0;
  uint64_t StartTime = 0;  // FILETIME, in units of 100 ns
  bool operator==(const TRunOwner&) const = default;
};
TRunOwner ThisRun();
// False only when the process has certainly ended: one that cannot be asked (another user's)
// counts as running.
bool IsRunning(const TRunOwner& owner);

// "<prefix><id>-<start>-<number>.tmp", the numbers in hexadecimal.
std::string TemporaryName(std::string_view prefix, const TRunOwner& owner, uint32_t number);
// The owner of a name made by TemporaryName with the prefix "kst" or "~kst"; the zip engine's own
// temporaries of such a file, the name followed by "." and hexadecimal digits, count too. False
// for every other name.
bool ParseTemporaryName(std::string_view name, TRunOwner& owner);
// The process id of an index folder's name, "<letters>-<id>-<number>-<number>" in decimal.
bool ParseIndexFolderName(std::string_view name, uint32_t& processId);

// A new file of this run in folder (with its trailing backslash), opened for writing and shared
// with nobody, after the folder was noted in this run's list. path is left empty when no file
// could be made; GetLastError then says why. The second form takes and gives the UTF-8 text of
// the file lists.
tbase::FileHandle CreateTemporaryFile(const TPath& folder, std::string_view prefix, TPath& path);
tbase::FileHandle CreateTemporaryFileUtf8(const std::string& folder, std::string_view prefix, std::string& path);

// CreateTemporaryFileUtf8's loop, shared with the native build's stand-in: a new file in the
// folder (UTF-8) under the first of the names that nextName gives which is not taken yet. On
// failure path is empty and the system's error code is kept.
template <class TNextName>
tbase::FileHandle CreateNewFile(const std::string& folder, TNextName nextName, std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder + nextName();
    tbase::FileHandle file(
        CreateFileW(DiskPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  const DWORD error = GetLastError();
  path.clear();
  SetLastError(error);
  return tbase::FileHandle();
}

// Notes in this run's list that it makes temporary files in folder (UTF-8), which ends with a
// backslash.
// Any thread may call it. The list only helps a later run: when it cannot be written the work goes
// on without it.
void NoteTemporaryFolder(const std::string& folder) noexcept;
// Deletes this run's list, once every temporary that it could name is gone again.
void ForgetTemporaryFolders();
// The list of this run, under IndexCopyFolder().
TPath TemporaryFolderListPath();

struct TLeftover {
  std::string Path;  // UTF-8
  std::string Reason;
};
// Removes, from home (IndexCopyFolder() by default) and from the folders that the lists there
// name, what runs that no longer run left: files whose names ParseTemporaryName takes, index
// folders with the plain files in them, and the lists themselves. Returns what could not be
// removed; a list stays while anything it leads to does, so that the next run tries again.
std::vector<TLeftover> RemoveLeftovers(const TPath& home = {});
// RemoveLeftovers() for the start of a backup or restore: says nothing unless something could not
// be removed, which goes to the progress lines.
void RemoveLeftovers(TWizardUi& ui);

}  // namespace kestrelle
