#include "filewriters.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "ansistr.h"
#include "handleowners.h"
#include "scopeguard.h"
#include "stringrules.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace kestrelle {

namespace {

constexpr auto kPumpInterval = std::chrono::milliseconds(15);

std::string SystemText(DWORD code) {
  return tbase::WideToUtf8(fw::SysErrorMessage(code));
}

// A new file of a name of our own in folder, which ends with a backslash; path is left empty when
// none could be made. Unlike GetTempFileName, which creates, closes and opens the file again, this
// opens it once.
tbase::FileHandle CreateTemporaryBeside(const std::string& folder, std::string& path) {
  static std::atomic<uint32_t> counter{GetTickCount()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof(name), "~kst%lx-%x.tmp", GetCurrentProcessId(), counter++);
    path = folder + name;
    tbase::FileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  const DWORD error = GetLastError();
  path.clear();
  SetLastError(error);
  return tbase::FileHandle();
}

// Output of a worker's inflation, written in pieces of this size.
constexpr size_t kOutput = 256u << 10;

class TInflater {
 public:
  TInflater() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
  ~TInflater() {
    if (ok_) inflateEnd(&stream_);
  }
  z_stream* get() { return ok_ ? &stream_ : nullptr; }

 private:
  z_stream stream_ = {};
  bool ok_ = false;
};

}  // namespace

struct TFileWriters::TFile {
  std::string Target;
  std::optional<FILETIME> Time;
  std::optional<TInflate> Inflate;
  size_t Worker = 0;
  // Only the file's worker touches these until Finish.
  std::string Temp;
  tbase::FileHandle Handle;
  bool Failed = false;
  bool Committed = false;
  std::string Message;
  std::unique_ptr<TInflater> Inflater;
  bool StreamEnded = false;
  uint64_t Written = 0;
  uint32_t Crc = 0;
};

struct TFileWriters::TOperation {
  enum class TKind { Begin, Data, Commit, Abort };
  TKind Kind = TKind::Begin;
  std::vector<char> Data;
};

struct TFileWriters::TWorker {
  std::deque<std::pair<size_t, TOperation>> Queue;
  bool Busy = false;
  std::thread Thread;
  std::vector<unsigned char> Output;  // inflated data on its way to the file
};

TFileWriters::TFileWriters(unsigned workers) {
  workers = std::max(workers, 1u);
  for (unsigned i = 0; i < workers; ++i) FWorkers.push_back(std::make_unique<TWorker>());
  // The workers started so far must end before the object goes, if starting one fails.
  tbase::ScopeGuard stopStarted([this] { Stop(); });
  for (auto& worker : FWorkers) worker->Thread = std::thread([this, w = worker.get()] { Work(*w); });
  stopStarted.Dismiss();
}

void TFileWriters::Stop() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FQueued.notify_all();
  for (auto& worker : FWorkers) {
    if (worker->Thread.joinable()) worker->Thread.join();
  }
}

TFileWriters::~TFileWriters() {
  Stop();
  // Files the window thread never finished, when it was interrupted.
  for (auto& file : FFiles) {
    file->Handle.reset();
    if (!file->Temp.empty()) DeleteFileA(file->Temp.c_str());
  }
}

void TFileWriters::Work(TWorker& worker) {
  while (true) {
    std::pair<size_t, TOperation> next;
    {
      std::unique_lock lock(FLock);
      FQueued.wait(lock, [&] { return FStop || !worker.Queue.empty(); });
      if (worker.Queue.empty()) return;
      next = std::move(worker.Queue.front());
      worker.Queue.pop_front();
      worker.Busy = true;
    }
    TFile& file = *FFiles[next.first];
    try {
      Run(worker, file, next.second);
    } catch (const std::bad_alloc&) {
      file.Failed = true;
      file.Committed = file.Committed || next.second.Kind == TOperation::TKind::Commit;
      file.Message = "Cannot write the file \"" + file.Target + "\": not enough memory.";
    }
    {
      std::lock_guard lock(FLock);
      FPending -= next.second.Data.size();
      worker.Busy = false;
      // Buffers go round instead of back to the heap, which would keep them all the same.
      if (next.second.Data.capacity() > 0) FSpare.push_back(std::move(next.second.Data));
    }
    FDone.notify_all();
  }
}

void TFileWriters::Put(TWorker& worker, TFile& file, const std::vector<char>& data) {
  auto write = [&](const void* bytes, size_t length) {
    DWORD put = 0;
    if (!WriteFile(file.Handle.get(), bytes, static_cast<DWORD>(length), &put, nullptr) || put != length) {
      file.Failed = true;
      file.Message = "Cannot write the file \"" + file.Target + "\": " + SystemText(GetLastError());
    }
  };
  if (!file.Inflate) return write(data.data(), data.size());
  auto damaged = [&](const char* why) {
    file.Failed = true;
    file.Message = "Cannot extract \"" + file.Target + "\": " + why;
  };
  z_stream* stream = file.Inflater ? file.Inflater->get() : nullptr;
  if (stream == nullptr) return damaged("Malloc failure");
  if (worker.Output.empty()) worker.Output.resize(kOutput);
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream->avail_in = static_cast<uInt>(data.size());
  // Bytes after the end of the stream are left unread, as the engine leaves them.
  while (stream->avail_in > 0 && !file.StreamEnded && !file.Failed) {
    stream->next_out = worker.Output.data();
    stream->avail_out = static_cast<uInt>(worker.Output.size());
    const int result = inflate(stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      file.StreamEnded = true;
    } else if (result != Z_OK) {
      return damaged("Compressed data invalid");
    }
    const size_t made = worker.Output.size() - stream->avail_out;
    file.Written += made;
    // More data than the entry declares is a damaged or hostile archive.
    if (file.Written > file.Inflate->Length) return damaged("the entry holds more data than it declares.");
    file.Crc = static_cast<uint32_t>(crc32(file.Crc, worker.Output.data(), static_cast<uInt>(made)));
    write(worker.Output.data(), made);
  }
}

void TFileWriters::Run(TWorker& worker, TFile& file, TOperation& operation) {
  switch (operation.Kind) {
    case TOperation::TKind::Begin:
      file.Handle = CreateTemporaryBeside(ExtractFilePath(file.Target), file.Temp);
      if (!file.Handle) {
        file.Failed = true;
        file.Message = "Cannot create the file \"" + file.Target + "\": " + SystemText(GetLastError());
      }
      if (file.Inflate) file.Inflater = std::make_unique<TInflater>();
      return;
    case TOperation::TKind::Data:
      if (!file.Failed) Put(worker, file, operation.Data);
      return;
    case TOperation::TKind::Commit: {
      bool stopping = false;
      {
        std::lock_guard lock(FLock);
        stopping = FStop;
      }
      file.Committed = !stopping;
      if (file.Committed && !file.Failed && file.Inflate) {
        const char* why = !file.StreamEnded                      ? "Compressed data invalid"
                          : file.Written != file.Inflate->Length ? "the entry holds less data than it declares."
                          : file.Inflate->Crc && *file.Inflate->Crc != file.Crc ? "CRC error"
                                                                                : nullptr;
        if (why != nullptr) {
          file.Failed = true;
          file.Message = "Cannot extract \"" + file.Target + "\": " + why;
        }
      }
      file.Inflater.reset();
      if (file.Committed && !file.Failed) {
        if (file.Time) SetFileTime(file.Handle.get(), nullptr, nullptr, &*file.Time);
        file.Handle.reset();
        if (MoveFileExA(file.Temp.c_str(), file.Target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
          file.Temp.clear();
          return;
        }
        file.Failed = true;
        file.Message = "Cannot write the file \"" + file.Target + "\": " + SystemText(GetLastError());
      }
      [[fallthrough]];
    }
    case TOperation::TKind::Abort:
      file.Inflater.reset();
      file.Handle.reset();
      if (!file.Temp.empty()) DeleteFileA(file.Temp.c_str());
      file.Temp.clear();
      return;
  }
}

void TFileWriters::Push(size_t file, TOperation operation, const std::function<void()>* wait) {
  std::unique_lock lock(FLock);
  if (wait != nullptr) {
    auto lastPump = std::chrono::steady_clock::now();
    while (FPending > 0 && FPending + operation.Data.size() > kBudget) {
      FDone.wait_for(lock, kPumpInterval);
      if (std::chrono::steady_clock::now() - lastPump >= kPumpInterval) {
        lock.unlock();
        (*wait)();
        lock.lock();
        lastPump = std::chrono::steady_clock::now();
      }
    }
  }
  FPending += operation.Data.size();
  FWorkers[FFiles[file]->Worker]->Queue.emplace_back(file, std::move(operation));
  lock.unlock();
  FQueued.notify_all();
}

size_t TFileWriters::Begin(const std::string& target, std::optional<FILETIME> time, std::optional<TInflate> inflate) {
  auto file = std::make_unique<TFile>();
  file->Target = target;
  file->Time = time;
  file->Inflate = inflate;
  // One target always goes to one worker, so that of two entries of the same name the later one
  // is renamed last, as when they are written one after the other.
  file->Worker = std::hash<std::string>()(tbase::LowerAZ(target)) % FWorkers.size();
  size_t index = 0;
  {
    std::lock_guard lock(FLock);
    index = FFiles.size();
    FFiles.push_back(std::move(file));
  }
  Push(index, {TOperation::TKind::Begin, {}}, nullptr);
  return index;
}

void TFileWriters::Write(size_t file, const void* data, size_t length, const std::function<void()>& wait) {
  const auto* bytes = static_cast<const char*>(data);
  TOperation operation{TOperation::TKind::Data, {}};
  {
    std::lock_guard lock(FLock);
    if (!FSpare.empty()) {
      operation.Data = std::move(FSpare.back());
      FSpare.pop_back();
    }
  }
  operation.Data.assign(bytes, bytes + length);
  Push(file, std::move(operation), &wait);
}

void TFileWriters::Commit(size_t file) {
  Push(file, {TOperation::TKind::Commit, {}}, nullptr);
}

void TFileWriters::Abort(size_t file) {
  Push(file, {TOperation::TKind::Abort, {}}, nullptr);
}

std::vector<TFileWriters::TFailure> TFileWriters::Finish(const std::function<void()>& wait) {
  std::unique_lock lock(FLock);
  auto busy = [&] {
    return std::any_of(FWorkers.begin(), FWorkers.end(), [](const auto& w) { return w->Busy || !w->Queue.empty(); });
  };
  auto lastPump = std::chrono::steady_clock::now();
  while (busy()) {
    FDone.wait_for(lock, kPumpInterval);
    if (std::chrono::steady_clock::now() - lastPump >= kPumpInterval) {
      lock.unlock();
      wait();
      lock.lock();
      lastPump = std::chrono::steady_clock::now();
    }
  }
  std::vector<TFailure> failures;
  for (size_t i = 0; i < FFiles.size(); ++i) {
    if (FFiles[i]->Committed && FFiles[i]->Failed) failures.push_back({i, FFiles[i]->Message, FFiles[i]->Target});
  }
  return failures;
}

}  // namespace kestrelle
