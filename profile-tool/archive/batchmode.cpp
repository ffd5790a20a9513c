#include "batchmode.h"

#include <windows.h>

#include <stdexcept>

#include "ansistr.h"
#include "codepage.h"
#include "commandline.h"
#include "diskname.h"
#include "errorlog.h"
#include "inifile.h"
#include "okna.h"
#include "secretwipe.h"
#include "settings.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "utf8codec.h"
#include "zipfactory.h"

namespace kestrelle {

namespace {

struct TBatchState {
  TMozManager* Manager = nullptr;
  const TMozApp* Application = nullptr;
  const TAppProfile* Profile = nullptr;
  TPath OutputFile;
  std::string Password;  // in the code page, as the wizard's
};

TBatchState& Batch() {
  static TBatchState state;
  return state;
}

// A check that failed, with the fixed text that goes to the error log.
struct TBatchCheckFailed {
  const char* Message;
};

bool IsAbsolutePath(const TPath& path) {
  return (path.size() >= 2 && path[1] == ':') || (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
}

}  // namespace

TPath BatchIniPath(const TPath& parameter) {
  return IsAbsolutePath(parameter) ? parameter : GetProgramFolder() + parameter;
}

bool InitBatchMode(TMozManager& manager, TWizardState& state) {
  // The wide command line: the INI file's own name may hold what the code page cannot.
  const std::vector<std::string> parameters = tbase::SplitCommandLine(tbase::WideToUtf8(GetCommandLineW()));
  return InitBatchMode(manager, state, BatchIniPath(TPath::FromUtf8(parameters.size() > 1 ? parameters[1] : "")));
}

bool InitBatchMode(TMozManager& manager, TWizardState& state, const TPath& iniFile) {
  ResetBatchMode();
  Batch().Manager = &manager;
  return InitBackupAction(state, iniFile);
}

bool InitBackupAction(TWizardState& state, const TPath& iniFile) {
  TBatchState& batch = Batch();
  try {
    // Read through the wide functions: a file saved as UTF-8 with a byte-order mark or as
    // UTF-16 can name a profile and an output that the code page cannot hold.
    const TIniFile ini(iniFile);
    auto value = [&](const char* key) { return tbase::Trim(ini.ReadString("General", key, "")); };
    if (tbase::LowerAZ(value("action")) != "backup") throw TBatchCheckFailed{"Bad action defined in config file."};
    if (batch.Manager != nullptr) batch.Application = batch.Manager->FindApp(tbase::LowerAZ(value("application")));
    if (batch.Application == nullptr) throw TBatchCheckFailed{"Bad application defined in config file."};
    // In any case of any letter, as the file system tells names apart.
    batch.Profile = batch.Application->FindProfile(
        value("profile"), [](std::string_view text) { return tbase::WideToUtf8(FoldedName(tbase::Utf8ToWide(text))); });
    if (batch.Profile == nullptr) throw TBatchCheckFailed{"Cannot find profile with this name."};
    state.AppType = static_cast<uint8_t>(batch.Application->GetAppType());
    const TPath output = ExpandFileNamePattern(state, value("output"), batch.Profile->GetName());
    TPath folder = ExtractFilePath(output);
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    // One level is created; a folder whose parent is missing as well is refused.
    if (!folder.empty() && !DirectoryExists(folder)) CreateDirectoryW(folder.Wide().c_str(), nullptr);
    if (folder.empty() || !DirectoryExists(folder)) throw TBatchCheckFailed{"Cannot create directory for output file."};
    batch.OutputFile = output;
    std::string password = value("password");
    tbase::AnsiText ansiPassword = tbase::ConvertUtf8ToAnsi(password);
    tbase::WipeText(password);
    if (!ansiPassword.exact) {
      tbase::WipeText(ansiPassword.text);
      throw TBatchCheckFailed{"The password holds characters that the code page of this system cannot represent."};
    }
    tbase::WipeText(batch.Password);
    batch.Password = ansiPassword.text;
    tbase::WipeText(ansiPassword.text);
    return true;
  } catch (const TBatchCheckFailed& failed) {
    WriteErrorLog(failed.Message);
  } catch (const fw::Exception& error) {
    WriteErrorLog(tbase::WideToUtf8(error.Message()));
  } catch (const std::exception& error) {
    WriteErrorLog(error.what());
  }
  return false;
}

TPath GetBatchProfileFolder() {
  if (Batch().Profile == nullptr) return {};
  // The application's profile roots are written with "/"; the backup compares paths with "\\",
  // and an account inside the profile must not pass for one outside it.
  TPath folder = ReplaceAll(Batch().Profile->GetPath(), "/", "\\");
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

void PrepareBatchBackup(TWizardState& state) {
  TBatchState& batch = Batch();
  if (batch.Manager == nullptr || batch.Profile == nullptr) {
    throw fw::Exception(L"Cannot call BackupAction before init!");
  }
  state.Operation = TOperation::Backup;
  state.BackupFile = batch.OutputFile;
  state.ProfileDir = GetBatchProfileFolder();
  tbase::WipeText(state.Password);
  state.Password = batch.Password;
}

void ResetBatchMode() {
  TBatchState& batch = Batch();
  tbase::WipeText(batch.Password);
  batch = TBatchState();
}

const TPath& BatchOutputFile() {
  return Batch().OutputFile;
}

const TAppProfile* BatchProfile() {
  return Batch().Profile;
}

const TMozApp* BatchApplication() {
  return Batch().Application;
}

}  // namespace kestrelle
