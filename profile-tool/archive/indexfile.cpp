#include "indexfile.h"

#include <windows.h>

#include "codepage.h"
#include "handleowners.h"
#include "l10n.h"
#include "okna.h"
#include "sysfiles.h"
#include "sysutils.h"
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

std::string ReadHead(const std::string& path) {
  tbase::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    throw fw::EInOutError(L"Cannot open file \"" + tbase::AnsiToWide(path) + L"\". " + fw::SysErrorMessage(code), code);
  }
  std::string head(kHeadSize, '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), head.data(), kHeadSize, &got, nullptr)) {
    const DWORD code = GetLastError();
    throw fw::EInOutError(L"Cannot read file \"" + tbase::AnsiToWide(path) + L"\". " + fw::SysErrorMessage(code), code);
  }
  head.resize(got);
  return head;
}

// Extracts the archive's index into the copy folder; true when exactly one entry came out.
bool ExtractIndexCopy(TWizardUi& ui, TWizardState& state, const std::string& archive) {
  const std::string folder = IndexCopyFolder();
  CreateDirectoryA(folder.c_str(), nullptr);
  // A copy left from another archive must not pass for this one's.
  DeleteFileA(IndexCopyPath().c_str());
  auto factory = TZipFactory::CreateForArchive(ui, state, archive, "");
  return factory->ExtractTo(kIndexFileName, folder) == 1;
}

}  // namespace

std::string IndexCopyFolder() {
  const std::string temp = GetTempDir();
  // Empty when the code page cannot hold the folder's name; the copy would go below the current folder.
  if (temp.empty()) {
    throw fw::Exception(tbase::AnsiToWide(L10n().GetTextFmt(
        "Kestrelle14", "LANG_FOLDER_CHARS", "\r\n" + tbase::ConvertToAnsi(GetSpecialFolderWide(15)).text)));
  }
  return temp + "Kestrelle\\";
}

std::string IndexCopyPath() {
  return IndexCopyFolder() + kIndexFileName;
}

void DiscardBackupFile(tbase::FileHandle& file, const std::string& path) {
  file.reset();
  if (FileExists(path)) DeleteFileA(path.c_str());
}

std::string WriteIndexFile(TWizardUi& ui, TWizardState& state, TBackupTask& task,
                           const std::vector<TUnknowItem>& unknownItems) {
  // One folder per backup: two copies of the program may write their indexes at the same time.
  static int counter = 0;
  CreateDirectoryA(IndexCopyFolder().c_str(), nullptr);
  const std::string folder = IndexCopyFolder() + "backup-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount()) + "-" + std::to_string(counter++) + "\\";
  const std::string path = folder + kIndexFileName;
  const std::string text = FormatIndexFile(state, unknownItems);
  tbase::FileHandle file;
  if (CreateDirectoryA(folder.c_str(), nullptr)) {
    file.reset(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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
  task.AddExternalFile(kIndexFileName, folder);
  return folder;
}

void RemoveIndexFolder(const std::string& folder) {
  if (folder.empty()) return;
  DeleteFileA((folder + kIndexFileName).c_str());
  RemoveDirectoryA(folder.c_str());
}

bool DetectBackupFormat(TWizardUi& ui, TWizardState& state, const std::string& fileName) {
  if (!FileExists(fileName)) return false;
  std::string head;
  try {
    head = ReadHead(fileName);
  } catch (const fw::EInOutError&) {
    FatalFileError(ui, "LANG_NOT_FOUND");
  }
  if (IsLegacyBackupHead(head, state.AppType)) {
    state.BackupFormat = 1;
    return true;
  }
  if (ExtractIndexCopy(ui, state, fileName)) {
    state.BackupFormat = 2;
    return true;
  }
  return false;
}

void ReadIndexFile(TWizardUi& ui, TWizardState& state) {
  DetectBackupFormat(ui, state, state.BackupFile);
  std::string text;
  try {
    if (state.BackupFormat == 1) {
      text = ReadWholeFile(state.BackupFile);
    } else {
      ExtractIndexCopy(ui, state, state.BackupFile);
      text = ReadWholeFile(IndexCopyPath());
    }
  } catch (const fw::EInOutError&) {
    FatalFileError(ui, "LANG_NOT_FOUND");
  }
  ApplyIndexContents(state, ParseIndexFile(text));
}

}  // namespace kestrelle
