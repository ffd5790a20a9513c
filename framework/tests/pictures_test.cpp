// JPEG and PNG decoding of small pictures made by the test itself.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "application.h"
#include "graphics.h"
#include "sysutils.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Channels of one pixel, each 0..255.
struct Rgba {
  unsigned r, g, b, a;
};

// Unpremultiplied channels of one decoded pixel.
Rgba At(const fw::RawImage& image, int x, int y) {
  // Pixels are stored row by row, so (x, y) is at y * width + x. Each pixel packs alpha in the top
  // byte, then red, green and blue.
  uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
  unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  // Stored colours are premultiplied, so they are divided by alpha. For example, r = 64 with a =
  // 128 gives 64 * 255 / 128 = 127. A fully transparent pixel keeps its stored values, which
  // avoids dividing by zero, and an opaque pixel needs no change.
  if (a && a != 255) r = r * 255 / a, g = g * 255 / a, b = b * 255 / a;
  return {r, g, b, a};
}

// Compresses interleaved RGB rows into memory with libjpeg at quality 95, so the tests get a real
// JPEG without a file. `rgb` must hold width * height * 3 bytes.
Bytes EncodeJpeg(int width, int height, const std::vector<unsigned char>& rgb) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates `buffer` and sets `size` when compression finishes. The bytes are copied out
  // before the buffer is freed.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // jpeg_set_defaults bases its choices on in_color_space, so that field has to be set first.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Row n starts n * width * 3 bytes into `rgb`. The const_cast is needed only because JSAMPROW
    // is a non-const pointer.
    JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + info.next_scanline * width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return out;
}

// Writes the most significant byte first, as PNG requires: 13 becomes 00 00 00 0D.
void PutBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// Writes a PNG chunk. The length counts only the body, while the CRC covers the type and the body
// but not the length.
void Chunk(Bytes& png, const char* type, const Bytes& body) {
  PutBe32(png, static_cast<uint32_t>(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBe32(png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// PNG's Paeth predictor picks the neighbour closest to a + b - c, and ties favour a, then b. For
// example, a = 10, b = 20, c = 15 gives p = 15, pa = 5, pb = 5, pc = 0, so c is chosen.
int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Builds a PNG from unfiltered rows; row y is written with filter type y % 5, so every filter
// is exercised by any picture of five rows or more.
Bytes MakePng(uint32_t width, uint32_t height, int depth, int colorType, const std::vector<Bytes>& rows,
              const Bytes& palette = {}, const Bytes& trns = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  PutBe32(header, width);
  PutBe32(header, height);
  // After bit depth and colour type come compression, filter and interlace method, all 0, so the
  // picture is not interlaced.
  header.insert(header.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colorType), 0, 0, 0});
  Chunk(png, "IHDR", header);
  if (!palette.empty()) Chunk(png, "PLTE", palette);
  if (!trns.empty()) Chunk(png, "tRNS", trns);
  // Colour type 2 (RGB) has 3 channels, 4 (grey and alpha) has 2, and 6 (RGBA) has 4. Grey (0) and
  // palette (3) have 1.
  int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  // The filter distance in whole bytes is at least 1. 1-bit grey computes 0 and is raised to 1,
  // 16-bit grey gives 2, and 8-bit RGBA gives 4.
  size_t bpp = std::max<size_t>(1, static_cast<size_t>(channels * depth) / 8);
  Bytes raw;
  // The row above the first counts as zeros. Its size is taken from the first row, so all rows
  // must have the same length.
  Bytes previous(rows[0].size(), 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    int filter = static_cast<int>(y % 5);
    raw.push_back(static_cast<unsigned char>(filter));
    const Bytes& row = rows[y];
    for (size_t i = 0; i < row.size(); ++i) {
      // a is the byte one pixel to the left, b the byte above, and c the byte above-left.
      // Positions before the first pixel count as 0.
      int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      // Filter 0 is None, 1 is Sub, 2 is Up, 3 is Average (rounded down) and 4 is Paeth.
      int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : Paeth(a, b, c);
      // The unsigned char cast wraps the difference modulo 256. A decoder undoes this by adding
      // the prediction back modulo 256.
      raw.push_back(static_cast<unsigned char>(row[i] - predicted));
    }
    // Predictions use the unfiltered bytes of the row above, so the original row is kept, not the
    // filtered one.
    previous = row;
  }
  // compressBound gives an upper bound on the output size. compress writes the actual length back
  // into `size`, and the resize trims to it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes compressed(size);
  compress(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  compressed.resize(size);
  Chunk(png, "IDAT", compressed);
  Chunk(png, "IEND", {});
  return png;
}

// The left half is (220, 30, 20) and the right half is (20, 30, 200). Pixels x = 2 and x = 13 lie
// away from the colour edge, where lossy compression smears. The tolerance of 12 allows for that
// loss.
TEST(Jpeg, DecodesSizeAndColoursOfAPictureMadeByLibjpeg) {
  const int width = 16, height = 8;
  std::vector<unsigned char> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool left = x < width / 2;
      rgb.insert(rgb.end(),
                 {static_cast<unsigned char>(left ? 220 : 20), 30, static_cast<unsigned char>(left ? 20 : 200)});
    }
  Bytes jpeg = EncodeJpeg(width, height, rgb);
  fw::RawImage image = fw::DecodeJpeg(jpeg.data(), jpeg.size());
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  EXPECT_FALSE(image.hasAlpha);
  Rgba left = At(image, 2, 4), right = At(image, 13, 4);
  EXPECT_NEAR(left.r, 220, 12);
  EXPECT_NEAR(left.b, 20, 12);
  EXPECT_NEAR(right.r, 20, 12);
  EXPECT_NEAR(right.b, 200, 12);
  // JPEG carries no alpha, so the decoded pixels are opaque.
  EXPECT_EQ(left.a, 255u);

  // The same bytes are loaded through Picture, which must report the size and own a handle.
  fw::Picture picture = fw::Picture::FromMemory(jpeg.data(), jpeg.size());
  EXPECT_EQ(picture.Width(), width);
  EXPECT_NE(picture.Handle(), nullptr);
}

TEST(Jpeg, DamagedDataRaisesAnError) {
  Bytes jpeg = EncodeJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 128));
  // Only the first 20 bytes are kept, which is not enough for a picture, so the decoder must
  // throw.
  Bytes truncated(jpeg.begin(), jpeg.begin() + 20);
  EXPECT_THROW(fw::DecodeJpeg(truncated.data(), truncated.size()), fw::Exception);
  // A start-of-image marker followed by bytes that form no valid segment.
  Bytes garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02};
  EXPECT_THROW(fw::Picture::FromMemory(garbage.data(), garbage.size()), fw::Exception);
}

// Each case is 3 × 5 with identical rows. Row y uses filter y % 5, so every filter must reproduce
// the same pixels.
TEST(Png, DecodesEveryColourTypeThroughEveryFilter) {
  const uint32_t w = 3, h = 5;
  struct Case {
    const char* name;
    int depth, colorType;
    std::vector<Bytes> rows;
    Bytes palette, trns;
    Rgba topLeft, bottomRight;
    bool alpha;
  };
  // Copies one row h times.
  auto repeat = [&](const Bytes& row) { return std::vector<Bytes>(h, row); };
  // In "palette 4", the bytes 0x01 and 0x20 hold the indices 0, 1 and 2, then padding. The palette
  // maps these to (0,0,0), (9,8,7) and (200,100,50). tRNS gives index 0 alpha 255 and index 1
  // alpha 0. Index 2 is past the tRNS list and stays opaque, so the last pixel is
  // (200,100,50,255). In "grey 1", the bits 1,0,1 make both ends white. In "grey 16", 0x8000 gives
  // 128.
  std::vector<Case> cases = {
      {"rgb 8", 8, 2, repeat({255, 0, 0, 0, 255, 0, 10, 20, 30}), {}, {}, {255, 0, 0, 255}, {10, 20, 30, 255}, false},
      {"rgba 8",
       8,
       6,
       repeat({255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 128}),
       {},
       {},
       {255, 0, 0, 255},
       {0, 0, 255, 128},
       true},
      {"grey 1", 1, 0, repeat({0b10100000}), {}, {}, {255, 255, 255, 255}, {255, 255, 255, 255}, false},
      {"grey 16",
       16,
       0,
       repeat({0x80, 0x00, 0xFF, 0xFF, 0x00, 0x10}),
       {},
       {},
       {128, 128, 128, 255},
       {0, 0, 0, 255},
       false},
      {"grey+alpha 8", 8, 4, repeat({50, 255, 60, 255, 70, 0}), {}, {}, {50, 50, 50, 255}, {0, 0, 0, 0}, true},
      {"palette 4 with tRNS",
       4,
       3,
       repeat({0x01, 0x20}),
       {0, 0, 0, 9, 8, 7, 200, 100, 50},
       {255, 0},
       {0, 0, 0, 255},
       {200, 100, 50, 255},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes png = MakePng(w, h, c.depth, c.colorType, c.rows, c.palette, c.trns);
    fw::RawImage image = fw::DecodePng(png.data(), png.size());
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 5);
    EXPECT_EQ(image.hasAlpha, c.alpha);
    for (int y = 0; y < 5; ++y) {
      Rgba first = At(image, 0, y), last = At(image, 2, y);
      EXPECT_EQ(first.a, c.topLeft.a) << "row " << y;
      // A pixel with alpha 0 has no defined colour after premultiplying, so only its alpha is
      // compared.
      if (c.topLeft.a) {
        EXPECT_EQ((std::vector<unsigned>{first.r, first.g, first.b}),
                  (std::vector<unsigned>{c.topLeft.r, c.topLeft.g, c.topLeft.b}))
            << "row " << y;
      }
      EXPECT_EQ(last.a, c.bottomRight.a) << "row " << y;
      if (c.bottomRight.a) {
        // Only blue is checked, with ±1 for the integer division in At.
        EXPECT_NEAR(static_cast<int>(last.b), static_cast<int>(c.bottomRight.b), 1) << "row " << y;
      }
    }
  }
}

// The unsigned char casts wrap. For example, x = 6, y = 9 gives 6 * 37 + 99 = 321, stored as 65.
TEST(Png, VariedRowsSurviveThePredictorsExactly) {
  // Rows that differ from each other, so that Up, Average and Paeth see real neighbours.
  const uint32_t w = 7, h = 10;
  std::vector<Bytes> rows;
  for (uint32_t y = 0; y < h; ++y) {
    Bytes row;
    for (uint32_t x = 0; x < w; ++x)
      row.insert(row.end(), {static_cast<unsigned char>(x * 37 + y * 11), static_cast<unsigned char>(y * 53 ^ x),
                             static_cast<unsigned char>(255 - x * y)});
    rows.push_back(row);
  }
  Bytes png = MakePng(w, h, 8, 2, rows);
  fw::RawImage image = fw::DecodePng(png.data(), png.size());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      Rgba p = At(image, static_cast<int>(x), static_cast<int>(y));
      // The pixels are opaque, so At does no division, and any error in undoing a predictor shows
      // as an exact mismatch.
      ASSERT_EQ(p.r, rows[y][x * 3]) << x << "," << y;
      ASSERT_EQ(p.g, rows[y][x * 3 + 1]) << x << "," << y;
      ASSERT_EQ(p.b, rows[y][x * 3 + 2]) << x << "," << y;
    }
}

TEST(Png, DamagedOrUnsupportedFilesRaiseErrors) {
  // A valid 2 × 2 8-bit RGB picture with every byte 9. Each bad case below is derived from it or
  // built the same way.
  Bytes good = MakePng(2, 2, 8, 2, std::vector<Bytes>(2, Bytes(6, 9)));
  struct Case {
    const char* name;
    Bytes data;
  };
  std::vector<Case> cases;
  // A single flipped bit in a stored checksum must be rejected.
  Bytes badCrc = good;
  badCrc[29] ^= 1;  // last byte of the header chunk's checksum
  cases.push_back({"checksum", badCrc});
  // The data ends right after the header chunk, so no complete image data follows.
  cases.push_back({"truncated", Bytes(good.begin(), good.begin() + 40)});
  Bytes badSignature = good;
  badSignature[1] = 'Q';
  cases.push_back({"signature", badSignature});
  // The header says 4 × 4, but only two rows of four RGB pixels are compressed, so the data covers
  // half the picture.
  cases.push_back({"short image data", MakePng(4, 4, 8, 2, std::vector<Bytes>(2, Bytes(12, 1)))});
  // 3 is not a bit depth PNG allows.
  cases.push_back({"bit depth", MakePng(2, 2, 3, 2, std::vector<Bytes>(2, Bytes(3, 0)))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(fw::DecodePng(c.data.data(), c.data.size()), fw::Exception);
  }
}

// Writes an RGBA PNG to the working directory, loads it with FromFile and then deletes it.
TEST(Picture, LoadsFromAFileAndRejectsWhatIsNoPicture) {
  Bytes png = MakePng(4, 2, 8, 6, std::vector<Bytes>(2, Bytes(16, 200)));
  const wchar_t* path = L"picture_test.png";
  FILE* file = _wfopen(path, L"wb");
  ASSERT_NE(file, nullptr);
  fwrite(png.data(), 1, png.size(), file);
  fclose(file);
  fw::Picture picture = fw::Picture::FromFile(path);
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_EQ(picture.Height(), 2);
  EXPECT_TRUE(picture.HasAlpha());
  _wremove(path);
  // A missing file must raise the more specific EInOutError.
  EXPECT_THROW(fw::Picture::FromFile(L"missing_picture.png"), fw::EInOutError);
  // The manifest is a resource of every program, but no picture.
  EXPECT_THROW(fw::Picture::FromResource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), fw::Exception);
  // A name that no resource has must throw as well.
  EXPECT_THROW(fw::Picture::FromResource(L"NOSUCHPICTURE"), fw::Exception);
}

}  // namespace
