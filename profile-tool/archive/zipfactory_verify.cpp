// The read-back check of a written archive: every entry read whole through the engine, as an
// extraction would read it, on several threads at once. Each thread opens the archive on its own,
// since one engine object serves one thread; entries are taken in order, one at a time, so the
// first failure in the archive's order is the one told.
#include <windows.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "codepage.h"
#include "deflatepipeline.h"
#include "scopeguard.h"
#include "zipfactory.h"
#include "zipfactory_engine.h"

namespace kestrelle {

namespace {

// Entries are read in pieces of this size.
constexpr size_t kReadPiece = 64u << 10;
// How long the window thread waits for the readers before the window gets its messages.
constexpr auto kPumpInterval = std::chrono::milliseconds(15);

// One read-back: the entries' names and the problems found, each entry's slot written by the one
// reader that took it.
struct TReadBack {
  std::string ArchiveFileName;
  std::string AesPassword;          // UTF-8, as AES keys are derived
  std::string TraditionalPassword;  // as typed
  std::vector<std::string> Shown;   // names as the messages give them
  std::vector<std::string> Problems;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Stop{false};
  std::string OpenProblem;  // a reader that could not open the archive; under Lock
  std::mutex Lock;
  std::condition_variable Ended;
  unsigned Running = 0;  // under Lock
};

// The problem with entry index, empty when it reads whole and checks.
std::string ReadEntry(zip_t* archive, zip_uint64_t index, const TReadBack& run, std::vector<char>& buffer) {
  const std::string& shown = run.Shown[index];
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, 0, &st) != 0) {
    return std::string("Cannot read an entry of the archive: ") + zip_strerror(archive);
  }
  const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
  const std::string& password = st.encryption_method == ZIP_EM_TRAD_PKWARE ? run.TraditionalPassword : run.AesPassword;
  // The engine inflates, decrypts and checks the authentication code, the CRC and the length.
  TZipFilePtr entry(encrypted ? zip_fopen_index_encrypted(archive, index, 0, password.c_str())
                              : zip_fopen_index(archive, index, 0));
  if (!entry) return "Cannot read \"" + shown + "\": " + zip_strerror(archive);
  uint64_t total = 0;
  while (true) {
    const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) return "Cannot read \"" + shown + "\": " + zip_file_strerror(entry.get());
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
  }
  if ((st.valid & ZIP_STAT_SIZE) != 0 && total != st.size) {
    return "Cannot read \"" + shown + "\": the entry holds other data than it declares.";
  }
  return {};
}

void ReadEntries(TReadBack& run) noexcept {
  try {
    TZipError error;
    TZipPtr archive = OpenArchive(run.ArchiveFileName, ZIP_RDONLY, error);
    if (!archive) {
      std::lock_guard lock(run.Lock);
      if (run.OpenProblem.empty()) run.OpenProblem = error.Text();
      run.Stop = true;
    }
    std::vector<char> buffer(kReadPiece);
    while (archive && !run.Stop) {
      const size_t index = run.Next++;
      if (index >= run.Problems.size()) break;
      // A slot filled beforehand holds what the window thread found already.
      if (run.Problems[index].empty()) {
        try {
          run.Problems[index] = ReadEntry(archive.get(), index, run, buffer);
        } catch (const std::bad_alloc&) {
          run.Problems[index] = "Cannot read \"" + run.Shown[index] + "\": not enough memory.";
        }
      }
      if (!run.Problems[index].empty()) run.Stop = true;
    }
  } catch (...) {
    // Without memory even for a message: the entries this reader took are not told as read.
    run.Stop = true;
    std::lock_guard lock(run.Lock);
    if (run.OpenProblem.empty()) run.OpenProblem = "not enough memory";
  }
  {
    std::lock_guard lock(run.Lock);
    --run.Running;
  }
  run.Ended.notify_all();
}

}  // namespace

bool TZipFactory::ReadBackAll(std::vector<std::string>& names, std::string& problem) {
  names.clear();
  TZipError error;
  TZipPtr archive = OpenArchive(FArchiveFileName, ZIP_RDONLY | ZIP_CHECKCONS, error);
  if (!archive) {
    problem = "Cannot open the archive \"" + DisplayName() + "\": " + error.Text();
    return false;
  }
  TReadBack run;
  run.ArchiveFileName = FArchiveFileName;
  const tbase::ScopeGuard wipe([&run] {
    WipeText(run.AesPassword);
    WipeText(run.TraditionalPassword);
  });
  if (FEncrypt) {
    run.AesPassword = EntryPassword(ZIP_EM_AES_256);
    run.TraditionalPassword = EntryPassword(ZIP_EM_TRAD_PKWARE);
  }
  const auto count = static_cast<size_t>(std::max<zip_int64_t>(zip_get_num_entries(archive.get(), 0), 0));
  run.Shown.resize(count);
  run.Problems.resize(count);
  for (size_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
      run.Problems[i] = std::string("Cannot read an entry of the archive: ") + zip_strerror(archive.get());
      break;
    }
    names.push_back(st.name);
    run.Shown[i] = tbase::Utf8ToAnsi(st.name);
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
    if (encrypted && !FEncrypt) {
      run.Problems[i] = "The entry \"" + run.Shown[i] + "\" is encrypted, but no password was given.";
      break;
    }
  }
  archive.reset();
  const unsigned readers = static_cast<unsigned>(std::clamp<size_t>(count, 1, DeflateWorkerCount()));
  std::vector<std::thread> threads;
  // The readers end before what they use goes, whatever the window's pump raises meanwhile.
  const tbase::ScopeGuard join([&] {
    run.Stop = true;
    for (std::thread& thread : threads) thread.join();
  });
  {
    std::unique_lock lock(run.Lock);
    for (unsigned i = 0; i < readers; ++i) {
      threads.emplace_back([&run] { ReadEntries(run); });
      ++run.Running;
    }
    while (run.Running > 0) {
      if (run.Ended.wait_for(lock, kPumpInterval, [&run] { return run.Running == 0; })) break;
      lock.unlock();
      FUi.ProcessMessages();
      lock.lock();
    }
    if (!run.OpenProblem.empty()) {
      problem = "Cannot open the archive \"" + DisplayName() + "\": " + run.OpenProblem;
      return false;
    }
  }
  const auto failed = std::find_if(run.Problems.begin(), run.Problems.end(), [](auto& p) { return !p.empty(); });
  if (failed != run.Problems.end()) {
    problem = *failed;
    return false;
  }
  return true;
}

}  // namespace kestrelle
