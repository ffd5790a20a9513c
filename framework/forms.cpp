// Forms: window styles, layouts, showing, modal loops, closing and key preview.
#include "forms.h"

#include <algorithm>

#include "application.h"
#include "scopeguard.h"
#include "sysutils.h"

namespace fw {

Form::Form() {
  // A form stays hidden until it is shown, takes no font from a parent, and uses the button-face
  // colour as its background.
  visible_ = false;
  parentFont_ = false;
  color_ = GetSysColor(COLOR_BTNFACE);
}

Form::~Form() {
  // Keeps the application's main form from pointing at a destroyed form.
  if (App().MainForm() == this) App().SetMainForm(nullptr);
}

HWND Form::ToolTip() {
  // Created on first request once the form has a window, and null before that; owned by the form
  // so it stays above it.
  if (!toolTip_ && handle_) {
    toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                               0, 0, handle_, nullptr, App().Instance(), nullptr);
    // A maximum width of 600 makes long tips wrap instead of running as one wide line.
    SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, 600);
  }
  return toolTip_;
}

DWORD Form::WindowStyle() const {
  // WS_CLIPCHILDREN keeps the form's painting off its child windows.
  DWORD style = WS_CLIPCHILDREN;
  switch (borderStyle_) {
    case BorderStyle::Sizeable:
      style |= WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME;
      break;
    case BorderStyle::Single:
      style |= WS_OVERLAPPED | WS_CAPTION | WS_BORDER;
      break;
    case BorderStyle::Dialog:
      style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME;
      break;
    case BorderStyle::None:
      style |= WS_POPUP;
      break;
  }
  // A form without a border gets no system menu and no boxes.
  if (borderStyle_ != BorderStyle::None && systemMenu_) {
    style |= WS_SYSMENU;
    // A dialog border has no minimise or maximise box.
    if (borderStyle_ != BorderStyle::Dialog) {
      if (minimize_) style |= WS_MINIMIZEBOX;
      if (maximize_) style |= WS_MAXIMIZEBOX;
    }
  }
  return style;
}

DWORD Form::WindowExStyle() const {
  DWORD ex = WS_EX_CONTROLPARENT;
  if (borderStyle_ == BorderStyle::Dialog) ex |= WS_EX_DLGMODALFRAME;
  if (stayOnTop_) ex |= WS_EX_TOPMOST;
  if (alphaBlend_) ex |= WS_EX_LAYERED;
  return ex;
}

// Stores the wanted client size and turns it into an outer size for the current styles, so a
// captioned, sizeable frame becomes larger by its borders; the stored values let a style change
// keep the client size.
void Form::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  RECT r = {0, 0, width, height};
  AdjustWindowRectEx(&r, WindowStyle(), FALSE, WindowExStyle());
  SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
}

int Form::ClientWidth() const {
  // Once the window exists the size is read from it, not from the stored values.
  if (!handle_) return clientWidth_;
  RECT r;
  GetClientRect(handle_, &r);
  return r.right;
}

int Form::ClientHeight() const {
  if (!handle_) return clientHeight_;
  RECT r;
  GetClientRect(handle_, &r);
  return r.bottom;
}

namespace {
// The style bits that the form's own properties decide; every other bit (visible, disabled, bits
// a window sets for itself) survives a change of these properties.
constexpr DWORD kOwnedStyle = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                              DS_MODALFRAME | WS_CLIPCHILDREN;
constexpr DWORD kOwnedExStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_LAYERED;
}  // namespace

void Form::ApplyStyles() {
  if (!handle_) return;
  auto style = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE));
  auto ex = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_EXSTYLE));
  // Only the bits the form owns are replaced, and the others keep their state.
  SetWindowLongPtrW(handle_, GWL_STYLE, static_cast<LONG_PTR>((style & ~kOwnedStyle) | WindowStyle()));
  // The topmost bit is changed with SetWindowPos only; the layered bit keeps its alpha if it stays.
  DWORD keep = ex & ~kOwnedExStyle;
  SetWindowLongPtrW(handle_, GWL_EXSTYLE,
                    static_cast<LONG_PTR>(keep | (WindowExStyle() & ~WS_EX_TOPMOST) | (ex & WS_EX_TOPMOST)));
  // SWP_FRAMECHANGED makes the system recompute the frame after the style change.
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Form::SetBorderStyle(BorderStyle style) {
  borderStyle_ = style;
  ApplyStyles();
  // A new border changes the frame's thickness, so the outer size is worked out again to keep the
  // client size set earlier.
  if (clientWidth_ || clientHeight_) SetClientSize(clientWidth_, clientHeight_);
}

void Form::SetBorderIcons(bool systemMenu, bool minimize, bool maximize) {
  systemMenu_ = systemMenu;
  minimize_ = minimize;
  maximize_ = maximize;
  // Goes through SetBorderStyle so that the same style and size refresh applies.
  SetBorderStyle(borderStyle_);
}

void Form::SetStayOnTop(bool value) {
  stayOnTop_ = value;
  if (handle_)
    SetWindowPos(handle_, value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Form::SetAlphaBlend(bool enabled, BYTE value) {
  alphaBlend_ = enabled;
  alpha_ = value;
  // Before the window exists only the values are stored, and CreateWindowed applies them.
  if (!handle_) return;
  // ApplyStyles adds or removes WS_EX_LAYERED before the alpha value is set on it.
  ApplyStyles();
  if (enabled) SetLayeredWindowAttributes(handle_, 0, value, LWA_ALPHA);
}

void Form::CreateWindowed() {
  // An owner keeps the form above its owner window.
  HWND owner = owner_ ? owner_->Handle() : nullptr;
  CreateHandle(L"fwForm", WindowStyle(), WindowExStyle(), owner);
  if (alphaBlend_) SetLayeredWindowAttributes(handle_, 0, alpha_, LWA_ALPHA);
}

void Form::Initialize() {
  // Runs once: after the window exists, further calls return here.
  if (handle_) return;
  if (bounds_.right == bounds_.left) {
    // Forms without their own size get one that fits their client size.
    RECT r = {0, 0, clientWidth_ ? clientWidth_ : 320, clientHeight_ ? clientHeight_ : 240};
    AdjustWindowRectEx(&r, WindowStyle(), FALSE, WindowExStyle());
    bounds_ = {0, 0, r.right - r.left, r.bottom - r.top};
  }
  // A null parent places the form as a top-level window.
  Control::Place(nullptr, name_, bounds_.left, bounds_.top, Width(), Height());
  // Then the layout is built and OnCreate runs last, so its handler finds every control placed.
  if (clientWidth_ || clientHeight_) SetClientSize(clientWidth_, clientHeight_);
  BuildLayout();
  if (OnCreate) OnCreate(*this);
}

void Form::Layout(std::initializer_list<LayoutItem> items) {
  // Before creation the items wait in pending_; after it they are placed at once.
  for (const LayoutItem& item : items) pending_.push_back(item);
  if (handle_) BuildLayout();
}

void Form::BuildLayout() {
  // Moving the list out first means that a Layout call made during placing lands in pending_
  // instead of the vector being walked.
  std::vector<LayoutItem> items = std::move(pending_);
  pending_.clear();
  for (LayoutItem& item : items) {
    Control& control = item.control;
    // The caption and default event are set before Place.
    if (!item.caption.empty()) control.caption_ = item.caption;
    if (item.handler) control.BindDefaultEvent(std::move(item.handler));
    control.Place(item.parent ? item.parent : this, item.name, item.left, item.top, item.width, item.height);
    // Names are kept in placement order, so FindControl returns the first of several controls with
    // the same name.
    names_.emplace_back(item.name, &control);
  }
}

Control* Form::FindControl(const std::wstring& name) const {
  for (const auto& [controlName, control] : names_)
    if (controlName == name) return control;
  return nullptr;
}

namespace {
Button* FindButton(const std::vector<Control*>& controls, bool Button::*, bool wantDefault) {
  // Searches depth-first through containers in child order; the first showing, enabled button
  // marked default (or cancel) wins.
  for (Control* control : controls) {
    if (auto* button = dynamic_cast<Button*>(control)) {
      if ((wantDefault ? button->Default() : button->Cancel()) && button->Showing() && button->Enabled()) return button;
    } else if (auto* container = dynamic_cast<WinControl*>(control)) {
      if (Button* found = FindButton(container->Controls(), nullptr, wantDefault)) return found;
    }
  }
  return nullptr;
}
}  // namespace

Button* Form::DefaultButton() const {
  return FindButton(children_, nullptr, true);
}
Button* Form::CancelButton() const {
  return FindButton(children_, nullptr, false);
}

void Form::Centre() {
  RECT area;
  if (position_ == Position::OwnerCenter && owner_ && owner_->Handle()) {
    GetWindowRect(owner_->Handle(), &area);
  } else {
    // The point (0, 0) lies on the primary monitor, whose full rectangle is used: a 1920-wide
    // monitor and a 400-wide form give left 760.
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    area = info.rcMonitor;
  }
  int left = area.left + (area.right - area.left - Width()) / 2;
  int top = area.top + (area.bottom - area.top - Height()) / 2;
  SetBounds(left, top, Width(), Height());
}

void Form::DoShow() {
  // OnShow runs before centring, so a handler that resizes the form is centred at its new size.
  if (OnShow) OnShow(*this);
  if (position_ != Position::Designed) Centre();
}

void Form::SetVisible(bool visible) {
  if (!handle_) Initialize();
  // formVisible_ tracks whether the form is shown, so a repeated call with the same value does
  // nothing.
  if (visible == formVisible_) return;
  if (visible) {
    DoShow();
    visible_ = formVisible_ = true;
    // A disabled form (an overlay) is shown without taking the activation.
    ShowWindow(handle_, enabled_ ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (!enabled_) return;
    SetForegroundWindow(handle_);
    HWND focus = GetFocus();
    // If the focus is not already inside the form, the first tab stop gets it.
    if (!focus || !IsChild(handle_, focus))
      if (HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE)) ::SetFocus(first);
  } else {
    visible_ = formVisible_ = false;
    ShowWindow(handle_, SW_HIDE);
  }
}

void Form::FocusFirstControl() {
  if (!handle_ || !formVisible_) return;
  const HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE);
  if (!first) return;
  // An inactive form keeps the control for WM_ACTIVATE to focus when it is activated.
  if (GetActiveWindow() == handle_) {
    ::SetFocus(first);
  } else {
    focusOnActivate_ = first;
  }
}

void Form::Show() {
  SetVisible(true);
  BringToFront();
}

void Form::BringToFront() {
  if (handle_) SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | (enabled_ ? 0 : SWP_NOACTIVATE));
}

bool Form::CloseQuery() {
  bool canClose = true;
  // The handler may clear canClose to refuse; the default answer is yes.
  if (OnCloseQuery) OnCloseQuery(*this, canClose);
  return canClose;
}

void Form::DoClose(CloseAction& action) {
  if (OnClose) OnClose(*this, action);
}

void Form::Close() {
  // A modal form only sets its result here; ShowModal's loop asks the close question and hides it.
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  // A close question that pumps messages must not start a second close.
  if (closing_) return;
  closing_ = true;
  // The guard clears the flag on every way out of this method.
  const tbase::ScopeGuard reset([this] { closing_ = false; });
  if (!CloseQuery()) return;
  // OnClose may change the action to None to keep the form open; any other action hides it here.
  CloseAction action = CloseAction::Hide;
  DoClose(action);
  if (action == CloseAction::None) return;
  Hide();
  // The message loop ends once control returns to it; the running handler finishes first.
  if (App().MainForm() == this) App().Terminate();
}

int Form::ShowModal() {
  if (!handle_) Initialize();
  if (formVisible_ || modal_) throw Exception(L"Cannot make a visible window modal");
  HWND previous = GetActiveWindow();
  // Every other window of this thread stays disabled while the modal form runs.
  std::vector<HWND> disabled;
  struct Collect {
    static BOOL CALLBACK Proc(HWND window, LPARAM data) {
      auto* self = reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(data);
      // Only visible, enabled windows are collected, so windows that were already disabled stay
      // disabled afterwards.
      if (window != self->first && IsWindowVisible(window) && IsWindowEnabled(window)) self->second->push_back(window);
      return TRUE;
    }
  };
  std::pair<HWND, std::vector<HWND>*> data{handle_, &disabled};
  EnumThreadWindows(GetCurrentThreadId(), Collect::Proc, reinterpret_cast<LPARAM>(&data));
  for (HWND window : disabled) EnableWindow(window, FALSE);
  // Runs on every exit, including exceptions: enables the windows again, hides the form and
  // reactivates the window that was active before.
  const tbase::ScopeGuard restore([this, &disabled, previous] {
    for (HWND window : disabled)
      if (IsWindow(window)) EnableWindow(window, TRUE);
    if (handle_) Hide();
    modal_ = false;
    // The previous window is reactivated only after the others are enabled, since a disabled
    // window cannot be activated.
    if (previous && IsWindow(previous)) SetActiveWindow(previous);
  });

  modal_ = true;
  modalResult_ = 0;
  Show();
  Application& app = App();
  while (true) {
    // A nonzero result, from Close or a button, starts the close question; a refusal, or OnClose
    // choosing None, sets it back to 0 and the loop goes on.
    if (modalResult_ != 0) {
      CloseAction action = CloseAction::None;
      if (CloseQuery()) {
        action = CloseAction::Hide;
        DoClose(action);
      }
      if (action != CloseAction::None) break;
      modalResult_ = 0;
    }
    if (!app.HandleMessage()) {
      // When HandleMessage returns false, the loop ends with mrCancel.
      modalResult_ = mrCancel;
      break;
    }
  }
  return modalResult_;
}

// Returns true when the message has been used up. With key preview, a handler may change the key
// or set it to 0 to swallow it.
bool Form::PreTranslate(MSG& message) {
  switch (message.message) {
    case WM_KEYDOWN: {
      if (keyPreview_ && OnKeyDown) {
        WORD key = static_cast<WORD>(message.wParam);
        OnKeyDown(*this, key);
        if (key == 0) return true;
        message.wParam = key;
      }
      switch (message.wParam) {
        case VK_TAB:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
          auto* from = dynamic_cast<RadioButton*>(WinControl::FromHandle(message.hwnd));
          // IsDialogMessage moves the focus for Tab and the arrow keys as a dialog does.
          const bool handled = IsDialogMessageW(handle_, &message) != FALSE;
          // The arrow keys check the radio button they move to, as they do an automatic one; ours
          // are checked in code, so that their siblings follow and their click handler runs.
          auto* to = dynamic_cast<RadioButton*>(WinControl::FromHandle(GetFocus()));
          if (handled && from && to && to != from && message.wParam != VK_TAB && !to->Checked()) to->SetChecked(true);
          return handled;
        }
        default:
          return false;
      }
    }
    case WM_CHAR: {
      wchar_t key = static_cast<wchar_t>(message.wParam);
      if (keyPreview_ && OnKeyPress) {
        OnKeyPress(*this, key);
        if (key == 0) return true;
        message.wParam = key;
      }
      if (key == VK_ESCAPE) {
        // Escape clicks the cancel button if there is one; without one the message goes on.
        if (Button* cancel = CancelButton()) {
          cancel->Click();
          return true;
        }
      } else if (key == VK_RETURN) {
        LRESULT code = SendMessageW(message.hwnd, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&message));
        // Controls that want Enter for themselves, such as a multi-line edit, get it.
        if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
        auto* focused = dynamic_cast<Button*>(WinControl::FromHandle(message.hwnd));
        // A focused button is clicked on Enter in place of the default button.
        if (Button* target = focused ? focused : DefaultButton()) {
          target->Click();
          return true;
        }
      }
      return false;
    }
    default:
      return false;
  }
}

LRESULT Form::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Close decides whether the form goes; returning 0 keeps the default handling from
      // destroying the window.
      Close();
      return 0;
    case WM_ACTIVATE: {
      // Left alone, Windows gives the focus to the form itself when it is activated again, after
      // a message box, a modal form or another program: as a dialog does, the control that had
      // it gets it back, or the first one that can take it when that one is gone.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focus = GetFocus(); focus && IsChild(handle_, focus)) focusOnActivate_ = focus;
        break;
      }
      // A nonzero high word means the form is minimised.
      if (HIWORD(wParam)) break;  // minimised
      HWND target = focusOnActivate_;
      focusOnActivate_ = nullptr;
      if (!target || !IsChild(handle_, target) || !IsWindowVisible(target) || !IsWindowEnabled(target))
        target = GetNextDlgTabItem(handle_, nullptr, FALSE);
      if (!target) break;
      ::SetFocus(target);
      // Returning 0 skips the default handling, which would give the focus to the form itself.
      return 0;
    }
    case WM_ACTIVATEAPP:
      if (wParam && App().OnActivate) App().OnActivate();
      break;
    case DM_GETDEFID:
      // Answers the dialog manager's question with the default button's id.
      if (Button* button = DefaultButton()) return MAKELRESULT(button->Id(), DC_HASDEFID);
      return 0;
    case WM_COMMAND:
      // With lParam 0 the command comes from no control, as IsDialogMessage sends for Enter and
      // Escape, and it clicks the default or cancel button.
      if (lParam == 0 && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        if (Button* button = LOWORD(wParam) == IDOK ? DefaultButton() : CancelButton()) button->Click();
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      RECT r;
      GetWindowRect(handle_, &r);
      // Keeps bounds_ in screen coordinates matching the window after any move or resize.
      bounds_ = r;
      break;
    }
    default:
      break;
  }
  return Container::WndProc(message, wParam, lParam);
}

}  // namespace fw
