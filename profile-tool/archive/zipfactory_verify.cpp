// The read-back check of a written archive.
#include <windows.h>
#include <zip.h>

#include <memory>
#include <optional>
#include <vector>

#include "codepage.h"
#include "deflatepipeline.h"
#include "filewriters.h"
#include "keyderivation.h"
#include "zipfactory.h"

namespace kestrelle {

namespace {

struct TArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TEntryClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The window gets its messages after every piece of this size.
constexpr size_t kReadPiece = 1 << 20;

}  // namespace

bool TZipFactory::ReadBackAll(std::vector<std::string>& names, std::string& problem) {
  names.clear();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* file = zip_source_win32a_create(FArchiveFileName.c_str(), 0, -1, &error);
  std::unique_ptr<zip_t, TArchiveDiscard> archive(
      file != nullptr ? zip_open_from_source(file, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr);
  if (!archive) {
    if (file != nullptr) zip_source_free(file);
    problem = "Cannot open the archive \"" + DisplayName() + "\": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    return false;
  }
  zip_error_fini(&error);
  const auto pump = [this] { FUi.ProcessMessages(); };
  // Deflated entries are inflated, decrypted and checked on the writers' workers, which write
  // nothing; the first failure among them is told once all were read.
  const std::unique_ptr<TKeyDerivation> keys =
      FEncrypt ? DeriveKeysAhead(archive.get(), [](const char*) { return true; }) : nullptr;
  TFileWriters checks(DeflateWorkerCount());
  std::vector<char> buffer(kReadPiece);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
      problem = std::string("Cannot read an entry of the archive: ") + zip_strerror(archive.get());
      return false;
    }
    const std::string name = st.name;
    const std::string shown = tbase::Utf8ToAnsi(name);
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
    if (encrypted && !FEncrypt) {
      problem = "The entry \"" + shown + "\" is encrypted, but no password was given.";
      return false;
    }
    const bool byWorkers =
        DeflatedForWorkers(st) && (!encrypted || (DecryptedByWorkers(st) && keys != nullptr && keys->Holds(index)));
    std::optional<TFileWriters::TInflate> inflate;
    std::string password = encrypted ? EntryPassword(st.encryption_method) : std::string();
    zip_file_t* opened = nullptr;
    std::string text;
    if (byWorkers) {
      inflate = TFileWriters::TInflate{st.size, {}, {}, 0};
      if (CarriesCrc(st)) inflate->Crc = st.crc;
      if (encrypted) {
        inflate->Keys = keys->Get(index, password, pump);
        inflate->Stored = st.comp_size - winzipaes::kHeaderSize;
        int code = 0;
        opened = OpenDecryptable(archive.get(), index, *inflate->Keys, code, text);
      } else {
        opened = zip_fopen_index(archive.get(), index, ZIP_FL_COMPRESSED);
      }
    } else {
      opened = encrypted ? zip_fopen_index_encrypted(archive.get(), index, 0, password.c_str())
                         : zip_fopen_index(archive.get(), index, 0);
    }
    WipeText(password);
    std::unique_ptr<zip_file_t, TEntryClose> entry(opened);
    if (!entry) {
      problem = "Cannot read \"" + shown + "\": " + (text.empty() ? zip_strerror(archive.get()) : text.c_str());
      return false;
    }
    const size_t check = byWorkers ? checks.BeginCheck(shown, std::move(*inflate)) : 0;
    uint64_t total = 0;
    while (true) {
      const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (got < 0) {
        // The engine checks the CRC when the last piece has been read.
        problem = "Cannot read \"" + shown + "\": " + zip_file_strerror(entry.get());
        if (byWorkers) checks.Abort(check);
        return false;
      }
      if (got == 0) break;
      total += static_cast<uint64_t>(got);
      if (byWorkers) checks.Write(check, buffer.data(), static_cast<size_t>(got), pump);
      pump();
    }
    if (byWorkers) {
      checks.Commit(check);
    } else if ((st.valid & ZIP_STAT_SIZE) != 0 && total != st.size) {
      problem = "Cannot read \"" + shown + "\": the entry holds other data than it declares.";
      return false;
    }
    names.push_back(name);
  }
  const std::vector<TFileWriters::TFailure> failures = checks.Finish(pump);
  if (!failures.empty()) {
    problem = failures.front().Message;
    return false;
  }
  return true;
}

}  // namespace kestrelle
