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
  void ShowFinalPage(const std::string& failure) override {
    FinalPage = true;
    FinalFailure = failure;
  }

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
  std::string FinalFailure;
};

}  // namespace kestrelle::test
