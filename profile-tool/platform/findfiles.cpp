/*
 * Lists folders through the wide find functions. Each WIN32_FIND_DATAW becomes a TFoundEntry
 * holding the name as a TPath and as wide text, the attributes, and, for reparse points, the tag.
 */
#include "findfiles.h"

#include "handleowners.h"

namespace kestrelle {

TFolderListing ListFolder(const TPath& pattern) {
  return ListFolder(pattern.Wide());
}

TFolderListing ListFolder(const std::wstring& pattern) {
  return {ListFolderEntries(pattern)};
}

namespace {

DWORD TagOf(const WIN32_FIND_DATAW& data) {
  // dwReserved0 holds the reparse tag only when the reparse-point attribute is set; otherwise 0 is
  // stored.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
}

}  // namespace

std::vector<TFoundEntry> ListFolderEntries(const std::wstring& pattern) {
  std::vector<TFoundEntry> entries;
  WIN32_FIND_DATAW data = {};
  tbase::FindHandle find(FindFirstFileW(pattern.c_str(), &data));
  // A failed search, whether nothing matched or the folder was unreadable, returns the empty
  // vector.
  if (!find) return entries;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({TPath::FromWide(name), std::wstring(name), data.dwFileAttributes, TagOf(data)});
  } while (FindNextFileW(find.get(), &data));
  return entries;
}

bool FindEntry(const std::wstring& path, TFoundEntry& entry) {
  // A name with a wildcard would match others; the search takes these five as wildcards.
  if (path.find_first_of(L"*?<>\"", path.starts_with(L"\\\\?\\") ? 4 : 0) != std::wstring::npos) return false;
  WIN32_FIND_DATAW data = {};
  tbase::FindHandle find(FindFirstFileW(path.c_str(), &data));
  if (!find) return false;
  entry = {TPath::FromWide(data.cFileName), data.cFileName, data.dwFileAttributes, TagOf(data)};
  return true;
}

}  // namespace kestrelle
