// Writes extracted files on worker threads while the window thread reads the archive. Each file is
// written into a new file beside its target, which replaces the target only when the window
// thread commits it, that is once the entry was read whole and its CRC checked; an aborted or
// failed file leaves the target as it was and no file of its own behind.
//
// Wine creates and renames files slowly (every new name is looked up in the whole folder), and a
// single thread inflates a large tree slowly, so a few files in flight at once, each inflated by
// its worker, make up the difference to a plain copy.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrelle {

class TFileWriters {
 public:
  explicit TFileWriters(unsigned workers);
  TFileWriters(const TFileWriters&) = delete;
  TFileWriters& operator=(const TFileWriters&) = delete;
  // Aborts what was not finished and waits for the workers.
  ~TFileWriters();

  // The calls of the window thread. wait runs while it waits for the workers: the message pump.
  //
  // What a worker checks of data that it inflates itself: the length and, where the archive holds
  // one, the CRC-32 of what the stream gives.
  struct TInflate {
    uint64_t Length = 0;
    std::optional<uint32_t> Crc;
  };
  // A file for target, whose folder exists; time becomes its last write time on commit. With
  // inflate, the data handed over is a raw deflate stream, which the worker inflates and checks.
  size_t Begin(const std::string& target, std::optional<FILETIME> time, std::optional<TInflate> inflate = {});
  void Write(size_t file, const void* data, size_t length, const std::function<void()>& wait);
  void Commit(size_t file);
  void Abort(size_t file);

  struct TFailure {
    size_t File = 0;
    std::string Message;
    std::string Target;
  };
  // Waits until every file begun is committed or aborted; the committed files that could not be
  // written, in the order they were begun.
  std::vector<TFailure> Finish(const std::function<void()>& wait);

  // The bytes handed over and not yet written, at most.
  static constexpr size_t kBudget = 4u << 20;

 private:
  struct TFile;
  struct TOperation;
  struct TWorker;
  void Stop();
  void Work(TWorker& worker);
  void Push(size_t file, TOperation operation, const std::function<void()>* wait);
  void Run(TWorker& worker, TFile& file, TOperation& operation);
  void Put(TWorker& worker, TFile& file, const std::vector<char>& data);

  std::mutex FLock;
  std::condition_variable FQueued;  // an operation for a worker, or stop
  std::condition_variable FDone;    // a worker finished an operation
  std::vector<std::unique_ptr<TFile>> FFiles;
  std::vector<std::unique_ptr<TWorker>> FWorkers;
  std::vector<std::vector<char>> FSpare;  // buffers of written data, for the next ones
  size_t FPending = 0;                    // bytes queued and not yet written
  bool FStop = false;
};

}  // namespace kestrelle
