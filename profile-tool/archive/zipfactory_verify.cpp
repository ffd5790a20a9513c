// The read-back check of a written archive: every entry read whole through the engine, as an
// extraction would read it, on several threads at once, the first failure in the archive's order
// being the one told.
#include <windows.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "codepage.h"
#include "deflatepipeline.h"
#include "orderedchecks.h"
#include "scopeguard.h"
#include "secretwipe.h"
#include "zipfactory.h"
#include "zipfactory_engine.h"

namespace kestrelle {

namespace {

// Entries are read in pieces of this size.
constexpr size_t kReadPiece = 64u << 10;
// Threads that read at once: each holds the archive's whole directory, and under Wine more of them
// were slower, their allocations contending for the one heap.
constexpr unsigned kReaders = 4;

// The problem with entry index, empty when it reads whole and checks. shown is its name as the
// messages give it.
std::string ReadEntry(zip_t* archive, zip_uint64_t index, const std::string& shown, const std::string& aesPassword,
                      const std::string& traditionalPassword, std::vector<char>& buffer) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, 0, &st) != 0) {
    return std::string("Cannot read an entry of the archive: ") + zip_strerror(archive);
  }
  const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
  const std::string& password = st.encryption_method == ZIP_EM_TRAD_PKWARE ? traditionalPassword : aesPassword;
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

}  // namespace

bool TZipFactory::ReadBackAll(std::vector<std::string>& names, std::string& problem) {
  names.clear();
  TZipError error;
  TZipPtr archive = OpenArchive(FArchiveFileName, ZIP_RDONLY | ZIP_CHECKCONS, error);
  if (!archive) {
    problem = "Cannot open the archive \"" + DisplayName().Utf8() + "\": " + error.Text();
    return false;
  }
  std::string aesPassword, traditionalPassword;
  const tbase::ScopeGuard wipe([&] {
    tbase::WipeText(aesPassword);
    tbase::WipeText(traditionalPassword);
  });
  if (FEncrypt) {
    aesPassword = EntryPassword(ZIP_EM_AES_256);
    traditionalPassword = EntryPassword(ZIP_EM_TRAD_PKWARE);
  }
  const auto count = static_cast<size_t>(std::max<zip_int64_t>(zip_get_num_entries(archive.get(), 0), 0));
  std::vector<std::string> shown(count);
  std::vector<std::string> problems(count);
  for (size_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
      problems[i] = std::string("Cannot read an entry of the archive: ") + zip_strerror(archive.get());
      break;
    }
    names.push_back(st.name);
    shown[i] = st.name;
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
    if (encrypted && !FEncrypt) {
      problems[i] = "The entry \"" + shown[i] + "\" is encrypted, but no password was given.";
      break;
    }
  }
  archive.reset();
  // One engine object serves one thread: each thread opens the archive for itself.
  const auto makeCheck = [&]() -> TItemCheck {
    TZipError opening;
    TZipPtr opened = OpenArchive(FArchiveFileName, ZIP_RDONLY, opening);
    if (!opened)
      throw std::runtime_error("Cannot open the archive \"" + DisplayName().Utf8() + "\": " + opening.Text());
    std::shared_ptr<zip_t> own(std::move(opened));
    auto buffer = std::make_shared<std::vector<char>>(kReadPiece);
    return [&, own, buffer](size_t index) {
      return ReadEntry(own.get(), index, shown[index], aesPassword, traditionalPassword, *buffer);
    };
  };
  problem =
      CheckInOrder(problems, std::min(kReaders, DeflateWorkerCount()), makeCheck, [this] { FUi.ProcessMessages(); });
  return problem.empty();
}

}  // namespace kestrelle
