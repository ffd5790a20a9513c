#include "diskname.h"

#include <algorithm>

#include "ansistr.h"
#include "stringrules.h"
#include "utf8codec.h"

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

bool IsLink(DWORD attributes, DWORD reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || IsReparseTagNameSurrogate(reparseTag);
}

bool IsLink(const TFoundEntry& entry) {
  return IsLink(entry.Attributes, entry.ReparseTag);
}

bool IsFolderLink(const TPath& path) {
  // A folder's tag does not matter, so its attributes tell.
  const DWORD attributes = GetFileAttributesW(DiskPath(path.Utf8()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && IsLink(attributes, 0);
}

std::string AsWrittenPath(const std::string& path) {
  if (path.starts_with("\\\\?\\")) return path;
  // The form as written takes no "." or ".." and no doubled backslash; they are resolved first.
  const std::string full = FullPathOf(path);
  size_t root = 0;
  if (full.size() >= 3 && full[1] == ':' && full[2] == '\\') {
    root = 3;
  } else if (full.starts_with("\\\\")) {
    root = full.find('\\', 2);
    if (root != std::string::npos) root = full.find('\\', root + 1);
    if (root == std::string::npos) return path;
    ++root;
  } else {
    return path;
  }
  bool trimmed = false;
  for (size_t start = root; start < full.size();) {
    const size_t end = std::min(full.find('\\', start), full.size());
    if (end > start && (full[end - 1] == ' ' || full[end - 1] == '.')) trimmed = true;
    start = end + 1;
  }
  if (!trimmed) return path;
  // A folder's trailing backslash is kept: the caller may join a name to it.
  const std::string written = path.ends_with('\\') && !full.ends_with('\\') ? full + "\\" : full;
  return root == 3 ? "\\\\?\\" + written : "\\\\?\\UNC\\" + written.substr(2);
}

std::wstring DiskPath(const std::string& path) {
  return tbase::Utf8ToWide(AsWrittenPath(path));
}

std::wstring ResolvedPath(const std::string& path) {
  const std::wstring written = tbase::Utf8ToWide(path);
  std::wstring full(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetFullPathNameW(written.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

TReach Reach(const std::string& path) {
  const std::wstring disk = DiskPath(path);
  const size_t slash = path.find_last_of('\\');
  const std::wstring named =
      tbase::Utf8ToWide(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
  TReach reach;
  // The search gives the item's own name, whichever of its names found it.
  TFoundEntry entry;
  if (FindEntry(disk, entry)) {
    reach.Kind = SameFoldedName(entry.FullName, named) ? TReach::TKind::Own : TReach::TKind::Other;
    reach.OwnName = entry.FullName;
    reach.Attributes = entry.Attributes;
    reach.ReparseTag = entry.ReparseTag;
  } else if (GetFileAttributesW(disk.c_str()) != INVALID_FILE_ATTRIBUTES) {
    reach.Kind = TReach::TKind::Unlisted;
  }
  return reach;
}

}  // namespace kestrelle
