// How the justified label's layout grows with its caption: one layout (breaking and drawing) of a
// caption of n and of 4n zero-width combining marks, and of ordinary words, with the ratio of the
// two times (about 4 when the cost grows linearly, about 16 when it grows with the square). Under
// Windows it measures and draws with GDI in a real font; natively with a canvas that only adds up
// fixed widths. Not a ctest test.
//   wine build/x64/registry-tool/library/JustifyLabelBenchmark.exe [n]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "Brenmoor_JustifyLabel.h"

#ifdef _WIN32
#include <windows.h>

#include "winhandles.h"
#endif

namespace {

#ifndef _WIN32
// Combining marks have no width, a blank 4 pixels, everything else 7.
class FixedWidthCanvas : public kx::TJustifyCanvas {
 public:
  static int32_t Width(wchar_t c) { return c >= 0x300 && c <= 0x36F ? 0 : c == L' ' ? 4 : 7; }
  int32_t TextWidth(const std::wstring& text) override {
    int32_t w = 0;
    for (wchar_t c : text) w += Width(c);
    return w;
  }
  int32_t TextHeight(const std::wstring&) override { return 13; }
  int32_t TextExtentEx(const std::wstring& text, int32_t maxExtent, std::vector<int32_t>& cumulative) override {
    cumulative.clear();
    int32_t w = 0, fit = 0;
    for (wchar_t c : text) {
      w += Width(c);
      cumulative.push_back(w);
      if (w <= maxExtent) ++fit;
    }
    return fit;
  }
  void SetFontColor(TextColor) override {}
  void TextOut(int32_t, int32_t, uint32_t, const kx::TTextRect&, const std::wstring&,
               const std::vector<int32_t>&) override {}
};
#endif

// One layout of text in a label 230 pixels wide, as a paint does it.
double LayoutSeconds(const std::wstring& text) {
  const kx::TTextRect rect{0, 0, 230, 400};
#ifdef _WIN32
  fw::WindowDC screen(nullptr);
  fw::MemoryDC memory(screen.Get(), rect.Right, rect.Bottom);
  const fw::FontHandle font(CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                        L"Tahoma"));
  fw::SelectGuard selected(memory.Get(), font.get());
  kx::TGdiJustifyCanvas canvas(memory.Get());
#else
  FixedWidthCanvas canvas;
#endif
  const auto start = std::chrono::steady_clock::now();
  kx::DrawJustifiedText(canvas, rect, text, 0, true);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, int n, const std::function<std::wstring(int)>& caption) {
  const double small = LayoutSeconds(caption(n));
  const double large = LayoutSeconds(caption(4 * n));
  std::printf("%-30s n=%-7d %8.3f s   4n=%-7d %8.3f s   ratio %.1f\n", what, n, small, 4 * n, large,
              small > 0 ? large / small : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  Report("combining marks, one line", n, [](int count) { return L"a" + std::wstring(count, L'\x0301'); });
  Report("words of five letters", n, [](int count) {
    std::wstring text;
    while (static_cast<int>(text.size()) < count) text += L"words ";
    return text.substr(0, static_cast<size_t>(count));
  });
  return 0;
}
