// Extracting entries into a folder: the keys derived ahead, the entries that the file writers'
// workers inflate and decrypt, and the password prompt.
#include <windows.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "ansistr.h"
#include "codepage.h"
#include "deflatepipeline.h"
#include "diskname.h"
#include "filewriters.h"
#include "folderwalk.h"
#include "handleowners.h"
#include "keyderivation.h"
#include "l10n.h"
#include "scopeguard.h"
#include "secretwipe.h"
#include "storednames.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "utf8codec.h"
#include "zipfactory.h"
#include "zipfactory_engine.h"

namespace kestrelle {

namespace {

// Password prompts for one entry before it is given up.
constexpr int kPasswordRequests = 3;

// No profile nests folders this deep; each level of an entry costs calls of the file system.
constexpr size_t kMaxEntryDepth = 256;
// The longest path that Windows opens, in UTF-16 units, and room for the name of the new file
// that a writer makes beside its target.
constexpr size_t kMaxPathUnits = 32767;
constexpr size_t kTemporaryNameUnits = 48;

// The length of valid UTF-8 text in UTF-16 units.
size_t Utf16Units(std::string_view text) {
  size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Of a name too long to show whole: its beginning, cut between characters.
std::string ShownStart(const std::string& utf8) {
  constexpr size_t kShown = 120;
  if (utf8.size() <= kShown) return utf8;
  size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end) + "...";
}

// The text with its first "%s" replaced by first and the next one by second.
std::string FormatTwo(const std::string& text, std::string_view first, std::string_view second) {
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  return FormatFirst(text.substr(0, at + 2), first) + FormatFirst(text.substr(at + 2), second);
}

int64_t EntrySize(const zip_stat_t& st) {
  return (st.valid & ZIP_STAT_SIZE) != 0
             ? static_cast<int64_t>(std::min<zip_uint64_t>(st.size, std::numeric_limits<int64_t>::max()))
             : 0;
}

// What the engine reports for an archive or an entry whose bytes are not what they should be.
bool IsDamage(int code) {
  return code == ZIP_ER_CRC || code == ZIP_ER_INCONS || code == ZIP_ER_COMPRESSED_DATA || code == ZIP_ER_ZLIB ||
         code == ZIP_ER_EOF || code == ZIP_ER_NOZIP;
}

// A file that begins with a zip entry's signature and that the engine cannot open has lost its end.
bool BeginsLikeZip(const TPath& path) {
  tbase::FileHandle file(CreateFileW(path.Wide().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  char head[4] = {};
  DWORD got = 0;
  return file && ReadFile(file.get(), head, sizeof(head), &got, nullptr) && got == sizeof(head) &&
         std::memcmp(head, "PK\x03\x04", sizeof(head)) == 0;
}

// relative is UTF-8, as the extraction carries names.
std::string UnauthenticText(const std::string& relative) {
  return FormatFirst(L10n().GetText("Kestrelle14", "LANG_ENTRY_UNAUTHENTIC"), Quoted(relative));
}

// A file that a writer could not write whole; folder is the one extracted into.
void TellWriterFailure(TWizardUi& ui, TZipFactory::TExtractProblems& problems, const TFileWriters::TFailure& failure,
                       const std::string& folder) {
  problems.DiskFull = problems.DiskFull || failure.DiskFull;
  problems.Damaged = problems.Damaged || failure.Damaged;
  // The target is the folder, one backslash and the entry's name.
  const std::string prefix = JoinPath(folder, "\\");
  const auto relative = [&] {
    return failure.Target.starts_with(prefix) ? failure.Target.substr(prefix.size()) : failure.Target;
  };
  if (!failure.OtherName.empty()) {
    ui.ShowZipError(FormatTwo(L10n().GetText("Kestrelle14", "LANG_ENTRY_OTHER_NAME"), Quoted(relative()),
                              Quoted(failure.OtherName)));
  } else if (failure.Unlisted) {
    ui.ShowZipError(FormatFirst(L10n().GetText("Kestrelle14", "LANG_ENTRY_UNLISTED"), Quoted(relative())));
  } else if (failure.DiskFull) {
    ui.ShowZipError(FormatFirst(L10n().GetText("Kestrelle14", "LANG_DISK_FULL"), Quoted(failure.Target)));
  } else if (failure.Unauthentic) {
    ui.ShowZipError(UnauthenticText(relative()));
  } else {
    ui.ShowZipError(failure.Message);
  }
}

}  // namespace

int32_t TZipFactory::Extract(const std::string& fileSpec) {
  return ExtractTo(fileSpec, FRootFolder);
}

int32_t TZipFactory::ExtractTo(const std::string& fileSpec, const TPath& folder) {
  TakeWizardPassword();
  return RunExtract({fileSpec}, folder);
}

int32_t TZipFactory::ExtractList(const std::vector<std::string>& specs) {
  TakeWizardPassword();
  return RunExtract(specs, FRootFolder);
}

void TZipFactory::TakeWizardPassword() {
  if (FWizard.Password.empty() || FWizard.Password == FPassword) return;
  tbase::WipeText(FPassword);
  FPassword = FWizard.Password;
  // Typed for another archive, perhaps.
  FPasswordUntried = true;
}

int32_t TZipFactory::ExtractFolder(const std::string& folder, const std::string& fileSpec) {
  return ExtractFolderTo(folder, fileSpec, FRootFolder);
}

int32_t TZipFactory::ExtractFolderTo(const std::string& folder, const std::string& fileSpec,
                                     const TPath& targetFolder) {
  return RunExtract({folder.empty() ? fileSpec : folder + "\\" + fileSpec}, targetFolder);
}

int32_t TZipFactory::ExtractFolderExcept(const std::string& folder, const std::string& fileSpec,
                                         const std::vector<std::string>& except) {
  return RunExtract({folder.empty() ? fileSpec : folder + "\\" + fileSpec}, FRootFolder, except);
}

int32_t TZipFactory::ExtractFolderInto(const std::string& folder, const TPath& targetFolder) {
  return RunExtract({folder + "\\*.*"}, targetFolder, {}, folder + "\\");
}

// One extraction: it owns the file writers, the keys derived ahead and the specs it matches, and
// keeps what it made until Finish knows which of it stays.
class TZipFactory::TExtractRun {
 public:
  // specs, except and folder are UTF-8.
  // within, when not empty, is a folder of the archive that stands for folder itself.
  TExtractRun(TZipFactory& factory, zip* archive, const std::vector<std::string>& specs,
              std::vector<std::string> except, std::string folder, std::string within);

  // The entry's path below the folder, when the entry goes into this extraction. One that the
  // specs take but whose name or folders would carry it out of the folder is shown and left out.
  std::optional<std::string> Admit(const char* name);
  // An admitted entry: a folder is made, a file handed to the writers or shown as failed.
  void Extract(uint64_t index, const std::string& relative);
  // Waits for the writers, shows what they could not write, takes away the folders that were made
  // for failed files alone and tells FOnExtracted of the others: the count of files written whole.
  int32_t Finish();

 private:
  // Why the password is no longer asked for in this extraction.
  enum class TStopAsking { No, Cancelled, GivenUp };
  struct TEntry {
    uint64_t Index = 0;
    std::string Relative;
    std::string Target;
    zip_stat_t St = {};
    bool Encrypted = false;
    // A deflated entry is inflated by its writer, on another thread, and an AES one decrypted
    // there too once its verifier has shown the password right here.
    bool Raw = false;
    bool DecryptByWriter = false;
    int Requests = 0;  // password prompts for this entry so far
  };
  // What an attempt at an entry's data came to.
  struct TWriteResult {
    bool Ok = false;
    // The entry's file with the writers, once one was begun; the last one begun for an entry is the
    // one that counts.
    std::optional<size_t> File;
    int Code = ZIP_ER_OK;
    std::string Message;
  };

  // Whether the entry of that stored name goes into this extraction, with its path below the
  // folder: the one rule of what this extraction takes, for Admit and for every look ahead.
  enum class TAdmission { Taken, NotWanted, Unsafe, TooLong };
  TAdmission Admission(const char* name, std::string& relative) const;
  bool Wanted(const std::string& matched) const;
  // Whether an AES entry that this extraction takes comes after the given one.
  bool AesEntryFollows(uint64_t index) const;
  // Whether the entry's path is one that Windows can open and that a profile can hold.
  bool Fits(const std::string& relative) const;
  // Makes the folders of relative (its last name too for a folder entry) after each existing one
  // was found plain and under its own name; false, and why shown, when the way stops.
  bool MakeWay(const std::string& relative, TMadeFolders* made);
  // One file entry, or one held back before: it is counted, and the folders made for it are kept
  // until Finish knows whether they stay.
  void ExtractEntry(uint64_t index, const std::string& relative, TMadeFolders earlier);
  // The number of the entry's file with the writers, or none when it failed, which was shown, or
  // was held back (heldBack); madeFolders receives the folders made for it.
  std::optional<size_t> ExtractFile(uint64_t index, const std::string& relative, TMadeFolders& madeFolders,
                                    bool& heldBack);
  // Opens the entry with the password as it stands and writes its data.
  TWriteResult Attempt(const TEntry& entry);
  TWriteResult Write(zip_file_t* file, const TEntry& entry, const winzipaes::TEntryKeys* keys);
  // For a written AES entry while the password is untried: false when its writer failed it for
  // another reason than its authentication code, which was shown; an unauthentic one turns result
  // into the failure that the engine would have reported.
  bool SettleUntriedPassword(const TEntry& entry, TWriteResult& result);
  // After a failed attempt: true when the password was at fault and the user gave another one;
  // otherwise the entry stays out and why is shown, or, for an entry held back as suspect
  // (heldBack), will be.
  bool Retry(TEntry& entry, const TWriteResult& result, bool& heldBack);
  // A password has just shown itself right: the suspects that failed with it are damaged, and
  // those that failed with another one are tried again with it.
  void JudgeSuspects();
  // The suspect is told as damaged when its password opened another entry, else as failed by a
  // wrong password or damage; its folders go with it.
  struct TSuspect;
  void TellSuspect(TSuspect suspect, bool passwordOpenedAnother);
  void Pump() { FFactory.FUi.ProcessMessages(); }

  TZipFactory& FFactory;
  zip* const FArchive;
  const std::vector<std::string> FExcept;
  const std::string FFolder;
  const std::string FWithin;  // with its trailing backslash, or empty
  // Files are written and renamed into place on a few threads while this one reads the archive.
  TFileWriters FWriters;
  const TFileSpecMatcher FMatcher;
  // The keys of the entries that the specs take, or a few more: Admit may still leave some out.
  const std::unique_ptr<TKeyDerivation> FKeys;
  // The folders on the way to the entries, each looked at and made once.
  TFolderWalk FWalk;
  TStopAsking FStopAsking = TStopAsking::No;
  // The passwords that this extraction was given, by number: each one given that is not the one
  // that just failed counts as a new one.
  uint32_t FPasswordNumber = 0;
  // An AES entry that failed its authentication code with a password that the user then gave
  // again unchanged: it would fail again, and the format cannot tell a wrong password from damage
  // there. The next AES entry whose code holds decides: with the same password, the suspect is
  // damaged; with another one, the suspect is tried again with it. Until then the entry is out.
  struct TSuspect {
    uint64_t Index = 0;
    std::string Relative;
    uint32_t Password = 0;  // the number of the password it failed with
    TMadeFolders Made;
  };
  std::vector<TSuspect> FSuspects;
  std::vector<TSuspect> FRetry;  // judged to be tried again, once the entry at hand is done
  int32_t FCount = 0;
  // The folders made for each entry, by the number of its file with the writers; none for an
  // entry that failed before the writers finished.
  std::vector<std::pair<std::optional<size_t>, TMadeFolders>> FMadeFor;
  std::vector<std::string> FWritten;  // for FOnExtracted
};

int32_t TZipFactory::RunExtract(const std::vector<std::string>& specs, const TPath& folder,
                                const std::vector<std::string>& except, const std::string& within) {
  FProblems = {};
  TZipError error;
  TZipPtr archive = OpenArchive(FArchiveFileName, ZIP_RDONLY, error);
  if (!archive) {
    // A missing file or one that is no zip archive simply holds nothing; callers decide.
    if (error.Code() == ZIP_ER_NOZIP && BeginsLikeZip(FArchiveFileName)) {
      FProblems.Damaged = true;
      FUi.ShowZipError(FormatFirst(L10n().GetText("Kestrelle14", "LANG_DAMAGED_FILE"), Quoted(DisplayName().Utf8())));
    } else if (error.Code() != ZIP_ER_NOENT && error.Code() != ZIP_ER_NOZIP) {
      FProblems.Damaged = IsDamage(error.Code());
      FUi.ShowZipError("Cannot open the archive \"" + DisplayName().Utf8() + "\": " + error.Text());
    }
    FUi.ProcessMessages();
    return 0;
  }
  // Entry names are matched and written in UTF-8, which holds every name of the archive.
  TExtractRun run(*this, archive.get(), specs, except, folder.Utf8(), within);
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) continue;
    if (const std::optional<std::string> relative = run.Admit(name)) run.Extract(static_cast<uint64_t>(i), *relative);
  }
  return run.Finish();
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

// Asking for the free space costs as much as writing a small file; a small file that does not fit
// fails on writing just the same.
bool FitsOnDisk(const std::string& target, const zip_stat_t& st) {
  if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size < kChunk) return true;
  ULARGE_INTEGER free = {};
  return !GetDiskFreeSpaceExW(DiskPath(ExtractFilePath(target)).c_str(), &free, nullptr, nullptr) ||
         st.size <= free.QuadPart;
}

}  // namespace

TZipFactory::TExtractRun::TExtractRun(TZipFactory& factory, zip* archive, const std::vector<std::string>& specs,
                                      std::vector<std::string> except, std::string folder, std::string within)
    : FFactory(factory),
      FArchive(archive),
      FExcept(std::move(except)),
      FFolder(std::move(folder)),
      FWithin(std::move(within)),
      FWriters(std::min(4u, DeflateWorkerCount())),
      FMatcher(specs),
      FKeys(factory.DeriveKeysAhead(archive,
                                    [this](const char* name) {
                                      std::string relative;
                                      return Admission(name, relative) == TAdmission::Taken;
                                    })),
      FWalk(FFolder) {}

bool TZipFactory::TExtractRun::Wanted(const std::string& matched) const {
  return FMatcher.Matches(matched) && std::none_of(FExcept.begin(), FExcept.end(), [&](const std::string& spec) {
           return MatchesFileSpec(matched, spec);
         });
}

bool TZipFactory::TExtractRun::AesEntryFollows(uint64_t index) const {
  const zip_int64_t entries = zip_get_num_entries(FArchive, 0);
  for (zip_int64_t i = static_cast<zip_int64_t>(index) + 1; i < entries; ++i) {
    const char* name = zip_get_name(FArchive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    std::string relative;
    if (name == nullptr || Admission(name, relative) != TAdmission::Taken || relative.back() == '\\') continue;
    zip_stat_t st;
    zip_stat_init(&st);
    // Only an AES entry's authentication code can show the password right.
    if (zip_stat_index(FArchive, static_cast<zip_uint64_t>(i), 0, &st) == 0 && IsAes(st)) {
      return true;
    }
  }
  return false;
}

TZipFactory::TExtractRun::TAdmission TZipFactory::TExtractRun::Admission(const char* name,
                                                                         std::string& relative) const {
  const bool safe = SafeEntryPath(name, relative);
  if (!Wanted(safe ? relative : ReplaceAll(name, "/", "\\"))) return TAdmission::NotWanted;
  if (!safe) return TAdmission::Unsafe;
  // Below FWithin an entry's place in the folder begins after it; FWithin's own entry is the folder.
  if (!FWithin.empty()) {
    if (relative.size() <= FWithin.size() || !tbase::StartsWithNoCaseAZ(relative, FWithin)) {
      return TAdmission::NotWanted;
    }
    relative.erase(0, FWithin.size());
  }
  // Refused before anything is asked of the file system about it.
  return Fits(relative) ? TAdmission::Taken : TAdmission::TooLong;
}

std::optional<std::string> TZipFactory::TExtractRun::Admit(const char* name) {
  std::string relative;
  switch (Admission(name, relative)) {
    case TAdmission::Taken:
      return relative;
    case TAdmission::NotWanted:
      break;
    case TAdmission::Unsafe:
      FFactory.FUi.ShowZipError("The entry \"" + ReplaceAll(name, "/", "\\") + "\" of the archive \"" +
                                FFactory.FArchiveFileName.Utf8() + "\" was not extracted: " +
                                (EntryNameLeadsOutside(name) ? "its name leads outside the target folder."
                                                             : "Windows does not allow its name."));
      break;
    case TAdmission::TooLong:
      FFactory.FUi.ShowZipError(
          FormatFirst(L10n().GetText("Kestrelle14", "LANG_ENTRY_TOO_DEEP"), Quoted(ShownStart(relative))));
      break;
  }
  return std::nullopt;
}

bool TZipFactory::TExtractRun::Fits(const std::string& relative) const {
  const std::string_view path(relative.data(), relative.back() == '\\' ? relative.size() - 1 : relative.size());
  if (static_cast<size_t>(std::count(path.begin(), path.end(), '\\')) + 1 > kMaxEntryDepth) return false;
  // The target itself, and the new file that a writer makes beside it.
  const size_t folder = Utf16Units(FFolder) + 1;
  const size_t parent = path.find_last_of('\\') == std::string_view::npos ? 0 : path.find_last_of('\\') + 1;
  return folder + Utf16Units(path) <= kMaxPathUnits &&
         folder + Utf16Units(path.substr(0, parent)) + kTemporaryNameUnits <= kMaxPathUnits;
}

bool TZipFactory::TExtractRun::MakeWay(const std::string& relative, TMadeFolders* made) {
  const TFolderWalk::TStop stop = FWalk.Make(relative, made);
  if (!stop) return true;
  const std::string prefix = JoinPath(FFolder, "\\");
  // The level as the entry names it, below the folder.
  const std::string level = stop.Level.starts_with(prefix) ? stop.Level.substr(prefix.size()) : stop.Level;
  const std::string refused =
      "The entry \"" + relative + "\" of the archive \"" + FFactory.FArchiveFileName.Utf8() + "\"";
  switch (stop.Why) {
    case TFolderWalk::TWhy::Link:
      // A folder link inside the target would carry the entry to wherever the link points.
      FFactory.FUi.ShowZipError(refused + " was not extracted: the folder \"" + stop.Level + "\" is a link.");
      break;
    case TFolderWalk::TWhy::OtherName:
      // A short name of another folder, or one that the file system changes into another.
      FFactory.FUi.ShowZipError(FormatTwo(L10n().GetText("Kestrelle14", "LANG_ENTRY_OTHER_NAME"), Quoted(relative),
                                          Quoted(ExtractFilePath(level) + stop.OwnName)));
      break;
    case TFolderWalk::TWhy::Unlisted:
      FFactory.FUi.ShowZipError(FormatFirst(L10n().GetText("Kestrelle14", "LANG_ENTRY_UNLISTED"), Quoted(relative)));
      break;
    case TFolderWalk::TWhy::NotMade:
    case TFolderWalk::TWhy::None:
      FFactory.FUi.ShowZipError("Cannot create the folder \"" + stop.Level + "\".");
      break;
  }
  return false;
}

void TZipFactory::TExtractRun::Extract(uint64_t index, const std::string& relative) {
  if (relative.back() == '\\') {
    MakeWay(relative, nullptr);
    return;
  }
  ExtractEntry(index, relative, {});
  // The password that the entry has just shown right serves those held back for a wrong one.
  while (!FRetry.empty()) {
    TSuspect suspect = std::move(FRetry.back());
    FRetry.pop_back();
    ExtractEntry(suspect.Index, suspect.Relative, std::move(suspect.Made));
  }
}

void TZipFactory::TExtractRun::ExtractEntry(uint64_t index, const std::string& relative, TMadeFolders earlier) {
  TMadeFolders made;
  bool heldBack = false;
  const std::optional<size_t> file = ExtractFile(index, relative, made, heldBack);
  // An entry tried again finds the folders that its first try made.
  if (made.Ends.empty()) made = std::move(earlier);
  if (heldBack) {
    FSuspects.back().Made = std::move(made);
    return;
  }
  if (file) {
    ++FCount;
    if (FFactory.FOnExtracted) FWritten.push_back(JoinPath(FFolder, relative));
  }
  // A failed entry's folders go once the writers are done with what they had begun in them.
  if (!made.Ends.empty()) FMadeFor.emplace_back(file, std::move(made));
}

int32_t TZipFactory::TExtractRun::Finish() {
  // No other entry judged the password: it stays, untried, for the next extraction to judge.
  for (TSuspect& suspect : FSuspects) TellSuspect(std::move(suspect), false);
  FSuspects.clear();
  const std::vector<TFileWriters::TFailure> failures = FWriters.Finish([this] { Pump(); });
  for (const TFileWriters::TFailure& failure : failures) {
    TellWriterFailure(FFactory.FUi, FFactory.FProblems, failure, FFolder);
    --FCount;
    const auto at = std::find(FWritten.begin(), FWritten.end(), failure.Target);
    if (at != FWritten.end()) FWritten.erase(at);
  }
  // A failed entry leaves no folder that was made for it alone.
  for (const auto& [file, made] : FMadeFor) {
    const bool failed = !file || std::any_of(failures.begin(), failures.end(),
                                             [file = *file](const auto& f) { return f.File == file; });
    if (failed) RemoveMadeFolders(made);
  }
  // In the form in which they were written: a name that ends with a dot is no other file's.
  for (const std::string& path : FWritten) FFactory.FOnExtracted(AsWrittenPath(path));
  Pump();
  return FCount;
}

std::optional<size_t> TZipFactory::TExtractRun::ExtractFile(uint64_t index, const std::string& relative,
                                                            TMadeFolders& madeFolders, bool& heldBack) {
  TEntry entry{.Index = index, .Relative = relative, .Target = JoinPath(FFolder, relative)};
  zip_stat_t& st = entry.St;
  zip_stat_init(&st);
  if (zip_stat_index(FArchive, index, 0, &st) != 0) {
    FFactory.FUi.ShowZipError("Cannot extract \"" + relative + "\": " + zip_strerror(FArchive));
    return std::nullopt;
  }
  const int64_t size = EntrySize(st);
  FFactory.DoItemProgress(relative, size, 0);
  if (!MakeWay(relative, &madeFolders)) return std::nullopt;
  entry.Encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
  entry.Raw = DeflatedForWorkers(st);
  entry.DecryptByWriter = DecryptedByWorkers(st) && FKeys != nullptr && FKeys->Holds(index);
  while (true) {
    TWriteResult result = Attempt(entry);
    if (result.Ok && IsAes(st) && FFactory.FPasswordUntried && !SettleUntriedPassword(entry, result)) {
      return std::nullopt;
    }
    if (result.Ok) {
      FFactory.DoItemProgress(relative, size, 100);
      return result.File;
    }
    if (!Retry(entry, result, heldBack)) return std::nullopt;
  }
}

TZipFactory::TExtractRun::TWriteResult TZipFactory::TExtractRun::Attempt(const TEntry& entry) {
  TWriteResult result;
  const std::string shown = entry.Target;
  std::string password = entry.Encrypted ? FFactory.EntryPassword(entry.St.encryption_method) : std::string();
  if (entry.Encrypted && password.empty()) {
    // The engine refuses an empty password as an argument error; for the user it is a missing one.
    result.Code = ZIP_ER_NOPASSWD;
    result.Message = "Cannot extract \"" + shown + "\": no password was given.";
  } else if (entry.DecryptByWriter) {
    const winzipaes::TEntryKeys keys = FKeys->Get(entry.Index, password, [this] { Pump(); });
    std::string text;
    TZipFilePtr file(OpenDecryptable(FArchive, entry.Index, keys, result.Code, text));
    if (file) {
      result = Write(file.get(), entry, &keys);
    } else {
      result.Message = "Cannot extract \"" + shown + "\": " + text;
    }
  } else {
    const zip_flags_t flags = entry.Raw ? ZIP_FL_COMPRESSED : 0;
    TZipFilePtr file(entry.Encrypted ? zip_fopen_index_encrypted(FArchive, entry.Index, flags, password.c_str())
                                     : zip_fopen_index(FArchive, entry.Index, flags));
    if (file) {
      result = Write(file.get(), entry, nullptr);
    } else {
      result.Code = zip_error_code_zip(zip_get_error(FArchive));
      result.Message = "Cannot extract \"" + shown + "\": " + zip_strerror(FArchive);
      zip_error_clear(FArchive);
    }
  }
  tbase::WipeText(password);
  return result;
}

// Reads the entry's data and hands it to a writer, which writes it into a new file beside the
// target and renames that over the target once the data was read whole: a failed or wrong-password
// read leaves the old file as it was. A failure of the writer is reported when the writers finish.
// Raw data is the entry's deflate stream, which the writer inflates and checks; with keys it is
// encrypted, past its salt and verifier, and the writer decrypts it first.
TZipFactory::TExtractRun::TWriteResult TZipFactory::TExtractRun::Write(zip_file_t* file, const TEntry& entry,
                                                                       const winzipaes::TEntryKeys* keys) {
  const zip_stat_t& st = entry.St;
  const bool raw = entry.Raw;
  const std::string shown = entry.Target;
  TWriteResult result;
  if (!FitsOnDisk(entry.Target, st)) {
    result.Code = ZIP_ER_WRITE;
    result.Message = FormatFirst(L10n().GetText("Kestrelle14", "LANG_DISK_FULL"), Quoted(shown));
    return result;
  }
  std::optional<FILETIME> time;
  if ((st.valid & ZIP_STAT_MTIME) != 0) time = ToFileTime(st.mtime);
  std::optional<TFileWriters::TInflate> inflate;
  zip_uint64_t stored = raw ? st.comp_size : st.size;
  if (raw) {
    inflate = TFileWriters::TInflate{st.size, {}, {}, 0};
    if (CarriesCrc(st)) inflate->Crc = st.crc;
    if (keys != nullptr) {
      stored -= winzipaes::kHeaderSize;
      inflate->Keys = *keys;
      inflate->Stored = stored;
    }
  }
  const size_t out = FWriters.Begin(entry.Target, time, std::move(inflate));
  result.File = out;
  result.Ok = true;
  const auto fail = [&result](int code, std::string message) {
    result.Ok = false;
    result.Code = code;
    result.Message = std::move(message);
  };
  const auto pump = [this] { Pump(); };
  // Most entries are small: a buffer of their size, not of the largest piece, and not cleared.
  const size_t bufferSize = (st.valid & (raw ? ZIP_STAT_COMP_SIZE : ZIP_STAT_SIZE)) != 0
                                ? static_cast<size_t>(std::clamp<zip_uint64_t>(stored + 1, 4096, kReadChunk))
                                : kReadChunk;
  const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
  uint64_t written = 0;
  DWORD sincePump = 0;
  while (true) {
    const zip_int64_t got = zip_fread(file, buffer.get(), bufferSize);
    if (got < 0) {
      fail(zip_error_code_zip(zip_file_get_error(file)),
           "Cannot extract \"" + shown + "\": " + zip_file_strerror(file));
      break;
    }
    if (got == 0) break;
    written += static_cast<uint64_t>(got);
    // More data than the entry declares is a damaged or hostile archive. (The writer checks the
    // inflated length of a raw stream.)
    if (!raw && (st.valid & ZIP_STAT_SIZE) != 0 && written > st.size) {
      fail(ZIP_ER_INCONS, "Cannot extract \"" + shown + "\": the entry holds more data than it declares.");
      break;
    }
    FWriters.Write(out, buffer.get(), static_cast<size_t>(got), pump);
    sincePump += static_cast<DWORD>(got);
    if (sincePump >= kChunk) {
      sincePump = 0;
      FFactory.DoExtractRead(EntrySize(st), stored, written);
      pump();
    }
  }
  if (result.Ok && !raw && (st.valid & ZIP_STAT_SIZE) != 0 && written != st.size) {
    fail(ZIP_ER_INCONS, "Cannot extract \"" + shown + "\": the entry holds less data than it declares.");
  }
  if (result.Ok) {
    FWriters.Commit(out);
  } else {
    FWriters.Abort(out);
  }
  return result;
}

bool TZipFactory::TExtractRun::SettleUntriedPassword(const TEntry& entry, TWriteResult& result) {
  // Until an entry's authentication code has shown a typed password right, its outcome decides
  // whether the password is asked for again; the writer's verdict cannot wait for the end.
  if (entry.DecryptByWriter) {
    if (const std::optional<TFileWriters::TFailure> failure = FWriters.Settle(*result.File, [this] { Pump(); })) {
      if (!failure->Unauthentic) {
        TellWriterFailure(FFactory.FUi, FFactory.FProblems, *failure, FFolder);
        return false;
      }
      result.Ok = false;
      result.Code = ZIP_ER_CRC;
    }
  }
  FFactory.FPasswordUntried = !result.Ok;
  if (result.Ok) JudgeSuspects();
  return true;
}

bool TZipFactory::TExtractRun::Retry(TEntry& entry, const TWriteResult& result, bool& heldBack) {
  TExtractProblems& problems = FFactory.FProblems;
  const bool aes = IsAes(entry.St);
  const int code = result.Code;
  // The engine reports an AES entry whose authentication code does not match as a CRC error; AE-2
  // entries, the only ones we write, carry no CRC.
  const bool unauthentic = entry.Encrypted && aes && code == ZIP_ER_CRC;
  // A wrong traditional password that passes the check byte of an entry shows only as damaged
  // data. An AES password is checked on two bytes of a key made from it, which one wrong password
  // in 65,536 passes, and the data by the authentication code: the format cannot tell a wrong
  // password from damage there, so the code of the first entry read with a typed password judges
  // the password, and after that, damaged data is damage.
  const bool passwordProblem =
      entry.Encrypted &&
      (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD || (unauthentic && FFactory.FPasswordUntried) ||
       (!aes && (code == ZIP_ER_CRC || code == ZIP_ER_COMPRESSED_DATA || code == ZIP_ER_ZLIB)));
  if (!passwordProblem) {
    problems.Damaged = problems.Damaged || IsDamage(code);
    problems.DiskFull = problems.DiskFull || code == ZIP_ER_WRITE;
    FFactory.FUi.ShowZipError(unauthentic ? UnauthenticText(entry.Relative) : result.Message);
    return false;
  }
  // A password that failed is not offered again, to this extraction or to the wizard's next one.
  std::string failed;
  const tbase::ScopeGuard wipeFailed([&failed] { tbase::WipeText(failed); });
  if (unauthentic) {
    failed = FFactory.FPassword;
    FFactory.ForgetPassword();
  }
  if (FStopAsking == TStopAsking::No && entry.Requests < kPasswordRequests) {
    ++entry.Requests;
    const TPasswordPrompt prompt = code == ZIP_ER_NOPASSWD ? TPasswordPrompt::Missing
                                   : unauthentic           ? TPasswordPrompt::WrongOrDamaged
                                                           : TPasswordPrompt::Wrong;
    if (FFactory.DoPasswordError(prompt)) {
      // The same password again: the user holds it right. This entry would only fail once more;
      // the next encrypted one tells whether it is damaged. With none to come, nothing can tell a
      // wrong password from damage, and the entry is tried again as for any other answer.
      const bool same = unauthentic && FFactory.FPassword == failed;
      if (!same) ++FPasswordNumber;
      if (!same || !AesEntryFollows(entry.Index)) return true;
      FSuspects.push_back({entry.Index, entry.Relative, FPasswordNumber, {}});
      heldBack = true;
      return false;
    }
    // One Cancel answers for the rest of this extraction.
    FStopAsking = TStopAsking::Cancelled;
  } else if (FStopAsking == TStopAsking::No) {
    // Three wrong answers in a row: the rest of this extraction has no better one.
    FStopAsking = TStopAsking::GivenUp;
    FFactory.ForgetPassword();
  }
  // Whatever the engine said last, the user learns why the entry stayed out.
  const bool cancelled = FStopAsking == TStopAsking::Cancelled;
  problems.NoPassword = problems.NoPassword || cancelled;
  problems.WrongPassword = problems.WrongPassword || !cancelled;
  problems.PasswordOrDamage = problems.PasswordOrDamage || (!cancelled && unauthentic);
  const char* key = cancelled     ? "LANG_ENTRY_NO_PASSWORD"
                    : unauthentic ? "LANG_ENTRY_WRONG_PASSWORD_OR_DAMAGED"
                                  : "LANG_ENTRY_WRONG_PASSWORD";
  FFactory.FUi.ShowZipError(FormatFirst(L10n().GetText("Kestrelle14", key), Quoted(entry.Relative)));
  return false;
}

void TZipFactory::TExtractRun::JudgeSuspects() {
  for (TSuspect& suspect : std::exchange(FSuspects, {})) {
    if (suspect.Password == FPasswordNumber) {
      TellSuspect(std::move(suspect), true);
    } else {
      FRetry.push_back(std::move(suspect));
    }
  }
  // In the archive's order: the first of them is tried first.
  std::reverse(FRetry.begin(), FRetry.end());
}

void TZipFactory::TExtractRun::TellSuspect(TSuspect suspect, bool passwordOpenedAnother) {
  TExtractProblems& problems = FFactory.FProblems;
  if (!suspect.Made.Ends.empty()) FMadeFor.emplace_back(std::nullopt, std::move(suspect.Made));
  if (passwordOpenedAnother) {
    problems.Damaged = true;
    FFactory.FUi.ShowZipError(UnauthenticText(suspect.Relative));
    return;
  }
  problems.WrongPassword = true;
  problems.PasswordOrDamage = true;
  FFactory.FUi.ShowZipError(
      FormatFirst(L10n().GetText("Kestrelle14", "LANG_ENTRY_WRONG_PASSWORD_OR_DAMAGED"), Quoted(suspect.Relative)));
}

void TZipFactory::ForgetPassword() {
  if (FWizard.Password == FPassword) tbase::WipeText(FWizard.Password);
  tbase::WipeText(FPassword);
  FPasswordUntried = false;
}

bool TZipFactory::DoPasswordError(TPasswordPrompt prompt) {
  std::string entered;
  const tbase::ScopeGuard wipeEntered([&entered] { tbase::WipeText(entered); });
  if (!FUi.AskArchivePassword(entered, prompt)) return false;
  tbase::WipeText(FPassword);
  FPassword = entered;
  FWizard.Password = entered;
  FPasswordUntried = true;
  return true;
}

int64_t TZipFactory::SizeOfExtractions(const std::vector<std::vector<std::string>>& extractions) {
  TZipError error;
  TZipPtr archive = OpenArchive(FArchiveFileName, ZIP_RDONLY, error);
  if (!archive) return 0;
  std::vector<TFileSpecMatcher> matchers;
  for (const std::vector<std::string>& specs : extractions) matchers.emplace_back(specs);
  int64_t total = 0;
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    std::string relative;
    if (name == nullptr || !SafeEntryPath(name, relative) || relative.back() == '\\') continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    for (const TFileSpecMatcher& matcher : matchers) {
      if (matcher.Matches(relative)) total += EntrySize(st);
    }
  }
  return total;
}

std::vector<bool> TZipFactory::HeldSpecs(const std::vector<std::string>& specs) {
  std::vector<bool> held(specs.size(), false);
  TZipError error;
  TZipPtr archive = OpenArchive(FArchiveFileName, ZIP_RDONLY, error);
  if (!archive) return held;
  std::vector<TFileSpecMatcher> matchers;
  for (const std::string& spec : specs) matchers.emplace_back(std::vector<std::string>{spec});
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) continue;
    // Matched as an extraction matches it: one that it would refuse counts, and it tells why.
    std::string relative;
    const std::string matched = SafeEntryPath(name, relative) ? relative : ReplaceAll(name, "/", "\\");
    for (size_t at = 0; at < matchers.size(); ++at) {
      if (!held[at] && matchers[at].Matches(matched)) held[at] = true;
    }
  }
  return held;
}

}  // namespace kestrelle
