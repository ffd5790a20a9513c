// Compresses the files of one archive write on worker threads while the window thread writes the
// archive: each file becomes a raw deflate stream with its CRC-32 and length, which the zip engine
// stores unchanged (and encrypts, when asked) as an entry that is already compressed.
//
// The files are read in the order given, one after the other, in pieces; each piece is deflated
// on its own by whichever worker is free, primed with the 32 KiB before it, and ends on a byte
// boundary, so that the pieces of a file put together are one deflate stream. A large mailbox is
// thus compressed on every processor at once. The window thread takes the files in the same order.
// Only a bounded number of pieces is read ahead, so memory does not grow with the files' sizes.
//
// With a password every file's output is a WinZip AES entry's data (salt, verifier, encrypted
// stream, authentication code), which the engine stores as it is. The workers encrypt each file's
// pieces in order as they come out of deflate, one worker per file at a time and files at once;
// the first piece of a file pays for its key derivation.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "handleowners.h"
#include "sync.h"

namespace kestrelle {

class TDeflatePipeline {
 public:
  // ReadFile's shape. Wine does not refuse to read a locked range as Windows does, so tests bring
  // a reader that fails where they want it to.
  using TReadFunction = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);

  // The paths are in UTF-8. Level 1 to 9 deflates; 0 hands the bytes on as they are. A password (UTF-8, as the keys are
  // derived from it) encrypts what level 1 to 9 deflates.
  TDeflatePipeline(std::vector<std::string> paths, int level, unsigned workers, TReadFunction read = ReadFile,
                   std::string password = {});
  TDeflatePipeline(const TDeflatePipeline&) = delete;
  TDeflatePipeline& operator=(const TDeflatePipeline&) = delete;
  // Stops the workers and waits for them.
  ~TDeflatePipeline();

  // The calls of the window thread for one file, in the order of the files; a file may be
  // skipped, never taken again. wait runs while the window thread waits for the workers, at least
  // every few hundredths of a second: the window's message pump.
  //
  // False and the system's error code when the file cannot be opened.
  bool Open(size_t file, DWORD& error, const std::function<void()>& wait);
  // Up to length bytes of the file's output; 0 at its end; -1 and the system's error code when
  // reading the file failed.
  int64_t Read(size_t file, void* data, size_t length, DWORD& error, const std::function<void()>& wait);
  void Close(size_t file);
  // Valid after Read returned 0: the CRC-32 and the length of the file's bytes as read (before
  // they were deflated and encrypted). Before that, Length is the bytes of the pieces whose whole
  // output Read has handed out so far, which the progress bar follows.
  uint32_t Crc(size_t file) const;
  uint64_t Length(size_t file) const;

 private:
  // A piece of a file goes through these steps, in this order:
  //   read       by the worker that holds FReadLock, into a spare piece when there is one;
  //   queued     at the back of FPieces, FReadLock still held, so that the queue keeps the order of
  //              the files and of each file's pieces; until it is deflated only that worker
  //              touches the piece's bytes;
  //   deflated   by that worker, without a lock; under FLock its input goes to FSpareInputs;
  //   encrypted  with a password only: in the order of its file's pieces, by whichever worker
  //              holds that file's cipher, with FLock let go meanwhile;
  //   ready      under FLock: from now on the workers only look at it;
  //   taken      by the window thread, once it is at the front of FPieces, up to FOffset;
  //   spare      in FSpare, taken whole or dropped with a file the window thread passed over; its
  //              output buffer serves the next read.
  // A piece that failed goes the same way, is neither deflated nor encrypted, and tells its error
  // when taken.
  struct TPiece;
  class TDeflater;
  void Stop();
  // A worker: waits for room, takes its turn to read, reads a piece into the queue, deflates it
  // and hands it on, until reading has ended or the pipeline stops.
  void Work();
  // False when the worker is to end.
  bool WaitForRoom();
  // Takes FReadLock into reading; false, with the lock not taken, after opening a file ahead for
  // the worker that reads now.
  bool TakeTurnToRead(std::unique_lock<tbase::Mutex>& reading);
  // Under FReadLock: the next piece, read and queued; null when no piece will be queued any more.
  TPiece* QueueNextPiece();
  // Without a lock: a failure marks the piece failed.
  void Deflate(TPiece& piece, TDeflater& deflater) noexcept;
  // The piece is deflated: ready for the window thread, or encrypted in order first.
  void HandOn(TPiece* piece);
  // The next piece in order, read by the one worker that holds FReadLock; null when every file
  // has been read, reading has ended or the pipeline stops.
  std::unique_ptr<TPiece> ReadPiece();
  // Under FReadLock: moves the reading position to the next file.
  void NextFile() noexcept;
  // Opens the next file that the reader has not come to, for it; false when there is none within
  // reach.
  bool OpenAhead();
  // Under FReadLock: the file's handle, opened ahead or now; null and the error as GetLastError.
  HANDLE OpenForReading(size_t file);
  // Under FReadLock: a failed last piece of the file being read, which is left; null without memory.
  std::unique_ptr<TPiece> FailedRead(DWORD error) noexcept;
  // Under FLock: the error for a file whose pieces are not there.
  DWORD MissingError() const;
  void Compress(TPiece& piece, TDeflater& deflater);
  struct TFileCipher;
  // With the lock held: the piece is deflated; it is encrypted, and after it every piece of its file
  // that waited for it, unless another worker encrypts that file now. The lock is let go meanwhile.
  void EncryptInOrder(std::unique_lock<tbase::Mutex>& lock, TPiece* piece);
  // Without the lock: a failure marks the piece failed.
  void Encrypt(TPiece& piece, TFileCipher& cipher) noexcept;
  // Under FLock. Under Wine every wake-up is a round trip to the server, so only who sleeps is
  // woken: the window thread when the piece it waits for is ready, the workers once there is room
  // for a few pieces.
  void TellWindow(std::unique_lock<tbase::Mutex>& lock, const TPiece* piece);
  void WakeWorkers();
  // Drops the pieces at the front that belong to files the window thread is past.
  void DropPassed();
  // Waits for a piece at the front, pumping; false when none will come.
  bool WaitForFront(std::unique_lock<tbase::Mutex>& lock, const std::function<void()>& wait);

  struct TResult {
    uint32_t Crc = 0;
    uint64_t Length = 0;
    bool Ended = false;
  };

  std::vector<std::string> FPaths;
  int FLevel;
  TReadFunction FRead;
  std::string FPassword;  // set before the workers start; wiped when they have ended

  // The reading position, used by one worker at a time under FReadLock.
  //
  // Lock order: FReadLock before FLock. The reader takes FLock inside FReadLock (to take a spare
  // piece, a handle opened ahead, or a place in the queue); nobody who holds FLock waits for
  // FReadLock, and a worker that finds FReadLock taken only tries it (try_lock) and opens a file
  // ahead under FLock alone instead.
  tbase::Mutex FReadLock;
  size_t FReadFile = 0;
  size_t FReadSeq = 0;  // the number of the next piece of that file
  tbase::FileHandle FReadHandle;
  bool FReadOpened = false;
  std::vector<unsigned char> FTail;      // the last bytes of the piece read before, for the next one
  std::atomic<size_t> FReadPosition{0};  // FReadFile, for those who open ahead of it

  // FLock guards what follows, the containers and the pieces' steps alike.
  mutable tbase::Mutex FLock;
  tbase::ConditionVariable FProduced;                    // a piece was read or compressed
  tbase::ConditionVariable FConsumed;                    // the window thread took a piece or moved on, or stop
  std::deque<std::unique_ptr<TPiece>> FPieces;           // read and not yet taken, in order
  std::vector<std::unique_ptr<TPiece>> FSpare;           // taken pieces, kept for their output buffers
  std::vector<std::vector<unsigned char>> FSpareInputs;  // input buffers of pieces deflated
  size_t FFloor = 0;   // files before this one are done with, or skipped, by the window thread
  size_t FOffset = 0;  // bytes of the front piece's output already taken
  // No piece will be queued any more: every file has been read, or reading could not go on without
  // a gap in some file's stream (FReadError says why then). Not set by a stop.
  bool FReadEnded = false;
  DWORD FReadError = 0;
  bool FStop = false;
  std::vector<TResult> FResults;
  // Files opened ahead of the reader, at most this many beyond it. The workers that open them and
  // the reader that takes their handles meet under FLock; a slot's file is opened with the lock let
  // go while the slot is Opening, and its handle is given to the slot under the lock.
  //
  // The life of a handle opened ahead: it belongs to its slot (under FLock) until the reader comes
  // to that file and takes it (Opened to Taken); from then on it is FReadHandle, under FReadLock,
  // and closed when the reader moves to the next file. A handle that arrives after the reader
  // took the slot while it was still Opening (the reader opened the file itself), or whose file the
  // window thread passed over, stays in its slot, unread, until the pipeline is destroyed, after
  // the workers have ended.
  static constexpr size_t kOpenAhead = 32;
  struct TAhead {
    enum TState : uint8_t { None, Opening, Opened, Taken } State = None;
    tbase::FileHandle Handle;
    DWORD Error = 0;
  };
  std::vector<TAhead> FAhead;  // by file
  size_t FOpenNext = 0;        // the next file to open ahead
  // The files whose pieces are being encrypted. An entry's cipher belongs to the worker that
  // marked it busy; the entry itself stays put until its last piece is encrypted.
  std::unordered_map<size_t, TFileCipher> FCiphers;
  size_t FMaxPieces;
  size_t FWakeRoom;           // free places in FPieces that wake sleeping workers
  unsigned FSleeping = 0;     // workers waiting for room in FPieces
  bool FWindowWaits = false;  // the window thread waits for the front piece
  std::vector<std::thread> FWorkers;
};

// The number of workers for a machine: its processors, within limits that keep memory bounded.
unsigned DeflateWorkerCount();

}  // namespace kestrelle
