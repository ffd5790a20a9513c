// The one place where the profile tool touches the zip engine (libzip, linked statically): one
// object per archive, which adds what a backup task lists, extracts entries by file spec into a
// folder, asks for the archive password when an entry's password is wrong, and turns per-file
// progress into the wizard's action text and bar.
// The file specs and stored names it takes are those of storednames.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backuptask.h"
#include "secretwipe.h"
#include "winzipaes.h"
#include "wizardstate.h"
#include "wizardui.h"

struct zip;
struct zip_file;
struct zip_stat;

namespace kestrelle {

class TFileWriters;
class TKeyDerivation;

class TZipFactory {
 public:
  // A non-empty password encrypts every file that this object adds (WinZip AES-256); extraction
  // reads AES and traditional PKWARE entries. The compression level is "Backup.ini"'s
  // "compressionLevel" in "General" (9 when missing; 0 stores); a missing "Backup.ini" raises
  // "Cannot find file Backup.ini with configuration.".
  TZipFactory(TWizardUi& ui, TWizardState& wizard, TPath archiveFileName, TPath rootFolder, std::string password);
  // For reading the index file alone: no root folder.
  static std::unique_ptr<TZipFactory> CreateForArchive(TWizardUi& ui, TWizardState& wizard, TPath archiveFileName,
                                                       std::string password);
  TZipFactory(const TZipFactory&) = delete;
  TZipFactory& operator=(const TZipFactory&) = delete;
  ~TZipFactory();

  // Adds go into the archive on disk, which keeps its other entries, and an entry of the same
  // name is replaced. With replace set, the next add builds a new archive instead; either way the
  // file on disk is replaced only once the new archive is complete, so a failed add leaves the
  // old one as it was.
  void SetReplaceArchive(bool replace) { FReplaceArchive = replace; }

  // Every relative file of the task under the root folder, then each external file under its
  // own folder. False when any file could not be added or the archive could not be written; the
  // error has been shown through ShowZipError.
  bool AddTask(const TBackupTask& task);
  // Names (UTF-8) relative to the root folder.
  bool AddList(const std::vector<std::string>& names);
  // fileSpec names a file relative to rootFolder, both UTF-8, and is stored under that name.
  bool AddFromFolder(const std::string& fileSpec, const std::string& rootFolder);

  // Extract into the root folder, or into folder; folders are created and files overwritten.
  // The count is that of the files this call extracted. Entries whose names would leave the
  // target folder, or that lie below a folder of the target that is a link, are skipped and
  // reported.
  int32_t Extract(const std::string& fileSpec);
  int32_t ExtractTo(const std::string& fileSpec, const TPath& folder);
  int32_t ExtractList(const std::vector<std::string>& specs);
  // The pattern is folder + "\" + fileSpec, or fileSpec when folder is empty. Unlike ExtractTo these
  // do not take the wizard's Password: they keep the one of an earlier call or prompt.
  int32_t ExtractFolder(const std::string& folder, const std::string& fileSpec);
  int32_t ExtractFolderTo(const std::string& folder, const std::string& fileSpec, const TPath& targetFolder);
  // As ExtractFolder, leaving out every entry that one of the specs of except matches.
  int32_t ExtractFolderExcept(const std::string& folder, const std::string& fileSpec,
                              const std::vector<std::string>& except);
  // Every entry below folder, into targetFolder itself by its name below folder. targetFolder is
  // taken as it stands, a link too, as the folder that the user chose; below it links are refused
  // as everywhere.
  int32_t ExtractFolderInto(const std::string& folder, const TPath& targetFolder);
  // For each spec, whether the archive holds an entry that it takes. All false for an archive that
  // cannot be opened.
  std::vector<bool> HeldSpecs(const std::vector<std::string>& specs);

  // Called, once an extraction has ended, with the path (UTF-8) of every file that it wrote whole
  // into place, in the order of the archive, in the form that it was written in (AsWrittenPath).
  void SetOnExtracted(std::function<void(const std::string& path)> onExtracted) {
    FOnExtracted = std::move(onExtracted);
  }

  // The engine's per-file report: percent 0 when an item starts, 100 when it is done. In a backup
  // it shows "File: " and the item on the action line and sets the bar to the bytes of the items
  // done; it always pumps messages.
  void DoItemProgress(const std::string& item, int64_t itemSize, int percent);
  // While an item is read: readBytes of its itemSize are behind; in a backup the bar shows them as
  // part of the whole task.
  void DoItemRead(int64_t itemSize, int64_t readBytes);

  // A restore's bar: total is the bytes of every entry that its extractions will write
  // (SizeOfExtractions). From then on each extraction moves the bar through the entries it
  // writes, as their data is read, after what the extractions before it wrote.
  void FollowExtractionBytes(int64_t total);
  // The bytes, as extracted, of the entries that each list of specs takes, summed over the lists:
  // an entry that two extractions take counts twice, as it is written twice. 0 for an archive
  // that cannot be opened.
  int64_t SizeOfExtractions(const std::vector<std::vector<std::string>>& extractions);
  // While an entry of entrySize bytes is extracted: readBytes of the storedBytes that the archive
  // holds of it have been read.
  void DoExtractRead(int64_t entrySize, uint64_t storedBytes, uint64_t readBytes);
  // The engine found an entry's password wrong or missing, which the dialog is told: true when it
  // was accepted, and the password entered is then this object's and the wizard's Password.
  bool DoPasswordError(TPasswordPrompt prompt);

  // What kept entries of the last extraction from coming out, beyond the messages shown; a
  // caller that tells the user one cause takes it from here.
  struct TExtractProblems {
    bool NoPassword = false;     // the password prompt was cancelled
    bool WrongPassword = false;  // the password was still wrong after the last prompt
    // The last password passed the two-byte check and failed the authentication code: it was
    // wrong, or the entry is damaged.
    bool PasswordOrDamage = false;
    bool Damaged = false;  // the archive or an entry's data is damaged or cut off
    bool DiskFull = false;
  };
  const TExtractProblems& LastProblems() const { return FProblems; }

  // The name that messages give the archive: a backup writes a new file beside the user's
  // archive, whose name the user never chose.
  void SetDisplayName(TPath name) { FDisplayName = std::move(name); }

  // Reads every entry of the archive back through the engine, as an extraction would, without
  // writing anything: the data must inflate, match its CRC and size and, for an encrypted entry,
  // open with this object's password. names receives the stored names (UTF-8, forward slashes);
  // false and the reason in problem at the first entry that fails.
  bool ReadBackAll(std::vector<std::string>& names, std::string& problem);

  // What an extraction does with an entry of the engine: an entry whose data the writers' workers inflate; and one
  // whose data they also decrypt.
  static bool DeflatedForWorkers(const struct zip_stat& st);
  static bool DecryptedByWorkers(const struct zip_stat& st);
  // Whether the entry's CRC field holds the CRC of its data.
  static bool CarriesCrc(const struct zip_stat& st);

  const TPath& GetArchiveFileName() const { return FArchiveFileName; }
  const TPath& GetRootFolder() const { return FRootFolder; }
  int32_t GetCompressionLevel() const { return FCompressionLevel; }
  bool IsEncrypting() const { return FEncrypt; }

 private:
  struct TAddItem {
    std::string StoredName;  // relative, backslashes, UTF-8
    std::string Path;        // UTF-8
  };
  // One add: the archive that the engine writes and the files staged into it.
  struct TAddStage;
  // emptyFolders, relative to the root folder, become folder entries.
  bool RunAdd(std::vector<TAddItem> items, const std::vector<std::string>& emptyFolders = {});
  // The archive reads a staged file only when it is written. False, and the reason shown, when
  // the file is left out.
  bool StageFile(TAddStage& stage, TAddItem item, const std::string& password);
  // False when a file was left out or the archive could not be written; the reason is shown.
  bool WriteStaged(TAddStage& stage, const std::string& pipelinePassword);
  // within, when not empty, is a folder of the archive (with its trailing backslash) whose entries
  // go into folder by their names below it.
  int32_t RunExtract(const std::vector<std::string>& specs, const TPath& folder,
                     const std::vector<std::string>& except = {}, const std::string& within = {});
  // One extraction: the entries it admits, extracts and finishes.
  class TExtractRun;
  // The AES entries whose data the writers' workers decrypt (deflated ones) among those that
  // wanted takes, by their salts; the keys from this object's password are derived ahead on
  // workers. Null when there is none.
  std::unique_ptr<TKeyDerivation> DeriveKeysAhead(zip* archive, const std::function<bool(const char* name)>& wanted);
  // Opens the encrypted data of a deflated AES entry and reads its salt and verifier, which must
  // match keys: null and the engine's error code and text when it does not open or the verifier
  // shows another password (ZIP_ER_WRONGPASSWD). What remains to be read is the encrypted stream
  // and its authentication code.
  static zip_file* OpenDecryptable(zip* archive, uint64_t index, const winzipaes::TEntryKeys& keys, int& code,
                                   std::string& text);
  const TPath& DisplayName() const { return FDisplayName.empty() ? FArchiveFileName : FDisplayName; }
  std::string EntryPassword(uint16_t encryptionMethod) const;
  // The wizard's Password, when it holds another one, for this extraction and the later ones.
  void TakeWizardPassword();
  // A password that failed goes, from this object and from the wizard.
  void ForgetPassword();

  TWizardUi& FUi;
  TWizardState& FWizard;
  TPath FArchiveFileName;
  TPath FRootFolder;
  std::string FPassword;  // the engine's password; wiped when the object goes
  // FPassword was typed, or came from the wizard after this object was made, and no AES entry has
  // yet passed its authentication code with it.
  bool FPasswordUntried = false;
  bool FEncrypt = false;
  int32_t FCompressionLevel = 9;
  bool FReplaceArchive = false;
  int64_t FDoneBytes = 0;
  int64_t FTotalBytes = 0;
  // A restore's bar, once FollowExtractionBytes was called: the bytes of the entries written whole
  // so far, of those of all its extractions.
  int64_t FExtractDone = 0;
  int64_t FExtractTotal = -1;
  TPath FDisplayName;
  std::string FFileLabel;  // the action line's "File", once it was needed
  TExtractProblems FProblems;
  std::function<void(const std::string& path)> FOnExtracted;
};

}  // namespace kestrelle
