#include "testsupport/wine_host.h"

#include <windows.h>

#include <thread>

#include "codepage.h"
#include "handleowners.h"
#include "testsupport/process_start.h"

namespace tessatest {

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string UnixName(const std::string& path) {
  using Convert = char*(CDECL*)(const WCHAR*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  char* unixName = convert(tbase::AnsiToWide(path).c_str());
  if (unixName == nullptr) return {};
  std::string result = unixName;
  HeapFree(GetProcessHeap(), 0, unixName);
  return result;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool RunUnix(const std::string& commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  if (!StartRetryingRefusals([&] {
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process) != FALSE;
      })) {
    return false;
  }
  // A host program runs without a Windows process of its own: what Wine leaves in the process
  // information is no handle of ours (the second start of a test came back with a thread id but no
  // process id), and closing it could close one of the test's own, its standard output say.
  return true;
}

bool IsLinkPath(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool MakeFolderLink(const std::string& link, const std::string& target) {
  if (CreateSymbolicLinkA(link.c_str(), target.c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      IsLinkPath(link)) {
    return true;
  }
  const std::string unixLink = UnixName(link), unixTarget = UnixName(target);
  if (unixLink.empty() || unixTarget.empty()) return false;
  if (!RunUnix("Z:\\bin\\ln -s \"" + unixTarget + "\" \"" + unixLink + "\"")) return false;
  return WaitFor([&] { return IsLinkPath(link); });
}

void RemoveFolderLink(const std::string& link) {
  const std::string unixLink = UnixName(link);
  if (unixLink.empty()) {
    RemoveDirectoryA(link.c_str());
    return;
  }
  // Wine's RemoveDirectory would remove an empty target and leave the link.
  if (!RunUnix("Z:\\bin\\rm -f \"" + unixLink + "\"")) return;
  WaitFor([&] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

}  // namespace tessatest
