#include "deflatepipeline.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "scopeguard.h"
#include "secretwipe.h"
#include "utf8codec.h"
#include "winzipaes.h"

namespace kestrelle {

namespace {

// Input of one piece. Small enough that a worker soon has another, large enough that the few
// bytes each piece adds (its end on a byte boundary, fresh code tables) do not count.
constexpr DWORD kPiece = 128u << 10;
// Deflate looks back this far, so a piece primed with it loses no matches.
constexpr size_t kWindow = 32u << 10;

// The system's code for what escaped the reading or compressing of a piece, which the window thread
// reports for its file.
DWORD ErrorOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_INTERNAL_ERROR;
  }
}

}  // namespace

struct TDeflatePipeline::TPiece {
  size_t File = 0;
  bool Last = false;
  bool Ready = false;
  bool Failed = false;
  bool OpenFailed = false;
  DWORD Error = 0;
  size_t Primer = 0;                 // bytes at the start of Input that came before the piece
  std::vector<unsigned char> Input;  // primer and the piece's own bytes
  std::vector<unsigned char> Output;
  uint32_t Crc = 0;
  uint64_t Length = 0;
  size_t Seq = 0;         // the piece's place in its file
  bool Deflated = false;  // and waits for encryption, when Ready is not set
};

struct TDeflatePipeline::TFileCipher {
  std::unique_ptr<winzipaes::TEntryCipher> Cipher;  // from the file's first piece on
  size_t Next = 0;                                  // the piece to be encrypted next
  bool Busy = false;
};

// One worker's deflate stream, reset for every piece.
class TDeflatePipeline::TDeflater {
 public:
  explicit TDeflater(int level) {
    // Raw deflate, as zip entries hold it: no zlib header or trailer.
    if (level > 0) ok_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
  ~TDeflater() {
    if (ok_) deflateEnd(&stream_);
  }
  z_stream* get() { return ok_ ? &stream_ : nullptr; }

 private:
  z_stream stream_ = {};
  bool ok_ = false;
};

unsigned DeflateWorkerCount() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

TDeflatePipeline::TDeflatePipeline(std::vector<std::string> paths, int level, unsigned workers, TReadFunction read,
                                   std::string password)
    : FPaths(std::move(paths)), FLevel(level), FRead(read), FResults(FPaths.size()), FAhead(FPaths.size()) {
  if (level > 0) FPassword = password;
  tbase::WipeText(password);
  workers = std::max(workers, 1u);
  // Enough pieces for every worker to have one at hand and a few for the window thread to write
  // out. Under Wine a worker thread costs a megabyte already, so the pieces are kept few; each holds
  // its input, a little more than kPiece, only until it is deflated.
  FMaxPieces = workers + 4;
  FWakeRoom = std::max(workers / 2, 1u);
  if (FPaths.empty()) FReadEnded = true;
  // The workers started so far must end before the object goes, if starting one fails.
  tbase::ScopeGuard stopStarted([this] { Stop(); });
  for (unsigned i = 0; i < workers && !FPaths.empty(); ++i) FWorkers.emplace_back([this] { Work(); });
  stopStarted.Dismiss();
}

TDeflatePipeline::~TDeflatePipeline() {
  Stop();
}

void TDeflatePipeline::Stop() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FConsumed.notify_all();
  for (std::thread& worker : FWorkers) worker.join();
  FWorkers.clear();
  // The keys of files left unfinished.
  FCiphers.clear();
  tbase::WipeText(FPassword);
}

void TDeflatePipeline::Work() {
  TDeflater deflater(FLevel);
  while (WaitForRoom()) {
    std::unique_lock reading(FReadLock, std::defer_lock);
    if (!TakeTurnToRead(reading)) continue;
    TPiece* piece = QueueNextPiece();
    reading.unlock();
    if (piece == nullptr) return;
    Deflate(*piece, deflater);
    HandOn(piece);
  }
}

bool TDeflatePipeline::WaitForRoom() {
  std::unique_lock lock(FLock);
  while (!(FStop || FReadEnded || FPieces.size() < FMaxPieces)) {
    ++FSleeping;
    FConsumed.wait(lock);
    --FSleeping;
  }
  return !(FStop || FReadEnded);
}

bool TDeflatePipeline::TakeTurnToRead(std::unique_lock<tbase::Mutex>& reading) {
  if (reading.try_lock()) return true;
  // Under Wine an open costs more than reading a small file, and only one worker reads at a time.
  if (OpenAhead()) return false;
  reading.lock();
  return true;
}

TDeflatePipeline::TPiece* TDeflatePipeline::QueueNextPiece() {
  std::unique_ptr<TPiece> read;
  DWORD failure = 0;
  try {
    read = ReadPiece();
  } catch (...) {
    failure = ErrorOf(std::current_exception());
  }
  // What escaped the reading fails the file being read; the files after it are read as usual.
  if (failure != 0) read = FailedRead(failure);
  std::lock_guard lock(FLock);
  if (read) {
    try {
      // Pieces enter the queue in the order they were read, which is the order of the files.
      FPieces.push_back(std::move(read));
      return FPieces.back().get();
    } catch (const std::bad_alloc&) {
      failure = ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  if (FStop) return nullptr;
  // Every file has been read, or reading cannot go on without a gap in some file's stream.
  FReadEnded = true;
  if (failure != 0) FReadError = failure;
  FProduced.notify_all();
  FConsumed.notify_all();
  return nullptr;
}

void TDeflatePipeline::Deflate(TPiece& piece, TDeflater& deflater) noexcept {
  if (piece.Failed) return;
  try {
    Compress(piece, deflater);
  } catch (...) {
    piece.Failed = true;
    piece.Error = ErrorOf(std::current_exception());
  }
}

void TDeflatePipeline::HandOn(TPiece* piece) {
  std::unique_lock lock(FLock);
  piece->Deflated = true;
  // What was read is done with: its buffer serves the next read rather than wait in the queue.
  try {
    FSpareInputs.push_back(std::move(piece->Input));
  } catch (const std::bad_alloc&) {
    piece->Input = {};
  }
  if (FPassword.empty()) {
    piece->Ready = true;
    TellWindow(lock, piece);
  } else {
    EncryptInOrder(lock, piece);
  }
}

void TDeflatePipeline::EncryptInOrder(std::unique_lock<tbase::Mutex>& lock, TPiece* piece) {
  while (piece != nullptr) {
    TFileCipher* cipher = nullptr;
    try {
      cipher = &FCiphers[piece->File];
    } catch (const std::bad_alloc&) {
      // Without its cipher the file cannot go on; its pieces before this one are encrypted.
      piece->Failed = true;
      piece->Error = ERROR_NOT_ENOUGH_MEMORY;
      piece->Ready = true;
      TellWindow(lock, piece);
      return;
    }
    // Another worker encrypts the piece before this one, and takes this one on after it.
    if (cipher->Busy || cipher->Next != piece->Seq) return;
    cipher->Busy = true;
    lock.unlock();
    Encrypt(*piece, *cipher);
    lock.lock();
    piece->Ready = true;
    cipher->Busy = false;
    const size_t file = piece->File;
    const size_t next = ++cipher->Next;
    const bool last = piece->Last;
    if (last) FCiphers.erase(file);
    TellWindow(lock, piece);
    piece = nullptr;
    if (last) return;
    for (const auto& waiting : FPieces) {
      if (waiting->File == file && waiting->Seq == next && waiting->Deflated && !waiting->Ready) {
        piece = waiting.get();
        break;
      }
    }
  }
}

void TDeflatePipeline::Encrypt(TPiece& piece, TFileCipher& cipher) noexcept {
  using namespace winzipaes;
  if (piece.Failed) return;
  try {
    size_t header = 0;
    if (piece.Seq == 0) {
      const TSalt salt = NewSalt();
      const TEntryKeys keys = DeriveKeys(FPassword, salt);
      cipher.Cipher = std::make_unique<TEntryCipher>(keys);
      unsigned char start[kHeaderSize];
      std::copy(salt.begin(), salt.end(), start);
      std::copy(keys.Verifier.begin(), keys.Verifier.end(), start + kSaltSize);
      piece.Output.insert(piece.Output.begin(), start, start + kHeaderSize);
      header = kHeaderSize;
    }
    if (!cipher.Cipher) {
      piece.Failed = true;
      piece.Error = ERROR_INVALID_FUNCTION;
      return;
    }
    cipher.Cipher->Encrypt(piece.Output.data() + header, piece.Output.size() - header);
    if (piece.Last) {
      const auto code = cipher.Cipher->Finish();
      piece.Output.insert(piece.Output.end(), code.begin(), code.end());
    }
  } catch (...) {
    piece.Failed = true;
    piece.Error = ErrorOf(std::current_exception());
  }
}

void TDeflatePipeline::NextFile() noexcept {
  FReadHandle.reset();
  FReadOpened = false;
  FTail.clear();
  ++FReadFile;
  FReadSeq = 0;
  FReadPosition = FReadFile;
}

bool TDeflatePipeline::OpenAhead() {
  size_t file = 0;
  {
    std::lock_guard lock(FLock);
    FOpenNext = std::max({FOpenNext, FReadPosition.load() + 1, FFloor});
    if (FStop || FOpenNext >= FPaths.size() || FOpenNext > FReadPosition + kOpenAhead) return false;
    file = FOpenNext++;
    FAhead[file].State = TAhead::Opening;
  }
  tbase::FileHandle handle(CreateFileW(tbase::Utf8ToWide(FPaths[file]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  const DWORD error = handle ? 0 : GetLastError();
  std::lock_guard lock(FLock);
  TAhead& ahead = FAhead[file];
  // A reader that came first opened the file itself; this handle goes when the slot does.
  if (ahead.State == TAhead::Opening) ahead.State = TAhead::Opened;
  ahead.Handle = std::move(handle);
  ahead.Error = error;
  return true;
}

HANDLE TDeflatePipeline::OpenForReading(size_t file) {
  {
    std::lock_guard lock(FLock);
    TAhead& ahead = FAhead[file];
    const bool opened = ahead.State == TAhead::Opened;
    ahead.State = TAhead::Taken;
    if (opened) {
      SetLastError(ahead.Error);
      return ahead.Handle.release();
    }
  }
  return CreateFileW(tbase::Utf8ToWide(FPaths[file]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

std::unique_ptr<TDeflatePipeline::TPiece> TDeflatePipeline::FailedRead(DWORD error) noexcept {
  const size_t file = FReadFile;
  const size_t seq = FReadSeq;
  NextFile();
  try {
    auto piece = std::make_unique<TPiece>();
    piece->File = file;
    piece->Seq = seq;
    piece->Failed = piece->Last = true;
    piece->Error = error;
    return piece;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<TDeflatePipeline::TPiece> TDeflatePipeline::ReadPiece() {
  std::unique_ptr<TPiece> piece;
  std::vector<unsigned char> input;
  {
    std::lock_guard lock(FLock);
    // Files the window thread has gone past need not be read at all.
    if (FReadFile < FFloor) {
      FReadFile = FFloor;
      FReadPosition = FReadFile;
      FReadSeq = 0;
      FReadHandle.reset();
      FReadOpened = false;
    }
    if (FReadFile >= FPaths.size() || FStop || FReadEnded) return nullptr;
    if (!FSpare.empty()) {
      piece = std::move(FSpare.back());
      FSpare.pop_back();
    }
    if (!FSpareInputs.empty()) {
      input = std::move(FSpareInputs.back());
      FSpareInputs.pop_back();
    }
  }
  if (!piece) piece = std::make_unique<TPiece>();
  const size_t file = FReadFile;
  // A spare piece keeps the memory of its buffers; every other field starts afresh.
  *piece = TPiece{.File = file, .Input = std::move(input), .Output = std::move(piece->Output), .Seq = FReadSeq};
  if (!FReadOpened) {
    FReadHandle.reset(OpenForReading(file));
    if (!FReadHandle) {
      piece->Failed = piece->OpenFailed = piece->Last = true;
      piece->Error = GetLastError();
      NextFile();
      return piece;
    }
    FReadOpened = true;
    FTail.clear();
  }
  piece->Primer = FTail.size();
  piece->Input.resize(FTail.size() + kPiece);
  std::copy(FTail.begin(), FTail.end(), piece->Input.begin());
  // A short read is the end of the file: a file that grows meanwhile is taken as far as it was read.
  DWORD got = 0;
  if (!FRead(FReadHandle.get(), piece->Input.data() + piece->Primer, kPiece, &got, nullptr)) {
    piece->Failed = piece->Last = true;
    piece->Error = GetLastError();
    NextFile();
    return piece;
  }
  piece->Input.resize(piece->Primer + got);
  piece->Last = got < kPiece;
  if (piece->Last) {
    NextFile();
  } else {
    // Only now: a read that throws leaves the failed piece this number.
    ++FReadSeq;
    const size_t keep = std::min<size_t>(kWindow, got);
    FTail.assign(piece->Input.end() - static_cast<std::ptrdiff_t>(keep), piece->Input.end());
  }
  return piece;
}

void TDeflatePipeline::Compress(TPiece& piece, TDeflater& deflater) {
  const unsigned char* data = piece.Input.data() + piece.Primer;
  const size_t length = piece.Input.size() - piece.Primer;
  piece.Crc = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(length)));
  piece.Length = length;
  if (FLevel == 0) {
    piece.Output.assign(data, data + length);
    return;
  }
  z_stream* stream = deflater.get();
  if (stream == nullptr || deflateReset(stream) != Z_OK ||
      (piece.Primer > 0 && deflateSetDictionary(stream, piece.Input.data(), static_cast<uInt>(piece.Primer)) != Z_OK)) {
    piece.Failed = true;
    piece.Error = ERROR_NOT_ENOUGH_MEMORY;
    return;
  }
  // Every piece but the last ends on a byte boundary without ending the stream, so that the next
  // piece's blocks can follow it directly.
  const int flush = piece.Last ? Z_FINISH : Z_SYNC_FLUSH;
  piece.Output.resize(deflateBound(stream, static_cast<uLong>(length)) + 16);
  stream->next_in = const_cast<unsigned char*>(data);
  stream->avail_in = static_cast<uInt>(length);
  size_t made = 0;
  while (true) {
    stream->next_out = piece.Output.data() + made;
    stream->avail_out = static_cast<uInt>(piece.Output.size() - made);
    const int result = deflate(stream, flush);
    made = piece.Output.size() - stream->avail_out;
    if (result == Z_STREAM_ERROR) {
      piece.Failed = true;
      piece.Error = ERROR_INVALID_DATA;
      return;
    }
    const bool done = flush == Z_FINISH ? result == Z_STREAM_END : (stream->avail_in == 0 && stream->avail_out != 0);
    if (done) break;
    if (stream->avail_out == 0) piece.Output.resize(piece.Output.size() + (64u << 10));
  }
  piece.Output.resize(made);
}

void TDeflatePipeline::TellWindow(std::unique_lock<tbase::Mutex>&, const TPiece* piece) {
  if (FWindowWaits && !FPieces.empty() && FPieces.front().get() == piece) FProduced.notify_all();
}

void TDeflatePipeline::WakeWorkers() {
  // Sleeping workers are woken a few at a time, not for every piece taken.
  if (FSleeping > 0 && FPieces.size() + FWakeRoom <= FMaxPieces) FConsumed.notify_all();
}

void TDeflatePipeline::DropPassed() {
  bool dropped = false;
  while (!FPieces.empty() && FPieces.front()->Ready && FPieces.front()->File < FFloor) {
    FSpare.push_back(std::move(FPieces.front()));
    FPieces.pop_front();
    FOffset = 0;
    dropped = true;
  }
  if (dropped) WakeWorkers();
}

bool TDeflatePipeline::WaitForFront(std::unique_lock<tbase::Mutex>& lock, const std::function<void()>& wait) {
  const auto ready = [this] { return !FPieces.empty() && FPieces.front()->Ready; };
  tbase::WaitAndPump(
      lock, FProduced, FWindowWaits,
      [&] {
        DropPassed();
        return ready() || (FPieces.empty() && FReadEnded);
      },
      wait, tbase::kPumpInterval);
  return ready();
}

DWORD TDeflatePipeline::MissingError() const {
  return FPieces.empty() && FReadError != 0 ? FReadError : ERROR_INVALID_FUNCTION;
}

bool TDeflatePipeline::Open(size_t file, DWORD& error, const std::function<void()>& wait) {
  std::unique_lock lock(FLock);
  if (file < FFloor) {
    // Taken again: the pieces are gone.
    error = ERROR_INVALID_FUNCTION;
    return false;
  }
  FFloor = file;
  FResults[file] = {};
  WakeWorkers();
  if (!WaitForFront(lock, wait) || FPieces.front()->File != file) {
    error = MissingError();
    return false;
  }
  // The file as a worker opened it: the check a second open would make here cost the window
  // thread as much as the worker's open, for every small file.
  const DWORD failure = FPieces.front()->OpenFailed ? FPieces.front()->Error : 0;
  if (failure != 0) {
    error = failure;
    FFloor = file + 1;
    DropPassed();
    return false;
  }
  return true;
}

int64_t TDeflatePipeline::Read(size_t file, void* data, size_t length, DWORD& error,
                               const std::function<void()>& wait) {
  std::unique_lock lock(FLock);
  TResult& result = FResults[file];
  auto* out = static_cast<unsigned char*>(data);
  size_t copied = 0;
  while (copied < length && !result.Ended) {
    // Hand out what is there rather than wait for more.
    if (copied > 0 && (FPieces.empty() || !FPieces.front()->Ready)) break;
    if (!WaitForFront(lock, wait) || FPieces.front()->File != file) {
      error = MissingError();
      return -1;
    }
    TPiece& piece = *FPieces.front();
    if (piece.Failed) {
      error = piece.Error;
      return -1;
    }
    const size_t take = std::min(length - copied, piece.Output.size() - FOffset);
    if (take > 0) std::memcpy(out + copied, piece.Output.data() + FOffset, take);
    copied += take;
    FOffset += take;
    if (FOffset == piece.Output.size()) {
      result.Crc = static_cast<uint32_t>(crc32_combine(result.Crc, piece.Crc, static_cast<z_off_t>(piece.Length)));
      result.Length += piece.Length;
      result.Ended = piece.Last;
      FSpare.push_back(std::move(FPieces.front()));
      FPieces.pop_front();
      FOffset = 0;
      WakeWorkers();
    }
  }
  return static_cast<int64_t>(copied);
}

void TDeflatePipeline::Close(size_t file) {
  std::lock_guard lock(FLock);
  if (FFloor <= file) FFloor = file + 1;
  DropPassed();
  WakeWorkers();
}

uint32_t TDeflatePipeline::Crc(size_t file) const {
  std::lock_guard lock(FLock);
  return FResults[file].Crc;
}

uint64_t TDeflatePipeline::Length(size_t file) const {
  std::lock_guard lock(FLock);
  return FResults[file].Length;
}

}  // namespace kestrelle
