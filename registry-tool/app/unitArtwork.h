// The look of the program's windows in one place: its colours, its fonts, and the artwork drawn
// here rather than kept as files (backgrounds, signs and icons).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "graphics.h"

namespace tessa {

// Colours are written 0xRRGGBB, the order the pictures' pixels hold them in; ColorRef turns one
// into what fonts and controls take.
constexpr COLORREF ColorRef(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

inline constexpr uint32_t kColourWhite = 0xFFFFFF;
inline constexpr uint32_t kColourBlack = 0x000000;
// The title band: its gradient from top to bottom, and the amber rule under it.
inline constexpr uint32_t kColourBandTop = 0x2B4C7E;
inline constexpr uint32_t kColourBandBottom = 0x3E6FB0;
inline constexpr uint32_t kColourAccent = 0xE8A33D;
// Below the band: the gradient of a page from white, and of a small window's panel.
inline constexpr uint32_t kColourPageBottom = 0xE6EDF5;
inline constexpr uint32_t kColourPanelTop = 0xF4F7FB;
inline constexpr uint32_t kColourPanelBottom = 0xDCE5F0;
// The main window's update area and its border line.
inline constexpr uint32_t kColourInset = 0xE6ECF5;
inline constexpr uint32_t kColourInsetRule = 0xC8D3E6;
// The main window's two action bars: edge, face and lower half.
inline constexpr uint32_t kColourBarEdge = 0x9FB8DC;
inline constexpr uint32_t kColourBarFace = 0xE9F0FA;
inline constexpr uint32_t kColourBarShade = 0xDCE6F5;
inline constexpr uint32_t kColourHeading = kColourBandTop;
inline constexpr uint32_t kColourLink = 0x0000FF;
inline constexpr uint32_t kColourBoldLink = 0x1F4E9A;
inline constexpr uint32_t kColourVerdict = 0xB03A2E;
// The signs: options cog, information disc, up to date, disabled, and the update arrow.
inline constexpr uint32_t kColourCog = 0xD5DDEA;
inline constexpr uint32_t kColourInformation = 0x5B9BE0;
inline constexpr uint32_t kColourUpToDate = 0x3CA55C;
inline constexpr uint32_t kColourDisabled = 0xA8AEB8;
inline constexpr uint32_t kColourUpdateArrow = 0x2E8B57;

// Text in the windows' face; bold and other colours for headings, links and values.
fw::FontSpec TextFont(uint32_t colour = kColourBlack);
fw::FontSpec BoldFont(uint32_t colour = kColourBlack);
// A link: underlined, in the link colour.
fw::FontSpec LinkFont();
// A page's heading, larger and bold in the heading colour.
fw::FontSpec HeadingFont();
// The window's title on the band, white.
fw::FontSpec TitleFont(int height = -16);

// The colour step of steps of the way from one colour to another, opaque: the gradients of the
// windows' backgrounds.
uint32_t MixColour(uint32_t from, uint32_t to, int step, int steps);

// A picture each of whose rows has one colour, rowColour(y), made opaque.
fw::Picture RowsPicture(int width, int height, const std::function<uint32_t(int y)>& rowColour);

// The band of bandHeight pixels (none when 0), a two-pixel amber rule under it, and below it a
// gradient from lowerTop to lowerBottom: the background of the larger windows.
fw::Picture BandedPicture(int width, int height, int bandHeight, uint32_t lowerTop, uint32_t lowerBottom);

// White, with the band at the top (none when bandHeight is 0) and a faint wash at the bottom,
// where the buttons sit. The window's title is written in white on the band.
fw::Picture WhiteBackgroundPicture(int width, int height, int bandHeight);

// The program's sign, size by size pixels: a stack of three registry blocks, the top one
// compacted.
fw::Picture ProgramIconPicture(int size);

// The small sign beside the update check: a circular arrow, size by size pixels.
fw::Picture UpdateIconPicture(int size);

// A round sign of one colour with a white centre, 32 by 32 pixels.
fw::Picture RingSignPicture(uint32_t colour);

struct TPointF {
  double x, y;
};

struct TRectF {
  double left, top, right, bottom;
};

// Smooth shapes painted over a picture, each pixel by how much of it the shape covers.
class TArtwork {
 public:
  // Transparent: every pixel starts clear; otherwise white.
  TArtwork(int width, int height, bool transparent);

  void FillRows(int top, int bottom, uint32_t from, uint32_t to);
  void FillRect(int left, int top, int right, int bottom, uint32_t colour);
  void Disc(TPointF centre, double radius, uint32_t colour);
  void Line(TPointF from, TPointF to, double width, uint32_t colour);
  void RoundRect(TRectF rect, double radius, uint32_t colour);
  fw::Picture Picture() const;

 private:
  // Paints colour over the pixel with the given coverage (0..1), premultiplied.
  void Blend(int x, int y, uint32_t colour, double coverage);
  // inside gives the signed distance to the shape's edge at a pixel centre, positive inside.
  void Shape(const std::function<double(double x, double y)>& inside, uint32_t colour);

  fw::RawImage image_;
};

}  // namespace tessa
