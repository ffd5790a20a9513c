// A stand-in for the external backup program KORLU.EXE in the launcher's tests. It writes the
// command line it was started with to KORLU-COMMANDLINE.TXT beside itself, creates the folder
// that KORLU-MAKEFOLDER.TXT beside itself names (as a backup would make its dated folder), and
// ends with the number in KORLU-EXITCODE.TXT beside itself (0 when that file is missing).
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::string Beside(const char* name) {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string self(path, n);
  return self.substr(0, self.find_last_of('\\') + 1) + name;
}

std::optional<std::string> ReadBeside(const char* name) {
  HANDLE in = CreateFileA(Beside(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return std::nullopt;
  char text[MAX_PATH * 4] = {};
  DWORD got = 0;
  ReadFile(in, text, sizeof text - 1, &got, nullptr);
  CloseHandle(in);
  return std::string(text, got);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string commandLine = GetCommandLineA();
  HANDLE out = CreateFileA(Beside("KORLU-COMMANDLINE.TXT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(out, commandLine.data(), static_cast<DWORD>(commandLine.size()), &written, nullptr);
    CloseHandle(out);
  }
  if (const auto folder = ReadBeside("KORLU-MAKEFOLDER.TXT")) CreateDirectoryA(folder->c_str(), nullptr);
  const auto code = ReadBeside("KORLU-EXITCODE.TXT");
  return code ? static_cast<int>(std::strtoul(code->c_str(), nullptr, 10)) : 0;
}
