// Starting programs and handing documents to the shell.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class TBProcess {
 public:
  TBProcess() = delete;

  // Asks the shell to "open" a file, folder or web address, owned by the application's window.
  // Success is not reported: a target without a registered handler simply opens nothing.
  static void ShellOpen(const std::wstring& target, int32_t show);

  // Starts program with parameters in a new console and blocks the calling thread, without
  // handling window messages, until it ends. Returns its exit code; -1 when it cannot be started
  // or its exit code cannot be read.
  static int32_t RunAndWait(const std::wstring& program, const std::wstring& parameters, uint16_t show);

  // The command line RunAndWait hands to Windows: the program, one blank, the parameters. A
  // program path with blanks is quoted, so that "C:\Program Files\x.exe" cannot start a planted
  // "C:\Program.exe"; the parameters are passed as the caller wrote them.
  static std::wstring CommandLineFor(const std::wstring& program, const std::wstring& parameters);

  // Every shell "open" of the library (this class, the link label) goes through here.
  static void ShellExecuteOpen(HWND owner, const std::wstring& target, int32_t show);

  // Tests replace the shell: under Wine it starts real programs that stay open. Pass an empty
  // function to restore the real call.
  using ShellExecuteFn =
      std::function<void(HWND owner, const std::wstring& verb, const std::wstring& target, int32_t show)>;
  static void SetShellExecuteForTesting(ShellExecuteFn fn);
};

}  // namespace kx
