#include "filewriters.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scratchfolder.h"
#include "winzipaes.h"

namespace kestrelle {
namespace {

const std::function<void()> kNoWait = [] {};

std::string Deflate(const std::string& data) {
  z_stream stream = {};
  if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// WriteFile, unless the data begins with a request to throw, as a sink that fails in a way of its own would.
BOOL WINAPI ThrowingWrite(HANDLE file, LPCVOID data, DWORD length, LPDWORD put, LPOVERLAPPED overlapped) {
  const std::string_view bytes(static_cast<const char*>(data), length);
  if (bytes.starts_with("throw:runtime")) throw std::runtime_error("the sink broke");
  if (bytes.starts_with("throw:memory")) throw std::bad_alloc();
  if (bytes.starts_with("throw:other")) throw 42;
  return WriteFile(file, data, length, put, overlapped);
}

enum class TKind {
  New,
  Replaces,
  Inflated,
  InflatedWrongCrc,
  Aborted,
  FolderMissing,    // the file beside the target cannot be created
  TargetIsFolder,   // the rename fails
  SinkThrows,       // a std::exception
  SinkOutOfMemory,  // std::bad_alloc
  SinkThrowsOther,  // no std::exception at all
};

struct TCase {
  TKind Kind;
  const char* Prefix;   // of the new content, which the sink looks at
  bool Old;             // the target exists before
  const char* Failure;  // a part of the failure's message; none when the file is written or aborted
};

const TCase kCases[] = {
    {TKind::New, "new", false, nullptr},
    {TKind::Replaces, "new", true, nullptr},
    {TKind::Inflated, "new", true, nullptr},
    {TKind::InflatedWrongCrc, "new", true, "CRC error"},
    {TKind::Aborted, "new", true, nullptr},
    {TKind::FolderMissing, "new", false, "Cannot create the file"},
    {TKind::TargetIsFolder, "new", false, "Cannot write the file"},
    {TKind::SinkThrows, "throw:runtime", true, "the sink broke"},
    {TKind::SinkOutOfMemory, "throw:memory", true, "not enough memory"},
    {TKind::SinkThrowsOther, "throw:other", true, "Cannot write the file"},
};
constexpr size_t kCaseCount = sizeof(kCases) / sizeof(kCases[0]);

// Small files of a few sizes: most extracted files are small, and a small file is over before
// its worker looks up from it.
std::string Content(const TCase& c, size_t i) {
  std::string content = std::string(c.Prefix) + " " + std::to_string(i) + ";";
  const size_t size = (i * 7919) % 3000;
  while (content.size() < size) content += "line of file " + std::to_string(i) + "\r\n";
  return content;
}

// Folders of a hundred files each: Wine looks every new name up in the whole folder.
std::string Subfolder(const std::string& run, size_t i) {
  return run + "\\f" + std::to_string(i / 100);
}

class FileWriters : public ::testing::Test {
 protected:
  struct TFile {
    const TCase* Case = nullptr;
    std::string Target;
    std::string New;
  };

  // Files of every case in turn in a folder of the run's name; those that have an old content get
  // "old <i>".
  std::vector<TFile> Prepare(const std::string& run, size_t count) {
    std::vector<TFile> files(count);
    for (size_t i = 0; i < count; ++i) {
      TFile& file = files[i];
      file.Case = &kCases[i % kCaseCount];
      file.New = Content(*file.Case, i);
      const std::string relative = Subfolder(run, i) + "\\file" + std::to_string(i) + ".dat";
      if (file.Case->Kind == TKind::FolderMissing) {
        file.Target = folder_.Path(run + "-missing\\" + relative);
        continue;
      }
      file.Target = folder_.Path(relative);
      if (i % 100 == 0) folder_.Folder(Subfolder(run, i));
      if (file.Case->Kind == TKind::TargetIsFolder) folder_.Folder(relative);
      if (file.Case->Old) folder_.Write(relative, "old " + std::to_string(i));
    }
    return files;
  }

  // Hands a file over in up to three writes, as the window thread does with an entry's pieces.
  static size_t Hand(TFileWriters& writers, const TFile& file) {
    const bool inflated = file.Case->Kind == TKind::Inflated || file.Case->Kind == TKind::InflatedWrongCrc;
    std::optional<TFileWriters::TInflate> inflate;
    if (inflated) {
      inflate = TFileWriters::TInflate{file.New.size(), Crc(file.New), {}, 0};
      if (file.Case->Kind == TKind::InflatedWrongCrc) *inflate->Crc ^= 1;
    }
    const std::string data = inflated ? Deflate(file.New) : file.New;
    const size_t index = writers.Begin(file.Target, std::nullopt, inflate);
    // The sink sees at least the request to throw in the first write.
    const size_t third = std::max<size_t>(data.size() / 3 + 1, 32);
    for (size_t at = 0; at < data.size(); at += third) {
      writers.Write(index, data.data() + at, std::min(third, data.size() - at), kNoWait);
    }
    return index;
  }

  // The target holds its old content or the whole new one, never a part of either.
  static bool OldOrNew(const TFile& file, size_t i) {
    const std::optional<std::string> now = test::TScratchFolder::Read(file.Target);
    if (!now) return !file.Case->Old || file.Case->Kind == TKind::TargetIsFolder;
    return *now == file.New || (file.Case->Old && *now == "old " + std::to_string(i));
  }

  test::TScratchFolder folder_;
};

TEST_F(FileWriters, ThousandsOfSmallFilesWithFailuresOfEveryKind) {
  // Natively, where ThreadSanitizer watches, each round brings other interleavings; under Wine, where
  // files are made slowly, one round shows the real calls.
#ifdef TESSA_WIN32_STANDIN
  constexpr int kRounds = 3;
#else
  constexpr int kRounds = 1;
#endif
  constexpr size_t kFiles = 2000;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<TFile> files = Prepare("round" + std::to_string(round), kFiles);
    std::vector<TFileWriters::TFailure> failures;
    {
      TFileWriters writers(4, ThrowingWrite);
      for (const TFile& file : files) {
        const size_t index = Hand(writers, file);
        if (file.Case->Kind == TKind::Aborted) {
          writers.Abort(index);
        } else {
          writers.Commit(index);
        }
      }
      failures = writers.Finish(kNoWait);
    }
    std::vector<size_t> expected;
    for (size_t i = 0; i < files.size(); ++i) {
      if (files[i].Case->Failure != nullptr) expected.push_back(i);
    }
    std::vector<size_t> reported;
    for (const auto& failure : failures) reported.push_back(failure.File);
    ASSERT_EQ(reported, expected);
    for (size_t n = 0; n < failures.size(); ++n) {
      const TFile& file = files[expected[n]];
      EXPECT_EQ(failures[n].File, expected[n]);
      EXPECT_NE(failures[n].Message.find(file.Case->Failure), std::string::npos) << failures[n].Message;
      EXPECT_NE(failures[n].Message.find(file.Target), std::string::npos) << failures[n].Message;
    }
    for (size_t i = 0; i < files.size(); ++i) {
      const TFile& file = files[i];
      const std::optional<std::string> now = test::TScratchFolder::Read(file.Target);
      switch (file.Case->Kind) {
        case TKind::New:
        case TKind::Replaces:
        case TKind::Inflated:
          EXPECT_EQ(now, file.New) << file.Target;
          break;
        case TKind::FolderMissing:
        case TKind::TargetIsFolder:
          EXPECT_EQ(now, std::nullopt) << file.Target;
          break;
        default:
          EXPECT_EQ(now, "old " + std::to_string(i)) << file.Target;
      }
    }
    EXPECT_EQ(folder_.FilesBeginningWith("~kst"), std::vector<std::string>());
  }
}

TEST_F(FileWriters, AnInterruptedRestoreLeavesEveryFileOldOrNewAndNothingOfItsOwn) {
  // The window thread stops at a different file each time; what it had handed over is either
  // written whole or left, and the files it had not finished keep their old content.
#ifdef TESSA_WIN32_STANDIN
  constexpr size_t kFiles = 600;
#else
  constexpr size_t kFiles = 200;
#endif
  for (size_t stop : {size_t{0}, size_t{7}, size_t{150}, kFiles - 1}) {
    SCOPED_TRACE("stopped at " + std::to_string(stop));
    const std::vector<TFile> files = Prepare("stop" + std::to_string(stop), kFiles);
    {
      TFileWriters writers(4, ThrowingWrite);
      for (size_t i = 0; i <= stop; ++i) {
        const size_t index = Hand(writers, files[i]);
        if (i < stop) writers.Commit(index);
      }
    }
    for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(OldOrNew(files[i], i)) << files[i].Target;
    EXPECT_EQ(folder_.FilesBeginningWith("~kst"), std::vector<std::string>());
  }
}

// Encrypted entries, as the window thread hands them over past their salt and verifier: the
// workers decrypt, check the authentication code and inflate.
TEST_F(FileWriters, EncryptedEntriesAreDecryptedAndChecked) {
  enum class TAes { Written, DamagedData, DamagedCode, CutShort };
  struct {
    TAes Kind;
    const char* Failure;
  } const cases[] = {
      {TAes::Written, nullptr},
      {TAes::DamagedData, "authentication code"},
      {TAes::DamagedCode, "authentication code"},
      {TAes::CutShort, "authentication code"},
  };
  constexpr size_t kCount = sizeof(cases) / sizeof(cases[0]);
  const winzipaes::TEntryKeys keys = winzipaes::DeriveKeys("pw", winzipaes::NewSalt());
  const std::vector<TFile> files = Prepare("aes", 600);
  std::vector<TFileWriters::TFailure> failures;
  {
    TFileWriters writers(4);
    for (size_t i = 0; i < files.size(); ++i) {
      const auto& c = cases[i % kCount];
      const TFile& file = files[i];
      std::string data = Deflate(file.New);
      winzipaes::TEntryCipher cipher(keys);
      cipher.Encrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
      const auto code = cipher.Finish();
      data.append(code.begin(), code.end());
      if (c.Kind == TAes::DamagedData) data[data.size() / 3] ^= 0x10;
      if (c.Kind == TAes::DamagedCode) data.back() ^= 0x01;
      const size_t stored = data.size();
      if (c.Kind == TAes::CutShort) data.resize(data.size() - 3);
      const TFileWriters::TInflate inflate{file.New.size(), std::nullopt, keys, stored};
      const size_t index = writers.Begin(file.Target, {}, inflate);
      const size_t half = data.size() / 2 + 1;
      for (size_t at = 0; at < data.size(); at += half) {
        writers.Write(index, data.data() + at, std::min(half, data.size() - at), kNoWait);
      }
      writers.Commit(index);
    }
    failures = writers.Finish(kNoWait);
  }
  size_t next = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& c = cases[i % kCount];
    const TFile& file = files[i];
    SCOPED_TRACE(file.Target);
    // Without a sink that throws, only a missing folder or a folder in the way keeps a file out.
    const bool writable = file.Case->Kind != TKind::FolderMissing && file.Case->Kind != TKind::TargetIsFolder;
    const std::optional<std::string> before =
        file.Case->Old && writable ? std::optional<std::string>("old " + std::to_string(i)) : std::nullopt;
    EXPECT_EQ(test::TScratchFolder::Read(file.Target), c.Kind == TAes::Written && writable ? file.New : before);
    if (c.Failure == nullptr && writable) continue;
    ASSERT_LT(next, failures.size());
    EXPECT_EQ(failures[next].File, i);
    if (c.Failure != nullptr && writable) {
      EXPECT_NE(failures[next].Message.find(c.Failure), std::string::npos) << failures[next].Message;
      EXPECT_TRUE(failures[next].Damaged);
      EXPECT_TRUE(failures[next].Unauthentic);
    }
    ++next;
  }
  EXPECT_EQ(next, failures.size());
  EXPECT_EQ(folder_.FilesBeginningWith("~kst"), std::vector<std::string>());
}

// The window thread waits for the outcome of one file before it reads on, while the others stay in
// flight; Finish then tells only what Settle did not.
TEST_F(FileWriters, SettleTellsOneFileOnceItIsDoneAndFinishTheRest) {
  const winzipaes::TEntryKeys keys = winzipaes::DeriveKeys("pw", winzipaes::NewSalt());
  folder_.Folder("settle");
  constexpr size_t kFiles = 90;
  std::vector<std::string> targets, contents;
  std::vector<size_t> unsettled;
  {
    TFileWriters writers(4);
    for (size_t i = 0; i < kFiles; ++i) {
      SCOPED_TRACE(i);
      // Every third is settled and right, every third settled and damaged, the others left to Finish, damaged.
      const size_t kind = i % 3;
      targets.push_back(folder_.Path("settle\\f" + std::to_string(i)));
      contents.push_back("file " + std::to_string(i) + std::string(i * 37, 'x'));
      std::string data = Deflate(contents.back());
      winzipaes::TEntryCipher cipher(keys);
      cipher.Encrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
      const auto code = cipher.Finish();
      data.append(code.begin(), code.end());
      if (kind != 0) data[data.size() / 2] ^= 0x04;
      const size_t index = writers.Begin(
          targets.back(), {}, TFileWriters::TInflate{contents.back().size(), std::nullopt, keys, data.size()});
      writers.Write(index, data.data(), data.size(), kNoWait);
      writers.Commit(index);
      if (kind == 2) {
        unsettled.push_back(index);
        continue;
      }
      const std::optional<TFileWriters::TFailure> failure = writers.Settle(index, kNoWait);
      if (kind == 0) {
        EXPECT_FALSE(failure);
        // In place already.
        EXPECT_EQ(test::TScratchFolder::Read(targets.back()), contents.back());
        continue;
      }
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->File, index);
      EXPECT_TRUE(failure->Unauthentic);
      EXPECT_EQ(test::TScratchFolder::Read(targets.back()), std::nullopt);
    }
    const std::vector<TFileWriters::TFailure> failures = writers.Finish(kNoWait);
    std::vector<size_t> told;
    for (const auto& failure : failures) {
      told.push_back(failure.File);
      EXPECT_TRUE(failure.Unauthentic);
    }
    EXPECT_EQ(told, unsettled);
  }
  for (size_t i = 0; i < kFiles; ++i) {
    EXPECT_EQ(test::TScratchFolder::Read(targets[i]),
              i % 3 == 0 ? std::optional<std::string>(contents[i]) : std::nullopt);
  }
  EXPECT_EQ(folder_.FilesBeginningWith("~kst"), std::vector<std::string>());
}

// A write that waits until the test lets it go, so that what the window thread hands over queues.
struct TGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Open = true;
  void Set(bool open) {
    {
      std::lock_guard lock(Lock);
      Open = open;
    }
    Changed.notify_all();
  }
};
TGate gate;

BOOL WINAPI GatedWrite(HANDLE file, LPCVOID data, DWORD length, LPDWORD put, LPOVERLAPPED overlapped) {
  std::unique_lock lock(gate.Lock);
  gate.Changed.wait(lock, [] { return gate.Open; });
  lock.unlock();
  return WriteFile(file, data, length, put, overlapped);
}

// Large pieces and many small ones queue together, as an archive of mailboxes and small files
// gives them: the buffers kept for later must not grow round after round, each small one taking a
// megabyte the next time.
TEST_F(FileWriters, TheBuffersOfLargeAndSmallPiecesStayWithinTheBudget) {
  const std::string large(1u << 20, 'L');
  // Waiting for room lets the queue go, so that the test can never wait for itself.
  const std::function<void()> openGate = [] { gate.Set(true); };
  TFileWriters writers(1, GatedWrite);
  for (int round = 0; round < 5; ++round) {
    gate.Set(false);
    const std::string name = "round" + std::to_string(round);
    const size_t big = writers.Begin(folder_.Path(name + ".large"), std::nullopt);
    for (int i = 0; i < 3; ++i) writers.Write(big, large.data(), large.size(), openGate);
    const size_t small = writers.Begin(folder_.Path(name + ".small"), std::nullopt);
    for (int i = 0; i < 100; ++i) writers.Write(small, "0123456789", 10, openGate);
    EXPECT_LE(writers.HeldBytes(), 2 * TFileWriters::kBudget) << round;
    gate.Set(true);
    writers.Commit(big);
    writers.Commit(small);
    ASSERT_EQ(writers.Finish(kNoWait).size(), 0u);
    EXPECT_LE(writers.HeldBytes(), TFileWriters::kBudget) << round;
    EXPECT_EQ(test::TScratchFolder::Read(folder_.Path(name + ".small")).value_or("").size(), 1000u);
    EXPECT_EQ(test::TScratchFolder::Read(folder_.Path(name + ".large")).value_or("").size(), 3 * large.size());
  }
}

// The thread that wrote each piece, by the text before the piece's first ';'.
struct TWritingThreads {
  std::mutex Lock;
  std::map<std::string, std::thread::id> ByTag;
};
TWritingThreads writingThreads;

BOOL WINAPI RecordingWrite(HANDLE file, LPCVOID data, DWORD length, LPDWORD put, LPOVERLAPPED overlapped) {
  const std::string_view bytes(static_cast<const char*>(data), length);
  {
    std::lock_guard lock(writingThreads.Lock);
    writingThreads.ByTag[std::string(bytes.substr(0, bytes.find(';')))] = std::this_thread::get_id();
  }
  return WriteFile(file, data, length, put, overlapped);
}

// Two entries whose names differ only in the case of a letter name one file on Windows, for "Ä"
// and "ä" as for "A" and "a": both go to one writer, so that the later one is renamed last.
TEST_F(FileWriters, TwinsThatDifferInLetterCaseMeetInOneWriterAndTheLaterWins) {
  struct TTwins {
    const char* Earlier;  // UTF-8
    const char* Later;
  };
  const TTwins kTwins[] = {
      {"Case", "CASE"},
      {"\xC3\x84rger", "\xC3\xA4rger"},                                          // Ärger, ärger
      {"\xCE\xA9mega", "\xCF\x89mega"},                                          // Ωmega, ωmega
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0"},  // Ёлка, ёлка
      {"stra\xC3\x9F"
       "e\xC3\x87",
       "stra\xC3\x9F"
       "e\xC3\xA7"},  // ß has no capital of one unit; Ç has
  };
  constexpr int kPairs = 20;
  folder_.Folder("twins");
  {
    TFileWriters writers(4, RecordingWrite);
    for (const TTwins& twins : kTwins) {
      for (int i = 0; i < kPairs; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        for (const char* name : {twins.Earlier, twins.Later}) {
          // The later one is small, so that its worker would be done first if it had one of its own.
          const std::string content =
              std::string(name) + number + ";" + std::string(name == twins.Later ? 10 : 200000, 'x');
          const size_t file =
              writers.Begin(folder_.Path("twins\\" + std::string(name) + number + ".txt"), std::nullopt);
          writers.Write(file, content.data(), content.size(), kNoWait);
          writers.Commit(file);
        }
      }
    }
    EXPECT_EQ(writers.Finish(kNoWait).size(), 0u);
  }
  std::lock_guard lock(writingThreads.Lock);
  for (const TTwins& twins : kTwins) {
    for (int i = 0; i < kPairs; ++i) {
      const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
      const std::string earlier = twins.Earlier + number, later = twins.Later + number;
      EXPECT_EQ(writingThreads.ByTag[earlier], writingThreads.ByTag[later]) << later;
#ifdef _WIN32
      const std::optional<std::string> now = test::TScratchFolder::Read(folder_.Path("twins\\" + earlier + ".txt"));
      EXPECT_EQ(now.value_or("").substr(0, later.size() + 1), later + ";") << later;
#endif
    }
  }
}

#ifdef TESSA_WIN32_STANDIN
// Only the stand-in can tell what was flushed: the order of the calls is what a power cut shows.
TEST_F(FileWriters, AFileThatReplacesAnotherIsFlushedFirst) {
  const std::vector<TFile> files = Prepare("flush", 40);
  win32_standin::journal.On = true;
  {
    TFileWriters writers(2);
    for (const TFile& file : files) {
      if (file.Case->Kind != TKind::Replaces && file.Case->Kind != TKind::Inflated) continue;
      writers.Commit(Hand(writers, file));
    }
    EXPECT_EQ(writers.Finish(kNoWait).size(), 0u);
  }
  win32_standin::journal.On = false;
  EXPECT_EQ(win32_standin::journal.Replaced.size(), 8u);
  EXPECT_EQ(win32_standin::journal.ReplacedUnflushed, std::vector<std::string>());
}
#endif

#ifdef TESSA_WIN32_STANDIN
// What another worker could do between a writer's look at its target and its rename: the twin of a
// short name renamed into place just then. Only the stand-in can step in at that moment.
void AnotherFileAppears(const std::string& target) {
  if (target.find("appears") == std::string::npos) return;
  std::ofstream(target, std::ios::binary) << "the other file";
}

// A target that was free when the writer looked stays whatever came meanwhile: the rename never
// replaces it, and the file fails, which is told.
TEST_F(FileWriters, AFileThatAppearsAtTheTargetMeanwhileIsNeverReplaced) {
  folder_.Folder("meanwhile");
  folder_.Write("meanwhile\\kept.txt", "old");
  win32_standin::beforeRename = AnotherFileAppears;
  std::vector<TFileWriters::TFailure> failures;
  {
    TFileWriters writers(2);
    for (const char* name : {"appears1.txt", "kept.txt", "appears2.txt", "new.txt"}) {
      const std::string content = std::string("entry ") + name;
      const size_t file = writers.Begin(folder_.Path("meanwhile\\" + std::string(name)), std::nullopt);
      writers.Write(file, content.data(), content.size(), kNoWait);
      writers.Commit(file);
    }
    failures = writers.Finish(kNoWait);
  }
  win32_standin::beforeRename = nullptr;
  ASSERT_EQ(failures.size(), 2u);
  for (const TFileWriters::TFailure& failure : failures) {
    EXPECT_NE(failure.Target.find("appears"), std::string::npos) << failure.Target;
    EXPECT_NE(failure.Message.find("Cannot write the file"), std::string::npos) << failure.Message;
  }
  for (const char* name : {"appears1.txt", "appears2.txt"}) {
    EXPECT_EQ(test::TScratchFolder::Read(folder_.Path("meanwhile\\" + std::string(name))), "the other file") << name;
  }
  EXPECT_EQ(test::TScratchFolder::Read(folder_.Path("meanwhile\\kept.txt")), "entry kept.txt");
  EXPECT_EQ(test::TScratchFolder::Read(folder_.Path("meanwhile\\new.txt")), "entry new.txt");
  EXPECT_EQ(folder_.FilesBeginningWith("~kst"), std::vector<std::string>());
}
#endif

}  // namespace
}  // namespace kestrelle
