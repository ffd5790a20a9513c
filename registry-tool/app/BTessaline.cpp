// The registry defragmenter's start: the translation service and the language, the maintenance
// options that need no window, the main window, then the windowed program or one of the
// command-line modes.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "UnitDimmer.h"
#include "application.h"
#include "exceptiontext.h"
#include "frmDefrag.h"
#include "frmDiagnotics.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmProgressCMD.h"
#include "frmRegistryInfo.h"
#include "handleowners.h"
#include "kx_fad.h"
#include "kx_frm.h"
#include "kx_paths.h"
#include "kx_startup.h"
#include "kx_win.h"
#include "scopeguard.h"
#include "stringrules.h"
#include "sysutils.h"
#include "unitConsts.h"
#include "unitRegistryFunc.h"
#include "unitReport.h"
#include "unitSettings.h"
#include "utf8codec.h"

namespace {

std::vector<std::wstring> CommandLineParameters() {
  std::vector<std::wstring> parameters;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return parameters;
  for (int i = 0; i < count; ++i) parameters.emplace_back(arguments[i]);
  LocalFree(arguments);
  return parameters;
}

// A parameter after the program name that is "-" or "/" followed by the name, in any case.
bool HasSwitch(const std::vector<std::wstring>& parameters, const std::wstring& name) {
  for (size_t i = 1; i < parameters.size(); ++i) {
    const std::wstring& p = parameters[i];
    if (p.size() > 1 && (p[0] == L'-' || p[0] == L'/') && tbase::EqualsNoCaseAZ(p.substr(1), name)) return true;
  }
  return false;
}

enum class TErrorReport {
  MessageBox,
  // -DEFRAG is started by scheduled tasks and scripts, where nobody answers a message box and the
  // run would never end: the exit code tells, and the text goes to the standard error handle
  // when the starter gave one.
  StandardError
};

// A line on the standard error handle, when the starter gave one.
void WriteErrorLine(const std::wstring& text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::string line = tbase::WideToUtf8(text + L"\r\n");
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Reports the exception being handled. It runs where nothing may throw any more: the end of the
// program's entry, which no exception may cross.
void ReportCurrentError(TErrorReport how) noexcept {
  try {
    const std::wstring text = tbase::ExceptionText(std::current_exception());
    if (how == TErrorReport::MessageBox) {
      fw::App().ShowMessageBox(text, tessa::ProgramTitle, MB_OK | MB_ICONERROR);
    } else {
      WriteErrorLine(text);
    }
  } catch (...) {
  }
}

// Without a single readable language file every caption reads "Language Not Found" and nothing
// says why: the user is told once, in English, since no translation can be had.
void ReportMissingLanguages(TErrorReport how) {
  kx::TStrings names;
  kx::MultiLang->GetLanguageNames(names);
  if (!names.empty()) return;
  const std::wstring text = L"Error: No language file could be read in the folder \"" + kx::MultiLang->GetFolder() +
                            L"\". The windows show \"Language Not Found\" in place of their texts.";
  if (how == TErrorReport::MessageBox) {
    fw::App().ShowMessageBox(text, tessa::ProgramTitle, MB_OK | MB_ICONWARNING);
  } else {
    WriteErrorLine(text);
  }
}

void RemoveBackups() {
  tessa::LoadHives(false);
  for (const tessa::THive& hive : tessa::Hives) {
    const std::wstring backup = tessa::HiveBackupPath(hive);
    if (kx::TBFilesX64::FileExists(backup)) kx::TBFilesX64::DeleteFile(backup);
  }
}

void RemoveTemp() {
  tessa::LoadHives(false);
  for (const tessa::THive& hive : tessa::Hives) {
    if (kx::TBFilesX64::FileExists(hive.TempPath)) kx::TBFilesX64::DeleteFile(hive.TempPath);
  }
}

SYSTEMTIME ToSystemTime(kx::TDateTime value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  kx::DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  SYSTEMTIME time = {};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  time.wMilliseconds = static_cast<WORD>(msec);
  // The day of the week that the report names.
  FILETIME file;
  if (SystemTimeToFileTime(&time, &file)) FileTimeToSystemTime(&file, &time);
  return time;
}

// The report of the defragmentation window's last analysis, from its reboot page.
void ShowDefragReport() {
  tessa::Tfrm_Defrag* window = tessa::frm_Defrag;
  if (window == nullptr) return;
  tessa::TReportValues values;
  values.AnalysisStart = ToSystemTime(window->FAnalysisStart);
  values.AnalysisEnd = ToSystemTime(window->FAnalysisEnd);
  values.CurrentSize = window->lblCurrentSize.Caption();
  values.NewSize = window->lblNewSize.Caption();
  values.SizeSaved = window->lblSizeSaved.Caption();
  tessa::GenerateReport(*window, values);
}

int Run(const std::vector<std::wstring>& parameters, const std::wstring& option, bool& failed) {
  fw::Application& application = fw::App();
  application.Title = tessa::ProgramTitle;
  // Every run has the folder from its start, as the windows expect. One that cannot be made, or
  // must not be used, is refused with its reason by the compaction that needs it; until then
  // the maintenance options and the windows work without it.
  tessa::MakeTempFolder();
  kx::MultiLang =
      std::make_unique<kx::TMultiLang>(kx::TBApplicationPaths::GetApplicationFolder() + tessa::LanguageFolder);
  const tbase::ScopeGuard freeLanguages([] { kx::MultiLang.reset(); });
  tessa::SelectStartLanguage(*kx::MultiLang);

  if (option == tessa::OptionRemoveBackups) {
    RemoveBackups();
    return 0;
  }
  if (option == tessa::OptionRemoveTemp) {
    RemoveTemp();
    return 0;
  }
  ReportMissingLanguages(option == tessa::OptionDefrag ? TErrorReport::StandardError : TErrorReport::MessageBox);

  tessa::DefragWindowLinks.ShowOptions = [] { kx::ShowFormModal(tessa::frm_Options); };
  tessa::DefragWindowLinks.ShowReport = ShowDefragReport;
  // Whatever way the program ends, no update check may go on reporting to windows that are being
  // freed, nor keep the program from ending: a stopped check ends without waiting for its server.
  const tbase::ScopeGuard stopUpdateChecks([] {
    try {
      tessa::StopUpdateChecks();
    } catch (...) {
      // Nothing can be reported any more.
    }
  });
  application.CreateForm(tessa::frm_Main);
  application.CreateForm(tessa::DimmerForm);
  tessa::Use64BitView = kx::TBWindowsInfo::IsWow64();

  if (option == tessa::OptionDefrag) {
    const bool showProgressWindow = !HasSwitch(parameters, L"noprogresswindow");
    const bool rebootWhenDone = HasSwitch(parameters, L"reboot");
    if (!showProgressWindow) {
      tessa::TDefragOutcome outcome;
      const int exitCode = tessa::DefragFromCommandLine(rebootWhenDone, WriteErrorLine, {}, outcome);
      return failed ? 1 : exitCode;
    }
    application.Tag = rebootWhenDone ? 1 : 0;
    tessa::ProgressCMDRun.WriteLine = WriteErrorLine;
    kx::ShowFormModal(tessa::frm_ProgressCMD);
    return failed ? 1 : tessa::ProgressCMDRun.ExitCode;
  }
  if (option == tessa::OptionWindowDefrag) {
    kx::ShowFormModal(tessa::frm_Defrag);
  } else if (option == tessa::OptionWindowRegInfo) {
    kx::ShowFormModal(tessa::frm_RegistryInfo);
  } else if (option == tessa::OptionWindowDiag) {
    kx::ShowFormModal(tessa::frm_Diagnotics);
  } else {
    application.Run();
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The library's start-up work comes before everything else and is undone when the program ends.
  const kx::TStartupBindings startup = kx::RunStartupBindings();
  // Never tested: several instances may run at once.
  tbase::KernelHandle mutex(CreateMutexW(nullptr, FALSE, L"BrenmoorTessaline"));
  // Until the option is known the run may be a scheduled one, where a message box would wait
  // for nobody.
  TErrorReport report = TErrorReport::StandardError;
  bool failed = false;
  try {
    const std::vector<std::wstring> parameters = CommandLineParameters();
    const std::wstring option = parameters.size() > 1 ? tbase::UpperAZ(parameters[1]) : std::wstring();
    if (option != tessa::OptionDefrag) {
      report = TErrorReport::MessageBox;
    } else {
      // Errors that the windows hand to the general error report end up on the standard error
      // handle too, and count as an error that stopped the run.
      fw::App().OnException = [&failed](std::exception_ptr error) {
        failed = true;
        WriteErrorLine(tbase::ExceptionText(error));
        // The progress window stays open after an error, waiting for someone to read it; a
        // scheduled run has nobody, so the run ends here.
        if (tessa::frm_ProgressCMD != nullptr) tessa::frm_ProgressCMD->Close();
      };
    }
    return Run(parameters, option, failed);
  } catch (...) {
    ReportCurrentError(report);
  }
  // Whatever mode an error ended, the maintenance options included: 0 would report a failure as
  // success to whoever started the program.
  return 1;
}
