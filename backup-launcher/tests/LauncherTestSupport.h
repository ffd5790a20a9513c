// Folders, files, links and child processes for the launcher's tests under Windows and Wine.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Halvorin.h"
#include "codepage.h"
#include "handleowners.h"
#include "testsupport/process_start.h"
#include "testsupport/temp_folder.h"
#include "testsupport/wine_host.h"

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
using tessatest::IsLinkPath;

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

using tessatest::MakeFolderLink;
using tessatest::RemoveFolderLink;
using tessatest::RemoveTree;
using tessatest::RunningUnderWine;
using tessatest::RunUnix;
using tessatest::TempFolder;
using tessatest::UnixName;
using tessatest::WaitFor;

// "\u0141\u00F3d\u017A": code page 1252 lacks two of its letters, and the system's own conversion
// makes the look-alike of it, the name of another folder.
inline const std::wstring kOutsideCodePage = L"\u0141\u00F3d\u017A";
inline const std::wstring kLookAlike = L"L\u00F3dz";

inline bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void MakeFolder(const std::wstring& path) {
  CreateDirectoryW(path.c_str(), nullptr);
}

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

// What a launcher installed in folder is started with: the parameters after its own path, a clock
// that says today, and message boxes whose texts go to boxes and that are answered with OK.
inline TLauncherContext InstalledContext(const TempFolder& folder, const std::vector<std::string>& params,
                                         std::function<TDateTime()> today, std::vector<std::string>& boxes) {
  TLauncherContext c;
  c.Params = {folder / "Halvorin.exe"};
  c.Params.insert(c.Params.end(), params.begin(), params.end());
  c.Today = std::move(today);
  c.ShowMessageBox = [&boxes](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return IDOK;
  };
  return c;
}

// Starts program with the parameters in the current folder given, answers every message box with
// the button that answer() chooses, and waits for the end.
inline ProcessResult RunProgram(const std::wstring& program, const std::wstring& parameters,
                                const std::wstring& currentFolder,
                                const std::function<int(const MessageBoxSeen&)>& answer = nullptr) {
  ProcessResult result;
  std::wstring line = L"\"" + program + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const bool started = tessatest::StartRetryingRefusals([&] {
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, currentFolder.c_str(), &startup,
                          &process) != FALSE;
  });
  if (!started) {
    ADD_FAILURE() << "cannot start " << tbase::WideToAnsi(program) << ": error " << GetLastError();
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

// Starts Halvorin.exe of folder with the parameters, as RunProgram does.
inline ProcessResult RunLauncher(const TempFolder& folder, const std::wstring& parameters,
                                 const std::function<int(const MessageBoxSeen&)>& answer = nullptr) {
  return RunProgram(folder / L"Halvorin.exe", parameters, folder.path(), answer);
}

inline ProcessResult RunLauncher(const TempFolder& folder, const std::string& parameters,
                                 const std::function<int(const MessageBoxSeen&)>& answer = nullptr) {
  return RunLauncher(folder, tbase::AnsiToWide(parameters), answer);
}

}  // namespace halvorin::test
