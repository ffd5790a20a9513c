// What the archive layer asks of the wizard window while it works: the progress page, the
// archive-password dialog, warning boxes, the message pump and the end of the program. The wizard
// implements it; the batch mode and the tests bring their own.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrelle {

// Why the archive-password dialog comes: no password was given yet, or the last one given did not
// open an entry, by its two-byte check, or by the authentication code of its data, which damage
// fails just the same.
enum class TPasswordPrompt { Missing, Wrong, WrongOrDamaged };

class TWizardUi {
 public:
  virtual ~TWizardUi() = default;

  // Lets the message loop run once, so that the window repaints and Cancel can act.
  virtual void ProcessMessages() = 0;

  virtual void AddProgressLine(const std::string& text) = 0;
  virtual void SetActionText(const std::string& text) = 0;
  // Done and Total are byte counts; the bar shows their rounded percentage.
  virtual void SetProgressPercent(int64_t done, int64_t total) = 0;

  // The archive-password dialog, which says why it comes: true and the entered text when OK closed it.
  virtual bool AskArchivePassword(std::string& password, TPasswordPrompt prompt) = 0;

  virtual void ShowWarning(const std::string& caption, const std::string& text) = 0;
  // An error that the zip engine met (an unreadable archive, a file it could not write); the
  // wizard shows it, the batch mode logs it.
  virtual void ShowZipError(const std::string& text) = 0;

  // Ends the program with the exit code. A host that returns from it has the caller unwind with
  // TProgramHalted: a test's, and the window while a backup or restore runs, which ends the
  // program once the action has unwound and removed its files.
  virtual void Halt(int exitCode) = 0;
};

// A TWizardUi that hands every request on to another: the archive layer's wrappers override only
// what they change.
class TForwardingUi : public TWizardUi {
 public:
  explicit TForwardingUi(TWizardUi& inner) : inner_(inner) {}
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void AddProgressLine(const std::string& text) override { inner_.AddProgressLine(text); }
  void SetActionText(const std::string& text) override { inner_.SetActionText(text); }
  void SetProgressPercent(int64_t done, int64_t total) override { inner_.SetProgressPercent(done, total); }
  bool AskArchivePassword(std::string& password, TPasswordPrompt prompt) override {
    return inner_.AskArchivePassword(password, prompt);
  }
  void ShowWarning(const std::string& caption, const std::string& text) override { inner_.ShowWarning(caption, text); }
  void ShowZipError(const std::string& text) override { inner_.ShowZipError(text); }
  void Halt(int exitCode) override { inner_.Halt(exitCode); }

 protected:
  TWizardUi& inner_;
};

// Raised after TWizardUi::Halt returned, so that nothing after a fatal error runs on.
class TProgramHalted : public std::runtime_error {
 public:
  explicit TProgramHalted(int exitCode) : std::runtime_error("program halted"), ExitCode(exitCode) {}
  int ExitCode;
};

}  // namespace kestrelle
