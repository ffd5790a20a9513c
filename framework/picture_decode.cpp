// JPEG through libjpeg, PNG inflated with zlib and unfiltered here.
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "graphics.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace fw {
namespace {

// Pictures are the programs' own artwork; anything larger is damaged data, not a picture.
constexpr uint32_t kMaxSide = 16384;
// 64 << 20 is 67,108,864 pixels, 256 MiB at four bytes each; since 16384 squared is far larger,
// this bound applies on top of kMaxSide.
constexpr uint64_t kMaxPixels = 64ull << 20;

// Packs 0xAARRGGBB, which sits in little-endian memory as blue, green, red, alpha; for example red
// 255, alpha 255 gives 0xFFFF0000.
uint32_t Bgra(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// manager must stay the first member: libjpeg holds a pointer to it, and JpegErrorExit casts that
// pointer back to the whole JpegError.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default fatal-error handler, which ends the process; the message is kept in
// text and control jumps back to the setjmp in DecodeJpegInto.
void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->text);
  std::longjmp(error->jump, 1);
}

// Warnings and trace messages are dropped instead of printed.
void JpegSilence(j_common_ptr, int) {}

// libjpeg reports errors by longjmp. Everything this frame changes after setjmp lives in the
// caller's objects, and the jump skips only libjpeg's own C frames, so no destructor is skipped.
bool DecodeJpegInto(const unsigned char* data, unsigned long size, RawImage* out, std::vector<unsigned char>* row,
                    JpegError* error) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&error->manager);
  error->manager.error_exit = JpegErrorExit;
  error->manager.emit_message = JpegSilence;
  // setjmp returns nonzero only when JpegErrorExit jumps back; the decompressor is destroyed and
  // the caller reads the reason from error->text.
  if (setjmp(error->jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  // Asking for RGB output lets the check below accept only results with exactly three components
  // per pixel.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // Oversized or non-RGB output is refused before any pixel memory is allocated, with its own
  // message in text.
  if (info.output_width > kMaxSide || info.output_height > kMaxSide || info.output_components != 3) {
    std::snprintf(error->text, sizeof(error->text), "unsupported size or colours");
    jpeg_destroy_decompress(&info);
    return false;
  }
  out->width = static_cast<int>(info.output_width);
  out->height = static_cast<int>(info.output_height);
  // The pixel array is sized once; the one-row buffer of width * 3 bytes is reused for every
  // scanline.
  out->pixels.resize(static_cast<size_t>(info.output_width) * info.output_height);
  row->resize(static_cast<size_t>(info.output_width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row->data()};
    // The row number is read first because jpeg_read_scanlines advances output_scanline.
    uint32_t y = info.output_scanline;
    jpeg_read_scanlines(&info, rows, 1);
    uint32_t* target = out->pixels.data() + static_cast<size_t>(y) * info.output_width;
    for (uint32_t x = 0; x < info.output_width; ++x) {
      const unsigned char* p = row->data() + x * 3;
      // Each scanline holds red, green, blue bytes; JPEG has no alpha, so every pixel is opaque.
      target[x] = Bgra(p[0], p[1], p[2], 255);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Being noreturn, it can end any check like a throw, including inside the lambdas and switches
// below.
[[noreturn]] void BadPng(const std::string& why) {
  throw Exception(L"Invalid PNG picture: " + tbase::Utf8ToWide(why));
}

// PNG stores integers big-endian: bytes 00 00 00 0D give 13.
uint32_t ReadBe32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Picks whichever of left (a), above (b) or upper-left (c) is closest to a + b - c, preferring a,
// then b on ties; with a 10, b 20, c 15, p is 15 and c wins.
int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = p > a ? p - a : a - p;
  int pb = p > b ? p - b : b - p;
  int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The output is sized to exactly the expected byte count and inflated in one Z_FINISH call; data
// that ends early or needs more room fails to reach Z_STREAM_END or leaves produced short, and is
// rejected.
std::vector<unsigned char> Inflate(const std::vector<unsigned char>& compressed, size_t expected) {
  std::vector<unsigned char> out(expected);
  z_stream stream = {};
  if (inflateInit(&stream) != Z_OK) BadPng("zlib");
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&stream, Z_FINISH);
  size_t produced = out.size() - stream.avail_out;
  // zlib's state is freed before the check, so BadPng's throw leaves nothing allocated.
  inflateEnd(&stream);
  if (result != Z_STREAM_END || produced != expected) BadPng("image data damaged or truncated");
  return out;
}

}  // namespace

RawImage DecodeJpeg(const void* data, size_t size) {
  RawImage image;
  std::vector<unsigned char> row;
  // The buffers and error record live in this frame and are passed down by pointer, so the longjmp
  // inside DecodeJpegInto skips none of their destructors.
  JpegError error = {};
  if (!DecodeJpegInto(static_cast<const unsigned char*>(data), static_cast<unsigned long>(size), &image, &row, &error))
    throw Exception(L"Invalid JPEG picture: " + tbase::Utf8ToWide(error.text));
  return image;
}

RawImage DecodePng(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size < 8 || std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0) BadPng("signature");
  uint32_t width = 0, height = 0;
  int depth = 0, colorType = -1;
  std::vector<unsigned char> idat, palette, trns;
  bool ended = false;
  // Each chunk is a 4-byte length, 4-byte type, the body and a 4-byte CRC, 12 bytes beside the
  // body; the loop stops only at IEND, and bytes after it are ignored.
  for (size_t pos = 8; !ended;) {
    if (size - pos < 12) BadPng("truncated");
    uint32_t length = ReadBe32(bytes + pos);
    // Comparing against the remaining bytes by subtraction avoids overflow, and keeps pos within
    // size for the next pass.
    if (length > size - pos - 12) BadPng("chunk length");
    const unsigned char* type = bytes + pos + 4;
    const unsigned char* body = type + 4;
    // The CRC covers the type and body, length + 4 bytes.
    uint32_t crc = static_cast<uint32_t>(crc32(0, type, length + 4));
    if (crc != ReadBe32(body + length)) BadPng("checksum");
    std::string name(reinterpret_cast<const char*>(type), 4);
    if (name == "IHDR") {
      if (length != 13) BadPng("header");
      width = ReadBe32(body);
      height = ReadBe32(body + 4);
      depth = body[8];
      colorType = body[9];
      if (body[10] != 0 || body[11] != 0) BadPng("compression or filter method");
      if (body[12] != 0) BadPng("interlaced pictures are not supported");
    } else if (name == "PLTE") {
      palette.assign(body, body + length);
    } else if (name == "tRNS") {
      trns.assign(body, body + length);
    } else if (name == "IDAT") {
      idat.insert(idat.end(), body, body + length);
    } else if (name == "IEND") {
      ended = true;
    } else if (!(type[0] & 0x20)) {
      BadPng("unknown critical chunk " + name);
    }
    pos += 12 + size_t{length};
  }
  // A missing IHDR leaves width 0, so it is caught here too.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || uint64_t{width} * height > kMaxPixels)
    BadPng("size");
  int channels = 0;
  // Samples per pixel for each colour type: grey, RGB, palette index, grey with alpha, RGBA.
  switch (colorType) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      BadPng("colour type");
  }
  // 16 bits are not allowed for palettes, and depths below 8 only for grey and palette pictures.
  bool depthOk = depth == 8 || (depth == 16 && colorType != 3) ||
                 ((depth == 1 || depth == 2 || depth == 4) && (colorType == 0 || colorType == 3));
  if (!depthOk) BadPng("bit depth");
  if (colorType == 3 && (palette.empty() || palette.size() % 3 != 0)) BadPng("palette");

  // For example width 10 at 4-bit palette: 4 bits per pixel, stride (40 + 7) / 8 = 5 bytes, filter
  // distance 1; 16-bit RGBA gives 8.
  size_t bitsPerPixel = static_cast<size_t>(channels) * depth;
  size_t stride = (width * bitsPerPixel + 7) / 8;
  size_t bpp = (bitsPerPixel + 7) / 8;  // filter distance in bytes
  // Each row is preceded by one filter-type byte, hence stride + 1 per row.
  std::vector<unsigned char> raw = Inflate(idat, (stride + 1) * height);

  // previous starts zeroed, so the first row sees zero bytes above it.
  std::vector<unsigned char> previous(stride, 0), current(stride);
  RawImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(size_t{width} * height);
  bool alpha = colorType == 4 || colorType == 6 || !trns.empty();
  // 16-bit samples keep their high byte; packed samples are taken from the most significant bits
  // first and scaled to 0..255, for example 2-bit value 1 becomes 85, while palette indices stay
  // unscaled.
  auto sample = [&](size_t index) -> uint32_t {  // index-th sample of the row, scaled to 8 bits
    if (depth == 8) return current[index];
    if (depth == 16) return current[index * 2];
    size_t bit = index * depth;
    uint32_t v = (current[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    return colorType == 3 ? v : v * 255 / ((1u << depth) - 1);
  };
  auto sample16 = [&](size_t index) -> uint32_t {  // unscaled, for comparing with tRNS
    if (depth == 16) return (uint32_t{current[index * 2]} << 8) | current[index * 2 + 1];
    if (depth == 8) return current[index];
    size_t bit = index * depth;
    return (current[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
  };
  // Filters work on bytes: a is the byte one pixel to the left, b the byte above, c above-left;
  // the cast below keeps sums modulo 256, and type 3 averages with the floor.
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char* line = raw.data() + y * (stride + 1);
    int filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      int a = i >= bpp ? current[i - bpp] : 0;
      int b = previous[i];
      int c = i >= bpp ? previous[i - bpp] : 0;
      int x = line[1 + i];
      switch (filter) {
        case 0:
          break;
        case 1:
          x += a;
          break;
        case 2:
          x += b;
          break;
        case 3:
          x += (a + b) / 2;
          break;
        case 4:
          x += Paeth(a, b, c);
          break;
        default:
          BadPng("filter type");
      }
      current[i] = static_cast<unsigned char>(x);
    }
    uint32_t* target = image.pixels.data() + size_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t r, g, b, a = 255;
      size_t s = size_t{x} * channels;
      switch (colorType) {
        case 0:
          r = g = b = sample(s);
          // A grey tRNS holds one 16-bit value; samples equal to it become fully transparent.
          if (trns.size() >= 2 && sample16(s) == ((uint32_t{trns[0]} << 8) | trns[1])) a = 0;
          break;
        case 2:
          r = sample(s), g = sample(s + 1), b = sample(s + 2);
          if (trns.size() >= 6 && sample16(s) == ((uint32_t{trns[0]} << 8) | trns[1]) &&
              sample16(s + 1) == ((uint32_t{trns[2]} << 8) | trns[3]) &&
              sample16(s + 2) == ((uint32_t{trns[4]} << 8) | trns[5]))
            a = 0;
          break;
        case 3: {
          uint32_t index = sample(s);
          // An index past the palette's end is refused rather than read out of range.
          if (index * 3 + 2 >= palette.size()) BadPng("palette index");
          r = palette[index * 3], g = palette[index * 3 + 1], b = palette[index * 3 + 2];
          // Palette tRNS gives one alpha per entry; entries beyond its length stay opaque.
          if (index < trns.size()) a = trns[index];
          break;
        }
        case 4:
          r = g = b = sample(s), a = sample(s + 1);
          break;
        default:
          r = sample(s), g = sample(s + 1), b = sample(s + 2), a = sample(s + 3);
          break;
      }
      // Premultiplied, as AlphaBlend wants it.
      target[x] = Bgra(r * a / 255, g * a / 255, b * a / 255, a);
    }
    // The decoded row becomes the row above; the old buffer is wholly rewritten for the next row.
    std::swap(previous, current);
  }
  // hasAlpha is set whenever the colour type has alpha or a tRNS chunk exists, even if no pixel
  // ended up transparent.
  image.hasAlpha = alpha;
  return image;
}

}  // namespace fw
