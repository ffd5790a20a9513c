#include "diskname.h"

#include <windows.h>

#include "handleowners.h"
#include "stringrules.h"

namespace kestrelle {

std::wstring FoldedName(std::wstring_view name) {
  if (name.empty()) return {};
  // Without linguistic casing the call folds as the file system does, the same on every locale.
  std::wstring folded(name.size(), L'\0');
  const int length = static_cast<int>(name.size());
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.data(), length, folded.data(), length) != length) {
    // Not expected for a plain upper-casing; A to Z still meet.
    return tbase::UpperAZ(name);
  }
  return folded;
}

bool SameFoldedName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && FoldedName(a) == FoldedName(b);
}

std::optional<std::wstring> OtherOwnName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring_view named = std::wstring_view(path).substr(slash == std::wstring::npos ? 0 : slash + 1);
  WIN32_FIND_DATAW data = {};
  // The search gives the item's own name, whichever of its names found it.
  const tbase::FindHandle found(FindFirstFileW(path.c_str(), &data));
  if (!found) return std::nullopt;
  const std::wstring own(data.cFileName);
  if (SameFoldedName(own, named)) return std::nullopt;
  return own;
}

}  // namespace kestrelle
