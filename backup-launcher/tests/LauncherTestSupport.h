// Folders, files, links and child processes for the launcher's tests under Windows and Wine.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "handleowners.h"

namespace halvorin::test {

inline std::string Lower(std::string s) {
  if (!s.empty()) CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

inline DWORD Attributes(const std::string& path) {
  return GetFileAttributesA(path.c_str());
}
inline bool Exists(const std::string& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}
inline bool IsLinkPath(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

inline void WriteText(const std::string& path, const std::string& text) {
  tbase::FileHandle file(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

inline std::optional<std::string> ReadText(const std::string& path) {
  HANDLE raw = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return std::nullopt;
  tbase::FileHandle file(raw);
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(raw, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A Linux path of the build tree as Wine sees it through drive Z:.
inline std::string FromBuildPath(const char* unixPath) {
  std::string path = std::string("Z:") + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Whether the tests run under Wine rather than Windows.
inline bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's name of a Windows path on the Linux side; empty on Windows.
inline std::string UnixName(const std::string& path) {
  using Convert = char*(CDECL*)(const WCHAR*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  std::wstring wide(path.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                                      wide.data(), static_cast<int>(wide.size()))));
  char* unixName = convert(wide.c_str());
  if (unixName == nullptr) return {};
  std::string result = unixName;
  HeapFree(GetProcessHeap(), 0, unixName);
  return result;
}

// Waits, in bounded steps, until done() holds.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs a Linux program of the host (Wine starts it, but does not let us wait for it).
inline bool RunUnix(const std::string& commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// A symbolic link to a folder. Wine's CreateSymbolicLink does nothing, so there the link is made
// with the host's ln inside the prefix's drive, where Wine shows it as a reparse point.
inline bool MakeFolderLink(const std::string& link, const std::string& target) {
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

// Removes a link made by MakeFolderLink without touching its target.
inline void RemoveFolderLink(const std::string& link) {
  const std::string unixLink = UnixName(link);
  if (unixLink.empty()) {
    RemoveDirectoryA(link.c_str());
    return;
  }
  // Wine's RemoveDirectory would remove an empty target and leave the link.
  if (!RunUnix("Z:\\bin\\rm -f \"" + unixLink + "\"")) return;
  WaitFor([&] { return !Exists(link); });
}

// Deletes a test's own folder; links are removed, never followed.
inline void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE raw = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (raw != INVALID_HANDLE_VALUE) {
    tbase::FindHandle search(raw);
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveFolderLink(path);
      } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(raw, &entry));
  }
  SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryA(folder.c_str());
}

// A fresh folder in the temporary folder, deleted with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int counter = 0;
    path_ = std::string(temp) + "halvorin-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) +
            "-" + std::to_string(GetTickCount64());
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() { RemoveTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path without a trailing backslash.
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

inline void MakeFolder(const std::string& path) {
  CreateDirectoryA(path.c_str(), nullptr);
}

// Copies the fake backup program (and, when wanted, the launcher) into folder.
inline void InstallPrograms(const TempFolder& folder, bool withKorlu = true) {
  CopyFileA(FromBuildPath(HALVORIN_EXE).c_str(), (folder / "Halvorin.exe").c_str(), FALSE);
  if (withKorlu) CopyFileA(FromBuildPath(FAKE_KORLU_EXE).c_str(), (folder / "KORLU.EXE").c_str(), FALSE);
}

struct MessageBoxSeen {
  std::string caption, text;
};

struct ProcessResult {
  DWORD exitCode = STILL_ACTIVE;
  std::vector<MessageBoxSeen> boxes;
};

inline std::string WindowText(HWND window) {
  char text[4096];
  const int n = GetWindowTextA(window, text, sizeof text);
  return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

// The visible message box of a process, or null.
inline HWND FindMessageBox(DWORD processId) {
  struct Search {
    DWORD pid;
    HWND found;
  } search{processId, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        char cls[32];
        if (pid == s->pid && IsWindowVisible(window) && GetClassNameA(window, cls, sizeof cls) > 0 &&
            std::string(cls) == "#32770") {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The message text of a box: its longest static text.
inline std::string MessageBoxText(HWND box) {
  std::string longest;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    char cls[32];
    if (GetClassNameA(child, cls, sizeof cls) > 0 && lstrcmpiA(cls, "Static") == 0) {
      std::string text = WindowText(child);
      if (text.size() > longest.size()) longest = std::move(text);
    }
  }
  return longest;
}

// Starts Halvorin.exe of folder with the parameters, answers every message box with the button
// that answer() chooses, and waits for the end.
inline ProcessResult RunLauncher(const TempFolder& folder, const std::string& parameters,
                                 const std::function<int(const MessageBoxSeen&)>& answer = nullptr) {
  ProcessResult result;
  std::string line = "\"" + (folder / "Halvorin.exe") + "\"" + (parameters.empty() ? "" : " " + parameters);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(), &startup,
                      &process)) {
    return result;
  }
  tbase::KernelHandle processHandle(process.hProcess);
  tbase::KernelHandle threadHandle(process.hThread);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    if (std::chrono::steady_clock::now() > end) {
      TerminateProcess(process.hProcess, 999);
      WaitForSingleObject(process.hProcess, 5000);
      break;
    }
    HWND box = FindMessageBox(process.dwProcessId);
    if (box == nullptr) continue;
    MessageBoxSeen seen{WindowText(box), MessageBoxText(box)};
    const int button = answer ? answer(seen) : IDOK;
    result.boxes.push_back(std::move(seen));
    PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
    WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, std::chrono::seconds(10));
  }
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  return result;
}

}  // namespace halvorin::test
