/*
 * Captures a window as the screen shows it and writes a PNG file: the window is raised by TTopmost
 * for the duration, repainted, copied from the screen into a 32-bit DIB section, turned into
 * filtered RGB rows, deflated with zlib and wrapped in IHDR, IDAT and IEND chunks by PutChunk.
 */
#include "testsupport/screenshot.h"

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gdiowners.h"

namespace tessatest {

namespace {

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  // Most significant byte first, as PNG stores its integers: 0x0000010A is written as 00 00 01 0A.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  // The CRC covers the chunk type and data but not the length, which is why type and data are
  // gathered into one buffer first.
  PutBigEndian(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// Puts a window above the other test programs' windows, which share the display, for one scope.
class TTopmost {
 public:
  explicit TTopmost(HWND window) : window_(window) {
    // SWP_NOMOVE, SWP_NOSIZE and SWP_NOACTIVATE change only the z-order, leaving position, size
    // and activation as they were.
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  ~TTopmost() { SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }
  TTopmost(const TTopmost&) = delete;
  TTopmost& operator=(const TTopmost&) = delete;

 private:
  HWND window_;
};

}  // namespace

bool SaveScreenshot(HWND window, const std::wstring& path) {
  TTopmost topmost(window);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  GdiFlush();
  // Wine copies what a window painted to the screen when its thread next looks at its messages;
  // without a look, the controls painted last would be missing from the picture.
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  RECT r;
  GetWindowRect(window, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;

  fw::WindowDC screen(nullptr);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so the first row in bits is the window's top row,
  // the order PNG rows go in.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  fw::BitmapHandle bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) return false;
  HDC memory = CreateCompatibleDC(screen.Get());
  HGDIOBJ old = SelectObject(memory, bitmap.get());
  // Copies from the screen rather than the window, so whatever lies over the window's rectangle is
  // copied too, which is why TTopmost raises it first.
  BitBlt(memory, 0, 0, width, height, screen.Get(), r.left, r.top, SRCCOPY);
  GdiFlush();
  SelectObject(memory, old);
  DeleteDC(memory);

  // Rows of RGB, each with filter byte 0.
  const auto* pixels = static_cast<const uint32_t*>(bits);
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      // A 32-bit BI_RGB pixel reads as 0x00RRGGBB, so shifts of 16, 8 and 0 give red, green and
      // blue.
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
    }
  }
  // compressBound gives the worst-case size; compress2 then reports the actual size, to which the
  // buffer is cut.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});

  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // The stream's state after the write reports a failed open as well as a failed write.
  return static_cast<bool>(out);
}

}  // namespace tessatest
