#include "unitArtwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessa {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

fw::RawImage Blank(int width, int height, uint32_t colour) {
  fw::RawImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
  return image;
}

void FillRect(fw::RawImage& image, int left, int top, int right, int bottom, uint32_t colour) {
  for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) {
      image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] = colour;
    }
  }
}

}  // namespace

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

fw::Picture WhiteBackgroundPicture(int width, int height, int bandHeight) {
  fw::RawImage image = Blank(width, height, kOpaque | 0xFFFFFF);
  for (int y = 0; y < std::min(bandHeight, height); ++y) {
    FillRect(image, 0, y, width, y + 1, MixColour(0x2B4C7E, 0x3E6FB0, y, bandHeight));
  }
  if (bandHeight > 0) FillRect(image, 0, bandHeight, width, bandHeight + 2, kOpaque | 0xE8A33D);
  // A faint wash at the bottom, where the buttons sit.
  const int wash = std::min(48, height / 4);
  for (int y = height - wash; y < height; ++y) {
    FillRect(image, 0, y, width, y + 1, MixColour(0xFFFFFF, 0xE6ECF4, y - (height - wash), wash));
  }
  return fw::Picture::FromImage(image);
}

fw::Picture ProgramIconPicture(int size) {
  fw::RawImage image = Blank(size, size, kOpaque | 0xFFFFFF);
  const int margin = size / 8;
  const int blockHeight = (size - 2 * margin) / 4;
  const uint32_t colours[] = {0x3E6FB0, 0x2B4C7E, 0x1D3557};
  for (int i = 0; i < 3; ++i) {
    const int top = size - margin - (i + 1) * (blockHeight + blockHeight / 3);
    // The top block is narrower: the compacted one.
    const int inset = i == 2 ? size / 5 : 0;
    FillRect(image, margin + inset, top, size - margin - inset, top + blockHeight, kOpaque | colours[i]);
  }
  FillRect(image, margin, size - margin, size - margin, size - margin + std::max(1, size / 20), kOpaque | 0xE8A33D);
  return fw::Picture::FromImage(image);
}

fw::Picture UpdateIconPicture(int size) {
  fw::RawImage image = Blank(size, size, kOpaque | 0xFFFFFF);
  const double centre = (size - 1) / 2.0, outer = size / 2.0 - 1, inner = outer * 0.6;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x - centre, dy = y - centre, r = std::sqrt(dx * dx + dy * dy);
      // A ring with a gap in its upper right quarter, where the arrow head points.
      const bool gap = dx > 0 && dy < 0 && -dy > dx * 0.4;
      if (r <= outer && r >= inner && !gap) {
        image.pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = kOpaque | 0x2E8B57;
      }
    }
  }
  const int head = std::max(2, size / 4);
  for (int i = 0; i < head; ++i) {
    FillRect(image, static_cast<int>(centre) + 1, static_cast<int>(centre - outer) + i,
             static_cast<int>(centre) + 1 + head - i, static_cast<int>(centre - outer) + i + 1, kOpaque | 0x2E8B57);
  }
  return fw::Picture::FromImage(image);
}

}  // namespace tessa
