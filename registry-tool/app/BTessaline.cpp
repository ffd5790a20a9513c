// The registry defragmenter's start: the maintenance options, then the command-line
// defragmentation. The windows come later; until then every other command line ends at once.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "kx_fad.h"
#include "kx_startup.h"
#include "kx_win.h"
#include "sysutils.h"
#include "unitConsts.h"
#include "unitRegistryFunc.h"

namespace {

class THandle {
 public:
  explicit THandle(HANDLE handle) : handle_(handle) {}
  ~THandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;

 private:
  HANDLE handle_;
};

std::vector<std::wstring> CommandLineParameters() {
  std::vector<std::wstring> parameters;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return parameters;
  for (int i = 0; i < count; ++i) parameters.emplace_back(arguments[i]);
  LocalFree(arguments);
  return parameters;
}

std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

// A parameter after the program name that is "-" or "/" followed by the name, in any case.
bool HasSwitch(const std::vector<std::wstring>& parameters, const std::wstring& name) {
  for (size_t i = 1; i < parameters.size(); ++i) {
    const std::wstring& p = parameters[i];
    if (p.size() > 1 && (p[0] == L'-' || p[0] == L'/') && AsciiUpper(p.substr(1)) == AsciiUpper(name)) return true;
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
  const std::string line = fw::ToUtf8(text + L"\r\n");
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Reports the exception being handled. It runs where nothing may throw any more: the end of the
// program's entry, which no exception may cross.
void ReportCurrentError(TErrorReport how) noexcept {
  try {
    std::wstring text;
    try {
      throw;
    } catch (const fw::Exception& e) {
      text = e.Message();
    } catch (const std::exception& e) {
      text = fw::FromUtf8(e.what());
    } catch (...) {
      text = L"Error: the program ended with an unknown error";
    }
    if (how == TErrorReport::MessageBox) {
      MessageBoxW(nullptr, text.c_str(), tessa::ProgramTitle, MB_OK | MB_ICONERROR);
    } else {
      WriteErrorLine(text);
    }
  } catch (...) {
  }
}

void RemoveBackups() {
  tessa::LoadHives(false);
  for (const tessa::THive& hive : tessa::Hives) {
    const std::wstring backup = hive.LogicalPath + L".tsbkp";
    if (kx::TBFilesX64::FileExists(backup)) kx::TBFilesX64::DeleteFile(backup);
  }
}

void RemoveTemp() {
  tessa::LoadHives(false);
  for (const tessa::THive& hive : tessa::Hives) {
    if (kx::TBFilesX64::FileExists(hive.TempPath)) kx::TBFilesX64::DeleteFile(hive.TempPath);
  }
}

int Run(const std::vector<std::wstring>& parameters, const std::wstring& option) {
  if (option == tessa::OptionRemoveBackups) {
    RemoveBackups();
    return 0;
  }
  if (option == tessa::OptionRemoveTemp) {
    RemoveTemp();
    return 0;
  }
  tessa::Use64BitView = kx::TBWindowsInfo::IsWow64();
  if (option == tessa::OptionDefrag) {
    // Without a progress window yet, -DEFRAG always runs as with "-noprogresswindow".
    const bool rebootWhenDone = HasSwitch(parameters, L"reboot");
    return tessa::RunCommandLineDefrag(rebootWhenDone, WriteErrorLine);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The library's start-up work comes before everything else and is undone when the program ends.
  const kx::TStartupBindings startup = kx::RunStartupBindings();
  // Never tested: several instances may run at once.
  THandle mutex(CreateMutexW(nullptr, FALSE, L"BrenmoorTessaline"));
  // Until the option is known the run may be a scheduled one, where a message box would wait
  // for nobody.
  TErrorReport report = TErrorReport::StandardError;
  try {
    const std::vector<std::wstring> parameters = CommandLineParameters();
    const std::wstring option = parameters.size() > 1 ? AsciiUpper(parameters[1]) : std::wstring();
    if (option != tessa::OptionDefrag) report = TErrorReport::MessageBox;
    return Run(parameters, option);
  } catch (...) {
    ReportCurrentError(report);
  }
  // Whatever mode an error ended, the maintenance options included: 0 would report a failure as
  // success to whoever started the program.
  return 1;
}
