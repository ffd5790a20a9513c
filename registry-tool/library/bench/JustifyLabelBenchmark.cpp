// How the justified label's layout grows with its caption: one layout (breaking and drawing) of a
// caption of n and of 4n zero-width combining marks, and of ordinary words, with the ratio of the
// two times (about 4 when the cost grows linearly, about 16 when it grows with the square). It
// measures and draws with GDI in a real font. Not a ctest test.
//   wine build/x64/registry-tool/library/JustifyLabelBenchmark.exe [n]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "Brenmoor_JustifyLabel.h"
#include "gdiowners.h"

namespace {

// One layout of text in a label 230 pixels wide, as a paint does it.
double LayoutSeconds(const std::wstring& text) {
  const kx::TTextRect rect{0, 0, 230, 400};
  fw::WindowDC screen(nullptr);
  fw::MemoryDC memory(screen.Get(), rect.Right, rect.Bottom);
  const fw::FontHandle font(CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                        L"Tahoma"));
  fw::SelectGuard selected(memory.Get(), font.get());
  kx::TGdiJustifyCanvas canvas(memory.Get());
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
  // Tens of milliseconds for n under Wine: shorter layouts end within the clock's jitter, and
  // their ratio says nothing. A count that is no positive number gives the default too.
  constexpr int kDefaultCount = 250000;
  const int given = argc > 1 ? std::atoi(argv[1]) : 0;
  const int n = given > 0 && given <= 100000000 ? given : kDefaultCount;
  Report("combining marks, one line", n, [](int count) { return L"a" + std::wstring(count, L'\x0301'); });
  Report("words of five letters", n, [](int count) {
    std::wstring text;
    while (static_cast<int>(text.size()) < count) text += L"words ";
    return text.substr(0, static_cast<size_t>(count));
  });
  return 0;
}
