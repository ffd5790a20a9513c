// Message routing, painting of windowless controls and the standard and common controls.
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
  return next++;
}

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

bool Contains(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

std::wstring WindowText(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// One item's text of a combo box or a list box, which differ only in their message numbers; both
// answer -1 (CB_ERR, LB_ERR) for an index out of range.
std::wstring ListItemText(HWND list, UINT lengthMessage, UINT textMessage, int index) {
  static_assert(CB_ERR == LB_ERR);
  LRESULT length = SendMessageW(list, lengthMessage, index, 0);
  if (length == LB_ERR) throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(list, textMessage, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

// ---- Control ----

Control::~Control() = default;

void Control::Place(WinControl* parent, const std::wstring& name, int left, int top, int width, int height) {
  name_ = name;
  parent_ = parent;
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
  if (!showHint_ || hint_.empty()) return;
  area.uFlags = TTF_SUBCLASS;
  area.rect = bounds_;
  area.lpszText = const_cast<wchar_t*>(hint_.c_str());
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&area));
  if (windowed && windowed->handle_) {
    window.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    window.lpszText = area.lpszText;
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&window));
  }
}

Form* Control::ParentForm() const {
  const Control* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<Form*>(const_cast<Control*>(c));
}

void Control::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  Invalidate();
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
}
void Control::SetVisible(bool visible) {
  visible_ = visible;
}

bool Control::Showing() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void Control::SetBounds(int left, int top, int width, int height) {
  bounds_ = {left, top, left + width, top + height};
  BoundsChanged();
  if (showHint_) UpdateHintTool();
}

void Control::SetFont(const FontSpec& font) {
  parentFont_ = false;
  font_ = font;
  fontHandle_ = font_.Create();
  FontChanged();
}

void Control::SetFontStyle(bool bold, bool underline) {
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
  if (!parentFont_ || !parent_) return;
  font_ = parent_->font_;
  fontHandle_ = font_.Create();
  FontChanged();
}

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
  if (parent_) {
    Invalidate();
    parent_->RemoveChild(this);
  }
}

void GraphicControl::Invalidate() {
  if (parent_ && parent_->handle_) InvalidateRect(parent_->handle_, &bounds_, FALSE);
}

void GraphicControl::Repaint() {
  Invalidate();
  if (parent_ && parent_->handle_) UpdateWindow(parent_->handle_);
}

void GraphicControl::SetBounds(int left, int top, int width, int height) {
  Invalidate();
  Control::SetBounds(left, top, width, height);
  Invalidate();
}

void GraphicControl::SetVisible(bool visible) {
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
  for (Control* child : children_) child->parent_ = nullptr;
  if (handle_) {
    HWND window = handle_;
    RemoveWindowSubclass(window, SubclassProc, 1);
    RemovePropW(window, kControlProperty);
    handle_ = nullptr;
    DestroyWindow(window);
  }
  if (parent_) parent_->RemoveChild(this);
}

WinControl* WinControl::FromHandle(HWND window) {
  return window ? static_cast<WinControl*>(GetPropW(window, kControlProperty)) : nullptr;
}

void WinControl::CreateHandle(const wchar_t* windowClass, DWORD style, DWORD exStyle, HWND parentWindow) {
  if (parent_) {
    style |= WS_CHILD | WS_CLIPSIBLINGS;
    parentWindow = parent_->handle_;
    id_ = NextControlId();
  }
  if (visible_ && parent_) style |= WS_VISIBLE;
  if (!enabled_) style |= WS_DISABLED;
  HWND window = CreateWindowExW(
      exStyle, windowClass, caption_.c_str(), style, bounds_.left, bounds_.top, Width(), Height(), parentWindow,
      parent_ ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)) : nullptr, App().Instance(), nullptr);
  if (!window) {
    DWORD code = GetLastError();
    throw EOSError(L"Cannot create the window " + name_ + L": " + SysErrorMessage(code), code);
  }
  handle_ = window;
  SetPropW(window, kControlProperty, this);
  SetWindowSubclass(window, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_.get()), FALSE);
}

LRESULT CALLBACK WinControl::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self) {
  auto* control = reinterpret_cast<WinControl*>(self);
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
    return 0;
  }
}

LRESULT WinControl::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefSubclassProc(handle_, message, wParam, lParam);
}

LRESULT WinControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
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
        if (HBRUSH brush = child->CtlColor(reinterpret_cast<HDC>(wParam))) return reinterpret_cast<LRESULT>(brush);
      }
      break;
    case WM_SETCURSOR:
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
      if (HandleMouse(message, wParam, lParam)) return 0;
      break;
    default:
      break;
  }
  return DefaultProc(message, wParam, lParam);
}

bool WinControl::HandleMouse(UINT message, WPARAM, LPARAM lParam) {
  int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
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
    if (!mouseInside_) {
      mouseInside_ = true;
      TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, handle_, 0};
      TrackMouseEvent(&track);
      MouseEnter();
    }
    GraphicControl* hit = GraphicAt(x, y);
    if (hit != hoverChild_) {
      GraphicControl* old = hoverChild_;
      hoverChild_ = hit;
      if (old) old->MouseLeave();
      if (hit) hit->MouseEnter();
    }
    return false;
  }
  GraphicControl* target = pressedChild_ ? pressedChild_ : GraphicAt(x, y);
  if (!target) return false;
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
      bool inside = Contains(target->bounds_, x, y) && target->Showing() && target->Enabled();
      target->MouseUp(ButtonOf(message), cx, cy);
      if (inside && message == WM_LBUTTONUP) target->Click();
      return true;
    }
    case WM_LBUTTONDBLCLK:
      target->DblClick();
      return true;
    default:
      return false;
  }
}

void WinControl::AddChild(Control* child) {
  children_.push_back(child);
}

void WinControl::RemoveChild(Control* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  if (hoverChild_ == child) hoverChild_ = nullptr;
  if (pressedChild_ == child) pressedChild_ = nullptr;
}

GraphicControl* WinControl::GraphicAt(int x, int y) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if ((*it)->Windowed() || !(*it)->visible_ || !(*it)->enabled_) continue;
    if (Contains((*it)->bounds_, x, y)) return static_cast<GraphicControl*>(*it);
  }
  return nullptr;
}

std::wstring WinControl::Caption() const {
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
  const bool losesFocus = !enabled && HoldsFocus();
  EnableWindow(handle_, enabled);
  if (Form* form = ParentForm(); losesFocus && form && form != this) form->FocusFirstControl();
}

void WinControl::SetVisible(bool visible) {
  visible_ = visible;
  if (!handle_) return;
  const bool losesFocus = !visible && HoldsFocus();
  ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
  if (Form* form = ParentForm(); losesFocus && form && form != this) form->FocusFirstControl();
}

bool WinControl::HoldsFocus() const {
  const HWND focus = GetFocus();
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
  for (Control* child : children_) child->ParentFontChanged();
  Invalidate();
}

void WinControl::ParentFontChanged() {
  Control::ParentFontChanged();
}

HBRUSH WinControl::BackgroundBrush() {
  COLORREF color = Color();
  if (!brush_ || brushColor_ != color) {
    brush_.reset(CreateSolidBrush(color));
    brushColor_ = color;
  }
  return brush_.get();
}

HBRUSH WinControl::CtlColor(HDC dc) {
  if (color_ == CLR_INVALID) return nullptr;
  SetBkColor(dc, color_);
  SetTextColor(dc, font_.color);
  return BackgroundBrush();
}

void WinControl::PaintBackground(HDC dc, const RECT& area) {
  SetBkColor(dc, Color());
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
}

void WinControl::PaintContents(HDC dc, const RECT& area) {
  PaintBackground(dc, area);
  POINT origin;
  GetViewportOrgEx(dc, &origin);
  for (Control* child : children_) {
    if (child->Windowed() || !child->visible_) continue;
    RECT overlap;
    if (!IntersectRect(&overlap, &area, &child->bounds_)) continue;
    int saved = SaveDC(dc);
    SetViewportOrgEx(dc, origin.x + child->Left(), origin.y + child->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, child->Width(), child->Height());
    static_cast<GraphicControl*>(child)->Paint(dc);
    RestoreDC(dc, saved);
  }
}

// ---- Container ----

void Container::CreateWindowed() {
  CreateHandle(L"fwContainer", WS_CLIPCHILDREN | extraStyle_, WS_EX_CONTROLPARENT);
}

void Container::PaintBackground(HDC dc, const RECT& area) {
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
      PaintContents(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_LBUTTONUP: {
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

// ---- Label ----

void Label::SetCaption(const std::wstring& caption) {
  if (caption == caption_) return;
  Invalidate();
  caption_ = caption;
  AdjustBounds();
  Invalidate();
}

void Label::SetTransparent(bool value) {
  transparent_ = value;
  Invalidate();
}

void Label::SetWordWrap(bool value) {
  wordWrap_ = value;
  AdjustBounds();
  Invalidate();
}

void Label::SetAutoSize(bool value) {
  autoSize_ = value;
  AdjustBounds();
}

void Label::SetAlignment(Alignment value) {
  alignment_ = value;
  Invalidate();
}

void Label::SetEllipsis(Ellipsis value) {
  ellipsis_ = value;
  Invalidate();
}

namespace {

// The text that DrawText shows of `text` on one line of `width` with the ellipsis of `flags`.
std::wstring ShortenedLine(HDC dc, const std::wstring& text, int width, UINT flags) {
  RECT r = {0, 0, width, 0};
  // DrawText may write the shortened text and a terminator in place of the text.
  std::wstring shown = text + std::wstring(5, L'\0');
  DrawTextW(dc, shown.data(), static_cast<int>(text.size()), &r, flags | DT_MODIFYSTRING | DT_CALCRECT | DT_SINGLELINE);
  return shown.substr(0, shown.find(L'\0'));
}

// A path's folder and file name, as two lines show them. A root folder keeps its backslash ("C:\"),
// others lose it, so that the shortening keeps the last folder's name.
struct PathLines {
  std::wstring folder, name;
};
PathLines SplitPathLines(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return {L"", path};
  std::wstring folder = path.substr(0, slash);
  if (folder.empty() || folder.back() == L':' || folder.back() == L'\\') folder = path.substr(0, slash + 1);
  return {folder, path.substr(slash + 1)};
}

constexpr UINT kFolderLine = DT_PATH_ELLIPSIS | DT_END_ELLIPSIS;
constexpr UINT kNameLine = DT_END_ELLIPSIS;

}  // namespace

std::wstring Label::ShownCaption() const {
  if (ellipsis_ == Ellipsis::None || wordWrap_) return caption_;
  WindowDC screen(nullptr);
  SelectGuard font(screen.Get(), fontHandle_.get());
  if (ellipsis_ == Ellipsis::PathOnTwoLines) {
    const PathLines lines = SplitPathLines(caption_);
    return ShortenedLine(screen.Get(), lines.folder, Width(), DT_EXPANDTABS | kFolderLine) + L"\n" +
           ShortenedLine(screen.Get(), lines.name, Width(), DT_EXPANDTABS | kNameLine);
  }
  return ShortenedLine(screen.Get(), caption_, Width(), DrawTextFlags());
}

int Label::CaptionWidth() const {
  WindowDC screen(nullptr);
  SelectGuard font(screen.Get(), fontHandle_.get());
  RECT r = {0, 0, 0, 0};
  DrawTextW(screen.Get(), caption_.c_str(), static_cast<int>(caption_.size()), &r,
            DT_EXPANDTABS | DT_SINGLELINE | DT_CALCRECT);
  return r.right - r.left;
}

void Label::FontChanged() {
  Invalidate();
  AdjustBounds();
  Invalidate();
}

UINT Label::DrawTextFlags() const {
  UINT flags = DT_EXPANDTABS;
  flags |= wordWrap_ ? DT_WORDBREAK : 0;
  if (alignment_ == Alignment::Right) flags |= DT_RIGHT;
  if (alignment_ == Alignment::Center) flags |= DT_CENTER;
  if (!wordWrap_ && ellipsis_ == Ellipsis::End) flags |= DT_END_ELLIPSIS;
  if (!wordWrap_ && ellipsis_ == Ellipsis::Path) flags |= DT_PATH_ELLIPSIS | DT_END_ELLIPSIS;
  return flags;
}

void Label::DoDrawText(HDC dc, RECT& rect, UINT flags) {
  if (ellipsis_ != Ellipsis::PathOnTwoLines || wordWrap_) {
    DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &rect, flags);
    return;
  }
  const PathLines lines = SplitPathLines(caption_);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  RECT line = rect;
  line.bottom = line.top + metrics.tmHeight;
  DrawTextW(dc, lines.folder.c_str(), static_cast<int>(lines.folder.size()), &line, flags | DT_SINGLELINE | kFolderLine);
  OffsetRect(&line, 0, metrics.tmHeight);
  DrawTextW(dc, lines.name.c_str(), static_cast<int>(lines.name.size()), &line, flags | DT_SINGLELINE | kNameLine);
}

void Label::AdjustBounds() {
  if (!autoSize_ || !parent_) return;
  WindowDC screen(nullptr);
  SelectGuard font(screen.Get(), fontHandle_.get());
  RECT r = {0, 0, wordWrap_ ? Width() : 0, 0};
  std::wstring text = caption_.empty() ? L" " : caption_;
  DrawTextW(screen.Get(), text.c_str(), static_cast<int>(text.size()), &r, DrawTextFlags() | DT_CALCRECT);
  int width = wordWrap_ ? Width() : r.right;
  int left = Left();
  if (!wordWrap_ && alignment_ == Alignment::Right) left = bounds_.right - width;
  SetBounds(left, Top(), width, r.bottom);
}

void Label::Paint(HDC dc) {
  RECT r = {0, 0, Width(), Height()};
  if (!transparent_) {
    SetBkColor(dc, Color());
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  }
  SelectGuard font(dc, fontHandle_.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled_ ? font_.color : GetSysColor(COLOR_GRAYTEXT));
  DoDrawText(dc, r, DrawTextFlags());
}

// ---- Image, Bevel ----

void Image::SetPicture(Picture picture) {
  picture_ = std::move(picture);
  Invalidate();
}

void Image::SetStretch(bool value) {
  stretch_ = value;
  Invalidate();
}

void Image::Paint(HDC dc) {
  RECT r = {0, 0, Width(), Height()};
  picture_.Draw(dc, r, stretch_);
}

void Bevel::SetShape(Shape shape) {
  shape_ = shape;
  Invalidate();
}

void Bevel::Paint(HDC dc) {
  RECT r = {0, 0, Width(), Height()};
  switch (shape_) {
    case Shape::Box:
      DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
      break;
    case Shape::Frame:
      DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
      break;
    case Shape::TopLine:
      DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
      break;
    case Shape::BottomLine:
      r.top = r.bottom - 2;
      DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
      break;
  }
}

// ---- Panel, GroupBox, pages ----

void Panel::SetBevel(BevelKind bevel) {
  bevel_ = bevel;
  Invalidate();
}

void Panel::PaintFrame(HDC dc) {
  RECT r = {0, 0, Width(), Height()};
  if (bevel_ == BevelKind::Raised) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  if (bevel_ == BevelKind::Lowered) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  if (!caption_.empty()) {
    SelectGuard font(dc, fontHandle_.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, font_.color);
    DrawTextW(dc, caption_.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void GroupBox::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  Invalidate();
}

void GroupBox::PaintFrame(HDC dc) {
  SelectGuard font(dc, fontHandle_.get());
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  RECT frame = {0, metrics.tmHeight / 2, Width(), Height()};
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (caption_.empty()) return;
  RECT text = {8, 0, Width() - 8, metrics.tmHeight};
  DrawTextW(dc, caption_.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
  InflateRect(&text, 2, 0);
  SetBkColor(dc, Color());
  SetTextColor(dc, font_.color);
  SetBkMode(dc, OPAQUE);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &text, nullptr, 0, nullptr);
  InflateRect(&text, -2, 0);
  DrawTextW(dc, caption_.c_str(), -1, &text, DT_SINGLELINE);
}

void TabSheet::CreateWindowed() {
  auto* pages = dynamic_cast<PageControl*>(parent_);
  if (!pages) throw Exception(L"A page must be placed on a page control: " + name_);
  bounds_ = {0, 0, pages->Width(), pages->Height()};
  visible_ = pages->active_ == nullptr;
  Container::CreateWindowed();
  if (!pages->active_) pages->active_ = this;
}

void PageControl::SetActivePage(TabSheet& page) {
  active_ = &page;
  for (Control* child : children_)
    if (auto* sheet = dynamic_cast<TabSheet*>(child)) sheet->SetVisible(sheet == &page);
}

int PageControl::PageCount() const {
  return static_cast<int>(
      std::count_if(children_.begin(), children_.end(), [](Control* c) { return dynamic_cast<TabSheet*>(c); }));
}

// ---- Button ----

void Button::CreateWindowed() {
  CreateHandle(L"BUTTON", WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0);
}

void Button::SetDefault(bool value) {
  default_ = value;
  if (handle_) SendMessageW(handle_, BM_SETSTYLE, value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void Button::Click() {
  if (modalResult_ != 0)
    if (Form* form = ParentForm()) form->SetModalResult(modalResult_);
  Control::Click();
}

void Button::Command(WORD code) {
  if (code == BN_CLICKED) Click();
}

// ---- CheckBox, RadioButton ----

void CheckBox::CreateWindowed() {
  CreateHandle(L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0);
  if (checked_) SendMessageW(handle_, BM_SETCHECK, BST_CHECKED, 0);
}

bool CheckBox::Checked() const {
  return handle_ ? SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED : checked_;
}

void CheckBox::SetChecked(bool value) {
  if (value == Checked()) return;
  checked_ = value;
  if (handle_) SendMessageW(handle_, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
  Click();
}

void CheckBox::Command(WORD code) {
  if (code != BN_CLICKED) return;
  checked_ = Checked();
  Click();
}

HBRUSH CheckBox::CtlColor(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, font_.color);
  return parent_ ? parent_->BackgroundBrush() : nullptr;
}

// As in a dialog, Tab stops at the checked button of a group only and the arrow keys move within
// the group; a tab stop on every button would also let the focus land on an unchecked one.
void RadioButton::CreateWindowed() {
  CreateHandle(L"BUTTON", (checked_ ? WS_TABSTOP : 0) | BS_RADIOBUTTON, 0);
  if (checked_) SendMessageW(handle_, BM_SETCHECK, BST_CHECKED, 0);
}

void RadioButton::SetChecked(bool value) {
  if (value == Checked()) return;
  checked_ = value;
  if (handle_) {
    SendMessageW(handle_, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    const LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
    SetWindowLongPtrW(handle_, GWL_STYLE, value ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  }
  if (!value) return;
  if (parent_)
    for (Control* sibling : parent_->Controls())
      if (auto* radio = dynamic_cast<RadioButton*>(sibling); radio && radio != this) radio->SetChecked(false);
  Click();
}

void RadioButton::Command(WORD code) {
  if (code == BN_CLICKED) SetChecked(true);
}

// ---- ComboBox, ListBox ----

void ComboBox::CreateWindowed() {
  DWORD style = WS_TABSTOP | WS_VSCROLL | (style_ == Style::DropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN) |
                (sorted_ ? CBS_SORT : 0);
  int height = Height();
  bounds_.bottom = bounds_.top + height + 200;  // the window includes the dropped-down list
  CreateHandle(WC_COMBOBOXW, style, 0);
  bounds_.bottom = bounds_.top + height;
}

void ComboBox::AddItem(const std::wstring& text) {
  SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
void ComboBox::Clear() {
  SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
}
int ComboBox::Count() const {
  return static_cast<int>(SendMessageW(handle_, CB_GETCOUNT, 0, 0));
}

std::wstring ComboBox::Item(int index) const {
  return ListItemText(handle_, CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
}

int ComboBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(handle_, CB_GETCURSEL, 0, 0));
}
void ComboBox::SetItemIndex(int index) {
  SendMessageW(handle_, CB_SETCURSEL, index, 0);
}

int ComboBox::IndexOf(const std::wstring& text) const {
  for (int i = 0; i < Count(); ++i)
    if (Item(i) == text) return i;
  return -1;
}

std::wstring ComboBox::Caption() const {
  int index = ItemIndex();
  return index >= 0 ? Item(index) : WinControl::Caption();
}

void ComboBox::Command(WORD code) {
  if (code == CBN_SELCHANGE && OnChange) OnChange(*this);
}

void ListBox::CreateWindowed() {
  CreateHandle(L"LISTBOX",
               WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | (sorted_ ? LBS_SORT : 0),
               WS_EX_CLIENTEDGE);
}

// A list box never widens what it can scroll to by itself: without this, a line longer than the
// box (a path in a report) is cut off with no way to read the rest.
void ListBox::AddItem(const std::wstring& text) {
  SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  WindowDC dc(handle_);
  SelectGuard font(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageW(handle_, WM_GETFONT, 0, 0)));
  SIZE size = {};
  if (!GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size)) return;
  // The list box draws its items a few pixels in from the left edge.
  const int itemMargin = 6;
  if (size.cx + itemMargin > widestItem_) {
    widestItem_ = size.cx + itemMargin;
    SendMessageW(handle_, LB_SETHORIZONTALEXTENT, widestItem_, 0);
  }
}
void ListBox::Clear() {
  SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
  widestItem_ = 0;
  SendMessageW(handle_, LB_SETHORIZONTALEXTENT, 0, 0);
}
int ListBox::Count() const {
  return static_cast<int>(SendMessageW(handle_, LB_GETCOUNT, 0, 0));
}

std::wstring ListBox::Item(int index) const {
  return ListItemText(handle_, LB_GETTEXTLEN, LB_GETTEXT, index);
}

int ListBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(handle_, LB_GETCURSEL, 0, 0));
}
void ListBox::SetItemIndex(int index) {
  SendMessageW(handle_, LB_SETCURSEL, index, 0);
}

void ListBox::Command(WORD code) {
  if (code == LBN_SELCHANGE) Click();
  if (code == LBN_DBLCLK) DblClick();
}

HBRUSH ListBox::CtlColor(HDC dc) {
  if (color_ == CLR_INVALID) return nullptr;
  SetBkColor(dc, color_);
  SetTextColor(dc, font_.color);
  return BackgroundBrush();
}

// ---- ProgressBar, Memo ----

void ProgressBar::CreateWindowed() {
  CreateHandle(PROGRESS_CLASSW, PBS_SMOOTH, 0);
  SendMessageW(handle_, PBM_SETRANGE32, 0, max_);
  SendMessageW(handle_, PBM_SETPOS, position_, 0);
}

std::wstring ProgressBar::PercentText() const {
  int percent = max_ > 0 ? static_cast<int>(static_cast<long long>(Position()) * 100 / max_) : 0;
  return std::to_wstring(percent) + L"%";
}

LRESULT ProgressBar::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = WinControl::WndProc(message, wParam, lParam);
  if (message == WM_PAINT && showPercent_) {
    // Drawn over the bar the control has just painted.
    WindowDC dc(handle_);
    RECT r;
    GetClientRect(handle_, &r);
    SelectGuard font(dc.Get(), fontHandle_.get());
    SetBkMode(dc.Get(), TRANSPARENT);
    SetTextColor(dc.Get(), font_.color);
    std::wstring text = PercentText();
    DrawTextW(dc.Get(), text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  return result;
}

void ProgressBar::SetShowPercent(bool value) {
  showPercent_ = value;
  Invalidate();
}

int ProgressBar::Position() const {
  return handle_ ? static_cast<int>(SendMessageW(handle_, PBM_GETPOS, 0, 0)) : position_;
}

void ProgressBar::SetPosition(int value) {
  position_ = std::clamp(value, 0, max_);
  if (handle_) SendMessageW(handle_, PBM_SETPOS, position_, 0);
  if (showPercent_) Invalidate();
}

void ProgressBar::SetMax(int value) {
  max_ = value;
  if (handle_) SendMessageW(handle_, PBM_SETRANGE32, 0, max_);
  if (position_ > max_) SetPosition(max_);
}

void Memo::CreateWindowed() {
  DWORD style =
      WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | (readOnly_ ? ES_READONLY : 0) | (wordWrap_ ? 0 : ES_AUTOHSCROLL);
  if (scrollBars_ == ScrollBars::Vertical || scrollBars_ == ScrollBars::Both) style |= WS_VSCROLL;
  if (scrollBars_ == ScrollBars::Horizontal || scrollBars_ == ScrollBars::Both) style |= WS_HSCROLL;
  CreateHandle(L"EDIT", style, WS_EX_CLIENTEDGE);
}

void Memo::SetReadOnly(bool value) {
  readOnly_ = value;
  if (handle_) SendMessageW(handle_, EM_SETREADONLY, value, 0);
}

void Memo::AddLine(const std::wstring& line) {
  std::wstring text = Caption();
  if (!text.empty() && text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") != 0) text += L"\r\n";
  text += line + L"\r\n";
  SetCaption(text);
}

int Memo::LineCount() const {
  std::wstring text = Caption();
  if (text.empty()) return 0;
  int lines = 1;
  for (size_t pos = text.find(L"\r\n"); pos != std::wstring::npos; pos = text.find(L"\r\n", pos + 2)) ++lines;
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0) --lines;
  return lines;
}

std::wstring Memo::Line(int index) const {
  std::wstring text = Caption();
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t next = text.find(L"\r\n", start);
    if (next == std::wstring::npos) throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
    start = next + 2;
  }
  size_t end = text.find(L"\r\n", start);
  return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

HBRUSH Memo::CtlColor(HDC dc) {
  // A read-only edit asks with WM_CTLCOLORSTATIC and would take the parent's colour otherwise.
  SetBkColor(dc, color_ == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : color_);
  SetTextColor(dc, font_.color);
  if (color_ == CLR_INVALID) return GetSysColorBrush(COLOR_WINDOW);
  return BackgroundBrush();
}

// ---- ListView, CheckListBox ----

void ListView::CreateWindowed() {
  DWORD style = WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | (header_ ? 0 : LVS_NOCOLUMNHEADER) |
                (readOnly_ ? 0 : LVS_EDITLABELS);
  CreateHandle(WC_LISTVIEWW, style, WS_EX_CLIENTEDGE);
  // A text cut off by its column shows whole in a tip while the mouse rests on it.
  DWORD ex =
      extraExStyle_ | LVS_EX_LABELTIP | (rowSelect_ ? LVS_EX_FULLROWSELECT : 0) | (gridLines_ ? LVS_EX_GRIDLINES : 0);
  SendMessageW(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
}

LRESULT ListView::Notify(NMHDR* header) {
  if (header->code == NM_CLICK) Click();
  if (header->code == NM_DBLCLK) DblClick();
  return 0;
}

void ListView::AddColumn(const std::wstring& caption, int width) {
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = const_cast<wchar_t*>(caption.c_str());
  column.cx = width;
  SendMessageW(handle_, LVM_INSERTCOLUMNW, ColumnCount(), reinterpret_cast<LPARAM>(&column));
}

void ListView::SetColumnCaption(int index, const std::wstring& caption) {
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT;
  column.pszText = const_cast<wchar_t*>(caption.c_str());
  SendMessageW(handle_, LVM_SETCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

int ListView::ColumnCount() const {
  HWND header = reinterpret_cast<HWND>(SendMessageW(handle_, LVM_GETHEADER, 0, 0));
  return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int ListView::ColumnWidth(int index) const {
  return static_cast<int>(SendMessageW(handle_, LVM_GETCOLUMNWIDTH, index, 0));
}

int ListView::RowWidth() const {
  RECT client = {};
  GetClientRect(handle_, &client);
  int width = client.right - client.left;
  const bool scrollBarShown = (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_VSCROLL) != 0;
  const int perPage = static_cast<int>(SendMessageW(handle_, LVM_GETCOUNTPERPAGE, 0, 0));
  if (!scrollBarShown && Count() > perPage) width -= GetSystemMetrics(SM_CXVSCROLL);
  return std::max(width, 0);
}

void ListView::FitColumns(int fillColumn) {
  const int count = ColumnCount();
  if (fillColumn < 0 || fillColumn >= count) return;
  // The space a cell and a heading keep around their text.
  constexpr int kPadding = 16;
  auto textWidth = [this](const std::wstring& text) {
    return static_cast<int>(SendMessageW(handle_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
  };
  std::vector<int> present, fitted;
  int presentTotal = 0, fittedOthers = 0;
  for (int column = 0; column < count; ++column) {
    present.push_back(ColumnWidth(column));
    presentTotal += present.back();
    wchar_t heading[256] = {};
    LVCOLUMNW info = {};
    info.mask = LVCF_TEXT;
    info.pszText = heading;
    info.cchTextMax = 256;
    SendMessageW(handle_, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
    int widest = textWidth(heading);
    for (const ListItem& item : items_) {
      const std::wstring& text = column == 0 ? item.caption
                                 : static_cast<size_t>(column - 1) < item.subItems.size()
                                     ? item.subItems[static_cast<size_t>(column - 1)]
                                     : std::wstring();
      widest = std::max(widest, textWidth(text));
    }
    fitted.push_back(widest + kPadding);
    if (column != fillColumn) fittedOthers += fitted.back();
  }
  const int available = RowWidth();
  if (presentTotal <= 0) return;
  std::vector<int> widths(fitted);
  widths[static_cast<size_t>(fillColumn)] = available - fittedOthers;
  const int fillShare =
      static_cast<int>(static_cast<int64_t>(present[static_cast<size_t>(fillColumn)]) * available / presentTotal);
  if (widths[static_cast<size_t>(fillColumn)] < fillShare) {
    int used = 0;
    for (int column = 0; column < count; ++column) {
      const size_t i = static_cast<size_t>(column);
      widths[i] = column + 1 < count ? static_cast<int>(static_cast<int64_t>(present[i]) * available / presentTotal)
                                     : available - used;
      used += widths[i];
    }
  }
  for (int column = 0; column < count; ++column)
    SendMessageW(handle_, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(widths[static_cast<size_t>(column)], 0));
}

int ListView::AddItem(const ListItem& item) {
  LVITEMW row = {};
  row.mask = LVIF_TEXT | LVIF_PARAM;
  row.iItem = Count();
  row.pszText = const_cast<wchar_t*>(item.caption.c_str());
  row.lParam = static_cast<LPARAM>(items_.size());
  items_.push_back(item);
  int index = static_cast<int>(SendMessageW(handle_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
  for (size_t i = 0; i < item.subItems.size(); ++i) {
    LVITEMW cell = {};
    cell.iSubItem = static_cast<int>(i + 1);
    cell.pszText = const_cast<wchar_t*>(item.subItems[i].c_str());
    SendMessageW(handle_, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&cell));
  }
  return index;
}

void ListView::Clear() {
  SendMessageW(handle_, LVM_DELETEALLITEMS, 0, 0);
  items_.clear();
}

int ListView::Count() const {
  return static_cast<int>(SendMessageW(handle_, LVM_GETITEMCOUNT, 0, 0));
}

ListItem ListView::Item(int index) const {
  LVITEMW row = {};
  row.mask = LVIF_PARAM;
  row.iItem = index;
  if (!SendMessageW(handle_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&row)) || row.lParam < 0 ||
      static_cast<size_t>(row.lParam) >= items_.size())
    throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
  return items_[static_cast<size_t>(row.lParam)];
}

int ListView::ItemIndex() const {
  return static_cast<int>(SendMessageW(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ListView::SetItemIndex(int index) {
  LVITEMW state = {};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = 0;
  SendMessageW(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  if (index < 0) return;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(handle_, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
}

namespace {
struct SortContext {
  const std::function<int(const ListItem&, const ListItem&)>* compare;
  const std::vector<ListItem>* items;
  std::exception_ptr error;
};

// Runs inside the list view: an exception is carried out, never thrown through it.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM data) {
  auto* context = reinterpret_cast<SortContext*>(data);
  if (context->error) return 0;
  try {
    return (*context->compare)((*context->items)[static_cast<size_t>(a)], (*context->items)[static_cast<size_t>(b)]);
  } catch (...) {
    context->error = std::current_exception();
    return 0;
  }
}
}  // namespace

void ListView::Sort(const std::function<int(const ListItem& a, const ListItem& b)>& compare) {
  SortContext context{&compare, &items_, nullptr};
  SendMessageW(handle_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context), reinterpret_cast<LPARAM>(CompareRows));
  if (context.error) std::rethrow_exception(context.error);
}

CheckListBox::CheckListBox() {
  header_ = false;
  extraExStyle_ = LVS_EX_CHECKBOXES;
}

void CheckListBox::CreateWindowed() {
  ListView::CreateWindowed();
  BoundsChanged();
}

void CheckListBox::BoundsChanged() {
  if (!handle_) return;
  if (ColumnCount() == 0) ListView::AddColumn(L"", 100);
  RECT client;
  GetClientRect(handle_, &client);
  SendMessageW(handle_, LVM_SETCOLUMNWIDTH, 0, client.right);
}

void CheckListBox::AddItem(const std::wstring& text, bool checked) {
  int index = ListView::AddItem(ListItem{text, {}, 0});
  SetChecked(index, checked);
}

bool CheckListBox::Checked(int index) const {
  return ((SendMessageW(handle_, LVM_GETITEMSTATE, index, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1;
}

void CheckListBox::SetChecked(int index, bool value) {
  LVITEMW state = {};
  state.stateMask = LVIS_STATEIMAGEMASK;
  state.state = INDEXTOSTATEIMAGEMASK(value ? 2 : 1);
  SendMessageW(handle_, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
}

}  // namespace fw
