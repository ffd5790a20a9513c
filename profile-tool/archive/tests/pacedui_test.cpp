/*
 * Checks that TPacedUi passes the action text, the bar and the message pump to the window at most
 * once per interval, and keeps only the latest text and bar in between. It also checks that Flush
 * and each line, box, prompt or halt first shows what was kept. A clock that the fixture sets by
 * hand drives the timing.
 */
#include "pacedui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "recordingui.h"

namespace kestrelle {
namespace {

struct TCounted : test::TRecordingUi {
  // Records the pump among the calls, which the base only counts, so that its place between texts
  // and bars can be compared.
  void ProcessMessages() override {
    ++Pumps;
    Calls.push_back("pump");
  }
};

class PacedUi : public ::testing::Test {
 protected:
  TCounted window_;
  uint64_t now_ = 1000;
  // An interval of 25 ms, measured on the fixture's own clock, which starts at 1000.
  TPacedUi ui_{window_, 25, [this] { return now_; }};
};

TEST_F(PacedUi, PumpsAndShowsOncePerIntervalTheLatestTextAndBar) {
  ui_.ProcessMessages();  // the first of each is passed on at once
  for (int file = 0; file < 5; ++file) {
    ui_.SetActionText("File: f" + std::to_string(file));
    ui_.SetProgressPercent(file, 10);
    ui_.ProcessMessages();
    now_ += 4;
  }
  // 1016 is still within 25 ms of 1000; at 1025 the window gets the latest of what was kept.
  EXPECT_EQ(window_.Calls, (std::vector<std::string>{"pump", "action File: f0", "bar 0/10"}));
  now_ = 1025;
  ui_.ProcessMessages();
  // The second pump at the same time lies within the interval just begun, so it reaches no window.
  ui_.ProcessMessages();
  ui_.SetActionText("File: f5");
  EXPECT_EQ(window_.Calls,
            (std::vector<std::string>{"pump", "action File: f0", "bar 0/10", "action File: f4", "bar 4/10", "pump"}));
  // At 1050, a full 25 ms after the last showing, the new text is passed on at once.
  now_ = 1050;
  ui_.SetActionText("File: f6");
  EXPECT_EQ(window_.Calls.back(), "action File: f6");
}

TEST_F(PacedUi, FlushShowsWhatIsKeptAndPumpsWithinTheInterval) {
  ui_.SetActionText("File: first");
  ui_.SetProgressPercent(0, 10);
  ui_.ProcessMessages();
  ui_.SetActionText("File: last");
  ui_.SetProgressPercent(10, 10);
  ui_.Flush();
  // Nothing kept: a second flush only pumps.
  ui_.Flush();
  EXPECT_EQ(window_.Calls, (std::vector<std::string>{"action File: first", "bar 0/10", "pump", "action File: last",
                                                     "bar 10/10", "pump", "pump"}));
}

TEST_F(PacedUi, LinesAndBoxesComeAfterTheFileTheyAreAbout) {
  const std::vector<std::pair<const char*, std::function<void(TPacedUi&)>>> cases = {
      {"line", [](TPacedUi& ui) { ui.AddProgressLine("x"); }},
      {"zip error", [](TPacedUi& ui) { ui.ShowZipError("x"); }},
      {"warning", [](TPacedUi& ui) { ui.ShowWarning("c", "x"); }},
      {"password",
       [](TPacedUi& ui) {
         std::string password;
         ui.AskArchivePassword(password, TPasswordPrompt::Missing);
       }},
      {"halt", [](TPacedUi& ui) { ui.Halt(1); }},
  };
  for (const auto& [name, call] : cases) {
    TCounted window;
    // The clock stands still, so "File: a" is only kept until the call under test, which must show
    // it before itself.
    TPacedUi ui(window, 25, [] { return uint64_t{5}; });
    ui.SetActionText("File: first");
    ui.SetActionText("File: a");
    call(ui);
    ASSERT_GE(window.Calls.size(), 2u) << name;
    EXPECT_EQ(window.Calls[1], "action File: a") << name;
    // Shown once only.
    ui.Flush();
    EXPECT_EQ(std::count(window.Calls.begin(), window.Calls.end(), "action File: a"), 1) << name;
  }
}

}  // namespace
}  // namespace kestrelle
