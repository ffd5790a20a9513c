// A wizard window for the archive tests: records every call in order and answers the password
// dialog from a queue.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "wizardui.h"

namespace kestrelle::test {

// Base is the interface recorded: TWizardUi, or one that extends it.
template <class Base = TWizardUi>
class TRecordingUiOf : public Base {
 public:
  void ProcessMessages() override { ++Pumps; }
  void AddProgressLine(const std::string& text) override { Calls.push_back("line " + text); }
  void SetActionText(const std::string& text) override { Calls.push_back("action " + text); }
  void SetProgressPercent(int64_t done, int64_t total) override {
    Calls.push_back("bar " + std::to_string(done) + "/" + std::to_string(total));
  }
  bool AskArchivePassword(std::string& password, TPasswordPrompt prompt) override {
    ++PasswordRequests;
    Prompts.push_back(prompt);
    if (Passwords.empty() || !Passwords.front()) {
      if (!Passwords.empty()) Passwords.pop_front();
      return false;
    }
    password = *Passwords.front();
    Passwords.pop_front();
    return true;
  }
  void ShowWarning(const std::string& caption, const std::string& text) override {
    Warnings.push_back(caption + ": " + text);
  }
  void ShowZipError(const std::string& text) override { ZipErrors.push_back(text); }
  void Halt(int exitCode) override { HaltedWith = exitCode; }

  // Calls of the progress page only.
  std::vector<std::string> Calls;
  // Answers of the password dialog in order; none stands for Cancel, and so does an empty queue.
  std::deque<std::optional<std::string>> Passwords;
  int PasswordRequests = 0;
  std::vector<TPasswordPrompt> Prompts;  // why each request came
  std::vector<std::string> Warnings;
  std::vector<std::string> ZipErrors;
  std::optional<int> HaltedWith;
  int Pumps = 0;
};
// A class of its own, so that tests deriving from it can name it.
class TRecordingUi : public TRecordingUiOf<> {};

}  // namespace kestrelle::test
