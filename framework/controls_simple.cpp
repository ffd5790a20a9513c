// Windowless controls (labels, pictures, bevels), the containers a form lays out, and the standard
// controls that show one state or one text.
#include <algorithm>

#include "controls.h"
#include "forms.h"
#include "sysutils.h"

namespace fw {

// ---- Label ----

void Label::SetCaption(const std::wstring& caption) {
  // An unchanged caption costs no repaint or resize.
  if (caption == caption_) return;
  // Invalidated before and after, because AdjustBounds may move or resize the label and both the
  // old and the new area must be repainted.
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
  // Word wrap changes how the size is measured, so the bounds are worked out again.
  AdjustBounds();
  Invalidate();
}

void Label::SetAutoSize(bool value) {
  autoSize_ = value;
  // Turning auto-size off keeps the current bounds, since AdjustBounds then returns at once.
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
  // With height 0 and DT_CALCRECT only the width limits the line.
  RECT r = {0, 0, width, 0};
  // DrawText may write the shortened text and a terminator in place of the text.
  std::wstring shown = text + std::wstring(5, L'\0');
  DrawTextW(dc, shown.data(), static_cast<int>(text.size()), &r, flags | DT_MODIFYSTRING | DT_CALCRECT | DT_SINGLELINE);
  // The shown text ends at the first null; when nothing was shortened, the text is unchanged and
  // the padding ends it.
  return shown.substr(0, shown.find(L'\0'));
}

// A path's folder and file name, as two lines show them. A root folder keeps its backslash ("C:\"),
// others lose it, so that the shortening keeps the last folder's name.
struct PathLines {
  std::wstring folder, name;
};
// Examples: "C:\dir\file.txt" gives "C:\dir" and "file.txt"; "C:\file.txt" gives "C:\" and
// "file.txt"; "\file" gives "\" and "file"; a text with no backslash gives an empty folder and the
// whole text as the name.
PathLines SplitPathLines(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return {L"", path};
  std::wstring folder = path.substr(0, slash);
  if (folder.empty() || folder.back() == L':' || folder.back() == L'\\') folder = path.substr(0, slash + 1);
  return {folder, path.substr(slash + 1)};
}

// The folder line is shortened in the middle of the path and, if still too long, at its end; the
// name line is shortened only at its end.
constexpr UINT kFolderLine = DT_PATH_ELLIPSIS | DT_END_ELLIPSIS;
constexpr UINT kNameLine = DT_END_ELLIPSIS;

}  // namespace

std::wstring Label::ShownCaption() const {
  // Wrapped text, or text with no ellipsis, is shown as it is.
  if (ellipsis_ == Ellipsis::None || wordWrap_) return caption_;
  // A screen DC with the label's font allows measuring outside painting.
  WindowDC screen(nullptr);
  SelectGuard font(screen.Get(), fontHandle_.get());
  if (ellipsis_ == Ellipsis::PathOnTwoLines) {
    const PathLines lines = SplitPathLines(caption_);
    // Folder and name are shortened separately and joined by a newline, matching the two lines
    // DoDrawText draws.
    return ShortenedLine(screen.Get(), lines.folder, Width(), DT_EXPANDTABS | kFolderLine) + L"\n" +
           ShortenedLine(screen.Get(), lines.name, Width(), DT_EXPANDTABS | kNameLine);
  }
  return ShortenedLine(screen.Get(), caption_, Width(), DrawTextFlags());
}

// The width of the whole caption on one line, with tabs expanded, not limited by the label's
// width.
int Label::CaptionWidth() const {
  WindowDC screen(nullptr);
  SelectGuard font(screen.Get(), fontHandle_.get());
  RECT r = {0, 0, 0, 0};
  DrawTextW(screen.Get(), caption_.c_str(), static_cast<int>(caption_.size()), &r,
            DT_EXPANDTABS | DT_SINGLELINE | DT_CALCRECT);
  return r.right - r.left;
}

void Label::FontChanged() {
  // A new font can change the size, so this invalidates before and after as SetCaption does.
  Invalidate();
  AdjustBounds();
  Invalidate();
}

UINT Label::DrawTextFlags() const {
  UINT flags = DT_EXPANDTABS;
  flags |= wordWrap_ ? DT_WORDBREAK : 0;
  if (alignment_ == Alignment::Right) flags |= DT_RIGHT;
  if (alignment_ == Alignment::Center) flags |= DT_CENTER;
  // With word wrap on, End and Path add no flag. PathOnTwoLines adds none either; DoDrawText
  // handles it.
  if (!wordWrap_ && ellipsis_ == Ellipsis::End) flags |= DT_END_ELLIPSIS;
  if (!wordWrap_ && ellipsis_ == Ellipsis::Path) flags |= DT_PATH_ELLIPSIS | DT_END_ELLIPSIS;
  return flags;
}

void Label::DoDrawText(HDC dc, RECT& rect, UINT flags) {
  // The two-line path draws each part in a rectangle one line high, the second directly below the
  // first, each with its own ellipsis, and the caller's alignment flags still apply.
  if (ellipsis_ != Ellipsis::PathOnTwoLines || wordWrap_) {
    DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &rect, flags);
    return;
  }
  const PathLines lines = SplitPathLines(caption_);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  RECT line = rect;
  line.bottom = line.top + metrics.tmHeight;
  DrawTextW(dc, lines.folder.c_str(), static_cast<int>(lines.folder.size()), &line,
            flags | DT_SINGLELINE | kFolderLine);
  OffsetRect(&line, 0, metrics.tmHeight);
  DrawTextW(dc, lines.name.c_str(), static_cast<int>(lines.name.size()), &line, flags | DT_SINGLELINE | kNameLine);
}

// Sizes the label to its text: without wrap both width and height come from the text, with wrap
// the width stays and the height follows the wrapped lines. Nothing happens without auto-size or a
// parent.
void Label::AdjustBounds() {
  if (!autoSize_ || !parent_) return;
  WindowDC screen(nullptr);
  SelectGuard font(screen.Get(), fontHandle_.get());
  RECT r = {0, 0, wordWrap_ ? Width() : 0, 0};
  // An empty caption is measured as a space so that the label keeps one line's height instead of
  // collapsing to 0.
  std::wstring text = caption_.empty() ? L" " : caption_;
  DrawTextW(screen.Get(), text.c_str(), static_cast<int>(text.size()), &r, DrawTextFlags() | DT_CALCRECT);
  int width = wordWrap_ ? Width() : r.right;
  int left = Left();
  // A right-aligned label keeps its right edge: with right 200 and a text width of 80, the left
  // becomes 120.
  if (!wordWrap_ && alignment_ == Alignment::Right) left = bounds_.right - width;
  SetBounds(left, Top(), width, r.bottom);
}

void Label::Paint(HDC dc) {
  RECT r = {0, 0, Width(), Height()};
  if (!transparent_) {
    SetBkColor(dc, Color());
    // ExtTextOut with ETO_OPAQUE and no text fills the rectangle with the background colour.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  }
  SelectGuard font(dc, fontHandle_.get());
  // The text itself is drawn with a transparent background so that the fill, or the parent's
  // pixels, shows behind it.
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
  // Picture::Draw gets the whole control and the stretch setting.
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
      // The rectangle is cut to its last 2 pixels and its top edge drawn, so the etched line sits
      // at the bottom.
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
    // A length of -1 measures to the terminator; the caption is centred both ways.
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
  // The frame starts half a text height down, so its top line runs through the middle of the
  // caption.
  RECT frame = {0, metrics.tmHeight / 2, Width(), Height()};
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (caption_.empty()) return;
  RECT text = {8, 0, Width() - 8, metrics.tmHeight};
  // DT_CALCRECT shrinks the rectangle to the caption's size, e.g. 8 to 68 for a caption 60 pixels
  // wide.
  DrawTextW(dc, caption_.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
  // Widened by 2 pixels on each side and filled with the background, the rectangle breaks the
  // frame line behind the text; it is then narrowed back and the text drawn in it.
  InflateRect(&text, 2, 0);
  SetBkColor(dc, Color());
  SetTextColor(dc, font_.color);
  SetBkMode(dc, OPAQUE);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &text, nullptr, 0, nullptr);
  InflateRect(&text, -2, 0);
  DrawTextW(dc, caption_.c_str(), -1, &text, DT_SINGLELINE);
}

void TabSheet::CreateWindowed() {
  // A sheet must be a child of a PageControl and covers the whole control. The first sheet created
  // becomes the visible, active page; later ones start hidden.
  auto* pages = dynamic_cast<PageControl*>(parent_);
  if (!pages) throw Exception(L"A page must be placed on a page control: " + name_);
  bounds_ = {0, 0, pages->Width(), pages->Height()};
  visible_ = pages->active_ == nullptr;
  Container::CreateWindowed();
  if (!pages->active_) pages->active_ = this;
}

void PageControl::SetActivePage(TabSheet& page) {
  // Shows only the given page and hides every other sheet; other children are left alone.
  active_ = &page;
  for (Control* child : children_)
    if (auto* sheet = dynamic_cast<TabSheet*>(child)) sheet->SetVisible(sheet == &page);
}

int PageControl::PageCount() const {
  // Only children that are TabSheets count.
  return static_cast<int>(
      std::count_if(children_.begin(), children_.end(), [](Control* c) { return dynamic_cast<TabSheet*>(c); }));
}

// ---- Button ----

void Button::CreateWindowed() {
  CreateHandle(L"BUTTON", WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0);
}

void Button::SetDefault(bool value) {
  default_ = value;
  // Before the window exists only the flag is stored, and CreateWindowed uses it; TRUE redraws the
  // button.
  if (handle_) SendMessageW(handle_, BM_SETSTYLE, value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void Button::Click() {
  // A nonzero modal result reaches the form before the click handlers run, and ShowModal's loop
  // acts on it on its next pass.
  if (modalResult_ != 0)
    if (Form* form = ParentForm()) form->SetModalResult(modalResult_);
  Control::Click();
}

void Button::Command(WORD code) {
  if (code == BN_CLICKED) Click();
}

// ---- CheckBox, RadioButton ----

void CheckBox::CreateWindowed() {
  // BS_AUTOCHECKBOX toggles itself on a click, and Command then reads the new state back.
  CreateHandle(L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0);
  if (checked_) SendMessageW(handle_, BM_SETCHECK, BST_CHECKED, 0);
}

bool CheckBox::Checked() const {
  // Once the window exists it holds the state; checked_ only mirrors it.
  return handle_ ? SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED : checked_;
}

void CheckBox::SetChecked(bool value) {
  // A change made in code also raises Click, as a user click does; setting the same value raises
  // nothing.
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
  // The transparent background and the parent's brush make the box match its parent's colour.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, font_.color);
  return parent_ ? parent_->BackgroundBrush() : nullptr;
}

// As in a dialog, Tab stops at the checked button of a group only and the arrow keys move within
// the group; a tab stop on every button would also let the focus land on an unchecked one.
void RadioButton::CreateWindowed() {
  // BS_RADIOBUTTON never checks itself, so Command and SetChecked do all the checking.
  CreateHandle(L"BUTTON", (checked_ ? WS_TABSTOP : 0) | BS_RADIOBUTTON, 0);
  if (checked_) SendMessageW(handle_, BM_SETCHECK, BST_CHECKED, 0);
}

// Checking one button unchecks every other RadioButton with the same parent and moves the tab stop
// to it. Siblings are called with false, which returns before the loop, so nothing cascades and
// unchecking raises no click.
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
  // A click on a button that is already checked changes nothing and raises no Click.
  if (code == BN_CLICKED) SetChecked(true);
}

// ---- ProgressBar, Memo ----

void ProgressBar::CreateWindowed() {
  CreateHandle(PROGRESS_CLASSW, PBS_SMOOTH, 0);
  // The range is set before the position, so a position above the default range of 100 is not cut
  // to it.
  SendMessageW(handle_, PBM_SETRANGE32, 0, max_);
  SendMessageW(handle_, PBM_SETPOS, position_, 0);
}

std::wstring ProgressBar::PercentText() const {
  // The 64-bit product cannot overflow: 37 of 150 gives 3700 / 150 = 24%. A max of 0 or less gives
  // 0%.
  int percent = max_ > 0 ? static_cast<int>(static_cast<long long>(Position()) * 100 / max_) : 0;
  return std::to_wstring(percent) + L"%";
}

LRESULT ProgressBar::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The default painting runs first, and the text is drawn on top with a window DC.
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
  // Example: SetPosition(120) with max 100 stores 100; the repaint updates the percentage.
  position_ = std::clamp(value, 0, max_);
  if (handle_) SendMessageW(handle_, PBM_SETPOS, position_, 0);
  if (showPercent_) Invalidate();
}

void ProgressBar::SetMax(int value) {
  max_ = value;
  if (handle_) SendMessageW(handle_, PBM_SETRANGE32, 0, max_);
  // Lowering max below the position pulls the position down to it.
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
  // Makes sure the existing text ends in a line break before appending: "ab" becomes
  // "ab\r\nx\r\n", and "ab\r\n" becomes the same.
  if (!text.empty() && text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") != 0) text += L"\r\n";
  text += line + L"\r\n";
  SetCaption(text);
}

int Memo::LineCount() const {
  std::wstring text = Caption();
  if (text.empty()) return 0;
  int lines = 1;
  // One line plus one per break: "a\r\nb\r\n" has two breaks, which gives 3.
  for (size_t pos = text.find(L"\r\n"); pos != std::wstring::npos; pos = text.find(L"\r\n", pos + 2)) ++lines;
  // A final break starts no line of its own, so the example gives 2.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0) --lines;
  return lines;
}

// Skips index line breaks and throws if the text has fewer; the last line, with no break after it,
// runs to the end of the text.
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
  // With no colour of its own the window's system brush is given, matching the background colour
  // set above.
  if (color_ == CLR_INVALID) return GetSysColorBrush(COLOR_WINDOW);
  return BackgroundBrush();
}

}  // namespace fw
