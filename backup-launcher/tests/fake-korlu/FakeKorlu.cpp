// A stand-in for the external backup program KORLU.EXE in the launcher's tests. It writes the
// command line it was started with to KORLU-COMMANDLINE.TXT beside itself and ends with the
// number in KORLU-EXITCODE.TXT beside itself (0 when that file is missing).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string Beside(const char* name) {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string self(path, n);
  return self.substr(0, self.find_last_of('\\') + 1) + name;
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
  UINT code = 0;
  HANDLE in = CreateFileA(Beside("KORLU-EXITCODE.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in != INVALID_HANDLE_VALUE) {
    char text[32] = {};
    DWORD got = 0;
    ReadFile(in, text, sizeof text - 1, &got, nullptr);
    CloseHandle(in);
    code = static_cast<UINT>(std::strtoul(text, nullptr, 10));
  }
  return static_cast<int>(code);
}
