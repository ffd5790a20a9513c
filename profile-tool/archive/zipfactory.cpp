// The archive object, and adding files to it: the deflate pipeline's workers read, compress and
// encrypt each file ahead of the engine as it writes the archive. Extraction is in
// zipfactory_extract.cpp.
#include "zipfactory.h"

#include <windows.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>

#include "ansistr.h"
#include "codepage.h"
#include "deflatepipeline.h"
#include "entryseam.h"
#include "l10n.h"
#include "scopeguard.h"
#include "secretwipe.h"
#include "settings.h"
#include "storednames.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "utf8codec.h"
#include "zipfactory_engine.h"

namespace kestrelle {

namespace {

std::string SystemText(DWORD code) {
  return tbase::WideToUtf8(fw::SysErrorMessage(code));
}

// Writing the archive failed because its disk is full. libzip keeps the system's error as an
// errno (ENOSPC), or as 10000 plus the Windows code; but a write cut short, as Wine reports a full
// disk, sets no error of its own, and libzip takes whatever an earlier call left. So a write that
// failed where less space is free than the data to be written also counts; the engine has removed
// its half-written file by then.
bool IsDiskFullError(zip_error_t* error, const TPath& archive, uint64_t dataSize) {
  const int code = zip_error_code_zip(error);
  if (code != ZIP_ER_WRITE && code != ZIP_ER_CLOSE && code != ZIP_ER_TMPOPEN) return false;
  const int system = zip_error_code_system(error);
  if (system == ENOSPC || system == 10000 || system == 10000 + ERROR_DISK_FULL ||
      system == 10000 + ERROR_HANDLE_DISK_FULL) {
    return true;
  }
  TPath folder = ExtractFilePath(archive);
  if (folder.empty()) folder = ".\\";
  ULARGE_INTEGER free = {};
  return GetDiskFreeSpaceExW(folder.Wide().c_str(), &free, nullptr, nullptr) && free.QuadPart < dataSize;
}

// What the files of one write of the archive share: the workers that compress them, and an
// exception that a message pump raised, which must not cross the engine's C code.
struct TAddRun {
  TDeflatePipeline* Pipeline = nullptr;
  bool Deflated = false;   // the pipeline's output is deflated already; the engine stores it as it is
  bool Encrypted = false;  // and encrypted too (WinZip AES-256)
  std::exception_ptr Escaped;
};

// One file that an add reads when the engine writes the archive. Each one reports its start and
// end as item progress.
struct TAddSource {
  TZipFactory* Factory = nullptr;
  TWizardUi* Ui = nullptr;
  TAddRun* Run = nullptr;
  size_t Job = 0;    // the file's place in the run's pipeline
  std::string Item;  // the stored name with backslashes, as the progress line shows it (ANSI)
  std::string Path;  // UTF-8
  int64_t Size = 0;
  int64_t ReadShown = 0;  // the file's bytes that the bar showed as read last
  time_t MTime = 0;
  zip_int64_t Index = -1;
  bool Opened = false;
  bool Ended = false;
  bool Failed = false;
  DWORD SystemError = 0;
  DWORD SincePump = 0;
  TZipError Error;
};

zip_int64_t AddSourceCommand(TAddSource& source, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  const auto pump = [&source] { source.Ui->ProcessMessages(); };
  if ((command == ZIP_SOURCE_OPEN || command == ZIP_SOURCE_READ) && source.Run->Escaped) {
    zip_error_set(source.Error.get(), ZIP_ER_CANCELLED, 0);
    return -1;
  }
  switch (command) {
    case ZIP_SOURCE_OPEN:
      EntryDataOpening();
      source.Ended = false;
      if (!source.Run->Pipeline->Open(source.Job, source.SystemError, pump)) {
        source.Failed = true;
        zip_error_set(source.Error.get(), ZIP_ER_OPEN, 0);
        return -1;
      }
      source.Opened = true;
      source.ReadShown = 0;
      source.Factory->DoItemProgress(source.Item, source.Size, 0);
      return 0;
    case ZIP_SOURCE_READ: {
      const zip_int64_t got = source.Run->Pipeline->Read(source.Job, data, std::min<zip_uint64_t>(length, kChunk),
                                                         source.SystemError, pump);
      if (got < 0) {
        source.Failed = true;
        zip_error_set(source.Error.get(), ZIP_ER_READ, 0);
        return -1;
      }
      if (got == 0) source.Ended = true;
      // The bar follows the bytes of the file whose output the engine has taken: a mailbox of
      // gigabytes moves it for as long as it is written.
      if (const auto read = static_cast<int64_t>(source.Run->Pipeline->Length(source.Job)); read != source.ReadShown) {
        source.ReadShown = read;
        source.Factory->DoItemRead(source.Size, read);
      }
      source.SincePump += static_cast<DWORD>(got);
      if (source.SincePump >= kChunk) {
        source.SincePump = 0;
        pump();
      }
      return got;
    }
    case ZIP_SOURCE_CLOSE:
      source.Run->Pipeline->Close(source.Job);
      if (source.Opened) source.Factory->DoItemProgress(source.Item, source.Size, 100);
      source.Opened = false;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, source.Error.get());
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      st->size = static_cast<zip_uint64_t>(source.Size);
      st->mtime = source.MTime;
      if (source.Run->Deflated) {
        // Declared deflated, the data is copied into the archive unchanged, which needs the CRC
        // and length of the bytes once they have been read. Declared encrypted with the method
        // that the entry is set to, it is not encrypted again either.
        st->valid |= ZIP_STAT_COMP_METHOD;
        st->comp_method = ZIP_CM_DEFLATE;
        if (source.Run->Encrypted) {
          st->valid |= ZIP_STAT_ENCRYPTION_METHOD;
          st->encryption_method = ZIP_EM_AES_256;
        }
        if (source.Ended) {
          st->valid |= ZIP_STAT_CRC;
          // AE-2 entries, as 7-Zip and WinZip write them, hold 0 where the CRC would tell about
          // the plain data; the authentication code protects them.
          st->crc = source.Run->Encrypted ? 0 : source.Run->Pipeline->Crc(source.Job);
          st->size = source.Run->Pipeline->Length(source.Job);
        }
      }
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(source.Error.get(), data, length);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(source.Error.get(), ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_int64_t AddSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<TAddSource*>(state);
  try {
    return AddSourceCommand(source, data, length, command);
  } catch (...) {
    // Kept for the caller of the engine, which rethrows it once the engine has given up.
    if (!source.Run->Escaped) source.Run->Escaped = std::current_exception();
    zip_error_set(source.Error.get(), ZIP_ER_CANCELLED, 0);
    return -1;
  }
}

}  // namespace

struct TZipFactory::TAddStage {
  TAddRun Run;
  std::vector<std::unique_ptr<TAddSource>> Sources;
  // Declared last, so that it goes first: discarding the archive frees the engine's sources,
  // whose callbacks still use Sources and Run. Once zip_close has written the archive, which
  // frees it, nothing owns it any more.
  TZipPtr Archive;
  bool Replacing = false;  // a new archive, not the one on disk with more entries
};

TZipFactory::TZipFactory(TWizardUi& ui, TWizardState& wizard, TPath archiveFileName, TPath rootFolder,
                         std::string password)
    : FUi(ui), FWizard(wizard), FArchiveFileName(std::move(archiveFileName)), FRootFolder(std::move(rootFolder)) {
  // Deflate knows 1 to 9; 0 stores, as the settings file has always meant it.
  FCompressionLevel = std::clamp(ReadSettingInteger("General", "compressionLevel", 9), 0, 9);
  if (!password.empty()) {
    FEncrypt = true;
    FPassword = password;
  }
  tbase::WipeText(password);
  FUi.ProcessMessages();
}

std::unique_ptr<TZipFactory> TZipFactory::CreateForArchive(TWizardUi& ui, TWizardState& wizard, TPath archiveFileName,
                                                           std::string password) {
  return std::make_unique<TZipFactory>(ui, wizard, std::move(archiveFileName), TPath(), std::move(password));
}

TZipFactory::~TZipFactory() {
  tbase::WipeText(FPassword);
}

bool TZipFactory::AddTask(const TBackupTask& task) {
  FDoneBytes = 0;
  FTotalBytes = task.GetTotalSize();
  std::vector<TAddItem> items;
  const std::string& root = FRootFolder.Utf8();
  // Read by the names the task's scan found, which may end with a blank or a dot.
  for (const std::string& name : task.GetFiles()) items.push_back({name, AsWrittenPath(JoinPath(root, name))});
  for (const TBackupTaskExternal& external : task.GetExternalFiles()) {
    items.push_back({external.GetFileName(), AsWrittenPath(JoinPath(external.GetFolder(), external.GetFileName()))});
  }
  // One write of the archive for all of it: adding each external file on its own would rewrite
  // the whole archive once per mailbox.
  return RunAdd(std::move(items), task.GetEmptyFolders());
}

bool TZipFactory::AddList(const std::vector<std::string>& names) {
  std::vector<TAddItem> items;
  const std::string& root = FRootFolder.Utf8();
  for (const std::string& name : names) items.push_back({name, JoinPath(root, name)});
  return RunAdd(std::move(items));
}

bool TZipFactory::AddFromFolder(const std::string& fileSpec, const std::string& rootFolder) {
  return RunAdd({{fileSpec, JoinPath(rootFolder, fileSpec)}});
}

bool TZipFactory::RunAdd(std::vector<TAddItem> items, const std::vector<std::string>& emptyFolders) {
  TAddStage stage;
  stage.Run.Deflated = FCompressionLevel > 0;
  // The workers encrypt what they deflate. Stored entries are encrypted by the engine, which also
  // computes their CRC.
  stage.Run.Encrypted = FEncrypt && stage.Run.Deflated;
  TZipError error;
  stage.Archive = OpenArchive(FArchiveFileName, ZIP_CREATE | (FReplaceArchive ? ZIP_TRUNCATE : 0), error);
  if (!stage.Archive) {
    FUi.ShowZipError("Cannot open the archive \"" + DisplayName().Utf8() + "\": " + error.Text());
    FUi.ProcessMessages();
    return false;
  }
  stage.Replacing = FReplaceArchive;
  FReplaceArchive = false;
  bool ok = true;
  std::string password = FEncrypt ? tbase::AnsiToUtf8(FPassword) : std::string();
  // Each name goes into its file's source: thousands of names are not held twice while the
  // archive is written.
  for (TAddItem& item : items) ok = StageFile(stage, std::move(item), password) && ok;
  items = {};
  // A folder entry holds no data to encrypt.
  for (const std::string& folder : emptyFolders) {
    if (zip_dir_add(stage.Archive.get(), StoredNameOf(folder).c_str(), ZIP_FL_ENC_UTF_8) < 0) {
      FUi.ShowZipError("Cannot add the folder \"" + JoinPath(FRootFolder.Utf8(), folder) +
                       "\": " + zip_strerror(stage.Archive.get()));
      ok = false;
    }
  }
  // The engine keeps its own copy for each entry it encrypts, the pipeline one for those it does.
  std::string pipelinePassword = stage.Run.Encrypted ? password : std::string();
  tbase::WipeText(password);
  tbase::ScopeGuard wipePipelinePassword([&pipelinePassword] { tbase::WipeText(pipelinePassword); });
  ok = WriteStaged(stage, pipelinePassword) && ok;
  FUi.ProcessMessages();
  return ok;
}

bool TZipFactory::StageFile(TAddStage& stage, TAddItem item, const std::string& password) {
  WIN32_FILE_ATTRIBUTE_DATA info = {};
  if (!GetFileAttributesExW(WidePath(item.Path).c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    FUi.ShowZipError("Cannot add the file \"" + item.Path + "\": " + SystemText(GetLastError()));
    return false;
  }
  auto source = std::make_unique<TAddSource>();
  source->Factory = this;
  source->Ui = &FUi;
  source->Run = &stage.Run;
  const std::string storedName = StoredNameOf(item.StoredName);
  source->Item = item.StoredName;
  while (!source->Item.empty() && source->Item.front() == '\\') source->Item.erase(0, 1);
  source->Path = std::move(item.Path);
  source->Size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  source->MTime = ToTimeT(info.ftLastWriteTime);
  zip_source_t* zipSource = zip_source_function(stage.Archive.get(), AddSourceCallback, source.get());
  if (zipSource == nullptr) {
    FUi.ShowZipError("Cannot add the file \"" + source->Path + "\": " + zip_strerror(stage.Archive.get()));
    return false;
  }
  const zip_int64_t index =
      zip_file_add(stage.Archive.get(), storedName.c_str(), zipSource, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(zipSource);
    FUi.ShowZipError("Cannot add the file \"" + source->Path + "\": " + zip_strerror(stage.Archive.get()));
    return false;
  }
  const auto at = static_cast<zip_uint64_t>(index);
  zip_set_file_compression(stage.Archive.get(), at, FCompressionLevel == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                           static_cast<zip_uint32_t>(FCompressionLevel));
  // Without a password the engine takes the data for encrypted already.
  if (FEncrypt && zip_file_set_encryption(stage.Archive.get(), at, ZIP_EM_AES_256,
                                          stage.Run.Encrypted ? nullptr : password.c_str()) != 0) {
    // Never write in the clear what was meant to be encrypted.
    FUi.ShowZipError("Cannot encrypt the file \"" + source->Path + "\": " + zip_strerror(stage.Archive.get()));
    zip_delete(stage.Archive.get(), at);
    return false;
  }
  // A name listed twice keeps the last file; the engine has freed the earlier one's source.
  for (auto& earlier : stage.Sources) {
    if (earlier->Index == index) earlier->Index = -1;
  }
  source->Index = index;
  stage.Sources.push_back(std::move(source));
  return true;
}

// The engine reads the files only now. One that cannot be read any more is left out and the
// archive written again without it, rather than losing the whole archive. A new archive with
// no entry at all is not written: the engine would delete the old file instead.
bool TZipFactory::WriteStaged(TAddStage& stage, const std::string& pipelinePassword) {
  const int64_t doneBefore = FDoneBytes;
  bool ok = true;
  auto nothingLeft = [&stage] {
    return stage.Replacing &&
           std::none_of(stage.Sources.begin(), stage.Sources.end(), [](const auto& s) { return s->Index >= 0; });
  };
  while (!nothingLeft()) {
    // The engine writes the entries in the order of their indexes; the workers compress ahead of
    // it in that order, afresh for every attempt.
    std::vector<TAddSource*> live;
    for (auto& source : stage.Sources) {
      if (source->Index >= 0) live.push_back(source.get());
    }
    std::sort(live.begin(), live.end(), [](const TAddSource* a, const TAddSource* b) { return a->Index < b->Index; });
    std::vector<std::string> paths;
    for (size_t job = 0; job < live.size(); ++job) {
      live[job]->Job = job;
      paths.push_back(live[job]->Path);
    }
    int closed = 0;
    {
      TDeflatePipeline pipeline(std::move(paths), FCompressionLevel, DeflateWorkerCount(), ReadFile, pipelinePassword);
      stage.Run.Pipeline = &pipeline;
      closed = zip_close(stage.Archive.get());
      stage.Run.Pipeline = nullptr;
    }
    // The engine has written and freed the archive, also when a file's close raised an exception,
    // whose result it does not look at.
    if (closed == 0) stage.Archive.release();
    if (stage.Run.Escaped) std::rethrow_exception(stage.Run.Escaped);
    if (closed == 0) return ok;
    auto failed = std::find_if(stage.Sources.begin(), stage.Sources.end(), [](const auto& s) { return s->Failed; });
    if (failed == stage.Sources.end()) {
      uint64_t dataSize = 0;
      for (const TAddSource* source : live) dataSize += static_cast<uint64_t>(source->Size);
      FUi.ShowZipError(
          IsDiskFullError(zip_get_error(stage.Archive.get()), FArchiveFileName, dataSize)
              ? FormatFirst(L10n().GetText("Kestrelle14", "LANG_ARCHIVE_DISK_FULL"), Quoted(DisplayName().Utf8()))
              : "Cannot write the archive \"" + DisplayName().Utf8() + "\": " + zip_strerror(stage.Archive.get()));
      return false;
    }
    FUi.ShowZipError("Cannot add the file \"" + (*failed)->Path + "\": " + SystemText((*failed)->SystemError));
    zip_delete(stage.Archive.get(), static_cast<zip_uint64_t>((*failed)->Index));
    (*failed)->Failed = false;
    (*failed)->Index = -1;
    FDoneBytes = doneBefore;
    ok = false;
  }
  // Nothing is left to write: the archive is discarded, and the file on disk stays as it was.
  return ok;
}

void TZipFactory::DoItemProgress(const std::string& item, int64_t itemSize, int percent) {
  FUi.ProcessMessages();
  if (FWizard.Operation != TOperation::Backup) {
    if (FExtractTotal < 0 || percent != 100) return;
    FExtractDone += itemSize;
    FUi.SetProgressPercent(FExtractDone, FExtractTotal);
    return;
  }
  // The language file is read once per archive, not once per file.
  if (FFileLabel.empty()) FFileLabel = L10n().GetText("Kestrelle14", "LANG_FILE");
  if (percent == 0) FUi.SetActionText(FFileLabel + ": " + item);
  // A file that starts has none of its bytes behind it yet; DoItemRead moves the bar through it.
  if (percent == 100) FDoneBytes += itemSize;
  FUi.SetProgressPercent(FDoneBytes, FTotalBytes);
}

void TZipFactory::FollowExtractionBytes(int64_t total) {
  FExtractDone = 0;
  FExtractTotal = std::max<int64_t>(total, 0);
}

void TZipFactory::DoExtractRead(int64_t entrySize, uint64_t storedBytes, uint64_t readBytes) {
  if (FWizard.Operation == TOperation::Backup || FExtractTotal < 0 || storedBytes == 0) return;
  // Deflated data is read as it is stored: its share of the entry stands for the bytes it makes.
  const double share = std::min(1.0, static_cast<double>(readBytes) / static_cast<double>(storedBytes));
  FUi.SetProgressPercent(FExtractDone + static_cast<int64_t>(share * static_cast<double>(entrySize)), FExtractTotal);
}

void TZipFactory::DoItemRead(int64_t itemSize, int64_t readBytes) {
  if (FWizard.Operation != TOperation::Backup) return;
  // A file that grew since it was listed counts with the size it had then, as the total does.
  FUi.SetProgressPercent(FDoneBytes + std::clamp<int64_t>(readBytes, 0, itemSize), FTotalBytes);
}

}  // namespace kestrelle
