// Justified label. The line breaking and the advances need no Win32, so this file builds natively;
// the control itself is built for Windows only.
#include "Brenmoor_JustifyLabel.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#ifdef _WIN32
#include "gdiowners.h"
#endif

namespace kx {

TLineObj::TLineObj(const std::wstring& text, int32_t extra, int32_t blanks)
    : FText(text), FExtra(extra), FBlanks(blanks) {}

int32_t TLineObj::ExtraForBlank(int32_t k) const {
  if (FBlanks == 0) return 0;
  int32_t q = FExtra / FBlanks;
  double f = static_cast<double>(FExtra) / FBlanks - q;
  if (k <= 0) return q;
  return std::trunc(k * f) > std::trunc((k - 1) * f) ? q + 1 : q;
}

TLineList BreakIntoLines(TJustifyCanvas& canvas, const std::wstring& text, int32_t width) {
  TLineList lines;
  // Positions count from 1, and a span past the end of the text is cut at its end.
  std::wstring s = text;
  const size_t length = s.size();
  auto span = [&](size_t from, size_t to) {
    if (from < 1 || from > length || to < from) return std::wstring();
    return s.substr(from - 1, std::min(to, length) - from + 1);
  };
  // Measuring the line from its start for every character costs the square of its length, and a
  // caption of zero-width characters never breaks; the width of the line so far is kept instead,
  // as the sum of its characters' widths (text extents add up: GDI measures without kerning).
  std::unordered_map<wchar_t, int32_t> widths;
  auto widthAt = [&](size_t position) -> int64_t {
    if (position < 1 || position > length) return 0;
    const wchar_t c = s[position - 1];
    auto known = widths.find(c);
    if (known == widths.end()) known = widths.emplace(c, canvas.TextWidth(std::wstring(1, c))).first;
    return known->second;
  };
  size_t start = 1;
  size_t i = 1;
  int32_t blanks = -1;
  size_t lastBlank = 1;
  // The width of the characters from start up to and including i.
  int64_t lineWidth = widthAt(1);
  // The last character is never examined itself, only measured as part of its line.
  while (i < length) {
    wchar_t c = s[i - 1];
    if (c == L'\t' || c == L' ') {
      if (c == L'\t') {
        lineWidth -= widthAt(i);
        s[i - 1] = L' ';
        lineWidth += widthAt(i);
      }
      ++blanks;
      lastBlank = i;
      ++i;
      lineWidth += widthAt(i);
    } else if (c == L'\r') {
      lines.emplace_back(span(start, i - 1), 0, 0);
      start = i + 1;
      if (start <= length && s[start - 1] == L'\n') ++start;
      i = start;
      blanks = -1;
      lineWidth = widthAt(i);
    } else {
      ++i;
      lineWidth += widthAt(i);
    }
    if (lineWidth <= width) continue;
    if (lastBlank > start) {
      // The blank at which the line breaks is dropped; the characters after it are examined
      // again as the start of the next line.
      std::wstring line = span(start, lastBlank - 1);
      int32_t extra = width - canvas.TextWidth(line);
      lines.emplace_back(line, extra, blanks);
      blanks = -1;
      start = lastBlank + 1;
      i = start;
    } else {
      lines.emplace_back(span(start, i), 0, 0);
      blanks = -1;
      start = i;
    }
    lineWidth = widthAt(i);
  }
  lines.emplace_back(span(start, i), 0, 0);
  return lines;
}

void DrawJustifiedLine(TJustifyCanvas& canvas, const TTextRect& rect, const TLineObj& line, uint32_t options,
                       bool enabled) {
  if (line.FText.empty()) {
    canvas.TextOut(rect.Left, rect.Top, options, rect, std::wstring(), {});
    return;
  }
  std::vector<int32_t> cumulative;
  int32_t fit = canvas.TextExtentEx(line.FText, rect.Right - rect.Left + 1, cumulative);
  fit = std::clamp<int32_t>(fit, 0, static_cast<int32_t>(std::min(line.FText.size(), cumulative.size())));
  std::vector<int32_t> advances(static_cast<size_t>(fit));
  // From the right, so that ExtraForBlank sees the blanks numbered from the line's end. The first
  // character keeps its own width, even when it is a blank.
  int32_t k = 0;
  for (int32_t j = fit - 1; j >= 1; --j) {
    int32_t advance = cumulative[j] - cumulative[j - 1];
    if (line.FText[j] == L' ') advance += line.ExtraForBlank(k++);
    advances[j] = advance;
  }
  if (fit >= 1) advances[0] = cumulative[0];
  std::wstring shown = line.FText.substr(0, static_cast<size_t>(fit));
  if (enabled) {
    canvas.TextOut(rect.Left, rect.Top, options, rect, shown, advances);
    return;
  }
  TTextRect moved{rect.Left + 1, rect.Top + 1, rect.Right + 1, rect.Bottom + 1};
  canvas.SetFontColor(TJustifyCanvas::TextColor::ButtonHighlight);
  canvas.TextOut(moved.Left, moved.Top, options, moved, shown, advances);
  canvas.SetFontColor(TJustifyCanvas::TextColor::ButtonShadow);
  canvas.TextOut(rect.Left, rect.Top, options, rect, shown, advances);
}

void DrawJustifiedText(TJustifyCanvas& canvas, const TTextRect& rect, const std::wstring& text, uint32_t options,
                       bool enabled) {
  int32_t lineHeight = canvas.TextHeight(L"Wg");
  TLineList lines = BreakIntoLines(canvas, text, rect.Right - rect.Left);
  for (size_t i = 0; i < lines.size(); ++i) {
    int64_t top = static_cast<int64_t>(lineHeight) * static_cast<int64_t>(i);
    TTextRect lineRect{rect.Left, static_cast<int32_t>(std::min<int64_t>(rect.Bottom, top)), rect.Right,
                       static_cast<int32_t>(std::min<int64_t>(rect.Bottom, top + lineHeight))};
    DrawJustifiedLine(canvas, lineRect, lines[i], options, enabled);
  }
}

int32_t JustifiedTextHeight(TJustifyCanvas& canvas, const std::wstring& text, int32_t width) {
  int32_t lineHeight = canvas.TextHeight(L"Wg");
  return lineHeight * static_cast<int32_t>(BreakIntoLines(canvas, text, width).size());
}

#ifdef _WIN32

namespace {
SIZE Extent(HDC dc, const std::wstring& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}
}  // namespace

int32_t TGdiJustifyCanvas::TextWidth(const std::wstring& text) {
  return Extent(dc_, text).cx;
}

int32_t TGdiJustifyCanvas::TextHeight(const std::wstring& text) {
  return Extent(dc_, text).cy;
}

int32_t TGdiJustifyCanvas::TextExtentEx(const std::wstring& text, int32_t maxExtent, std::vector<int32_t>& cumulative) {
  cumulative.assign(text.size(), 0);
  std::vector<INT> widths(text.size() + 1, 0);
  INT fit = 0;
  SIZE size{};
  if (!GetTextExtentExPointW(dc_, text.c_str(), static_cast<int>(text.size()), maxExtent, &fit, widths.data(), &size)) {
    return 0;
  }
  std::copy(widths.begin(), widths.begin() + static_cast<ptrdiff_t>(text.size()), cumulative.begin());
  return fit;
}

void TGdiJustifyCanvas::SetFontColor(TextColor color) {
  SetTextColor(dc_, GetSysColor(color == TextColor::ButtonHighlight ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
}

void TGdiJustifyCanvas::TextOut(int32_t x, int32_t y, uint32_t options, const TTextRect& clip, const std::wstring& text,
                                const std::vector<int32_t>& advances) {
  RECT rect{clip.Left, clip.Top, clip.Right, clip.Bottom};
  std::vector<INT> dx(advances.begin(), advances.end());
  ExtTextOutW(dc_, x, y, options, &rect, text.c_str(), static_cast<UINT>(text.size()),
              dx.empty() ? nullptr : dx.data());
}

namespace {
TTextRect ToTextRect(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The label's font on a device context in the text mapping mode, for one scope.
class LabelFontScope {
 public:
  LabelFontScope(HDC dc, HFONT font) : dc_(dc), font_(dc, font), mode_(SetMapMode(dc, MM_TEXT)) {}
  ~LabelFontScope() {
    if (mode_ != 0) SetMapMode(dc_, mode_);
  }
  LabelFontScope(const LabelFontScope&) = delete;
  LabelFontScope& operator=(const LabelFontScope&) = delete;

 private:
  HDC dc_;
  fw::SelectGuard font_;
  int mode_;
};
}  // namespace

TBJustifyLabel::TBJustifyLabel() {
  wordWrap_ = true;
  autoSize_ = false;
}

TLineList TBJustifyLabel::BreakIntoLines(const std::wstring& text, int32_t width) {
  fw::WindowDC screen(nullptr);
  LabelFontScope scope(screen.Get(), FontHandle());
  TGdiJustifyCanvas canvas(screen.Get());
  return kx::BreakIntoLines(canvas, text, width);
}

void TBJustifyLabel::DrawJustifiedLine(HDC dc, const RECT& rect, const TLineObj& line, uint32_t options) {
  LabelFontScope scope(dc, FontHandle());
  TGdiJustifyCanvas canvas(dc);
  kx::DrawJustifiedLine(canvas, ToTextRect(rect), line, options, Enabled());
}

void TBJustifyLabel::DoDrawText(HDC dc, RECT& rect, UINT flags) {
  LabelFontScope scope(dc, FontHandle());
  if (Enabled()) SetTextColor(dc, Font().color);
  TGdiJustifyCanvas canvas(dc);
  DrawJustifiedText(canvas, ToTextRect(rect), Caption(), JustifyTextOptions(flags), Enabled());
}

void TBJustifyLabel::AdjustBounds() {
  // Before the label is placed it has no parent and no font of its own yet.
  if (!AutoSize() || Parent() == nullptr) return;
  fw::WindowDC screen(nullptr);
  LabelFontScope scope(screen.Get(), FontHandle());
  TGdiJustifyCanvas canvas(screen.Get());
  SetHeight(JustifiedTextHeight(canvas, Caption(), Width()));
}

#endif

}  // namespace kx
