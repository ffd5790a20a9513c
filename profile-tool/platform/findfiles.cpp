#include "findfiles.h"

#include "codepage.h"
#include "handleowners.h"

namespace kestrelle {

TFolderListing ListFolder(const std::string& pattern) {
  TFolderListing listing;
  WIN32_FIND_DATAW data = {};
  tbase::FindHandle find(FindFirstFileW(tbase::AnsiToWide(pattern).c_str(), &data));
  if (!find) return listing;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    tbase::AnsiText ansi = tbase::ConvertToAnsi(name);
    (ansi.exact ? listing.Entries : listing.Unrepresentable).push_back({std::move(ansi.text), data.dwFileAttributes});
  } while (FindNextFileW(find.get(), &data));
  return listing;
}

bool IsFolderLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace kestrelle
