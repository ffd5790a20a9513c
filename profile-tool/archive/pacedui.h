// A wizard window asked for its messages and shown the file at hand no more often than a person
// can follow. A backup asks several times per file; under Wine every pump is a round trip to the
// server and every new caption or bar position a repaint, which for thousands of small files cost
// more than compressing them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "wizardui.h"

namespace kestrelle {

class TPacedUi : public TForwardingUi {
 public:
  // Milliseconds since some start, never going back.
  using TClock = std::function<uint64_t()>;

  // The window pumps at most once per interval, and is given a new action text or bar position at
  // most once per interval each; what comes in between is kept, and the latest of each is shown
  // when it pumps next or Flush is called.
  explicit TPacedUi(TWizardUi& inner, uint32_t intervalMs = kDefaultIntervalMs, TClock clock = {});

  void ProcessMessages() override;
  void SetActionText(const std::string& text) override;
  void SetProgressPercent(int64_t done, int64_t total) override;
  // Whatever is kept is shown first, so that a box or a line appears beside the file it is about.
  void AddProgressLine(const std::string& text) override;
  bool AskArchivePassword(std::string& password, TPasswordPrompt prompt) override;
  void ShowWarning(const std::string& caption, const std::string& text) override;
  void ShowZipError(const std::string& text) override;
  void Halt(int exitCode) override;

  // Shows what is kept and pumps now, whenever it pumped last: for the end of a stage, whose last
  // file and full bar the window must show.
  void Flush();

  static constexpr uint32_t kDefaultIntervalMs = 25;

 private:
  // Whether the interval since last has passed; then last becomes now.
  bool Due(std::optional<uint64_t>& last);
  void ShowKept();

  uint32_t FInterval;
  TClock FClock;
  std::optional<uint64_t> FLastPump;
  std::optional<uint64_t> FLastText;
  std::optional<uint64_t> FLastPercent;
  std::optional<std::string> FText;
  std::optional<std::pair<int64_t, int64_t>> FPercent;
};

}  // namespace kestrelle
