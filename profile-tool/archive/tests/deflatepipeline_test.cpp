/*
 * Tests TDeflatePipeline, which deflates a list of files in 128 KiB pieces on worker threads while
 * the caller opens, reads and closes the files one after another. Each file's output must inflate
 * as one raw deflate stream, or equal the file at level 0, with the pipeline's Crc and Length
 * matching. Further tests check that a file failing half-way or missing leaves the others whole,
 * that a file can be skipped but not opened later, and that destroying the pipeline with pieces
 * untaken ends its workers.
 */
#include "deflatepipeline.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "rawinflate.h"

namespace kestrelle {
namespace {

using test::InflateRaw;

// Incompressible bytes; the same seed gives the same bytes in every run.
std::string Random(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(generator());
  return text;
}

std::string Text(size_t size) {
  std::string text;
  // Multiplying by 7919 modulo 10007 varies the numbers from line to line, so the text compresses
  // without being one repeated line.
  for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i * 7919 % 10007) + " of the mailbox\r\n";
  text.resize(size);
  return text;
}

uint32_t Crc(const std::string& data) {
  // zlib's CRC-32 started from 0, the value the pipeline's Crc must report for the whole file.
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Handed to Open and Read as their wait callback; it does nothing.
const auto kNoWait = [] {};

// Output of one file as the window thread takes it, in reads of an odd size.
struct TTaken {
  bool Opened = false;
  int64_t Result = 0;  // the last Read: 0 at the end, -1 after a failure
  DWORD Error = 0;
  std::string Output;
};
// Reads in 5000-byte chunks, which line up with no piece, until Read returns 0 at the end or -1 on
// failure; a file that fails to open is never read or closed.
TTaken Take(TDeflatePipeline& pipeline, size_t file) {
  TTaken taken;
  taken.Opened = pipeline.Open(file, taken.Error, kNoWait);
  if (!taken.Opened) return taken;
  char buffer[5000];
  while ((taken.Result = pipeline.Read(file, buffer, sizeof(buffer), taken.Error, kNoWait)) > 0) {
    taken.Output.append(buffer, static_cast<size_t>(taken.Result));
  }
  pipeline.Close(file);
  return taken;
}

class DeflatePipeline : public ::testing::Test {
 protected:
  void SetUp() override { root_ = test::NewTempFolder(folders_); }
  std::string File(const std::string& name, const std::string& content) {
    folders_.File(root_ + name, content);
    return root_ + name;
  }
  test::TFolderFixture folders_;
  std::string root_;
};

TEST_F(DeflatePipeline, PiecesOfEverySizeMakeOneStreamPerFileAtEveryLevel) {
  constexpr size_t kPiece = 128u << 10;  // the pipeline's piece
  // With pieces of 131072 bytes, these sizes cover empty, one byte, one piece less a byte, exactly
  // one, one plus a byte, three whole pieces, 700000 random bytes, and 2.5 MB of text with a
  // random tail.
  const std::vector<std::string> contents = {"",
                                             "x",
                                             Text(1000),
                                             Text(kPiece - 1),
                                             Text(kPiece),
                                             Text(kPiece + 1),
                                             Text(3 * kPiece),
                                             Random(700000, 1),
                                             Text(2500000) + Random(100000, 2)};
  std::vector<std::string> paths;
  for (size_t i = 0; i < contents.size(); ++i) paths.push_back(File("f" + std::to_string(i), contents[i]));
  for (int level : {9, 1, 0}) {
    for (unsigned workers : {1u, 8u}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", workers " + std::to_string(workers));
      TDeflatePipeline pipeline(paths, level, workers);
      for (size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        const TTaken taken = Take(pipeline, i);
        ASSERT_TRUE(taken.Opened);
        ASSERT_EQ(taken.Result, 0);
        // Level 0 output is compared as it is; levels 9 and 1 are inflated first.
        EXPECT_EQ(level == 0 ? taken.Output : InflateRaw(taken.Output), contents[i]);
        EXPECT_EQ(pipeline.Crc(i), Crc(contents[i]));
        EXPECT_EQ(pipeline.Length(i), contents[i].size());
      }
    }
  }
}

TEST_F(DeflatePipeline, EachPieceSeesTheBytesBeforeIt) {
  // A block that repeats across every piece boundary: primed pieces refer back to it instead of
  // storing it again in each of the eight pieces.
  const std::string block = Random(20000, 3);
  std::string content;
  while (content.size() < (2u << 20)) content += block;
  TDeflatePipeline pipeline({File("repeated", content)}, 9, 4);
  const TTaken taken = Take(pipeline, 0);
  EXPECT_EQ(InflateRaw(taken.Output), content);
  // 20000 random bytes cannot shrink, so output under 40000 bytes for 2 MiB shows every later copy
  // coded as a reference back, including across the edges between pieces.
  EXPECT_LT(taken.Output.size(), 2 * block.size());
}

// Fails every read of the one file of this size from its second megabyte on, as Windows does for
// a range another program has locked.
constexpr DWORD kLockedSize = 3000001;
BOOL WINAPI LockedRangeRead(HANDLE file, LPVOID data, DWORD length, LPDWORD got, LPOVERLAPPED overlapped) {
  LARGE_INTEGER size = {}, position = {};
  // The position is read by moving the pointer by zero; from 1048576 bytes on, the eighth piece's
  // end, reads of the 3000001-byte file fail, and every other file reads normally.
  GetFileSizeEx(file, &size);
  SetFilePointerEx(file, {}, &position, FILE_CURRENT);
  if (size.QuadPart == kLockedSize && position.QuadPart >= (1 << 20)) {
    SetLastError(ERROR_LOCK_VIOLATION);
    return FALSE;
  }
  return ReadFile(file, data, length, got, overlapped);
}

TEST_F(DeflatePipeline, AFileThatFailsHalfWayOrCannotBeOpenedLeavesTheOthersWhole) {
  const std::string before = Text(5000), after = Text(700000);
  TDeflatePipeline pipeline(
      {File("before", before), File("locked", Text(kLockedSize)), root_ + "missing", File("after", after)}, 9, 4,
      LockedRangeRead);
  EXPECT_EQ(InflateRaw(Take(pipeline, 0).Output), before);

  const TTaken locked = Take(pipeline, 1);
  EXPECT_TRUE(locked.Opened);
  // The file opened, so the failure comes at Read with the reader's own error passed through.
  EXPECT_EQ(locked.Result, -1);
  EXPECT_EQ(locked.Error, static_cast<DWORD>(ERROR_LOCK_VIOLATION));

  const TTaken missing = Take(pipeline, 2);
  // A missing file fails at Open, before any Read.
  EXPECT_FALSE(missing.Opened);
  EXPECT_EQ(missing.Error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  const TTaken last = Take(pipeline, 3);
  EXPECT_EQ(InflateRaw(last.Output), after);
  EXPECT_EQ(pipeline.Crc(3), Crc(after));
}

TEST_F(DeflatePipeline, FilesMayBeSkippedButNotTakenAgain) {
  const std::string a = Text(300000), b = Text(900000), c = Text(1000);
  TDeflatePipeline pipeline({File("a", a), File("b", b), File("c", c)}, 6, 2);
  EXPECT_EQ(InflateRaw(Take(pipeline, 0).Output), a);
  // File b is never asked for; its pieces must not stand in c's way.
  EXPECT_EQ(InflateRaw(Take(pipeline, 2).Output), c);
  DWORD error = 0;
  // Once a later file has been taken, an earlier skipped one can no longer be opened.
  EXPECT_FALSE(pipeline.Open(1, error, kNoWait));
}

TEST_F(DeflatePipeline, StoppingWithPiecesUntakenEndsTheWorkers) {
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) paths.push_back(File("f" + std::to_string(i), Text(600000)));
  // Twenty files of 600000 bytes with eight workers give far more pieces than one 100-byte read
  // takes.
  TDeflatePipeline pipeline(paths, 9, 8);
  DWORD error = 0;
  char buffer[100];
  ASSERT_TRUE(pipeline.Open(0, error, kNoWait));
  EXPECT_GT(pipeline.Read(0, buffer, sizeof(buffer), error, kNoWait), 0);
  // The destructor joins the workers, which wait for room that never comes.
}

}  // namespace
}  // namespace kestrelle
