// Extracting entries into a folder: the keys derived ahead, the entries that the file writers'
// workers inflate and decrypt, and the password prompt.
#include <windows.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>

#include "ansistr.h"
#include "codepage.h"
#include "deflatepipeline.h"
#include "filewriters.h"
#include "handleowners.h"
#include "keyderivation.h"
#include "l10n.h"
#include "sysfiles.h"
#include "zipfactory.h"
#include "zipfactory_engine.h"

namespace kestrelle {

namespace {

// Password prompts for one entry before it is given up.
constexpr int kPasswordRequests = 3;

// Creates every missing folder of path (UTF-8), which ends with a backslash or names a folder;
// made, when given, receives the folders created, outermost first.
bool CreateFolders(const std::string& path, std::vector<std::string>* made = nullptr) {
  auto create = [made](const std::string& level) {
    if (DirectoryExistsUtf8(level) || !CreateDirectoryW(WidePath(level).c_str(), nullptr)) return;
    if (made != nullptr) made->push_back(level);
  };
  for (size_t pos = path.find('\\', 3); pos != std::string::npos; pos = path.find('\\', pos + 1)) {
    create(path.substr(0, pos));
  }
  if (!path.empty() && path.back() != '\\') create(path);
  return DirectoryExistsUtf8(path.back() == '\\' ? path.substr(0, path.size() - 1) : path);
}

// Removes the folders that were made for an entry that did not come out, innermost first; one
// that another entry has filled meanwhile stays.
void RemoveMadeFolders(const std::vector<std::string>& made) {
  for (auto level = made.rbegin(); level != made.rend(); ++level) RemoveDirectoryW(WidePath(*level).c_str());
}

std::vector<std::string> Utf8Specs(const std::vector<std::string>& specs) {
  std::vector<std::string> converted;
  for (const std::string& spec : specs) converted.push_back(tbase::AnsiToUtf8(spec));
  return converted;
}

// What the engine reports for an archive or an entry whose bytes are not what they should be.
bool IsDamage(int code) {
  return code == ZIP_ER_CRC || code == ZIP_ER_INCONS || code == ZIP_ER_COMPRESSED_DATA || code == ZIP_ER_ZLIB ||
         code == ZIP_ER_EOF || code == ZIP_ER_NOZIP;
}

// A file that begins with a zip entry's signature and that the engine cannot open has lost its end.
bool BeginsLikeZip(const std::string& path) {
  tbase::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  char head[4] = {};
  DWORD got = 0;
  return file && ReadFile(file.get(), head, sizeof(head), &got, nullptr) && got == sizeof(head) &&
         std::memcmp(head, "PK\x03\x04", sizeof(head)) == 0;
}

// relative is UTF-8, as the extraction carries names.
std::string UnauthenticText(const std::string& relative) {
  return FormatFirst(L10n().GetText("Kestrelle14", "LANG_ENTRY_UNAUTHENTIC"), Quoted(tbase::Utf8ToAnsi(relative)));
}

// A file that a writer could not write whole; folder is the one extracted into.
void TellWriterFailure(TWizardUi& ui, TZipFactory::TExtractProblems& problems, const TFileWriters::TFailure& failure,
                       const std::string& folder) {
  problems.DiskFull = problems.DiskFull || failure.DiskFull;
  problems.Damaged = problems.Damaged || failure.Damaged;
  if (failure.DiskFull) {
    ui.ShowZipError(FormatFirst(L10n().GetText("Kestrelle14", "LANG_DISK_FULL"), Quoted(tbase::Utf8ToAnsi(failure.Target))));
  } else if (failure.Unauthentic) {
    // The target is the folder, one backslash and the entry's name.
    const std::string prefix = JoinPath(folder, "\\");
    ui.ShowZipError(
        UnauthenticText(failure.Target.starts_with(prefix) ? failure.Target.substr(prefix.size()) : failure.Target));
  } else {
    ui.ShowZipError(failure.Message);
  }
}

}  // namespace

int32_t TZipFactory::Extract(const std::string& fileSpec) {
  return ExtractTo(fileSpec, FRootFolder);
}

int32_t TZipFactory::ExtractTo(const std::string& fileSpec, const std::string& folder) {
  TakeWizardPassword();
  return RunExtract({fileSpec}, folder);
}

int32_t TZipFactory::ExtractList(const std::vector<std::string>& specs) {
  TakeWizardPassword();
  return RunExtract(specs, FRootFolder);
}

void TZipFactory::TakeWizardPassword() {
  if (FWizard.Password.empty() || FWizard.Password == FPassword) return;
  WipeText(FPassword);
  FPassword = FWizard.Password;
  // Typed for another archive, perhaps.
  FPasswordUntried = true;
}

int32_t TZipFactory::ExtractFolder(const std::string& folder, const std::string& fileSpec) {
  return ExtractFolderTo(folder, fileSpec, FRootFolder);
}

int32_t TZipFactory::ExtractFolderTo(const std::string& folder, const std::string& fileSpec,
                                     const std::string& targetFolder) {
  return RunExtract({folder.empty() ? fileSpec : folder + "\\" + fileSpec}, targetFolder);
}

int32_t TZipFactory::ExtractFolderExcept(const std::string& folder, const std::string& fileSpec,
                                         const std::vector<std::string>& except) {
  return RunExtract({folder.empty() ? fileSpec : folder + "\\" + fileSpec}, FRootFolder, except);
}

int32_t TZipFactory::RunExtract(const std::vector<std::string>& ansiSpecs, const std::string& ansiFolder,
                                const std::vector<std::string>& ansiExcept) {
  FProblems = {};
  // Entry names are matched and written in UTF-8, which holds every name of the archive.
  const std::vector<std::string> specs = Utf8Specs(ansiSpecs), except = Utf8Specs(ansiExcept);
  const std::string folder = tbase::AnsiToUtf8(ansiFolder);
  TZipError error;
  TZipPtr archive = OpenArchive(FArchiveFileName, ZIP_RDONLY, error);
  if (!archive) {
    // A missing file or one that is no zip archive simply holds nothing; callers decide.
    if (error.Code() == ZIP_ER_NOZIP && BeginsLikeZip(FArchiveFileName)) {
      FProblems.Damaged = true;
      FUi.ShowZipError(FormatFirst(L10n().GetText("Kestrelle14", "LANG_DAMAGED_FILE"), Quoted(DisplayName())));
    } else if (error.Code() != ZIP_ER_NOENT && error.Code() != ZIP_ER_NOZIP) {
      FProblems.Damaged = IsDamage(error.Code());
      FUi.ShowZipError("Cannot open the archive \"" + DisplayName() + "\": " + error.Text());
    }
    FUi.ProcessMessages();
    return 0;
  }
  int32_t count = 0;
  TStopAsking stopAsking = TStopAsking::No;
  // The folders made for each entry, by the number of its file with the writers.
  constexpr size_t kNoFile = static_cast<size_t>(-1);
  std::vector<std::pair<size_t, std::vector<std::string>>> madeFor;
  // Files are written and renamed into place on a few threads while this one reads the archive.
  TFileWriters writers(std::min(4u, DeflateWorkerCount()));
  FKnownFolder.clear();
  std::unordered_set<std::string> plainFolders;
  const TFileSpecMatcher matcher(specs);
  // The keys of the entries this extraction takes, or a few more: the loop below may still leave
  // some out.
  const std::unique_ptr<TKeyDerivation> keys = DeriveKeysAhead(archive.get(), [&](const char* name) {
    std::string relative;
    if (!SafeEntryPath(name, relative) || !matcher.Matches(relative)) return false;
    return std::none_of(except.begin(), except.end(),
                        [&](const std::string& spec) { return MatchesFileSpec(relative, spec); });
  });
  std::vector<std::string> written;
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) continue;
    std::string relative;
    const bool safe = SafeEntryPath(name, relative);
    const std::string matched = safe ? relative : ReplaceAll(name, "/", "\\");
    if (!matcher.Matches(matched)) continue;
    const auto leftOut = [&](const std::string& spec) { return MatchesFileSpec(matched, spec); };
    if (std::any_of(except.begin(), except.end(), leftOut)) continue;
    const std::string shown = tbase::Utf8ToAnsi(matched);
    if (!safe) {
      FUi.ShowZipError("The entry \"" + shown + "\" of the archive \"" + FArchiveFileName +
                       "\" was not extracted: its name leads outside the target folder.");
      continue;
    }
    // A folder link inside the target would carry the entry to wherever the link points.
    const std::string link = LinkOnTheWayUtf8(folder, relative, &plainFolders);
    if (!link.empty()) {
      FUi.ShowZipError("The entry \"" + shown + "\" of the archive \"" + FArchiveFileName +
                       "\" was not extracted: the folder \"" + tbase::Utf8ToAnsi(link) + "\" is a link.");
      continue;
    }
    if (relative.back() == '\\') {
      CreateFolders(JoinPath(folder, relative));
      continue;
    }
    std::vector<std::string> made;
    if (ExtractEntry(archive.get(), static_cast<uint64_t>(i), relative, folder, writers, keys.get(), stopAsking,
                     made)) {
      ++count;
      if (FOnExtracted) written.push_back(JoinPath(folder, relative));
      if (!made.empty()) madeFor.emplace_back(writers.Begun() - 1, std::move(made));
    } else if (!made.empty()) {
      // Its folders go once the writers are done with what they had begun in them.
      madeFor.emplace_back(kNoFile, std::move(made));
    }
  }
  const std::vector<TFileWriters::TFailure> failures = writers.Finish([this] { FUi.ProcessMessages(); });
  for (const TFileWriters::TFailure& failure : failures) {
    TellWriterFailure(FUi, FProblems, failure, folder);
    --count;
    const auto at = std::find(written.begin(), written.end(), failure.Target);
    if (at != written.end()) written.erase(at);
  }
  // A failed entry leaves no folder that was made for it alone.
  for (const auto& [file, made] : madeFor) {
    const bool failed = file == kNoFile || std::any_of(failures.begin(), failures.end(),
                                                       [file = file](const auto& f) { return f.File == file; });
    if (failed) RemoveMadeFolders(made);
  }
  FKnownFolder.clear();
  for (const std::string& path : written) FOnExtracted(path);
  FUi.ProcessMessages();
  return count;
}

std::string TZipFactory::EntryPassword(uint16_t encryptionMethod) const {
  // Traditional encryption hashes the bytes as typed, as the older engine did; AES keys are
  // derived from the UTF-8 form, as other zip tools do.
  return encryptionMethod == ZIP_EM_TRAD_PKWARE ? FPassword : tbase::AnsiToUtf8(FPassword);
}

namespace {

// Entries are read in pieces of this size.
constexpr size_t kReadChunk = 256u << 10;

bool IsAes(const zip_stat_t& st) {
  return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
         (st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192 ||
          st.encryption_method == ZIP_EM_AES_256);
}

}  // namespace

// AE-2 entries, as 7-Zip writes every AES entry, carry no CRC: the field holds 0 and the
// authentication code, which is checked at the end of the data, protects the entry instead. The
// engine tells AE-1 from AE-2 by a field it keeps to itself; an AE-1 entry whose data has the CRC 0
// loses only a check that its authentication code makes anyway.
bool TZipFactory::CarriesCrc(const zip_stat_t& st) {
  return (st.valid & ZIP_STAT_CRC) != 0 && !(IsAes(st) && st.crc == 0);
}

bool TZipFactory::DeflatedForWorkers(const zip_stat_t& st) {
  const zip_uint64_t wanted = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
  if ((st.valid & wanted) != wanted || st.comp_method != ZIP_CM_DEFLATE) return false;
  // Not one with traditional encryption: a wrong password that passes its check byte shows only
  // while inflating, and the password must be asked for before the next entry.
  return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || st.encryption_method != ZIP_EM_TRAD_PKWARE;
}

bool TZipFactory::DecryptedByWorkers(const zip_stat_t& st) {
  // AES-128 and AES-192 entries, which no tool of ours writes, the engine decrypts.
  return DeflatedForWorkers(st) && IsAes(st) && st.encryption_method == ZIP_EM_AES_256 &&
         (st.valid & ZIP_STAT_COMP_SIZE) != 0 && st.comp_size >= winzipaes::kHeaderSize + winzipaes::kAuthSize;
}

std::unique_ptr<TKeyDerivation> TZipFactory::DeriveKeysAhead(zip* archive,
                                                             const std::function<bool(const char* name)>& wanted) {
  TKeyDerivation::TEntries salts;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !DecryptedByWorkers(st)) continue;
    if ((st.valid & ZIP_STAT_NAME) == 0 || !wanted(st.name)) continue;
    // An entry whose salt cannot be read here is left to its turn, which reports why.
    TZipFilePtr file(zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED));
    winzipaes::TSalt salt;
    if (!file || zip_fread(file.get(), salt.data(), salt.size()) != static_cast<zip_int64_t>(salt.size())) continue;
    salts.emplace_back(index, salt);
  }
  if (salts.empty()) return nullptr;
  return std::make_unique<TKeyDerivation>(std::move(salts), EntryPassword(ZIP_EM_AES_256), DeflateWorkerCount());
}

zip_file* TZipFactory::OpenDecryptable(zip* archive, uint64_t index, const winzipaes::TEntryKeys& keys, int& code,
                                       std::string& text) {
  TZipFilePtr file(zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED));
  if (!file) {
    code = zip_error_code_zip(zip_get_error(archive));
    text = zip_strerror(archive);
    zip_error_clear(archive);
    return nullptr;
  }
  uint8_t header[winzipaes::kHeaderSize];
  size_t got = 0;
  while (got < sizeof(header)) {
    const zip_int64_t read = zip_fread(file.get(), header + got, sizeof(header) - got);
    if (read <= 0) {
      code = read < 0 ? zip_error_code_zip(zip_file_get_error(file.get())) : ZIP_ER_EOF;
      text = read < 0 ? zip_file_strerror(file.get()) : "Premature end of file";
      return nullptr;
    }
    got += static_cast<size_t>(read);
  }
  if (!winzipaes::SameCode(header + winzipaes::kSaltSize, keys.Verifier.data(), winzipaes::kVerifierSize)) {
    code = ZIP_ER_WRONGPASSWD;
    text = "Wrong password provided";
    return nullptr;
  }
  return file.release();
}

namespace {

// Reads the entry's data and hands it to a writer, which writes it into a new file beside target
// and renames that over target once the data was read whole: a failed or wrong-password read
// leaves the old file as it was. A failure of the writer is reported when the writers finish.
// Raw data is the entry's deflate stream, which the writer inflates and checks; with keys it is
// encrypted, past its salt and verifier, and the writer decrypts it first.
bool WriteEntry(zip_file_t* file, const std::string& target, const zip_stat_t& st, bool raw,
                const winzipaes::TEntryKeys* keys, TWizardUi& ui, TFileWriters& writers, int& code,
                std::string& message) {
  // Asking for the free space costs as much as writing a small file; a small file that does not
  // fit fails on writing just the same.
  if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size >= kChunk) {
    ULARGE_INTEGER free = {};
    if (GetDiskFreeSpaceExW(WidePath(ExtractFilePath(target)).c_str(), &free, nullptr, nullptr) &&
        st.size > free.QuadPart) {
      code = ZIP_ER_WRITE;
      message = FormatFirst(L10n().GetText("Kestrelle14", "LANG_DISK_FULL"), Quoted(tbase::Utf8ToAnsi(target)));
      return false;
    }
  }
  std::optional<FILETIME> time;
  if ((st.valid & ZIP_STAT_MTIME) != 0) time = ToFileTime(st.mtime);
  std::optional<TFileWriters::TInflate> inflate;
  zip_uint64_t stored = raw ? st.comp_size : st.size;
  if (raw) {
    inflate = TFileWriters::TInflate{st.size, {}, {}, 0};
    if (TZipFactory::CarriesCrc(st)) inflate->Crc = st.crc;
    if (keys != nullptr) {
      stored -= winzipaes::kHeaderSize;
      inflate->Keys = *keys;
      inflate->Stored = stored;
    }
  }
  const size_t out = writers.Begin(target, time, std::move(inflate));
  const auto pump = [&ui] { ui.ProcessMessages(); };
  // Most entries are small: a buffer of their size, not of the largest piece, and not cleared.
  const size_t bufferSize = (st.valid & (raw ? ZIP_STAT_COMP_SIZE : ZIP_STAT_SIZE)) != 0
                                ? static_cast<size_t>(std::clamp<zip_uint64_t>(stored + 1, 4096, kReadChunk))
                                : kReadChunk;
  const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
  uint64_t written = 0;
  DWORD sincePump = 0;
  bool ok = true;
  while (true) {
    const zip_int64_t got = zip_fread(file, buffer.get(), bufferSize);
    if (got < 0) {
      code = zip_error_code_zip(zip_file_get_error(file));
      message = "Cannot extract \"" + tbase::Utf8ToAnsi(target) + "\": " + zip_file_strerror(file);
      ok = false;
      break;
    }
    if (got == 0) break;
    written += static_cast<uint64_t>(got);
    // More data than the entry declares is a damaged or hostile archive. (The writer checks the
    // inflated length of a raw stream.)
    if (!raw && (st.valid & ZIP_STAT_SIZE) != 0 && written > st.size) {
      code = ZIP_ER_INCONS;
      message = "Cannot extract \"" + tbase::Utf8ToAnsi(target) + "\": the entry holds more data than it declares.";
      ok = false;
      break;
    }
    writers.Write(out, buffer.get(), static_cast<size_t>(got), pump);
    sincePump += static_cast<DWORD>(got);
    if (sincePump >= kChunk) {
      sincePump = 0;
      pump();
    }
  }
  if (ok && !raw && (st.valid & ZIP_STAT_SIZE) != 0 && written != st.size) {
    code = ZIP_ER_INCONS;
    message = "Cannot extract \"" + tbase::Utf8ToAnsi(target) + "\": the entry holds less data than it declares.";
    ok = false;
  }
  if (ok) {
    writers.Commit(out);
  } else {
    writers.Abort(out);
  }
  return ok;
}

}  // namespace

bool TZipFactory::ExtractEntry(zip* archive, uint64_t index, const std::string& relative, const std::string& folder,
                               TFileWriters& writers, TKeyDerivation* keys, TStopAsking& stopAsking,
                               std::vector<std::string>& madeFolders) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, 0, &st) != 0) {
    FUi.ShowZipError("Cannot extract \"" + tbase::Utf8ToAnsi(relative) + "\": " + zip_strerror(archive));
    return false;
  }
  const std::string target = JoinPath(folder, relative);
  const int64_t size = (st.valid & ZIP_STAT_SIZE) != 0
                           ? static_cast<int64_t>(std::min<zip_uint64_t>(st.size, std::numeric_limits<int64_t>::max()))
                           : 0;
  DoItemProgress(tbase::Utf8ToAnsi(relative), size, 0);
  // Entries of one folder mostly follow each other; each check of every level costs a call.
  const std::string targetFolder = ExtractFilePath(target);
  if (targetFolder != FKnownFolder) {
    if (!CreateFolders(targetFolder, &madeFolders)) {
      FUi.ShowZipError("Cannot create the folder \"" + tbase::Utf8ToAnsi(targetFolder) + "\".");
      return false;
    }
    FKnownFolder = targetFolder;
  }
  const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
  // A deflated entry is inflated by its writer, on another thread, and an AES one decrypted there
  // too once its verifier has shown the password right here.
  const bool raw = DeflatedForWorkers(st);
  const bool decryptByWriter = DecryptedByWorkers(st) && keys != nullptr && keys->Holds(index);
  const zip_flags_t flags = raw ? ZIP_FL_COMPRESSED : 0;
  const auto pump = [this] { FUi.ProcessMessages(); };
  int requests = 0;
  while (true) {
    int code = ZIP_ER_OK;
    std::string message;
    bool written = false;
    std::string password = encrypted ? EntryPassword(st.encryption_method) : std::string();
    // The engine refuses an empty password as an argument error; for the user it is a missing one.
    const bool noPassword = encrypted && password.empty();
    if (noPassword) {
      code = ZIP_ER_NOPASSWD;
      message = "Cannot extract \"" + tbase::Utf8ToAnsi(target) + "\": no password was given.";
    } else if (decryptByWriter) {
      const winzipaes::TEntryKeys entryKeys = keys->Get(index, password, pump);
      std::string text;
      TZipFilePtr file(OpenDecryptable(archive, index, entryKeys, code, text));
      if (file) {
        written = WriteEntry(file.get(), target, st, raw, &entryKeys, FUi, writers, code, message);
      } else {
        message = "Cannot extract \"" + tbase::Utf8ToAnsi(target) + "\": " + text;
      }
    } else {
      zip_file_t* opened = encrypted ? zip_fopen_index_encrypted(archive, index, flags, password.c_str())
                                     : zip_fopen_index(archive, index, flags);
      if (opened == nullptr) {
        code = zip_error_code_zip(zip_get_error(archive));
        message = "Cannot extract \"" + tbase::Utf8ToAnsi(target) + "\": " + zip_strerror(archive);
        zip_error_clear(archive);
      } else {
        TZipFilePtr file(opened);
        written = WriteEntry(file.get(), target, st, raw, nullptr, FUi, writers, code, message);
      }
    }
    WipeText(password);
    if (written && IsAes(st) && FPasswordUntried) {
      // Until an entry's authentication code has shown a typed password right, its outcome decides
      // whether the password is asked for again; the writer's verdict cannot wait for the end.
      if (decryptByWriter) {
        if (const std::optional<TFileWriters::TFailure> failure = writers.Settle(writers.Begun() - 1, pump)) {
          if (!failure->Unauthentic) {
            TellWriterFailure(FUi, FProblems, *failure, folder);
            return false;
          }
          written = false;
          code = ZIP_ER_CRC;
        }
      }
      FPasswordUntried = !written;
    }
    if (written) break;
    // The engine reports an AES entry whose authentication code does not match as a CRC error; AE-2
    // entries, the only ones we write, carry no CRC.
    const bool unauthentic = encrypted && IsAes(st) && code == ZIP_ER_CRC;
    // A wrong traditional password that passes the check byte of an entry shows only as damaged
    // data. An AES password is checked on two bytes of a key made from it, which one wrong password
    // in 65,536 passes, and the data by the authentication code: the format cannot tell a wrong
    // password from damage there, so the code of the first entry read with a typed password judges
    // the password, and after that, damaged data is damage.
    const bool passwordProblem =
        encrypted && (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD || (unauthentic && FPasswordUntried) ||
                      (!IsAes(st) && (code == ZIP_ER_CRC || code == ZIP_ER_COMPRESSED_DATA || code == ZIP_ER_ZLIB)));
    if (!passwordProblem) {
      FProblems.Damaged = FProblems.Damaged || IsDamage(code);
      FProblems.DiskFull = FProblems.DiskFull || code == ZIP_ER_WRITE;
      FUi.ShowZipError(unauthentic ? UnauthenticText(relative) : message);
      return false;
    }
    // A password that failed is not offered again, to this extraction or to the wizard's next one.
    if (unauthentic) ForgetPassword();
    if (stopAsking == TStopAsking::No && requests < kPasswordRequests) {
      ++requests;
      std::string newPassword;
      const bool accepted = DoPasswordError(relative, newPassword);
      WipeText(newPassword);
      if (accepted) continue;
      // One Cancel answers for the rest of this extraction.
      stopAsking = TStopAsking::Cancelled;
    } else if (stopAsking == TStopAsking::No) {
      // Three wrong answers in a row: the rest of this extraction has no better one.
      stopAsking = TStopAsking::GivenUp;
      ForgetPassword();
    }
    // Whatever the engine said last, the user learns why the entry stayed out.
    const bool cancelled = stopAsking == TStopAsking::Cancelled;
    FProblems.NoPassword = FProblems.NoPassword || cancelled;
    FProblems.WrongPassword = FProblems.WrongPassword || !cancelled;
    FProblems.PasswordOrDamage = FProblems.PasswordOrDamage || (!cancelled && unauthentic);
    const char* key = cancelled     ? "LANG_ENTRY_NO_PASSWORD"
                      : unauthentic ? "LANG_ENTRY_WRONG_PASSWORD_OR_DAMAGED"
                                    : "LANG_ENTRY_WRONG_PASSWORD";
    FUi.ShowZipError(FormatFirst(L10n().GetText("Kestrelle14", key), Quoted(tbase::Utf8ToAnsi(relative))));
    return false;
  }
  DoItemProgress(tbase::Utf8ToAnsi(relative), size, 100);
  return true;
}

void TZipFactory::ForgetPassword() {
  if (FWizard.Password == FPassword) WipeText(FWizard.Password);
  WipeText(FPassword);
  FPasswordUntried = false;
}

bool TZipFactory::DoPasswordError(const std::string& forFile, std::string& newPassword) {
  (void)forFile;
  std::string entered;
  if (!FUi.AskArchivePassword(entered)) {
    WipeText(entered);
    return false;
  }
  WipeText(FPassword);
  FPassword = entered;
  FWizard.Password = entered;
  FPasswordUntried = true;
  newPassword = entered;
  WipeText(entered);
  return true;
}

}  // namespace kestrelle
