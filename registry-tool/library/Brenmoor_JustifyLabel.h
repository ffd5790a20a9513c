// A label that breaks its caption at blanks and stretches every line but the last of each
// paragraph to the full width, widening the blanks pixel by pixel. Line breaking and the
// per-character advances are computed against TJustifyCanvas, so they build natively too; the
// control itself draws through GDI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "controls.h"
#endif

namespace kx {

struct TTextRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// One broken line.
class TLineObj {
 public:
  TLineObj(const std::wstring& text, int32_t extra, int32_t blanks);

  // Pixels for the blank numbered k, counted from the right end of the line from 0. The
  // rightmost blank always gets the even share; of the remainder all but one pixel are spread
  // from right to left, so an uneven line ends one pixel short of the edge.
  int32_t ExtraForBlank(int32_t k) const;

  std::wstring FText;   // tabs already turned into blanks
  int32_t FExtra = 0;   // pixels to add to the blanks; 0 for a line that is not justified
  int32_t FBlanks = 0;  // blanks in FText of a justified line; 0 for a line that is not justified
};

using TLineList = std::vector<TLineObj>;

// What the label measures and draws with: the control's canvas in its current font.
class TJustifyCanvas {
 public:
  enum class TextColor { ButtonHighlight, ButtonShadow };

  virtual ~TJustifyCanvas() = default;
  // The width of a text is the sum of its characters' widths, as GDI measures without kerning:
  // the line breaking adds up the widths of single characters.
  virtual int32_t TextWidth(const std::wstring& text) = 0;
  virtual int32_t TextHeight(const std::wstring& text) = 0;
  // As GetTextExtentExPoint: the number of leading characters that fit into maxExtent, and in
  // cumulative the width after each of them.
  virtual int32_t TextExtentEx(const std::wstring& text, int32_t maxExtent, std::vector<int32_t>& cumulative) = 0;
  virtual void SetFontColor(TextColor color) = 0;
  // As ExtTextOut with a distance array: one advance per character of text.
  virtual void TextOut(int32_t x, int32_t y, uint32_t options, const TTextRect& clip, const std::wstring& text,
                       const std::vector<int32_t>& advances) = 0;
};

// Breaks text into lines of at most width pixels. A carriage return (with an optional line feed)
// ends a paragraph; a wrapped line is justified; a word longer than the width is cut at the
// character that does not fit, which also begins the next line.
TLineList BreakIntoLines(TJustifyCanvas& canvas, const std::wstring& text, int32_t width);

// Draws the characters of line that fit into rect, its blanks widened by ExtraForBlank. A
// disabled label is drawn embossed: light one pixel right and down, then dark in place.
void DrawJustifiedLine(TJustifyCanvas& canvas, const TTextRect& rect, const TLineObj& line, uint32_t options,
                       bool enabled);

// Draws text as the label shows it: one line height ("Wg") per line from the top of the
// control, whatever the layout, each line clipped to rect's bottom.
void DrawJustifiedText(TJustifyCanvas& canvas, const TTextRect& rect, const std::wstring& text, uint32_t options,
                       bool enabled);

// The height that automatic sizing gives a label of that width: whole line heights.
int32_t JustifiedTextHeight(TJustifyCanvas& canvas, const std::wstring& text, int32_t width);

// The text-output options a label passes on from its text-drawing flags.
constexpr uint32_t JustifyTextOptions(uint32_t drawTextFlags) {
  return drawTextFlags & 0x0C86u;
}

#ifdef _WIN32
// The canvas over a device context with the label's font selected.
class TGdiJustifyCanvas : public TJustifyCanvas {
 public:
  explicit TGdiJustifyCanvas(HDC dc) : dc_(dc) {}
  int32_t TextWidth(const std::wstring& text) override;
  int32_t TextHeight(const std::wstring& text) override;
  int32_t TextExtentEx(const std::wstring& text, int32_t maxExtent, std::vector<int32_t>& cumulative) override;
  void SetFontColor(TextColor color) override;
  void TextOut(int32_t x, int32_t y, uint32_t options, const TTextRect& clip, const std::wstring& text,
               const std::vector<int32_t>& advances) override;

 private:
  HDC dc_;
};

// The label control. Word wrapping is on and automatic sizing off from the start; the alignment
// stays left. Every paint and every size adjustment breaks the caption anew.
class TBJustifyLabel : public fw::Label {
 public:
  TBJustifyLabel();

  // Breaks text with the label's font, measured on the screen.
  TLineList BreakIntoLines(const std::wstring& text, int32_t width);
  void DrawJustifiedLine(HDC dc, const RECT& rect, const TLineObj& line, uint32_t options);

 protected:
  void DoDrawText(HDC dc, RECT& rect, UINT flags) override;
  // With AutoSize on, the height becomes whole line heights; the width never changes.
  void AdjustBounds() override;
};
#endif

}  // namespace kx
