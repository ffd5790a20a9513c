// Message routing of the controls, and the painting their base classes share: a windowed parent
// paints its background and its windowless children.
#include "controls.h"

#include <windowsx.h>

#include <algorithm>

#include "application.h"
#include "forms.h"
#include "sysutils.h"

namespace fw {
namespace {

// The owning control is also kept as a window property, so that a handle leads back to it.
constexpr const wchar_t* kControlProperty = L"fw.Control";

int NextControlId() {
  // Ids below 100 stay free for IDOK, IDCANCEL and the dialog manager's own.
  static int next = 100;
  // The counter is shared by all controls and only grows: the first call returns 100 and the next
  // 101. An id is never handed out again, even after its control is destroyed.
  return next++;
}

// Any message other than the right and middle ones maps to Left. HandleMouse only passes the left
// and right down and up messages here.
MouseButton ButtonOf(UINT message) {
  switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return MouseButton::Right;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return MouseButton::Middle;
    default:
      return MouseButton::Left;
  }
}

// Half-open test matching how bounds_ is built from left + width. For {10, 10, 20, 20}, x = 19 is
// inside and x = 20 is not.
bool Contains(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

std::wstring WindowText(HWND window) {
  int length = GetWindowTextLengthW(window);
  // The buffer has one extra character for the terminator. The string is then cut to the count
  // GetWindowTextW really copied, so no trailing nulls remain, and a failed call gives an empty
  // string.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

}  // namespace

// ---- Control ----

Control::~Control() = default;

// The order matters. AddChild comes first, so the child list keeps placement order. The parent's
// font is copied before the handle is made, because CreateWindowed sends that handle with
// WM_SETFONT. The hint tool is registered only once the window exists.
void Control::Place(WinControl* parent, const std::wstring& name, int left, int top, int width, int height) {
  name_ = name;
  parent_ = parent;
  // A control at left 10 with width 30 gets right 40.
  bounds_ = {left, top, left + width, top + height};
  if (parent_) {
    parent_->AddChild(this);
    if (parentFont_) font_ = parent_->font_;
  }
  fontHandle_ = font_.Create();
  CreateWindowed();
  BoundsChanged();
  UpdateHintTool();
  Invalidate();
}

void Control::SetHint(const std::wstring& hint) {
  hint_ = hint;
  UpdateHintTool();
}

void Control::SetShowHint(bool value) {
  showHint_ = value;
  UpdateHintTool();
}

// Both possible tools are removed before any is added, so repeated calls never register a control
// twice. Without a parent window or form window nothing happens; the next call after the windows
// exist registers the tool.
void Control::UpdateHintTool() {
  Form* form = ParentForm();
  if (!parent_ || !parent_->handle_ || !form || !form->Handle()) return;
  HWND tip = form->ToolTip();
  // The area on the parent serves windowless controls, and windowed ones while they are disabled
  // (the parent then gets their mouse input); the window itself serves them while enabled.
  TTTOOLINFOW area = {};
  area.cbSize = sizeof(area);
  area.hwnd = parent_->handle_;
  area.uId = reinterpret_cast<UINT_PTR>(this);
  SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&area));
  TTTOOLINFOW window = area;
  auto* windowed = dynamic_cast<WinControl*>(this);
  if (windowed && windowed->handle_) {
    window.uFlags = TTF_IDISHWND;
    window.uId = reinterpret_cast<UINT_PTR>(windowed->handle_);
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&window));
  }
  // With hints off or an empty hint, the control is left with no tool at all after the removals
  // above.
  if (!showHint_ || hint_.empty()) return;
  area.uFlags = TTF_SUBCLASS;
  // bounds_ is in the parent's client coordinates, which is what a tool registered on the parent
  // window needs.
  area.rect = bounds_;
  area.lpszText = const_cast<wchar_t*>(hint_.c_str());
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&area));
  if (windowed && windowed->handle_) {
    window.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    window.lpszText = area.lpszText;
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&window));
  }
}

// Walks to the root and returns null when the root is not a Form. This includes an unplaced
// control that is not itself a form.
Form* Control::ParentForm() const {
  const Control* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<Form*>(const_cast<Control*>(c));
}

void Control::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  Invalidate();
}

// The base only stores the flag; GraphicControl and WinControl override this to repaint or to
// update the window.
void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
}
void Control::SetVisible(bool visible) {
  visible_ = visible;
}

// An ancestor with visible_ false makes this false. A control with no parent counts on its own
// flag alone.
bool Control::Showing() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void Control::SetBounds(int left, int top, int width, int height) {
  bounds_ = {left, top, left + width, top + height};
  BoundsChanged();
  // Only a control with hints on rebuilds its tool, so the tool rectangle follows the move.
  if (showHint_) UpdateHintTool();
}

void Control::SetFont(const FontSpec& font) {
  // Clearing the flag makes later ParentFontChanged calls from the parent leave this font alone.
  parentFont_ = false;
  font_ = font;
  fontHandle_ = font_.Create();
  FontChanged();
}

void Control::SetFontStyle(bool bold, bool underline) {
  // Starts from the current spec so size and face are kept. Going through SetFont also stops the
  // control from following its parent's font.
  FontSpec font = font_;
  font.bold = bold;
  font.underline = underline;
  SetFont(font);
}

void Control::SetFontColor(COLORREF color) {
  FontSpec font = font_;
  font.color = color;
  SetFont(font);
}

void Control::ParentFontChanged() {
  // Called by WinControl::FontChanged on each child. Controls with their own font, and unplaced
  // ones, are skipped.
  if (!parentFont_ || !parent_) return;
  font_ = parent_->font_;
  fontHandle_ = font_.Create();
  FontChanged();
}

// An unset colour resolves up the parent chain. For example, a label with no colour on a panel set
// to red paints red. A root with no colour gets the button-face system colour.
COLORREF Control::Color() const {
  if (color_ != CLR_INVALID) return color_;
  return parent_ ? parent_->Color() : GetSysColor(COLOR_BTNFACE);
}

void Control::SetColor(COLORREF color) {
  color_ = color;
  Invalidate();
}

void Control::Click() {
  if (OnClick) OnClick(*this);
}

void Control::DblClick() {
  if (OnDblClick) OnDblClick(*this);
}

void Control::MouseDown(MouseButton button, int x, int y) {
  if (OnMouseDown) OnMouseDown(*this, button, x, y);
}

void Control::MouseUp(MouseButton button, int x, int y) {
  if (OnMouseUp) OnMouseUp(*this, button, x, y);
}

void Control::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(*this);
}

void Control::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(*this);
}

// ---- GraphicControl ----

GraphicControl::~GraphicControl() {
  // The control invalidates its rectangle while it still has a parent, so the parent repaints the
  // spot without it. RemoveChild then clears any hover or pressed pointer to it.
  if (parent_) {
    Invalidate();
    parent_->RemoveChild(this);
  }
}

void GraphicControl::Invalidate() {
  // The rectangle is invalidated without erasing, since the parent's painting fills the background
  // itself.
  if (parent_ && parent_->handle_) InvalidateRect(parent_->handle_, &bounds_, FALSE);
}

void GraphicControl::Repaint() {
  Invalidate();
  if (parent_ && parent_->handle_) UpdateWindow(parent_->handle_);
}

// Invalidating both the old and the new rectangle makes the vacated area repaint as well as the
// new one.
void GraphicControl::SetBounds(int left, int top, int width, int height) {
  Invalidate();
  Control::SetBounds(left, top, width, height);
  Invalidate();
}

void GraphicControl::SetVisible(bool visible) {
  // An unchanged value returns early, so setting the same state twice causes no repaint.
  if (visible == visible_) return;
  visible_ = visible;
  Invalidate();
}

void GraphicControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Invalidate();
}

// ---- WinControl ----

WinControl::~WinControl() {
  // Children are not destroyed here, only detached. With parent_ cleared, their own destructors no
  // longer call RemoveChild on this object.
  for (Control* child : children_) child->parent_ = nullptr;
  if (handle_) {
    HWND window = handle_;
    // The subclass and property are removed, and handle_ cleared, before DestroyWindow. This keeps
    // the destruction messages away from the object being destroyed.
    RemoveWindowSubclass(window, SubclassProc, 1);
    RemovePropW(window, kControlProperty);
    handle_ = nullptr;
    DestroyWindow(window);
  }
  if (parent_) parent_->RemoveChild(this);
}

WinControl* WinControl::FromHandle(HWND window) {
  // The property is set in CreateHandle, so windows created by anything else give null.
  return window ? static_cast<WinControl*>(GetPropW(window, kControlProperty)) : nullptr;
}

void WinControl::CreateHandle(const wchar_t* windowClass, DWORD style, DWORD exStyle, HWND parentWindow) {
  // A child gets WS_CHILD, its parent's window and a fresh id. For a top-level window, the
  // parentWindow argument is used as given, and it is never made visible here.
  if (parent_) {
    style |= WS_CHILD | WS_CLIPSIBLINGS;
    parentWindow = parent_->handle_;
    id_ = NextControlId();
  }
  if (visible_ && parent_) style |= WS_VISIBLE;
  if (!enabled_) style |= WS_DISABLED;
  // A child window's id is passed in the HMENU argument, as Windows expects for child windows.
  HWND window = CreateWindowExW(
      exStyle, windowClass, caption_.c_str(), style, bounds_.left, bounds_.top, Width(), Height(), parentWindow,
      parent_ ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)) : nullptr, App().Instance(), nullptr);
  if (!window) {
    DWORD code = GetLastError();
    // Failure becomes an EOSError carrying the control's name and the system's text for the error
    // code.
    throw EOSError(L"Cannot create the window " + name_ + L": " + SysErrorMessage(code), code);
  }
  handle_ = window;
  // Property and subclass are attached only after creation, so the messages sent during
  // CreateWindowExW itself do not reach WndProc.
  SetPropW(window, kControlProperty, this);
  SetWindowSubclass(window, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_.get()), FALSE);
}

LRESULT CALLBACK WinControl::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self) {
  auto* control = reinterpret_cast<WinControl*>(self);
  // WM_NCDESTROY is the last message a window gets. It is not passed to WndProc; clearing handle_
  // keeps later calls on the object off the dead handle.
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, SubclassProc, 1);
    RemovePropW(window, kControlProperty);
    control->handle_ = nullptr;
    return DefSubclassProc(window, message, wParam, lParam);
  }
  // An exception never leaves a window procedure: the application's error report shows it.
  try {
    return control->WndProc(message, wParam, lParam);
  } catch (...) {
    App().HandleException(std::current_exception());
    // The message counts as handled with 0 after the exception is reported.
    return 0;
  }
}

LRESULT WinControl::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefSubclassProc(handle_, message, wParam, lParam);
}

LRESULT WinControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // A nonzero lParam means the command came from a control window rather than a menu or
    // accelerator. The command is reflected to the child that owns that window.
    case WM_COMMAND:
      if (lParam) {
        if (WinControl* child = FromHandle(reinterpret_cast<HWND>(lParam)); child && child != this) {
          child->Command(HIWORD(wParam));
          return 0;
        }
      }
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (WinControl* child = FromHandle(header->hwndFrom); child && child != this) return child->Notify(header);
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      if (WinControl* child = FromHandle(reinterpret_cast<HWND>(lParam)); child && child != this) {
        // A null brush from the child falls through to default processing, giving the system's
        // colours.
        if (HBRUSH brush = child->CtlColor(reinterpret_cast<HDC>(wParam))) return reinterpret_cast<LRESULT>(brush);
      }
      break;
    case WM_SETCURSOR:
      // An application-wide cursor wins everywhere. Otherwise only this window's own client area
      // is handled. The windowless child under the pointer decides even when its cursor is null,
      // and then default processing shows the class cursor.
      if (const wchar_t* screen = App().ScreenCursor()) {
        ::SetCursor(LoadCursorW(nullptr, screen));
        return TRUE;
      }
      if (reinterpret_cast<HWND>(wParam) == handle_ && LOWORD(lParam) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(handle_, &p);
        const wchar_t* shape = cursor_;
        if (GraphicControl* child = GraphicAt(p.x, p.y)) shape = child->cursor_;
        if (shape) {
          ::SetCursor(LoadCursorW(nullptr, shape));
          return TRUE;
        }
      }
      break;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      // 0 is returned only when a windowless child took the input. Otherwise default processing
      // still runs for the window itself.
      if (HandleMouse(message, wParam, lParam)) return 0;
      break;
    default:
      break;
  }
  return DefaultProc(message, wParam, lParam);
}

bool WinControl::HandleMouse(UINT message, WPARAM, LPARAM lParam) {
  int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  // On leaving, the hovered child gets MouseLeave before the control itself does.
  if (message == WM_MOUSELEAVE) {
    mouseInside_ = false;
    if (GraphicControl* old = hoverChild_) {
      hoverChild_ = nullptr;
      old->MouseLeave();
    }
    MouseLeave();
    return false;
  }
  if (message == WM_MOUSEMOVE) {
    // TrackMouseEvent asks for a single WM_MOUSELEAVE. mouseInside_ makes sure it is asked for
    // again on the first move after each leave.
    if (!mouseInside_) {
      mouseInside_ = true;
      TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, handle_, 0};
      TrackMouseEvent(&track);
      MouseEnter();
    }
    GraphicControl* hit = GraphicAt(x, y);
    // Moving from label A to label B in one step gives A MouseLeave, then B MouseEnter.
    if (hit != hoverChild_) {
      GraphicControl* old = hoverChild_;
      hoverChild_ = hit;
      if (old) old->MouseLeave();
      if (hit) hit->MouseEnter();
    }
    return false;
  }
  // While a button is held, pressedChild_ and the capture keep sending input to the pressed child,
  // even when the pointer has left it or the window.
  GraphicControl* target = pressedChild_ ? pressedChild_ : GraphicAt(x, y);
  if (!target) return false;
  // Coordinates become relative to the child. A press at (25, 14) on a child at (20, 10) arrives
  // as (5, 4).
  int cx = x - target->Left(), cy = y - target->Top();
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      pressedChild_ = target;
      SetCapture(handle_);
      target->MouseDown(ButtonOf(message), cx, cy);
      return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      pressedChild_ = nullptr;
      if (GetCapture() == handle_) ReleaseCapture();
      // This is decided before MouseUp runs, so a handler that hides or moves the control cannot
      // change it. A click needs the release inside the child, with the child showing and enabled,
      // and only the left button.
      bool inside = Contains(target->bounds_, x, y) && target->Showing() && target->Enabled();
      target->MouseUp(ButtonOf(message), cx, cy);
      if (inside && message == WM_LBUTTONUP) target->Click();
      return true;
    }
    case WM_LBUTTONDBLCLK:
      // No MouseDown is sent for the second press of a double click. The target comes from
      // GraphicAt, because the previous release cleared pressedChild_.
      target->DblClick();
      return true;
    default:
      return false;
  }
}

void WinControl::AddChild(Control* child) {
  // Placement order is painting order, so later children paint over earlier ones.
  children_.push_back(child);
}

void WinControl::RemoveChild(Control* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  // Clearing these keeps HandleMouse from calling a removed child.
  if (hoverChild_ == child) hoverChild_ = nullptr;
  if (pressedChild_ == child) pressedChild_ = nullptr;
}

GraphicControl* WinControl::GraphicAt(int x, int y) const {
  // Searching from last to first makes the topmost child win where children overlap. Windowed,
  // hidden and disabled children are skipped, so the input stays with the parent.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if ((*it)->Windowed() || !(*it)->visible_ || !(*it)->enabled_) continue;
    if (Contains((*it)->bounds_, x, y)) return static_cast<GraphicControl*>(*it);
  }
  return nullptr;
}

std::wstring WinControl::Caption() const {
  // The live window text is read, since the user may have edited it and caption_ may be stale.
  return handle_ ? WindowText(handle_) : caption_;
}

void WinControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (handle_) SetWindowTextW(handle_, caption.c_str());
}

// Windows leaves the focus nowhere, or on the form itself, when the control that held it is
// disabled or hidden, and from there neither Tab nor Space reaches a control: as in a dialog, the
// focus moves on to the form's first control that can take it.
void WinControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (!handle_) return;
  // The focus is checked before EnableWindow, because afterwards it may already have left the
  // control.
  const bool losesFocus = !enabled && HoldsFocus();
  EnableWindow(handle_, enabled);
  if (Form* form = ParentForm(); losesFocus && form && form != this) form->FocusFirstControl();
}

void WinControl::SetVisible(bool visible) {
  visible_ = visible;
  if (!handle_) return;
  const bool losesFocus = !visible && HoldsFocus();
  // SW_SHOWNA shows the window without activating it.
  ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
  if (Form* form = ParentForm(); losesFocus && form && form != this) form->FocusFirstControl();
}

bool WinControl::HoldsFocus() const {
  const HWND focus = GetFocus();
  // IsChild matches descendants at any depth, so focus inside a nested child counts.
  return handle_ && focus && (focus == handle_ || IsChild(handle_, focus));
}

void WinControl::SetBounds(int left, int top, int width, int height) {
  Control::SetBounds(left, top, width, height);
  if (handle_) MoveWindow(handle_, left, top, width, height, TRUE);
}

void WinControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void WinControl::Repaint() {
  if (!handle_) return;
  InvalidateRect(handle_, nullptr, TRUE);
  UpdateWindow(handle_);
}

void WinControl::SetFocus() {
  if (handle_) ::SetFocus(handle_);
}

void WinControl::FontChanged() {
  if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_.get()), TRUE);
  // Each child's ParentFontChanged calls FontChanged again, so the change descends through the
  // whole tree of windowed children.
  for (Control* child : children_) child->ParentFontChanged();
  Invalidate();
}

void WinControl::ParentFontChanged() {
  Control::ParentFontChanged();
}

HBRUSH WinControl::BackgroundBrush() {
  COLORREF color = Color();
  // The brush is rebuilt only when the resolved colour changes. This also covers an inherited
  // colour that changes because a parent's colour changed.
  if (!brush_ || brushColor_ != color) {
    brush_.reset(CreateSolidBrush(color));
    brushColor_ = color;
  }
  return brush_.get();
}

HBRUSH WinControl::CtlColor(HDC dc) {
  // Only a control with its own colour overrides the system painting. The text colour comes from
  // its font spec.
  if (color_ == CLR_INVALID) return nullptr;
  SetBkColor(dc, color_);
  SetTextColor(dc, font_.color);
  return BackgroundBrush();
}

void WinControl::PaintBackground(HDC dc, const RECT& area) {
  SetBkColor(dc, Color());
  // ETO_OPAQUE with no text just fills the rectangle with the background colour.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
}

void WinControl::PaintContents(HDC dc, const RECT& area) {
  PaintBackground(dc, area);
  POINT origin;
  // The origin is read once, so each child's offset adds to whatever shift the caller set, as
  // Container::PaintBackground does.
  GetViewportOrgEx(dc, &origin);
  for (Control* child : children_) {
    if (child->Windowed() || !child->visible_) continue;
    RECT overlap;
    if (!IntersectRect(&overlap, &area, &child->bounds_)) continue;
    // SaveDC/RestoreDC undo the viewport and clip change, and anything the child's Paint selects
    // into the DC.
    int saved = SaveDC(dc);
    SetViewportOrgEx(dc, origin.x + child->Left(), origin.y + child->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, child->Width(), child->Height());
    static_cast<GraphicControl*>(child)->Paint(dc);
    RestoreDC(dc, saved);
  }
}

// ---- Container ----

void Container::CreateWindowed() {
  // WS_CLIPCHILDREN keeps this painting off child windows. WS_EX_CONTROLPARENT lets dialog
  // navigation tab into the children.
  CreateHandle(L"fwContainer", WS_CLIPCHILDREN | extraStyle_, WS_EX_CONTROLPARENT);
}

void Container::PaintBackground(HDC dc, const RECT& area) {
  // The parent's contents are drawn behind this control, including its windowless children. For a
  // container at (50, 20), area {0, 0, 10, 10} becomes {50, 20, 60, 30}, drawn with origin shifted
  // by (-50, -20) so it lands at (0, 0).
  if (parentBackground_ && parent_) {
    POINT origin;
    GetViewportOrgEx(dc, &origin);
    int saved = SaveDC(dc);
    SetViewportOrgEx(dc, origin.x - Left(), origin.y - Top(), nullptr);
    RECT parentArea = area;
    OffsetRect(&parentArea, Left(), Top());
    parent_->PaintContents(dc, parentArea);
    RestoreDC(dc, saved);
  } else {
    WinControl::PaintBackground(dc, area);
  }
  PaintFrame(dc);
}

LRESULT Container::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      // Erasing is skipped because WM_PAINT fills the whole invalid area itself.
      return 1;
    case WM_PAINT: {
      PaintDC paint(handle_);
      RECT client;
      GetClientRect(handle_, &client);
      // Painted off screen and copied in one piece, so that nothing flickers.
      MemoryDC buffer(paint.Get(), client.right, client.bottom);
      PaintContents(buffer.Get(), paint.Area());
      const RECT& a = paint.Area();
      BitBlt(paint.Get(), a.left, a.top, a.right - a.left, a.bottom - a.top, buffer.Get(), a.left, a.top, SRCCOPY);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client;
      GetClientRect(handle_, &client);
      // Printing draws the whole client area straight into the supplied DC, with no buffer.
      PaintContents(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_LBUTTONUP: {
      // This is decided before the base handler runs, because the base clears pressedChild_. The
      // container clicks only when the release was not for a windowless child.
      bool onChild = pressedChild_ || GraphicAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      LRESULT result = WinControl::WndProc(message, wParam, lParam);
      if (!onChild) Click();
      return result;
    }
    case WM_SIZE: {
      RECT client;
      GetClientRect(handle_, &client);
      for (Control* child : children_)
        if (auto* page = dynamic_cast<TabSheet*>(child)) page->SetBounds(0, 0, client.right, client.bottom);
      break;
    }
    default:
      break;
  }
  return WinControl::WndProc(message, wParam, lParam);
}

}  // namespace fw
