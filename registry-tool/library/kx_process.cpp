/*
 * ShellOpen finds the owner window and passes it to ShellExecuteOpen, which calls the test
 * override when one is set and the shell otherwise. RunAndWait builds its command line with
 * CommandLineFor, then starts the process, waits for it and reads its exit code. Each failing step
 * returns -1.
 */
#include "kx_process.h"

#include <shellapi.h>

#include <utility>
#include <vector>

#include "application.h"
#include "handleowners.h"

namespace kx {

namespace {

// The longest command line CreateProcessW accepts, terminator included.
constexpr size_t kMaxCommandLine = 32767;

// Empty until a test installs one; an empty function sends calls to the real shell.
TBProcess::ShellExecuteFn& ShellExecuteOverride() {
  static TBProcess::ShellExecuteFn fn;
  return fn;
}

// The application's window that owns what the shell shows: its main form. The application's own
// utility window is message-only and cannot own a visible window.
HWND ApplicationWindow() {
  fw::Form* main = fw::App().MainForm();
  // Without a main form the shell gets no owner window.
  return main != nullptr ? main->Handle() : nullptr;
}

}  // namespace

void TBProcess::SetShellExecuteForTesting(ShellExecuteFn fn) {
  ShellExecuteOverride() = std::move(fn);
}

void TBProcess::ShellExecuteOpen(HWND owner, const std::wstring& target, int32_t show) {
  // The override replaces the shell completely; the real call's result is ignored too.
  if (const auto& fn = ShellExecuteOverride()) {
    fn(owner, L"open", target, show);
    return;
  }
  ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, show);
}

void TBProcess::ShellOpen(const std::wstring& target, int32_t show) {
  ShellExecuteOpen(ApplicationWindow(), target, show);
}

std::wstring TBProcess::CommandLineFor(const std::wstring& program, const std::wstring& parameters) {
  // Only a name quoted at both ends counts as quoted. "C:\Program Files\x.exe" with "/s" gives
  // "\"C:\Program Files\x.exe\" /s".
  bool quoted = program.size() >= 2 && program.front() == L'"' && program.back() == L'"';
  bool needsQuotes = !quoted && program.find_first_of(L" \t") != std::wstring::npos;
  std::wstring line = needsQuotes ? L"\"" + program + L"\"" : program;
  return line + L" " + parameters;
}

int32_t TBProcess::RunAndWait(const std::wstring& program, const std::wstring& parameters, uint16_t show) {
  std::wstring line = CommandLineFor(program, parameters);
  // A line that fills 32767 characters would leave no room for the terminator.
  if (line.size() >= kMaxCommandLine) return -1;
  // CreateProcessW may write into the command line it is given.
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &info)) {
    return -1;
  }
  tbase::KernelHandle process(info.hProcess);
  tbase::KernelHandle thread(info.hThread);
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return -1;
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(process.get(), &exitCode)) return -1;
  // Codes above the signed range come out negative: 0xC0000005 becomes -1073741819.
  return static_cast<int32_t>(exitCode);
}

}  // namespace kx
