// Writes extracted files on worker threads while the window thread reads the archive. Each file is
// written into a new file beside its target, which replaces the target only when the window
// thread commits it, that is once the entry was read whole and its CRC checked; an aborted or
// failed file leaves the target as it was and no file of its own behind.
//
// AES entries come as their encrypted data, which the worker decrypts and checks against its
// authentication code before it inflates it, so that every processor shares that work too.
//
// Wine creates and renames files slowly (every new name is looked up in the whole folder), and a
// single thread inflates a large tree slowly, so a few files in flight at once, each inflated by
// its worker, make up the difference to a plain copy.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sync.h"
#include "winzipaes.h"

namespace kestrelle {

class TFileWriters {
 public:
  // WriteFile's shape: tests bring a sink that fails where they want it to.
  using TWriteFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

  // Without a write function, the one of SetDefaultWrite.
  explicit TFileWriters(unsigned workers, TWriteFunction write = nullptr);
  TFileWriters(const TFileWriters&) = delete;
  TFileWriters& operator=(const TFileWriters&) = delete;
  // Aborts what was not finished and waits for the workers.
  ~TFileWriters();

  // What writers made without a write function write with, such as those of an extraction:
  // WriteFile, unless a test holds a write there to see what the window does meanwhile. Null
  // puts WriteFile back.
  static void SetDefaultWrite(TWriteFunction write);

  // The calls of the window thread. wait runs while it waits for the workers: the message pump.
  //
  // What a worker checks of data that it inflates itself: the length and, where the archive holds
  // one, the CRC-32 of what the stream gives.
  struct TInflate {
    uint64_t Length = 0;
    std::optional<uint32_t> Crc;
    // With keys, the stream is encrypted (WinZip AES): the data handed over is the entry's data
    // after its salt and verifier, Stored bytes, whose last ones are the authentication code.
    std::optional<winzipaes::TEntryKeys> Keys;
    uint64_t Stored = 0;
  };
  // A file for target (UTF-8, as every path here), whose folder exists; time becomes its last
  // write time on commit. With
  // inflate, the data handed over is a raw deflate stream, which the worker inflates and checks.
  size_t Begin(const std::string& target, std::optional<FILETIME> time, std::optional<TInflate> inflate = {});
  void Write(size_t file, const void* data, size_t length, const std::function<void()>& wait);
  void Commit(size_t file);
  void Abort(size_t file);

  // The number of files begun so far; the next Begin returns it.
  size_t Begun();

  struct TFailure {
    size_t File = 0;
    std::string Target;
    std::string Message;
    bool DiskFull = false;  // the message is the system's; the caller says the disk is full
    bool Damaged = false;   // the entry's data did not inflate or check
    // Its authentication code did not match: the data is damaged or was altered, or it was
    // decrypted with another password that passed the two-byte check.
    bool Unauthentic = false;
    // The target's name reached an existing item of this other own name (UTF-8), such as the file
    // whose short name it is, which was left as it was.
    std::string OtherName;
    // The target's name reached an existing item that its folder does not list under that name,
    // such as one that the name is cut to; it was left as it was.
    bool Unlisted = false;
  };
  // Waits until the file's commit or abort has run: the failure of a committed file that could not
  // be written, which Finish then leaves out. For a file whose outcome decides what the window
  // thread does next.
  std::optional<TFailure> Settle(size_t file, const std::function<void()>& wait);
  // Waits until every file begun is committed or aborted; the committed files that could not be
  // written, in the order they were begun, but those that Settle returned.
  std::vector<TFailure> Finish(const std::function<void()>& wait);

  // The bytes handed over and not yet written, at most, counted by the buffers that hold them.
  static constexpr size_t kBudget = 4u << 20;
  // The buffers that hold data handed over, queued or kept for the next writes: at most about
  // twice kBudget, whatever sizes the pieces have.
  size_t HeldBytes();

 private:
  struct TFile;
  struct TOperation;
  struct TWorker;
  void Stop();
  // Of a file that its worker is done with; under FLock.
  TFailure FailureOf(size_t index) const;
  void Work(TWorker& worker);
  void Push(size_t file, TOperation operation, const std::function<void()>* wait);
  // What escapes an operation fails its file; nothing leaves a worker.
  void Run(TWorker& worker, TFile& file, TOperation& operation);
  void Fail(TFile& file, const TOperation& operation, std::exception_ptr error) noexcept;
  // Closes the file beside the target and deletes it.
  void Discard(TFile& file) noexcept;
  // Whether the target's name reaches an existing item that is not the one it names, which fails
  // the file.
  static bool RefusedName(TFile& file);
  void Put(TWorker& worker, TFile& file, std::vector<char>& data);
  size_t Add(std::unique_ptr<TFile> file);

  TWriteFunction FWrite;
  // FLock guards what follows and each worker's Queue, Busy and Sleeping. A file's own fields belong to its
  // worker once begun, and to the window thread again after Finish.
  tbase::Mutex FLock;
  tbase::ConditionVariable FDone;  // a worker finished an operation while the window thread waited
  bool FWindowWaits = false;
  std::vector<std::unique_ptr<TFile>> FFiles;
  std::vector<std::unique_ptr<TWorker>> FWorkers;
  std::vector<std::vector<char>> FSpare;  // buffers of written data, for the next ones
  size_t FSpareBytes = 0;                 // their capacity
  size_t FPending = 0;                    // capacity of the buffers queued and not yet written
  bool FStop = false;
};

}  // namespace kestrelle
