// Fonts, memory device contexts and pictures held as DIB sections.
#include "graphics.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "handleowners.h"
#include "sysutils.h"

namespace fw {

// The size is clamped to at least 1, so a 0 by 0 request still gets a 1 by 1 bitmap; members
// initialise in declaration order, so dc_ exists before the bitmap is selected into it.
MemoryDC::MemoryDC(HDC reference, int width, int height)
    : dc_(CreateCompatibleDC(reference)),
      bitmap_(CreateCompatibleBitmap(reference, width > 0 ? width : 1, height > 0 ? height : 1)),
      old_(SelectObject(dc_, bitmap_.get())) {}

MemoryDC::~MemoryDC() {
  // Putting the original object back before DeleteDC leaves the bitmap unselected, so bitmap_,
  // which is destroyed after this body, can then be deleted.
  SelectObject(dc_, old_);
  DeleteDC(dc_);
}

FontHandle FontSpec::Create() const {
  LOGFONTW lf = {};
  lf.lfHeight = height;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfUnderline = underline ? TRUE : FALSE;
  lf.lfCharSet = charset;
  lf.lfQuality = DEFAULT_QUALITY;
  // Copying at most LF_FACESIZE - 1 characters into the zeroed structure keeps the face name
  // terminated; a longer name is cut short.
  wcsncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  return FontHandle(CreateFontIndirectW(&lf));
}

Picture Picture::FromImage(const RawImage& image) {
  Picture picture;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.width;
  // A negative height makes the DIB top-down, matching RawImage's top-row-first order, so the
  // pixels go over in one block; 32-bit BI_RGB pixels have the blue-green-red-alpha layout that
  // the decoders produce.
  info.bmiHeader.biHeight = -image.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  picture.bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!picture.bitmap_ || !bits)
    throw EOSError(L"Cannot create a bitmap: " + SysErrorMessage(GetLastError()), GetLastError());
  std::memcpy(bits, image.pixels.data(), image.pixels.size() * sizeof(uint32_t));
  picture.width_ = image.width;
  picture.height_ = image.height;
  picture.hasAlpha_ = image.hasAlpha;
  return picture;
}

Picture Picture::FromMemory(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The format is chosen by the leading bytes only: the eight-byte PNG signature first, then the
  // three bytes that start a JPEG; anything else throws.
  if (size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0) return FromImage(DecodePng(data, size));
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return FromImage(DecodeJpeg(data, size));
  throw Exception(L"Unknown picture file format");
}

Picture Picture::FromFile(const std::wstring& path) {
  tbase::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) {
    DWORD code = GetLastError();
    throw EInOutError(L"Cannot open file \"" + path + L"\". " + SysErrorMessage(code), code);
  }
  std::vector<unsigned char> data;
  LARGE_INTEGER size = {};
  // Files of 64 MiB (64 << 20 bytes) or more are refused, which also keeps the size within the
  // DWORD that ReadFile takes; a short read counts as a failure too.
  bool ok = GetFileSizeEx(file.get(), &size) && size.QuadPart < (64 << 20);
  if (ok) {
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ReadFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr) && read == data.size();
  }
  // The error code is taken before the handle is closed, so closing cannot overwrite it.
  DWORD code = GetLastError();
  file.reset();
  if (!ok) throw EInOutError(L"Cannot read file \"" + path + L"\"", code);
  return FromMemory(data.data(), data.size());
}

Picture Picture::FromResource(const wchar_t* name, const wchar_t* type, HMODULE module) {
  if (!module) module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw Exception(L"Resource not found");
  return FromMemory(data, SizeofResource(module, found));
}

void Picture::Draw(HDC dc, const RECT& dest, bool stretch) const {
  if (Empty()) return;
  // Without stretch, w and h equal the bitmap's own size, so the blit copies it unscaled at dest's
  // top-left corner.
  int w = stretch ? dest.right - dest.left : width_;
  int h = stretch ? dest.bottom - dest.top : height_;
  HDC source = CreateCompatibleDC(dc);
  // The bitmap is selected into a temporary DC for the blit, and the previous object is put back
  // before that DC is deleted.
  HGDIOBJ old = SelectObject(source, bitmap_.get());
  if (hasAlpha_) {
    // Constant alpha 255 with AC_SRC_ALPHA makes each pixel's own alpha count, which relies on the
    // premultiplied pixels the decoders produce.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, dest.left, dest.top, w, h, source, 0, 0, width_, height_, blend);
  } else {
    // HALFTONE gives smoother scaling; the previous mode is restored so the caller's DC is left as
    // it was.
    int oldMode = SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, dest.left, dest.top, w, h, source, 0, 0, width_, height_, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
  }
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace fw
