// Fonts and pictures: what a control needs to draw its text and its JPEG or PNG artwork.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gdiowners.h"

namespace fw {

// A font as the layouts describe it; Height follows LOGFONT (negative = character height in pixels).
struct FontSpec {
  std::wstring name = L"MS Sans Serif";
  int height = -11;
  bool bold = false;
  bool underline = false;
  BYTE charset = DEFAULT_CHARSET;
  COLORREF color = RGB(0, 0, 0);

  bool operator==(const FontSpec&) const = default;
  FontHandle Create() const;
};

// A decoded picture: 32-bit pixels, top row first, blue-green-red-alpha with premultiplied alpha.
struct RawImage {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::vector<uint32_t> pixels;
};

// Both raise fw::Exception for data that is not a picture of their kind or is damaged.
RawImage DecodeJpeg(const void* data, size_t size);
RawImage DecodePng(const void* data, size_t size);

// A picture held as a DIB section; drawn with alpha when the PNG had any.
class Picture {
 public:
  Picture() = default;
  // The format is taken from the data's signature: JPEG or PNG.
  static Picture FromMemory(const void* data, size_t size);
  static Picture FromFile(const std::wstring& path);
  // An RCDATA resource (or another type) of `module`; null module = the program itself.
  static Picture FromResource(const wchar_t* name, const wchar_t* type = MAKEINTRESOURCEW(10),
                              HMODULE module = nullptr);
  static Picture FromImage(const RawImage& image);

  bool Empty() const { return !bitmap_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasAlpha() const { return hasAlpha_; }
  HBITMAP Handle() const { return bitmap_.get(); }
  // Draws into `dest`, scaled to it when `stretch`, else at its top-left corner in natural size.
  void Draw(HDC dc, const RECT& dest, bool stretch) const;

 private:
  BitmapHandle bitmap_;
  int width_ = 0;
  int height_ = 0;
  bool hasAlpha_ = false;
};

}  // namespace fw
