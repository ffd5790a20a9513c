/*
 * Forwards wizard calls to the inner window while limiting pumps, action texts and bar positions
 * to one per interval each. Texts and positions that come too soon are kept, and only the latest
 * of each is shown. That happens at the next due pump, at Flush, or before any line, box or halt
 * is forwarded.
 */
#include "pacedui.h"

#include <windows.h>

#include <utility>

namespace kestrelle {

TPacedUi::TPacedUi(TWizardUi& inner, uint32_t intervalMs, TClock clock)
    : TForwardingUi(inner), FInterval(intervalMs), FClock(std::move(clock)) {
  // With no clock given, GetTickCount64 milliseconds are used.
  if (!FClock) FClock = [] { return static_cast<uint64_t>(GetTickCount64()); };
}

// The first call is always due, since last is empty. Example with interval 25: last 100 and now
// 120 is not due, while now 125 is due and stores 125.
bool TPacedUi::Due(std::optional<uint64_t>& last) {
  const uint64_t now = FClock();
  if (last && now - *last < FInterval) return false;
  last = now;
  return true;
}

void TPacedUi::ProcessMessages() {
  if (!Due(FLastPump)) return;
  ShowKept();
  inner_.ProcessMessages();
}

// Restarts the pump interval, so a ProcessMessages right after Flush waits a full interval.
void TPacedUi::Flush() {
  FLastPump = FClock();
  ShowKept();
  inner_.ProcessMessages();
}

void TPacedUi::ShowKept() {
  // Taken out first: a window that throws leaves nothing half shown to be shown again.
  const uint64_t now = FClock();
  // Stamping FLastText makes a text set right after this wait a full interval.
  if (std::optional<std::string> text = std::exchange(FText, std::nullopt)) {
    FLastText = now;
    inner_.SetActionText(*text);
  }
  if (auto percent = std::exchange(FPercent, std::nullopt)) {
    FLastPercent = now;
    inner_.SetProgressPercent(percent->first, percent->second);
  }
}

// A due text is shown at once and discards any older kept one.
void TPacedUi::SetActionText(const std::string& text) {
  if (Due(FLastText)) {
    FText.reset();
    inner_.SetActionText(text);
  } else {
    FText = text;
  }
}

void TPacedUi::SetProgressPercent(int64_t done, int64_t total) {
  if (Due(FLastPercent)) {
    FPercent.reset();
    inner_.SetProgressPercent(done, total);
  } else {
    FPercent.emplace(done, total);
  }
}

void TPacedUi::AddProgressLine(const std::string& text) {
  ShowKept();
  inner_.AddProgressLine(text);
}

bool TPacedUi::AskArchivePassword(std::string& password, TPasswordPrompt prompt) {
  ShowKept();
  return inner_.AskArchivePassword(password, prompt);
}

void TPacedUi::ShowWarning(const std::string& caption, const std::string& text) {
  ShowKept();
  inner_.ShowWarning(caption, text);
}

void TPacedUi::ShowZipError(const std::string& text) {
  ShowKept();
  inner_.ShowZipError(text);
}

void TPacedUi::Halt(int exitCode) {
  ShowKept();
  inner_.Halt(exitCode);
}

}  // namespace kestrelle
