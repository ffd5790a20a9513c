#include "indexfile.h"

#include <windows.h>

#include "codepage.h"
#include "componenttable.h"
#include "handleowners.h"
#include "l10n.h"
#include "legacy.h"
#include "okna.h"
#include "scopeguard.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "tempfiles.h"
#include "zipfactory.h"

namespace kestrelle {

namespace {

// An older text backup says what it is in its first two lines; the rest of a large archive
// need not be read to know.
constexpr DWORD kHeadSize = 4096;

[[noreturn]] void FatalFileError(TWizardUi& ui, const char* textKey) {
  ui.ShowWarning(L10n().GetText("TForm1", "LANG_WARNING"), L10n().GetText("TForm1", textKey));
  ui.Halt(1);
  throw TProgramHalted(1);
}

std::string ReadHead(const TPath& path) {
  tbase::FileHandle file(CreateFileW(path.Wide().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    throw fw::EInOutError(L"Cannot open file \"" + path.Wide() + L"\". " + fw::SysErrorMessage(code), code);
  }
  std::string head(kHeadSize, '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), head.data(), kHeadSize, &got, nullptr)) {
    const DWORD code = GetLastError();
    throw fw::EInOutError(L"Cannot read file \"" + path.Wide() + L"\". " + fw::SysErrorMessage(code), code);
  }
  head.resize(got);
  return head;
}

// Holds the zip errors back while an archive is tried as a backup: when its cause is known, one
// warning tells it instead of the engine's lines about a copy in the temporary folder.
class THeldErrorsUi : public TForwardingUi {
 public:
  explicit THeldErrorsUi(TWizardUi& ui) : TForwardingUi(ui) {}
  void ShowZipError(const std::string& text) override { held_.push_back(text); }

  void Release() {
    for (const std::string& text : held_) inner_.ShowZipError(text);
    held_.clear();
  }

 private:
  std::vector<std::string> held_;
};

// Extracts the archive's index into a folder of this call's own and reads it from there; the
// folder goes again before this returns. False when the archive holds no index, or one beyond
// the limits; a folder that cannot be made or a copy that cannot be read raises fw::EInOutError.
// When problem is given, a failure sets it instead of showing the engine's errors, unless the
// cause is none of those that the caller tells.
bool ReadArchiveIndex(TWizardUi& ui, TWizardState& state, const TPath& archive, std::string& text,
                      TBackupProblem* problem) {
  const TPath folder = NewRunFolder("restore");
  if (folder.empty()) {
    const DWORD code = GetLastError();
    throw fw::EInOutError(
        L"Cannot create a folder in \"" + IndexCopyFolder().Wide() + L"\". " + fw::SysErrorMessage(code), code);
  }
  const tbase::ScopeGuard removeFolder([&folder] { RemoveIndexFolder(folder); });
  {
    THeldErrorsUi held(ui);
    auto factory = TZipFactory::CreateForArchive(problem != nullptr ? held : ui, state, archive, "");
    if (factory->ExtractTo(kIndexFileName, folder) != 1) {
      if (problem == nullptr) return false;
      const TZipFactory::TExtractProblems& found = factory->LastProblems();
      *problem = found.NoPassword         ? TBackupProblem::NoPassword
                 : found.PasswordOrDamage ? TBackupProblem::WrongPasswordOrDamaged
                 : found.WrongPassword    ? TBackupProblem::WrongPassword
                 : found.Damaged          ? TBackupProblem::Damaged
                                          : TBackupProblem::NotABackup;
      if (*problem == TBackupProblem::NotABackup) held.Release();
      return false;
    }
  }
  const TPath path = folder + kIndexFileName;
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if ((GetFileAttributesExW(path.Wide().c_str(), GetFileExInfoStandard, &data) &&
       ((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow) > kMaxIndexBytes)) {
    if (problem != nullptr) *problem = TBackupProblem::Damaged;
    return false;
  }
  text = ReadWholeFile(path);
  if (IsIndexWithinLimits(text)) return true;
  if (problem != nullptr) *problem = TBackupProblem::Damaged;
  return false;
}

// The component line of an older text backup, its fifth line; its later lines are the profile's
// files, which are read only by the restore itself.
std::string ReadLegacyComponentLine(const TPath& path) {
  TLegacyFile file(path);
  std::string line;
  for (int number = 1; number <= 5; ++number) {
    if (!file.ReadLine(line)) return {};
  }
  return line;
}

// DetectBackupFormat; with index given, it also receives the index of a zip archive.
bool Detect(TWizardUi& ui, TWizardState& state, const TPath& fileName, std::string* index, TBackupProblem* problem) {
  if (problem != nullptr) *problem = TBackupProblem::NotABackup;
  if (!FileExists(fileName)) return false;
  std::string text;
  try {
    if (IsLegacyBackupHead(ReadHead(fileName), state.AppType)) {
      state.BackupFormat = TBackupFormat::LegacyText;
      return true;
    }
    if (!ReadArchiveIndex(ui, state, fileName, text, problem)) return false;
  } catch (const fw::EInOutError&) {
    FatalFileError(ui, "LANG_NOT_FOUND");
  }
  state.BackupFormat = TBackupFormat::Zip;
  if (index != nullptr) *index = std::move(text);
  return true;
}

}  // namespace

void DiscardBackupFile(tbase::FileHandle& file, const TPath& path) {
  file.reset();
  if (FileExists(path)) DeleteFileW(path.Wide().c_str());
}

TPath WriteIndexFile(TWizardUi& ui, TWizardState& state, TBackupTask& task,
                     const std::vector<TUnknowItem>& unknownItems) {
  // One folder per backup: two copies of the program may write their indexes at the same time.
  const TPath folder = NewRunFolder("backup");
  const TPath path = folder + kIndexFileName;
  const std::string text = FormatIndexFile(state, unknownItems);
  tbase::FileHandle file;
  if (!folder.empty()) {
    file.reset(CreateFileW(path.Wide().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  DWORD written = 0;
  const bool ok = file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size() && FlushFileBuffers(file.get());
  if (!ok) {
    ui.ShowWarning(L10n().GetText("TForm1", "LANG_WARNING"), L10n().GetText("TForm1", "LANG_WRITE_ERROR"));
    // Only the half-written index goes: the archive of an earlier backup is the user's and stays.
    DiscardBackupFile(file, path);
    RemoveIndexFolder(folder);
    state.SkipExitQuestion = true;
    ui.Halt(1);
    throw TProgramHalted(1);
  }
  file.reset();
  task.AddExternalFile(kIndexFileName, folder.Utf8());
  return folder;
}

void RemoveIndexFolder(const TPath& folder) {
  if (folder.empty()) return;
  DeleteFileW((folder + kIndexFileName).Wide().c_str());
  RemoveDirectoryW(folder.Wide().c_str());
}

bool DetectBackupFormat(TWizardUi& ui, TWizardState& state, const TPath& fileName, TBackupProblem* problem) {
  return Detect(ui, state, fileName, nullptr, problem);
}

std::string BackupProblemText(TBackupProblem problem, const TPath& fileName, const char* notABackupKey) {
  const char* key = problem == TBackupProblem::NoPassword               ? "LANG_NO_PASSWORD"
                    : problem == TBackupProblem::WrongPassword          ? "LANG_WRONG_PASSWORD"
                    : problem == TBackupProblem::WrongPasswordOrDamaged ? "LANG_WRONG_PASSWORD_OR_DAMAGED"
                    : problem == TBackupProblem::Damaged                ? "LANG_DAMAGED_FILE"
                                                                        : nullptr;
  if (key == nullptr) return L10n().GetText("TForm1", notABackupKey);
  return FormatFirst(L10n().GetText("Kestrelle14", key), "\"" + fileName.Utf8() + "\"");
}

void ReadIndexFile(TWizardUi& ui, TWizardState& state) {
  // The index this call extracted, never a copy that another run left or rewrote meanwhile.
  std::string text;
  if (!Detect(ui, state, state.BackupFile, &text, nullptr)) FatalFileError(ui, "LANG_NOT_FOUND");
  TIndexContents contents;
  if (state.BackupFormat == TBackupFormat::LegacyText) {
    try {
      contents.ComponentLine = ReadLegacyComponentLine(state.BackupFile);
    } catch (const fw::EInOutError&) {
      FatalFileError(ui, "LANG_NOT_FOUND");
    } catch (const ELegacyLineTooLong&) {
      FatalFileError(ui, "LANG_END_FILE");
    }
  } else {
    contents = ParseIndexFile(text);
    std::erase_if(contents.UnknownItems, [](const TUnknowItem& item) { return IsComponentEntry(item.GetName()); });
  }
  ApplyIndexContents(state, contents);
  // An older text backup is always one of this application.
  if (state.BackupFormat == TBackupFormat::Zip) {
    WithholdComponents(state, ComponentsWithheld(contents.AppType, state.AppType));
  }
}

}  // namespace kestrelle
