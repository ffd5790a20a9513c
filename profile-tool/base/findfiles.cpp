/*
 * Lists the entries that match a wildcard pattern, skipping "." and "..". Each name goes with its
 * attributes into Entries when it converts to the ANSI code page exactly, else into
 * Unrepresentable.
 */
#include "findfiles.h"

#include "codepage.h"
#include "handleowners.h"

namespace kestrelle {

TFolderListing ListFolder(const std::string& pattern) {
  TFolderListing listing;
  WIN32_FIND_DATAW data = {};
  tbase::FindHandle find(FindFirstFileW(tbase::AnsiToWide(pattern).c_str(), &data));
  // A pattern that matches nothing, or a folder that cannot be listed, gives an empty listing.
  if (!find) return listing;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    tbase::AnsiText ansi = tbase::ConvertToAnsi(name);
    (ansi.exact ? listing.Entries : listing.Unrepresentable).push_back({std::move(ansi.text), data.dwFileAttributes});
  } while (FindNextFileW(find.get(), &data));
  return listing;
}

}  // namespace kestrelle
