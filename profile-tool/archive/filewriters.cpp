#include "filewriters.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <iterator>

#include "ansistr.h"
#include "codepage.h"
#include "diskname.h"
#include "exceptiontext.h"
#include "handleowners.h"
#include "scopeguard.h"
#include "sysutils.h"
#include "tempfiles.h"
#include "utf8codec.h"

namespace kestrelle {

namespace {

std::string SystemText(DWORD code) {
  return tbase::WideToUtf8(fw::SysErrorMessage(code));
}

bool IsDiskFull(DWORD code) {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

// Spare buffers kept at most, so that finding one that fits stays cheap.
constexpr size_t kSpares = 64;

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
  std::string Target;  // UTF-8, as every path here
  std::optional<FILETIME> Time;
  std::optional<TInflate> Inflate;
  size_t Worker = 0;
  // Only the file's worker touches these until Finish.
  std::string Temp;
  tbase::FileHandle Handle;
  bool Failed = false;
  bool Committed = false;
  bool DiskFull = false;
  bool Damaged = false;
  bool Unauthentic = false;
  std::string OtherName;
  bool Unlisted = false;
  std::string Message;
  std::unique_ptr<TInflater> Inflater;
  bool StreamEnded = false;
  uint64_t Written = 0;
  uint32_t Crc = 0;
  std::unique_ptr<winzipaes::TEntryCipher> Cipher;
  uint64_t Received = 0;  // of the encrypted data and its code
  std::array<uint8_t, winzipaes::kAuthSize> Code{};
  // Why the decrypted stream did not inflate; told only when the authentication code holds, which
  // a damaged entry's does not.
  const char* Broken = nullptr;
  // Under FLock: its commit or abort has run, and the worker is done with it.
  bool Settled = false;
  // The window thread's: Settle returned its failure.
  bool Told = false;
};

struct TFileWriters::TOperation {
  enum class TKind { Begin, Data, Commit, Abort };
  TKind Kind = TKind::Begin;
  std::vector<char> Data;
};

struct TFileWriters::TWorker {
  std::deque<std::pair<size_t, TOperation>> Queue;
  bool Busy = false;
  // Under Wine every wake-up is a round trip to the server: a worker is woken only when it sleeps,
  // and only by work of its own.
  bool Sleeping = false;
  tbase::ConditionVariable Wake;
  std::thread Thread;
  std::vector<unsigned char> Output;  // inflated data on its way to the file
};

namespace {

std::atomic<TFileWriters::TWriteFunction> DefaultWrite{nullptr};

}  // namespace

void TFileWriters::SetDefaultWrite(TWriteFunction write) {
  DefaultWrite = write;
}

TFileWriters::TFileWriters(unsigned workers, TWriteFunction write) : FWrite(write) {
  if (FWrite == nullptr) FWrite = DefaultWrite.load();
  if (FWrite == nullptr) FWrite = WriteFile;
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
  for (auto& worker : FWorkers) worker->Wake.notify_all();
  for (auto& worker : FWorkers) {
    if (worker->Thread.joinable()) worker->Thread.join();
  }
}

TFileWriters::~TFileWriters() {
  Stop();
  // Files the window thread never finished, when it was interrupted.
  for (auto& file : FFiles) Discard(*file);
}

void TFileWriters::Work(TWorker& worker) {
  while (true) {
    std::pair<size_t, TOperation> next;
    TFile* file = nullptr;
    {
      std::unique_lock lock(FLock);
      while (!FStop && worker.Queue.empty()) {
        worker.Sleeping = true;
        worker.Wake.wait(lock);
        worker.Sleeping = false;
      }
      if (worker.Queue.empty()) return;
      next = std::move(worker.Queue.front());
      worker.Queue.pop_front();
      worker.Busy = true;
      // Begin appends to FFiles meanwhile, which may move its owners; the file itself stays.
      file = FFiles[next.first].get();
    }
    try {
      Run(worker, *file, next.second);
    } catch (...) {
      Fail(*file, next.second, std::current_exception());
    }
    const bool last = next.second.Kind == TOperation::TKind::Commit || next.second.Kind == TOperation::TKind::Abort;
    bool windowWaits = false;
    {
      std::lock_guard lock(FLock);
      windowWaits = FWindowWaits;
      file->Settled = file->Settled || last;
      const size_t capacity = next.second.Data.capacity();
      FPending -= capacity;
      worker.Busy = false;
      // Buffers go round instead of back to the heap, which would keep them all the same, as long
      // as the spare ones stay within the budget.
      if (capacity > 0 && FSpareBytes + capacity <= kBudget && FSpare.size() < kSpares) {
        try {
          FSpare.push_back(std::move(next.second.Data));
          FSpareBytes += capacity;
        } catch (const std::bad_alloc&) {
          // This one goes back to the heap after all.
        }
      }
    }
    if (windowWaits) FDone.notify_all();
  }
}

void TFileWriters::Fail(TFile& file, const TOperation& operation, std::exception_ptr error) noexcept {
  const TOperation::TKind kind = operation.Kind;
  file.Failed = true;
  // A file whose commit failed is reported by Finish, as every committed file that failed is.
  file.Committed = file.Committed || kind == TOperation::TKind::Commit;
  if (kind == TOperation::TKind::Commit || kind == TOperation::TKind::Abort) Discard(file);
  try {
    std::string reason;
    try {
      std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      reason = "not enough memory.";
    } catch (...) {
      reason = tbase::WideToUtf8(tbase::ExceptionText(error));
    }
    file.Message = "Cannot write the file \"" + file.Target + "\": " + reason;
  } catch (...) {
    // No memory even for the text: the file is still reported as failed, with what text it had.
  }
}

void TFileWriters::Discard(TFile& file) noexcept {
  file.Inflater.reset();
  file.Cipher.reset();
  file.Handle.reset();
  if (!file.Temp.empty()) DeleteFileW(DiskPath(file.Temp).c_str());
  file.Temp.clear();
}

bool TFileWriters::RefusedName(TFile& file) {
  const TReach reach = Reach(file.Target);
  if (reach.Kind == TReach::TKind::Other) {
    file.OtherName = tbase::WideToUtf8(reach.OwnName);
    file.Message = "Cannot write the file \"" + file.Target + "\": its name leads to \"" + file.OtherName + "\".";
  } else if (reach.Kind == TReach::TKind::Unlisted) {
    file.Unlisted = true;
    file.Message =
        "Cannot write the file \"" + file.Target + "\": its name reaches an item that its folder does not list so.";
  } else {
    return false;
  }
  file.Failed = true;
  return true;
}

void TFileWriters::Put(TWorker& worker, TFile& file, std::vector<char>& data) {
  auto write = [&](const void* bytes, size_t length) {
    DWORD put = 0;
    SetLastError(ERROR_SUCCESS);
    if (!FWrite(file.Handle.get(), bytes, static_cast<DWORD>(length), &put, nullptr) || put != length) {
      // A write cut short without an error is a full disk (Wine reports it so).
      DWORD code = GetLastError();
      if (code == ERROR_SUCCESS) code = ERROR_DISK_FULL;
      file.Failed = true;
      file.DiskFull = IsDiskFull(code);
      file.Message = "Cannot write the file \"" + file.Target + "\": " + SystemText(code);
    }
  };
  if (!file.Inflate) return write(data.data(), data.size());
  auto damaged = [&](const char* why) {
    file.Failed = true;
    file.Damaged = true;
    file.Message = "Cannot extract \"" + file.Target + "\": " + why;
  };
  z_stream* stream = file.Inflater ? file.Inflater->get() : nullptr;
  if (stream == nullptr) return damaged("Malloc failure");
  size_t deflated = data.size();
  if (file.Cipher) {
    if (file.Inflate->Stored < winzipaes::kAuthSize) return damaged("Compressed data invalid");
    // The authentication code follows the encrypted stream; what comes after it is too much.
    const uint64_t encrypted = file.Inflate->Stored - winzipaes::kAuthSize;
    const uint64_t at = file.Received;
    file.Received += data.size();
    if (file.Received > file.Inflate->Stored) return damaged("the entry holds more data than it declares.");
    deflated = static_cast<size_t>(at >= encrypted ? 0 : std::min<uint64_t>(data.size(), encrypted - at));
    for (size_t i = deflated; i < data.size(); ++i) {
      file.Code[static_cast<size_t>(at + i - encrypted)] = static_cast<uint8_t>(data[i]);
    }
    file.Cipher->Decrypt(reinterpret_cast<uint8_t*>(data.data()), deflated);
    if (file.Broken != nullptr) return;
  }
  auto broken = [&](const char* why) {
    if (file.Cipher) {
      file.Broken = why;
    } else {
      damaged(why);
    }
  };
  if (worker.Output.empty()) worker.Output.resize(kOutput);
  stream->next_in = reinterpret_cast<Bytef*>(data.data());
  stream->avail_in = static_cast<uInt>(deflated);
  // Bytes after the end of the stream are left unread, as the engine leaves them.
  while (stream->avail_in > 0 && !file.StreamEnded && !file.Failed && file.Broken == nullptr) {
    stream->next_out = worker.Output.data();
    stream->avail_out = static_cast<uInt>(worker.Output.size());
    const int result = inflate(stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      file.StreamEnded = true;
    } else if (result != Z_OK) {
      return broken("Compressed data invalid");
    }
    const size_t made = worker.Output.size() - stream->avail_out;
    file.Written += made;
    // More data than the entry declares is a damaged or hostile archive.
    if (file.Written > file.Inflate->Length) return broken("the entry holds more data than it declares.");
    file.Crc = static_cast<uint32_t>(crc32(file.Crc, worker.Output.data(), static_cast<uInt>(made)));
    write(worker.Output.data(), made);
  }
}

void TFileWriters::Run(TWorker& worker, TFile& file, TOperation& operation) {
  switch (operation.Kind) {
    case TOperation::TKind::Begin:
      if (file.Inflate) file.Inflater = std::make_unique<TInflater>();
      if (file.Inflate && file.Inflate->Keys) {
        file.Cipher = std::make_unique<winzipaes::TEntryCipher>(*file.Inflate->Keys);
        // The worker's cipher holds what it needs.
        file.Inflate->Keys.reset();
      }
      file.Handle = CreateTemporaryFileUtf8(ExtractFilePath(file.Target), "~kst", file.Temp);
      if (!file.Handle) {
        const DWORD code = GetLastError();
        file.Failed = true;
        file.DiskFull = IsDiskFull(code);
        file.Message = "Cannot create the file \"" + file.Target + "\": " + SystemText(code);
      }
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
        // Damaged encrypted data shows first in its authentication code, as the engine reports it.
        const bool authentic =
            !file.Cipher || (file.Received == file.Inflate->Stored &&
                             winzipaes::SameCode(file.Cipher->Finish().data(), file.Code.data(), winzipaes::kAuthSize));
        const char* why = !authentic                             ? "its authentication code does not match."
                          : file.Broken != nullptr               ? file.Broken
                          : !file.StreamEnded                    ? "Compressed data invalid"
                          : file.Written != file.Inflate->Length ? "the entry holds less data than it declares."
                          : file.Inflate->Crc && *file.Inflate->Crc != file.Crc ? "CRC error"
                                                                                : nullptr;
        if (why != nullptr) {
          file.Failed = true;
          file.Damaged = true;
          file.Unauthentic = !authentic;
          file.Message = "Cannot extract \"" + file.Target + "\": " + why;
        }
      }
      file.Inflater.reset();
      file.Cipher.reset();
      if (file.Committed && !file.Failed) {
        if (file.Time) SetFileTime(file.Handle.get(), nullptr, nullptr, &*file.Time);
        const std::wstring target = DiskPath(file.Target);
        // Renamed over a file while its data is still in the cache, the new file can be found
        // empty after a power cut, the rename having reached the disk first; the old one is gone
        // then. A file of a new name loses nothing that way and is not made to wait.
        const bool replaces = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
        // The target's name may reach a file of another own name, such as one whose short name it
        // is, or one that the name is cut to: that file is not the entry's to replace, whatever
        // the entry was chosen for.
        if (replaces && RefusedName(file)) return Discard(file);
        if (!replaces || FlushFileBuffers(file.Handle.get())) {
          file.Handle.reset();
          // A target that was missing when looked at is never replaced: what took its name
          // meanwhile, such as the long file of a short name that another worker renamed into
          // place, stays.
          if (MoveFileExW(DiskPath(file.Temp).c_str(), target.c_str(), replaces ? MOVEFILE_REPLACE_EXISTING : 0)) {
            file.Temp.clear();
            return;
          }
          const DWORD code = GetLastError();
          if (!replaces && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) && RefusedName(file)) {
            return Discard(file);
          }
          SetLastError(code);
        }
        const DWORD code = GetLastError();
        file.Failed = true;
        file.DiskFull = IsDiskFull(code);
        file.Message = "Cannot write the file \"" + file.Target + "\": " + SystemText(code);
      }
      [[fallthrough]];
    }
    case TOperation::TKind::Abort:
      Discard(file);
      return;
  }
}

void TFileWriters::Push(size_t file, TOperation operation, const std::function<void()>* wait) {
  std::unique_lock lock(FLock);
  if (wait != nullptr) {
    const size_t size = operation.Data.capacity();
    tbase::WaitAndPump(
        lock, FDone, FWindowWaits, [&] { return FPending == 0 || FPending + size <= kBudget; }, *wait,
        tbase::kPumpInterval);
  }
  FPending += operation.Data.capacity();
  TWorker& worker = *FWorkers[FFiles[file]->Worker];
  const bool wake = worker.Sleeping;
  worker.Queue.emplace_back(file, std::move(operation));
  lock.unlock();
  if (wake) worker.Wake.notify_one();
}

size_t TFileWriters::Begin(const std::string& target, std::optional<FILETIME> time, std::optional<TInflate> inflate) {
  auto file = std::make_unique<TFile>();
  file->Target = target;
  file->Time = time;
  file->Inflate = std::move(inflate);
  // One target always goes to one worker, so that of two entries of the same name the later one
  // is renamed last, as when they are written one after the other. Same name means the same to the
  // file system, which folds the case of every letter, "Ä" and "ä" too.
  file->Worker = std::hash<std::wstring>()(FoldedName(tbase::Utf8ToWide(target))) % FWorkers.size();
  return Add(std::move(file));
}

size_t TFileWriters::Add(std::unique_ptr<TFile> file) {
  size_t index = 0;
  {
    std::lock_guard lock(FLock);
    index = FFiles.size();
    FFiles.push_back(std::move(file));
  }
  Push(index, {TOperation::TKind::Begin, {}}, nullptr);
  return index;
}

size_t TFileWriters::Begun() {
  std::lock_guard lock(FLock);
  return FFiles.size();
}

void TFileWriters::Write(size_t file, const void* data, size_t length, const std::function<void()>& wait) {
  const auto* bytes = static_cast<const char*>(data);
  TOperation operation{TOperation::TKind::Data, {}};
  {
    std::lock_guard lock(FLock);
    // A spare buffer only where the data fills most of it: a megabyte that carries a few bytes of
    // one of thousands of small files would keep its pages for as long as it is queued, and come
    // round again grown to a megabyte the next time.
    auto fits = std::find_if(FSpare.rbegin(), FSpare.rend(), [length](const std::vector<char>& spare) {
      return spare.capacity() >= length && spare.capacity() / 2 <= length;
    });
    if (fits != FSpare.rend()) {
      FSpareBytes -= fits->capacity();
      operation.Data = std::move(*fits);
      FSpare.erase(std::next(fits).base());
    }
  }
  operation.Data.assign(bytes, bytes + length);
  Push(file, std::move(operation), &wait);
}

size_t TFileWriters::HeldBytes() {
  std::lock_guard lock(FLock);
  return FPending + FSpareBytes;
}

void TFileWriters::Commit(size_t file) {
  Push(file, {TOperation::TKind::Commit, {}}, nullptr);
}

void TFileWriters::Abort(size_t file) {
  Push(file, {TOperation::TKind::Abort, {}}, nullptr);
}

TFileWriters::TFailure TFileWriters::FailureOf(size_t index) const {
  const TFile& file = *FFiles[index];
  return {index,        file.Target,      file.Message,   file.DiskFull,
          file.Damaged, file.Unauthentic, file.OtherName, file.Unlisted};
}

std::optional<TFileWriters::TFailure> TFileWriters::Settle(size_t index, const std::function<void()>& wait) {
  std::unique_lock lock(FLock);
  TFile& file = *FFiles[index];
  TWorker& worker = *FWorkers[file.Worker];
  if (worker.Sleeping && !worker.Queue.empty()) worker.Wake.notify_one();
  tbase::WaitAndPump(
      lock, FDone, FWindowWaits, [&] { return file.Settled; }, wait, tbase::kPumpInterval);
  if (!file.Committed || !file.Failed) return std::nullopt;
  file.Told = true;
  return FailureOf(index);
}

std::vector<TFileWriters::TFailure> TFileWriters::Finish(const std::function<void()>& wait) {
  std::unique_lock lock(FLock);
  for (auto& worker : FWorkers) {
    if (worker->Sleeping && !worker->Queue.empty()) worker->Wake.notify_one();
  }
  tbase::WaitAndPump(
      lock, FDone, FWindowWaits,
      [&] {
        return std::none_of(FWorkers.begin(), FWorkers.end(),
                            [](const auto& w) { return w->Busy || !w->Queue.empty(); });
      },
      wait, tbase::kPumpInterval);
  std::vector<TFailure> failures;
  for (size_t i = 0; i < FFiles.size(); ++i) {
    const TFile& file = *FFiles[i];
    if (file.Committed && file.Failed && !file.Told) failures.push_back(FailureOf(i));
  }
  return failures;
}

}  // namespace kestrelle
