// Forms built from layouts, driven through their real windows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "sysutils.h"
#include "testsupport/keyboard.h"
#include "testsupport/message_boxes.h"
#include "testsupport/window_wait.h"

using tessatest::FocusedWindow;
using tessatest::MessageBoxRecorder;
using tessatest::PostToLoop;
using tessatest::PressKey;
using tessatest::PumpUntil;

namespace {

// A titled, centred form with a fixed border. Its bottom panel holds a button of its own. The
// click handlers log or close the form, so tests can see which ones ran.
class SampleForm : public fw::Form {
 public:
  fw::Label lblTitle;
  fw::Button btnOk;
  fw::Button btnClose;
  fw::Panel pnlBottom;
  fw::Button btnInPanel;
  std::vector<std::string> log;

  SampleForm() {
    SetCaption(L"Sample");
    SetClientSize(400, 300);
    SetBorderStyle(fw::BorderStyle::Single);
    SetPosition(fw::Position::ScreenCenter);
    // btnInPanel names pnlBottom as its parent, so its coordinates are relative to the panel.
    Layout({
        {lblTitle, L"lblTitle", nullptr, 10, 10, 200, 20, L"Title"},
        {btnOk, L"btnOk", nullptr, 10, 260, 75, 25, L"OK", On(&SampleForm::btnOkClick)},
        {btnClose, L"btnClose", nullptr, 100, 260, 75, 25, L"Close", On(&SampleForm::btnCloseClick)},
        {pnlBottom, L"pnlBottom", nullptr, 200, 200, 180, 50},
        {btnInPanel, L"btnInPanel", &pnlBottom, 5, 5, 75, 25, L"Inner", On(&SampleForm::btnInPanelClick)},
    });
  }
  void btnOkClick(fw::Control&) { log.push_back("ok"); }
  // In the modal tests, closing this way makes ShowModal return mrCancel, since no modal result
  // was set.
  void btnCloseClick(fw::Control&) { Close(); }
  void btnInPanelClick(fw::Control&) { log.push_back("inner"); }
};

// BM_CLICK is sent, not posted, so the handler has run by the time Click returns and the log can
// be checked at once.
void Click(fw::WinControl& button) {
  SendMessageW(button.Handle(), BM_CLICK, 0, 0);
}

TEST(Form, LayoutMakesNamedControlsInTabOrderWithTheClientSizeAndCaptions) {
  SampleForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  form->Show();
  EXPECT_EQ(form->ClientWidth(), 400);
  EXPECT_EQ(form->ClientHeight(), 300);
  EXPECT_EQ(form->Caption(), L"Sample");
  EXPECT_EQ(form->lblTitle.Caption(), L"Title");
  EXPECT_EQ(form->btnOk.Caption(), L"OK");
  // FindControl looks a control up by the name given in the layout; an unknown name gives null.
  EXPECT_EQ(form->FindControl(L"btnClose"), &form->btnClose);
  EXPECT_EQ(form->FindControl(L"nothing"), nullptr);
  EXPECT_EQ(form->btnInPanel.Parent(), &form->pnlBottom);
  // The panel's button is a child of the panel's native window, not of the form's.
  EXPECT_EQ(GetParent(form->btnInPanel.Handle()), form->pnlBottom.Handle());
  // Tab order is layout order: the first tab stop after btnOk is btnClose, then the panel's button.
  EXPECT_EQ(GetNextDlgTabItem(form->Handle(), form->btnOk.Handle(), FALSE), form->btnClose.Handle());
  EXPECT_EQ(GetNextDlgTabItem(form->Handle(), form->btnClose.Handle(), FALSE), form->btnInPanel.Handle());
}

TEST(Form, ClickingButtonsRunsTheirHandlersOnce) {
  SampleForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  form->Show();
  Click(form->btnOk);
  Click(form->btnInPanel);
  EXPECT_EQ(form->log, (std::vector<std::string>{"ok", "inner"}));
}

TEST(Form, IsCentredOnTheScreen) {
  SampleForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  form->Show();
  RECT window;
  GetWindowRect(form->Handle(), &window);
  int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // The whole window, frame included, is centred. A tolerance of one pixel covers an odd
  // difference halved by integer division.
  EXPECT_NEAR(window.left, (screenWidth - (window.right - window.left)) / 2, 1);
  EXPECT_NEAR(window.top, (screenHeight - (window.bottom - window.top)) / 2, 1);
}

TEST(Form, BorderStylesKeepTheClientSize) {
  struct Case {
    fw::BorderStyle style;
    bool thickFrame, caption, minimizeBox;
  } cases[] = {
      {fw::BorderStyle::Sizeable, true, true, true},
      {fw::BorderStyle::Single, false, true, true},
      {fw::BorderStyle::Dialog, false, true, false},
      {fw::BorderStyle::None, false, false, false},
  };
  // Each border style sets its own frame bits, yet the client area must stay 321 by 123, so the
  // outer size grows to fit the frame.
  for (const Case& c : cases) {
    fw::Form form;
    form.SetBorderStyle(c.style);
    form.SetClientSize(321, 123);
    form.Initialize();
    form.Show();
    LONG_PTR style = GetWindowLongPtrW(form.Handle(), GWL_STYLE);
    SCOPED_TRACE(static_cast<int>(c.style));
    EXPECT_EQ((style & WS_THICKFRAME) != 0, c.thickFrame);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set.
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, c.caption);
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, c.minimizeBox);
    EXPECT_EQ(form.ClientWidth(), 321);
    EXPECT_EQ(form.ClientHeight(), 123);
  }
}

TEST(Form, BorderlessTranslucentDisabledFormStoresItsAlpha) {
  // A borderless black form at alpha 1 that covers the screen and is disabled before it is shown.
  fw::Form overlay;
  overlay.SetBorderStyle(fw::BorderStyle::None);
  overlay.SetColor(RGB(0, 0, 0));
  overlay.SetAlphaBlend(true, 1);
  overlay.Initialize();
  overlay.SetEnabled(false);
  overlay.SetBounds(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  overlay.Show();
  // alpha runs 1, 11, …, 111, so the last value set is 111 + 10 = 121.
  for (int alpha = 1; alpha <= 120; alpha += 10) {
    overlay.SetAlphaBlend(true, static_cast<BYTE>(alpha + 10));
    overlay.Repaint();
  }
  BYTE alpha = 0;
  DWORD flags = 0;
  // This call succeeds only for a layered window, so it also shows that alpha blending took
  // effect.
  ASSERT_TRUE(GetLayeredWindowAttributes(overlay.Handle(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 121);
  EXPECT_FALSE(IsWindowEnabled(overlay.Handle()));
  EXPECT_TRUE(IsWindowVisible(overlay.Handle()));
  // Changing the form's own styles keeps the state and the bits it does not own.
  SetWindowLongPtrW(overlay.Handle(), GWL_EXSTYLE, GetWindowLongPtrW(overlay.Handle(), GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  overlay.SetBorderStyle(fw::BorderStyle::None);
  overlay.SetAlphaBlend(true, 50);
  // The tool-window bit was set directly on the window, outside the framework, and must survive
  // both calls above.
  EXPECT_TRUE(GetWindowLongPtrW(overlay.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(IsWindowEnabled(overlay.Handle()));
  EXPECT_TRUE(IsWindowVisible(overlay.Handle()));
  ASSERT_TRUE(GetLayeredWindowAttributes(overlay.Handle(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 50);
}

TEST(Form, TheApplicationHearsWhenItBecomesActive) {
  int activations = 0;
  // The handler captures a local, so it is cleared before the test ends.
  fw::App().OnActivate = [&] { ++activations; };
  SampleForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  form->Show();
  SendMessageW(form->Handle(), WM_ACTIVATEAPP, TRUE, 0);
  SendMessageW(form->Handle(), WM_ACTIVATEAPP, FALSE, 0);
  fw::App().OnActivate = nullptr;
  // At least one activation is expected, since showing the form may itself make the application
  // active.
  EXPECT_GE(activations, 1);
}

class CreateOrderForm : public fw::Form {
 public:
  static CreateOrderForm* variable;
  bool variableWasSet = false;
  CreateOrderForm() {
    // Compares the static variable, filled in by CreateForm, with the form being created.
    OnCreate = [this](fw::Control&) { variableWasSet = variable == this; };
  }
};
CreateOrderForm* CreateOrderForm::variable = nullptr;

TEST(Form, VariableIsSetBeforeTheCreateHandlerRuns) {
  // CreateForm takes the static pointer by reference and fills it.
  auto owner = fw::CreateForm(CreateOrderForm::variable);
  EXPECT_TRUE(CreateOrderForm::variable->variableWasSet);
}

TEST(Form, ShowModalReturnsTheModalResultOfTheButtonAndDisablesTheOtherWindows) {
  SampleForm* mainForm = nullptr;
  auto mainOwner = fw::CreateForm(mainForm);
  mainForm->Show();
  SampleForm* dialog = nullptr;
  auto dialogOwner = fw::CreateForm(dialog);
  // A button with a modal result ends ShowModal with that result.
  dialog->btnOk.SetModalResult(fw::mrOk);
  bool mainDisabled = false;
  // PostToLoop queues the lambda for the message loop. It therefore runs inside ShowModal's own
  // loop, while the main form is disabled.
  PostToLoop([&] {
    mainDisabled = !IsWindowEnabled(mainForm->Handle());
    Click(dialog->btnOk);
  });
  // ShowModal returns only after the queued click.
  EXPECT_EQ(dialog->ShowModal(), fw::mrOk);
  EXPECT_TRUE(mainDisabled);
  EXPECT_TRUE(IsWindowEnabled(mainForm->Handle()));
  EXPECT_FALSE(IsWindowVisible(dialog->Handle()));
  // The click handler still ran before the modal result ended the loop.
  EXPECT_EQ(dialog->log, std::vector<std::string>{"ok"});
}

TEST(Form, CloseRequestedInsideAHandlerTakesEffectWhenTheHandlerReturns) {
  SampleForm* dialog = nullptr;
  auto owner = fw::CreateForm(dialog);
  std::vector<std::string> order;
  // OnClose runs when the close actually happens, so its entry must come last.
  dialog->OnClose = [&](fw::Control&, fw::CloseAction&) { order.push_back("close"); };
  dialog->btnOk.OnClick = [&](fw::Control&) {
    dialog->Close();
    // The handler keeps pumping messages, as long waits do; the window must stay open meanwhile.
    int rounds = 0;
    PumpUntil([&] { return ++rounds > 20; });
    order.push_back(IsWindowVisible(dialog->Handle()) ? "still shown" : "hidden");
    order.push_back("handler done");
  };
  // ShowModal returns mrCancel because nothing set a modal result.
  PostToLoop([&] { Click(dialog->btnOk); });
  EXPECT_EQ(dialog->ShowModal(), fw::mrCancel);
  EXPECT_EQ(order, (std::vector<std::string>{"still shown", "handler done", "close"}));
}

TEST(Form, CloseQueryCanRefuseTheClose) {
  SampleForm* dialog = nullptr;
  auto owner = fw::CreateForm(dialog);
  int asked = 0;
  // On the first ask, canClose = 1 > 1 is false and the form stays open. On the second it is true
  // and the form closes.
  dialog->OnCloseQuery = [&](fw::Control&, bool& canClose) { canClose = ++asked > 1; };
  PostToLoop([&] {
    Click(dialog->btnClose);
    // Queued from inside the first callback, so the second click comes after the first close was
    // refused.
    PostToLoop([&] { Click(dialog->btnClose); });
  });
  EXPECT_EQ(dialog->ShowModal(), fw::mrCancel);
  EXPECT_EQ(asked, 2);
}

TEST(Form, EscapeWithKeyPreviewReachesTheFormBeforeTheFocusedControl) {
  SampleForm* dialog = nullptr;
  auto owner = fw::CreateForm(dialog);
  dialog->SetKeyPreview(true);
  dialog->OnKeyPress = [&](fw::Control&, wchar_t& key) {
    // 27 is the character code of Escape.
    if (key == 27) dialog->Close();
  };
  PostToLoop([&] {
    dialog->btnOk.SetFocus();
    // The lParam packs a repeat count of 1 in the low word and a scan code of 1 in bits 16 to 23.
    PostMessageW(dialog->btnOk.Handle(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  });
  EXPECT_EQ(dialog->ShowModal(), fw::mrCancel);
  // The key reached the form first and closed it, so btnOk was never clicked.
  EXPECT_TRUE(dialog->log.empty());
}

TEST(Form, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
  SampleForm* dialog = nullptr;
  auto owner = fw::CreateForm(dialog);
  // The same dialog is shown modally twice below; it is reused after it hides.
  dialog->btnOk.SetDefault(true);
  dialog->btnOk.SetModalResult(fw::mrOk);
  dialog->btnClose.SetCancel(true);
  // With the focus on no button, Enter presses the default button.
  PostToLoop([&] { PostMessageW(dialog->pnlBottom.Handle(), WM_CHAR, VK_RETURN, 0); });
  EXPECT_EQ(dialog->ShowModal(), fw::mrOk);
  EXPECT_EQ(dialog->log, std::vector<std::string>{"ok"});

  // A focused button takes Enter itself; Escape presses the cancel button.
  dialog->log.clear();
  PostToLoop([&] {
    // Here btnInPanel, which has focus, takes Enter itself and logs inner without ending the loop.
    // Escape then presses btnClose, whose handler closes the dialog with mrCancel.
    dialog->btnInPanel.SetFocus();
    PostMessageW(dialog->btnInPanel.Handle(), WM_CHAR, VK_RETURN, 0);
    PostMessageW(dialog->btnInPanel.Handle(), WM_CHAR, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dialog->ShowModal(), fw::mrCancel);
  EXPECT_EQ(dialog->log, std::vector<std::string>{"inner"});
}

TEST(Form, AnExceptionInAHandlerReachesTheErrorReportWithTheTitleAsCaption) {
  // The recorder captures message boxes instead of showing them.
  MessageBoxRecorder boxes;
  fw::App().Title = L"Test Program";
  SampleForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  form->Show();
  // The framework catches the exception thrown in the handler and reports it, so nothing reaches
  // the test.
  form->btnOk.OnClick = [](fw::Control&) { throw fw::Exception(L"Error: Something failed."); };
  Click(form->btnOk);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, L"Error: Something failed.");
  EXPECT_EQ(boxes.boxes[0].caption, L"Test Program");
  EXPECT_TRUE(boxes.boxes[0].flags & MB_ICONERROR);
  // The window survived and still works.
  form->btnOk.OnClick = [&](fw::Control&) { form->log.push_back("again"); };
  Click(form->btnOk);
  EXPECT_EQ(form->log, std::vector<std::string>{"again"});
}

TEST(Form, ClosingTheMainFormEndsTheMessageLoop) {
  // Clears any terminated flag left by an earlier test, so Run starts from a clear state.
  fw::App().ResetTerminated();
  SampleForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  fw::App().SetMainForm(form);
  bool closed = false;
  form->OnClose = [&](fw::Control&, fw::CloseAction&) { closed = true; };
  PostToLoop([&] { Click(form->btnClose); });
  // Run returns once the main form has closed, with the application marked terminated.
  fw::App().Run();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(fw::App().Terminated());
  fw::App().SetMainForm(nullptr);
  // The loop ended before it took the quit message; left in the queue, it would end the next
  // test's first loop.
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  fw::App().ResetTerminated();
}

// A choice of three between two buttons, as a page of options shows it.
class ChoiceForm : public fw::Form {
 public:
  fw::Button btnFirst;
  fw::GroupBox grpChoice;
  fw::RadioButton rbOne, rbTwo, rbThree;
  fw::Button btnLast;
  std::vector<std::wstring> chosen;

  ChoiceForm() {
    SetClientSize(300, 200);
    // Checked before placement, so rbOne starts as the group's checked button and Tab lands on it.
    rbOne.SetChecked(true);
    Layout({
        {btnFirst, L"btnFirst", nullptr, 10, 10, 75, 25, L"First"},
        {grpChoice, L"grpChoice", nullptr, 10, 40, 200, 100, L"Choice"},
        {rbOne, L"rbOne", &grpChoice, 10, 20, 150, 20, L"One", On(&ChoiceForm::Chosen)},
        {rbTwo, L"rbTwo", &grpChoice, 10, 45, 150, 20, L"Two", On(&ChoiceForm::Chosen)},
        {rbThree, L"rbThree", &grpChoice, 10, 70, 150, 20, L"Three", On(&ChoiceForm::Chosen)},
        {btnLast, L"btnLast", nullptr, 10, 160, 75, 25, L"Last"},
    });
  }
  // Logs the caption of each radio button the arrow keys select.
  void Chosen(fw::Control& sender) { chosen.push_back(sender.Caption()); }
};

// Creates and shows the form and makes it active, because synthesised key presses go to the active
// window. The caller keeps the returned owner; form is filled through the reference.
template <class F>
std::unique_ptr<F> ShownActive(F*& form) {
  auto owner = fw::CreateForm(form);
  form->Show();
  EXPECT_TRUE(tessatest::Activate(form->Handle()));
  return owner;
}

TEST(Form, TabStopsAtTheCheckedRadioButtonAndTheArrowsMoveTheCheckWithinTheGroup) {
  ChoiceForm* form = nullptr;
  auto owner = ShownActive(form);
  form->btnFirst.SetFocus();
  PressKey(VK_TAB);
  EXPECT_EQ(FocusedWindow(), form->rbOne.Handle());
  PressKey(VK_DOWN);
  EXPECT_EQ(FocusedWindow(), form->rbTwo.Handle());
  EXPECT_TRUE(form->rbTwo.Checked());
  EXPECT_FALSE(form->rbOne.Checked());
  // rbThree is unchecked and skipped, so Tab leaves the group.
  PressKey(VK_TAB);
  EXPECT_EQ(FocusedWindow(), form->btnLast.Handle()) << "the unchecked buttons are no tab stops";
  // With true, Tab moves backwards, as the expected focus shows.
  PressKey(VK_TAB, true);
  EXPECT_EQ(FocusedWindow(), form->rbTwo.Handle()) << "back to the checked button";
  // Down checks Three, Up checks Two again, and Up checks One, each change adding to the log.
  PressKey(VK_DOWN);
  PressKey(VK_UP);
  PressKey(VK_UP);
  EXPECT_EQ(FocusedWindow(), form->rbOne.Handle());
  EXPECT_TRUE(form->rbOne.Checked());
  EXPECT_EQ(form->chosen, (std::vector<std::wstring>{L"Two", L"Three", L"Two", L"One"}));
  PressKey(VK_TAB, true);
  EXPECT_EQ(FocusedWindow(), form->btnFirst.Handle());
}

TEST(Form, TheFocusOfADisabledOrHiddenControlGoesToTheFirstControlThatCanTakeIt) {
  SampleForm* form = nullptr;
  auto owner = ShownActive(form);
  form->btnOk.SetFocus();
  // Disabling the focused button moves the focus to the first control that can take it. That is
  // btnClose, since btnOk is now disabled.
  form->btnOk.SetEnabled(false);
  EXPECT_EQ(FocusedWindow(), form->btnClose.Handle());
  form->btnInPanel.SetFocus();
  form->pnlBottom.SetVisible(false);
  EXPECT_EQ(FocusedWindow(), form->btnClose.Handle()) << "hidden with the panel that holds it";
  // A control that does not hold the focus leaves it where it is.
  form->pnlBottom.SetVisible(true);
  form->btnOk.SetEnabled(true);
  form->btnInPanel.SetFocus();
  form->btnClose.SetEnabled(false);
  form->btnOk.SetVisible(false);
  EXPECT_EQ(FocusedWindow(), form->btnInPanel.Handle());
  // Asked for while another window is active, the first control gets it on the way back.
  form->btnOk.SetVisible(true);
  SampleForm* dialog = nullptr;
  auto dialogOwner = fw::CreateForm(dialog);
  PostToLoop([&] {
    ASSERT_TRUE(tessatest::Activate(dialog->Handle()));
    // Asked for while the dialog is active, so it takes effect once the form is active again after
    // the dialog closes.
    form->FocusFirstControl();
    dialog->Close();
  });
  dialog->ShowModal();
  // The focus returns asynchronously, so the test pumps messages until it arrives. btnOk is again
  // the first enabled, visible control, since btnClose stays disabled.
  EXPECT_TRUE(PumpUntil([&] { return FocusedWindow() == form->btnOk.Handle(); }));
}

TEST(Form, AFormActiveAgainAfterAModalOneGivesTheFocusBackToItsControl) {
  SampleForm* form = nullptr;
  auto owner = ShownActive(form);
  form->btnInPanel.SetFocus();
  SampleForm* dialog = nullptr;
  auto dialogOwner = fw::CreateForm(dialog);
  PostToLoop([&] {
    ASSERT_TRUE(tessatest::Activate(dialog->Handle()));
    dialog->Close();
  });
  dialog->ShowModal();
  // On failure, the message prints both the focused window and the form's handle.
  EXPECT_TRUE(PumpUntil([&] { return FocusedWindow() == form->btnInPanel.Handle(); }))
      << "the focus is on " << FocusedWindow() << ", the form is " << form->Handle();
}

}  // namespace
