// The pipeline with thousands of small files, files it cannot open or read, a reader that throws,
// files the window thread skips or leaves half-way, and a window thread that stops early; with and
// without a password, whose encryption the workers share in the order of each file's pieces. Built
// natively too, where ThreadSanitizer watches the workers.
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "deflatepipeline.h"
#include "rawinflate.h"
#include "scratchfolder.h"
#include "winzipaes.h"

namespace kestrelle {
namespace {

const std::function<void()> kNoWait = [] {};
constexpr size_t kPiece = 128u << 10;  // the pipeline's piece

using test::InflateRaw;

// The deflate stream in a WinZip AES entry's data, if its verifier and authentication code are
// those of the password; "<error>" otherwise.
std::string Decrypted(const std::string& data, const std::string& password) {
  using namespace winzipaes;
  if (data.size() < kHeaderSize + kAuthSize) return "<error>";
  TSalt salt;
  std::copy(data.begin(), data.begin() + kSaltSize, salt.begin());
  const TEntryKeys keys = DeriveKeys(password, salt);
  if (std::memcmp(keys.Verifier.data(), data.data() + kSaltSize, kVerifierSize) != 0) return "<error>";
  std::string body = data.substr(kHeaderSize, data.size() - kHeaderSize - kAuthSize);
  TEntryCipher cipher(keys);
  cipher.Decrypt(reinterpret_cast<uint8_t*>(body.data()), body.size());
  const auto code = cipher.Finish();
  if (std::memcmp(code.data(), data.data() + data.size() - kAuthSize, kAuthSize) != 0) return "<error>";
  return body;
}

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// ReadFile, which throws after a read whose bytes begin with a request to throw: a reader that
// fails in a way of its own, after the file's position has moved on.
BOOL WINAPI ThrowingRead(HANDLE file, LPVOID data, DWORD length, LPDWORD got, LPOVERLAPPED overlapped) {
  const BOOL ok = ReadFile(file, data, length, got, overlapped);
  const std::string_view bytes(static_cast<const char*>(data), ok ? *got : 0);
  if (bytes.starts_with("throw:runtime")) throw std::runtime_error("the reader broke");
  if (bytes.starts_with("throw:memory")) throw std::bad_alloc();
  if (bytes.starts_with("throw:other")) throw 42;
  return ok;
}

enum class TKind {
  Small,
  Large,          // several pieces
  Missing,        // cannot be opened
  ThrowsAtOnce,   // the first read throws
  ThrowsHalfWay,  // the read of the second piece throws
  OutOfMemory,    // the first read throws std::bad_alloc
  ThrowsOther,    // the second piece's read throws no std::exception
  Skipped,        // the window thread never asks for it
  LeftHalfWay,    // the window thread closes it after one read
};

// Large files are few, so that the run stays short under ThreadSanitizer.
TKind KindOf(size_t i) {
  static const TKind kCycle[] = {TKind::Small, TKind::Missing,    TKind::Small,       TKind::ThrowsAtOnce,
                                 TKind::Small, TKind::Skipped,    TKind::OutOfMemory, TKind::Small,
                                 TKind::Small, TKind::LeftHalfWay};
  if (i % 97 == 13) return TKind::Large;
  if (i % 211 == 50) return TKind::ThrowsHalfWay;
  if (i % 401 == 77) return TKind::ThrowsOther;
  return kCycle[i % (sizeof(kCycle) / sizeof(kCycle[0]))];
}

std::string Text(size_t i, size_t size) {
  std::string text;
  while (text.size() < size) text += "line " + std::to_string(i) + " " + std::to_string(text.size() % 9973) + "\r\n";
  text.resize(size);
  return text;
}

std::string Content(TKind kind, size_t i) {
  switch (kind) {
    case TKind::Large:
      return Text(i, 2 * kPiece + i % 5000);
    case TKind::ThrowsAtOnce:
      return "throw:runtime " + Text(i, 700);
    case TKind::OutOfMemory:
      return "throw:memory " + Text(i, 300);
    case TKind::ThrowsHalfWay:
      return Text(i, kPiece) + "throw:runtime " + Text(i, kPiece);
    case TKind::ThrowsOther:
      return Text(i, kPiece) + "throw:other " + Text(i, 900);
    default:
      return Text(i, (i * 7919) % 4000);
  }
}

class DeflatePipelineStress : public ::testing::Test {
 protected:
  // Files of every kind in folders of a hundred each (Wine looks every new name up in the whole
  // folder); a missing one is only named.
  std::vector<std::string> Prepare(size_t count) {
    std::vector<std::string> paths;
    contents_.assign(count, {});
    for (size_t i = 0; i < count; ++i) {
      const std::string relative = "f" + std::to_string(i / 100) + "\\file" + std::to_string(i);
      paths.push_back(folder_.Path(relative));
      if (KindOf(i) == TKind::Missing) continue;
      contents_[i] = Content(KindOf(i), i);
      folder_.Write(relative, contents_[i]);
    }
    return paths;
  }

  // Takes file i as the window thread does and checks what it got.
  void Take(TDeflatePipeline& pipeline, size_t i, int level, const std::string& password = {}) {
    SCOPED_TRACE("file " + std::to_string(i));
    const TKind kind = KindOf(i);
    DWORD error = 0;
    const bool opened = pipeline.Open(i, error, kNoWait);
    if (kind == TKind::Missing) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
      return;
    }
    ASSERT_TRUE(opened) << error;
    std::string output;
    char buffer[7000];
    int64_t got = 0;
    while ((got = pipeline.Read(i, buffer, sizeof(buffer), error, kNoWait)) > 0) {
      output.append(buffer, static_cast<size_t>(got));
      if (kind == TKind::LeftHalfWay) break;
    }
    pipeline.Close(i);
    switch (kind) {
      case TKind::LeftHalfWay:
        EXPECT_FALSE(output.empty() && !contents_[i].empty());
        break;
      case TKind::ThrowsAtOnce:
      case TKind::ThrowsHalfWay:
      case TKind::ThrowsOther:
        EXPECT_EQ(got, -1);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNAL_ERROR));
        break;
      case TKind::OutOfMemory:
        EXPECT_EQ(got, -1);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        break;
      default:
        ASSERT_EQ(got, 0);
        if (!password.empty()) output = Decrypted(output, password);
        EXPECT_EQ(level == 0 ? output : InflateRaw(output), contents_[i]);
        EXPECT_EQ(pipeline.Crc(i), Crc(contents_[i]));
        EXPECT_EQ(pipeline.Length(i), contents_[i].size());
    }
  }

  test::TScratchFolder folder_;
  std::vector<std::string> contents_;
};

TEST_F(DeflatePipelineStress, ThousandsOfSmallFilesWithFailuresOfEveryKind) {
  const std::vector<std::string> paths = Prepare(1500);
  struct {
    int Level;
    unsigned Workers;
    std::string Password;
  } const runs[] = {{6, 4, ""}, {0, 8, ""}, {6, 8, "pw"}};
  for (const auto& run : runs) {
    SCOPED_TRACE("level " + std::to_string(run.Level) + ", workers " + std::to_string(run.Workers) + ", password " +
                 run.Password);
    TDeflatePipeline pipeline(paths, run.Level, run.Workers, ThrowingRead, run.Password);
    for (size_t i = 0; i < paths.size(); ++i) {
      if (KindOf(i) != TKind::Skipped) Take(pipeline, i, run.Level, run.Password);
    }
  }
}

TEST_F(DeflatePipelineStress, AWindowThreadThatStopsEarlyEndsTheWorkers) {
  const std::vector<std::string> paths = Prepare(800);
  for (size_t stop : {size_t{0}, size_t{1}, size_t{13}, size_t{50}, size_t{400}}) {
    // Stopped while files are half encrypted, too.
    const std::string password = stop % 2 ? "pw" : "";
    SCOPED_TRACE("stopped at " + std::to_string(stop) + ", password " + password);
    TDeflatePipeline pipeline(paths, 6, 4, ThrowingRead, password);
    for (size_t i = 0; i < stop; ++i) {
      if (KindOf(i) != TKind::Skipped) Take(pipeline, i, 6, password);
    }
    // The destructor stops the workers wherever they are.
  }
}

// The window thread asks for a file's length after every read, as the progress bar does, while
// the workers still read and deflate the file's later pieces: it grows piece by piece, never
// beyond the file, and ends at its size.
TEST_F(DeflatePipelineStress, TheLengthGrowsWithThePiecesHandedOutWhileWorkersRead) {
  const std::string data = Text(1, 9 * kPiece + 321);
  folder_.Write("big", data);
  for (const std::string password : {"", "pw"}) {
    SCOPED_TRACE("password " + password);
    TDeflatePipeline pipeline({folder_.Path("big")}, 6, 4, ReadFile, password);
    DWORD error = 0;
    ASSERT_TRUE(pipeline.Open(0, error, kNoWait));
    std::vector<uint64_t> lengths;
    char buffer[4096];
    int64_t got = 0;
    while ((got = pipeline.Read(0, buffer, sizeof(buffer), error, kNoWait)) > 0) {
      const uint64_t length = pipeline.Length(0);
      if (lengths.empty() || lengths.back() != length) lengths.push_back(length);
    }
    ASSERT_EQ(got, 0);
    pipeline.Close(0);
    ASSERT_FALSE(lengths.empty());
    EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end()));
    EXPECT_EQ(lengths.back(), data.size());
    EXPECT_GE(lengths.size(), 9u);
    for (uint64_t length : lengths) EXPECT_TRUE(length % kPiece == 0 || length == data.size()) << length;
  }
}

}  // namespace
}  // namespace kestrelle
