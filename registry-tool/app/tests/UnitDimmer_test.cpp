/*
 * Tests the screen-dimming overlay: its window styles, a fade-in over the primary display in
 * twelve alpha steps, a fade-out, and a fresh fade-in after hiding. SetUp creates the overlay and
 * a visible work form, then subclasses the overlay with RecordAlphaAtPaint so that each WM_PAINT
 * appends the current layered alpha to painted_. The tests compare painted_ with the sequences
 * they expect. TearDown removes the subclass before it destroys the overlay, and it resets the
 * global DimmerForm so that the next test starts with a new overlay.
 */
#include "UnitDimmer.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "application.h"
#include "forms.h"

namespace {

using tessa::DimmerForm;
using tessa::TDimmerForm;

// Reads the opacity that the screen would show at every repaint of the overlay.
LRESULT CALLBACK RecordAlphaAtPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  // Only paints are sampled. A paint that happens while the window has no alpha attribute adds
  // nothing, so painted_ holds only real opacity values.
  if (message == WM_PAINT) {
    BYTE alpha = 0;
    DWORD flags = 0;
    if (GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) && (flags & LWA_ALPHA))
      reinterpret_cast<std::vector<int>*>(data)->push_back(alpha);
  }
  // The subclass only observes; forwarding every message keeps the overlay painting and behaving
  // as it would without the recorder.
  return DefSubclassProc(window, message, wParam, lParam);
}

// Returns -1 when no alpha attribute is set, so a test can tell "never set" apart from a real
// value between 0 and 255.
int Alpha(HWND window) {
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) return -1;
  return alpha;
}

class TWorkForm : public fw::Form {
 public:
  TWorkForm() { SetClientSize(300, 200); }
};

class DimmerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CreateForm also fills the global DimmerForm, which the tests and the subclass below use;
    // owner_ keeps the form alive for the whole test.
    owner_ = fw::CreateForm(DimmerForm);
    // A window that works behind the overlay, as the defragmentation window does.
    TWorkForm* work = nullptr;
    work_ = fw::CreateForm(work);
    work_->Show();
    // painted_ is a fixture member, so the pointer passed as reference data stays valid until
    // TearDown removes the subclass with the same id 1.
    SetWindowSubclass(DimmerForm->Handle(), RecordAlphaAtPaint, 1, reinterpret_cast<DWORD_PTR>(&painted_));
  }
  void TearDown() override {
    // The order matters: the subclass goes before the window is destroyed, and the global is
    // cleared last because it pointed at the form that owner_ just freed.
    RemoveWindowSubclass(DimmerForm->Handle(), RecordAlphaAtPaint, 1);
    owner_.reset();
    DimmerForm = nullptr;
  }
  std::unique_ptr<TDimmerForm> owner_;
  std::unique_ptr<TWorkForm> work_;
  std::vector<int> painted_;
};

TEST_F(DimmerTest, IsABlackLayeredWindowThatTakesNoInputAndHasNoTaskbarButton) {
  HWND dimmer = DimmerForm->Handle();
  LONG_PTR style = GetWindowLongPtrW(dimmer, GWL_STYLE);
  LONG_PTR ex = GetWindowLongPtrW(dimmer, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_SYSMENU));
  EXPECT_FALSE(IsWindowEnabled(dimmer));
  EXPECT_TRUE(ex & WS_EX_LAYERED);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  EXPECT_FALSE(ex & WS_EX_APPWINDOW);
  EXPECT_EQ(DimmerForm->Color(), RGB(0, 0, 0));
  EXPECT_EQ(GetWindow(dimmer, GW_OWNER), nullptr);
  EXPECT_FALSE(IsWindowVisible(dimmer));
}

TEST_F(DimmerTest, FadesInOverThePrimaryDisplayInTwelveStepsWithoutTakingTheForeground) {
  HWND dimmer = DimmerForm->Handle();
  EXPECT_TRUE(DimmerForm->FadeIn());
  std::vector<int> expected;
  // The loop gives 11, 21, ..., 121, which is (121 - 11) / 10 + 1 = 12 steps of 10.
  for (int alpha = 11; alpha <= 121; alpha += 10) expected.push_back(alpha);
  EXPECT_EQ(painted_, expected);
  EXPECT_EQ(DimmerForm->Opacity(), 121);
  EXPECT_EQ(Alpha(dimmer), 121);
  EXPECT_TRUE(IsWindowVisible(dimmer));

  RECT r;
  GetWindowRect(dimmer, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));

  // Other test programs share the display, so only the overlay's own state is asserted.
  fw::App().ProcessMessages();
  // The check comes after the message queue has been drained, so any activation the fade might
  // have caused would already show here.
  EXPECT_NE(GetForegroundWindow(), dimmer);
  EXPECT_NE(GetActiveWindow(), dimmer);
  EXPECT_NE(GetFocus(), dimmer);
}

TEST_F(DimmerTest, FadeOutRightAfterFadeInEndsAtOneWithTheOverlayStillShown) {
  HWND dimmer = DimmerForm->Handle();
  DimmerForm->FadeIn();
  painted_.clear();
  EXPECT_TRUE(DimmerForm->FadeOut());
  std::vector<int> expected;
  // The loop gives 111 down to 1, again twelve values. The fade-out starts one step below 121,
  // never reaches 0, and so leaves the window visible.
  for (int alpha = 111; alpha >= 1; alpha -= 10) expected.push_back(alpha);
  EXPECT_EQ(painted_, expected);
  EXPECT_EQ(Alpha(dimmer), 1);
  EXPECT_TRUE(IsWindowVisible(dimmer));

  // Its caller hides it; a second analysis fades it in again from the start.
  DimmerForm->Hide();
  EXPECT_FALSE(IsWindowVisible(dimmer));
  painted_.clear();
  DimmerForm->FadeIn();
  // After Hide, FadeIn starts from the beginning again rather than from 1, so there are twelve
  // paints again and the fade ends at 121.
  EXPECT_EQ(painted_.size(), 12u);
  EXPECT_EQ(Alpha(dimmer), 121);
}

}  // namespace
