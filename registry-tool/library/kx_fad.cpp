#include "kx_fad.h"

#include <windows.h>

#include <cmath>

namespace kx {

int32_t PercentOf(int64_t part, int64_t total) {
  if (total == 0) return 0;
  long double ratio = static_cast<long double>(part) / static_cast<long double>(total) * 100.0L;
  // nearbyint follows the current rounding mode: to nearest, ties to even, as the callers'
  // figures were always computed.
  auto rounded = static_cast<int64_t>(std::nearbyintl(ratio));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(rounded)));
}

std::wstring TBConversionSize::BytesToKB(int64_t bytes) {
  int64_t kb = bytes / 1024;
  wchar_t sep[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, 8) == 0) sep[0] = L'\0';
  uint64_t magnitude = kb < 0 ? 0 - static_cast<uint64_t>(kb) : static_cast<uint64_t>(kb);
  std::wstring digits = std::to_wstring(magnitude);
  std::wstring grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += sep;
    grouped += digits[i];
  }
  return (kb < 0 ? L"-" : L"") + grouped + L" KB";
}

}  // namespace kx
