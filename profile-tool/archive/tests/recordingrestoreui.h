// The restore's view of the wizard for the tests: the recording window of the archive tests with
// the progress bar, message boxes answered from a queue, the running-application check and the
// unknown-files dialog's check marks.
#pragma once

#include <windows.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "recordingui.h"
#include "restore.h"

namespace kestrelle::test {

class TRecordingRestoreUi : public TRecordingUiOf<TRestoreUi> {
 public:
  void SetProgressMax(int max) override {
    Max = max;
    Position = std::min(Position, Max);
    Calls.push_back("max " + std::to_string(max));
  }
  void SetProgressPosition(int position) override {
    Position = std::clamp(position, 0, Max);
    Calls.push_back("position " + std::to_string(Position));
  }
  int ProgressPosition() override { return Position; }
  int ShowMessageBox(const std::string& caption, const std::string& text, unsigned flags) override {
    Boxes.push_back(caption + ": " + text);
    BoxFlags.push_back(flags);
    if (Answers.empty()) return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  bool IsApplicationRunning() override {
    ++RunningChecks;
    if (RunningAnswers == 0) return false;
    --RunningAnswers;
    return true;
  }
  bool UnknownItemChecked(size_t index) override {
    return std::find(Unchecked.begin(), Unchecked.end(), index) == Unchecked.end();
  }
  void ShowFinalPage() override { FinalPage = true; }

  // The progress lines in order.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& call : Calls) {
      if (call.rfind("line ", 0) == 0) lines.push_back(call.substr(5));
    }
    return lines;
  }
  bool HasLine(const std::string& line) const {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool HasCall(const std::string& call) const { return std::find(Calls.begin(), Calls.end(), call) != Calls.end(); }

  int Max = 100;
  int Position = 0;
  std::vector<std::string> Boxes;
  std::vector<unsigned> BoxFlags;
  // Answers of the message boxes in order; an empty queue answers No (OK for a box with OK only).
  std::deque<int> Answers;
  // How often the application still runs when asked.
  int RunningAnswers = 0;
  int RunningChecks = 0;
  std::vector<size_t> Unchecked;
  bool FinalPage = false;
};

// A folder link made on the host, which Wine shows as a reparse point; CreateSymbolicLink is a
// stub there. Waits, in bounded steps, until the link shows.
inline bool MakeFolderLink(const std::string& link, const std::string& target);
// Removes such a link without following it.
inline void RemoveFolderLink(const std::string& link);

namespace detail {

inline std::string UnixName(const std::string& path) {
  using Convert = char*(CDECL*)(const WCHAR*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  std::wstring wide(path.begin(), path.end());
  char* unixName = convert(wide.c_str());
  if (unixName == nullptr) return {};
  std::string result = unixName;
  HeapFree(GetProcessHeap(), 0, unixName);
  return result;
}

inline bool RunHost(std::string commandLine, DWORD attributesWanted, const std::string& path, bool present) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Wine does not let a Windows program wait for a host program: wait for its effect instead.
  for (int i = 0; i < 2000; ++i) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool there = attributes != INVALID_FILE_ATTRIBUTES && (attributes & attributesWanted) == attributesWanted;
    if (there == present) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace detail

inline bool MakeFolderLink(const std::string& link, const std::string& target) {
  const std::string unixLink = detail::UnixName(link), unixTarget = detail::UnixName(target);
  if (unixLink.empty() || unixTarget.empty()) return false;
  return detail::RunHost("Z:\\bin\\ln -s \"" + unixTarget + "\" \"" + unixLink + "\"", FILE_ATTRIBUTE_REPARSE_POINT,
                         link, true);
}

inline void RemoveFolderLink(const std::string& link) {
  const std::string unixLink = detail::UnixName(link);
  if (!unixLink.empty()) detail::RunHost("Z:\\bin\\rm -f \"" + unixLink + "\"", 0, link, false);
}

}  // namespace kestrelle::test
