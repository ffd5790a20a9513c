/*
 * Draws the program's pictures in memory and hands each buffer to fw::Picture::FromImage, with
 * pixels held as 0xAARRGGBB. The free functions paint opaque backgrounds, icons and signs by
 * filling rows and clipped rectangles with MixColour gradients. TArtwork instead keeps one image
 * and blends smooth shapes onto it. Each shape is a signed-distance function that Shape samples at
 * every pixel centre, and Blend turns the result into coverage. All fonts share one face, so the
 * windows' text matches.
 */
#include "unitArtwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessa {

namespace {

// The alpha byte, ORed into a 0xRRGGBB colour to make a pixel opaque.
constexpr uint32_t kOpaque = 0xFF000000u;

fw::RawImage Blank(int width, int height, uint32_t colour) {
  fw::RawImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
  return image;
}

// Clips to the image, with right and bottom exclusive; a rectangle with left >= right or top >=
// bottom paints nothing.
void FillRect(fw::RawImage& image, int left, int top, int right, int bottom, uint32_t colour) {
  for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) {
      image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] = colour;
    }
  }
}

constexpr wchar_t kFace[] = L"Tahoma";
constexpr int kTextHeight = -11;

}  // namespace

fw::FontSpec TextFont(uint32_t colour) {
  return {kFace, kTextHeight, false, false, DEFAULT_CHARSET, ColorRef(colour)};
}

fw::FontSpec BoldFont(uint32_t colour) {
  return {kFace, kTextHeight, true, false, DEFAULT_CHARSET, ColorRef(colour)};
}

fw::FontSpec LinkFont() {
  return {kFace, kTextHeight, false, true, DEFAULT_CHARSET, ColorRef(kColourLink)};
}

fw::FontSpec HeadingFont() {
  return {kFace, -13, true, false, DEFAULT_CHARSET, ColorRef(kColourHeading)};
}

fw::FontSpec TitleFont(int height) {
  return {kFace, height, true, false, DEFAULT_CHARSET, ColorRef(kColourWhite)};
}

// Each channel is interpolated in integers and truncated: from 0x000000 to 0xFFFFFF at step 1 of 3
// gives 255*1/3 = 85, so 0xFF555555. Steps of 0 or less return `from` and avoid the division.
uint32_t MixColour(uint32_t from, uint32_t to, int step, int steps) {
  if (steps <= 0) return kOpaque | from;
  auto channel = [&](int shift) {
    int a = static_cast<int>((from >> shift) & 0xFF), b = static_cast<int>((to >> shift) & 0xFF);
    return static_cast<uint32_t>(a + (b - a) * step / steps) << shift;
  };
  return kOpaque | channel(16) | channel(8) | channel(0);
}

fw::Picture RowsPicture(int width, int height, const std::function<uint32_t(int y)>& rowColour) {
  fw::RawImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    std::fill_n(image.pixels.begin() + static_cast<ptrdiff_t>(y) * width, width, rowColour(y) | kOpaque);
  }
  return fw::Picture::FromImage(image);
}

fw::Picture BandedPicture(int width, int height, int bandHeight, uint32_t lowerTop, uint32_t lowerBottom) {
  const int lower = bandHeight + 2;
  // With bandHeight 40, rows 0 to 39 hold the band gradient, rows 40 and 41 the accent rule, and
  // rows from 42 on the lower gradient over height - 42 steps.
  return RowsPicture(width, height, [=](int y) {
    return y < bandHeight ? MixColour(kColourBandTop, kColourBandBottom, y, bandHeight)
           : y < lower    ? kColourAccent
                          : MixColour(lowerTop, lowerBottom, y - lower, height - lower);
  });
}

fw::Picture WhiteBackgroundPicture(int width, int height, int bandHeight) {
  fw::RawImage image = Blank(width, height, kOpaque | kColourWhite);
  // The band is clipped to the picture; its last row is step bandHeight - 1, just short of
  // kColourBandBottom.
  for (int y = 0; y < std::min(bandHeight, height); ++y) {
    FillRect(image, 0, y, width, y + 1, MixColour(kColourBandTop, kColourBandBottom, y, bandHeight));
  }
  if (bandHeight > 0) FillRect(image, 0, bandHeight, width, bandHeight + 2, kOpaque | kColourAccent);
  // At most 48 rows, or a quarter of a smaller picture: a height of 120 washes rows 90 to 119.
  const int wash = std::min(48, height / 4);
  for (int y = height - wash; y < height; ++y) {
    FillRect(image, 0, y, width, y + 1, MixColour(kColourWhite, kColourPageBottom, y - (height - wash), wash));
  }
  return fw::Picture::FromImage(image);
}

fw::Picture ProgramIconPicture(int size) {
  fw::RawImage image = Blank(size, size, kOpaque | kColourWhite);
  const int margin = size / 8;
  const int blockHeight = (size - 2 * margin) / 4;
  // The top block is the darkest: the band's colours, then one step darker still.
  const uint32_t colours[] = {kColourBandBottom, kColourBandTop, MixColour(kColourBandTop, kColourBlack, 1, 3)};
  for (int i = 0; i < 3; ++i) {
    // With size 32: margin 4, block height (32 - 8) / 4 = 6, and blocks 8 rows apart, topped at
    // rows 20, 12 and 4. The accent line lies at row 28.
    const int top = size - margin - (i + 1) * (blockHeight + blockHeight / 3);
    // The top block is narrower: the compacted one.
    const int inset = i == 2 ? size / 5 : 0;
    FillRect(image, margin + inset, top, size - margin - inset, top + blockHeight, kOpaque | colours[i]);
  }
  FillRect(image, margin, size - margin, size - margin, size - margin + std::max(1, size / 20),
           kOpaque | kColourAccent);
  return fw::Picture::FromImage(image);
}

fw::Picture UpdateIconPicture(int size) {
  fw::RawImage image = Blank(size, size, kOpaque | kColourWhite);
  // The centre lies between pixels when size is even; the outer radius keeps one pixel clear at
  // the edge, and the inner radius is 60 % of it.
  const double centre = (size - 1) / 2.0, outer = size / 2.0 - 1, inner = outer * 0.6;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x - centre, dy = y - centre, r = std::sqrt(dx * dx + dy * dy);
      // A ring with a gap in its upper right quarter, where the arrow head points.
      const bool gap = dx > 0 && dy < 0 && -dy > dx * 0.4;
      if (r <= outer && r >= inner && !gap) {
        image.pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] =
            kOpaque | kColourUpdateArrow;
      }
    }
  }
  // Arrow head: a triangle at the ring's top, right of the centre column, whose row i is head - i
  // pixels wide. With size 16, head is 4, and rows 0 to 3 span columns 8 to 11, then 8 to 8.
  const int head = std::max(2, size / 4);
  for (int i = 0; i < head; ++i) {
    FillRect(image, static_cast<int>(centre) + 1, static_cast<int>(centre - outer) + i,
             static_cast<int>(centre) + 1 + head - i, static_cast<int>(centre - outer) + i + 1,
             kOpaque | kColourUpdateArrow);
  }
  return fw::Picture::FromImage(image);
}

fw::Picture RingSignPicture(uint32_t colour) {
  constexpr int kSize = 32;
  fw::RawImage image;
  image.width = image.height = kSize;
  image.hasAlpha = true;
  image.pixels.resize(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Twice the distance from the centre, squared, so that the test stays in integers.
      const int dx = 2 * x - (kSize - 1), dy = 2 * y - (kSize - 1), d = dx * dx + dy * dy;
      // 31 * 31 is a radius of 15.5 pixels, and 14 * 14 a white centre of radius 7. Corner pixel
      // (0,0) gives d = 961 + 961, so it stays clear (0).
      const uint32_t pixel = d > 31 * 31 ? 0u : d > 14 * 14 ? (kOpaque | colour) : (kOpaque | kColourWhite);
      image.pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] = pixel;
    }
  }
  return fw::Picture::FromImage(image);
}

TArtwork::TArtwork(int width, int height, bool transparent) {
  image_.width = width;
  image_.height = height;
  image_.hasAlpha = transparent;
  image_.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                       transparent ? 0u : kOpaque | kColourWhite);
}

// Every channel, alpha included, moves toward the source by coverage. Half coverage of 0xFF0000
// over a clear pixel gives 0x80800000, which is premultiplied.
void TArtwork::Blend(int x, int y, uint32_t colour, double coverage) {
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height || coverage <= 0) return;
  coverage = std::min(coverage, 1.0);
  uint32_t& pixel = image_.pixels[static_cast<size_t>(y) * static_cast<size_t>(image_.width) + static_cast<size_t>(x)];
  auto mix = [&](int shift, uint32_t source) {
    const double below = static_cast<double>((pixel >> shift) & 0xFF);
    return static_cast<uint32_t>(std::lround(source * coverage + below * (1 - coverage))) << shift;
  };
  pixel = mix(24, 0xFF) | mix(16, (colour >> 16) & 0xFF) | mix(8, (colour >> 8) & 0xFF) | mix(0, colour & 0xFF);
}

void TArtwork::FillRows(int top, int bottom, uint32_t from, uint32_t to) {
  // The last row reaches `to` exactly: top 0 and bottom 11 give 10 steps, and row 10 is step 10. A
  // one-row fill uses 1, which avoids a division by zero. The rows are overwritten opaquely, not
  // blended.
  const int steps = std::max(bottom - top - 1, 1);
  for (int y = std::max(top, 0); y < std::min(bottom, image_.height); ++y) {
    tessa::FillRect(image_, 0, y, image_.width, y + 1, MixColour(from, to, y - top, steps));
  }
}

// Blends at full coverage, so this FillRect is opaque. Unlike tessa::FillRect, it clips through
// Blend's bounds test.
void TArtwork::FillRect(int left, int top, int right, int bottom, uint32_t colour) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) Blend(x, y, colour, 1);
}

void TArtwork::Disc(TPointF centre, double radius, uint32_t colour) {
  Shape([&](double x, double y) { return radius - std::hypot(x - centre.x, y - centre.y); }, colour);
}

void TArtwork::Line(TPointF from, TPointF to, double width, uint32_t colour) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  Shape(
      [&](double x, double y) {
        // t is where the nearest point of the segment lies, clamped to its ends, so the line gets
        // round caps of radius width/2.
        const double t = std::clamp(((x - from.x) * dx + (y - from.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return width / 2 - std::hypot(x - (from.x + t * dx), y - (from.y + t * dy));
      },
      colour);
}

void TArtwork::RoundRect(TRectF rect, double radius, uint32_t colour) {
  Shape(
      [&](double x, double y) {
        // qx and qy measure how far the point lies beyond the rectangle shrunk by radius. Inside
        // it both are 0 and the value is radius, so coverage is full.
        const double qx = std::max(std::max(rect.left + radius - x, x - (rect.right - radius)), 0.0);
        const double qy = std::max(std::max(rect.top + radius - y, y - (rect.bottom - radius)), 0.0);
        return radius - std::hypot(qx, qy);
      },
      colour);
}

fw::Picture TArtwork::Picture() const {
  return fw::Picture::FromImage(image_);
}

void TArtwork::Shape(const std::function<double(double x, double y)>& inside, uint32_t colour) {
  for (int y = 0; y < image_.height; ++y)
    for (int x = 0; x < image_.width; ++x) Blend(x, y, colour, inside(x + 0.5, y + 0.5) + 0.5);
}

}  // namespace tessa
