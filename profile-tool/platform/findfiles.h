// Folder listings, through the wide find functions, with every name as it is on disk. The ANSI
// find functions would hand back names converted with best fit: a name holding U+FF3C or U+FF0E
// would come back with "\\" or "." and then name another path.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "pathname.h"

namespace kestrelle {

struct TFoundEntry {
  TPath Name;             // the name on disk
  std::wstring FullName;  // the same, as the wide functions take it
  DWORD Attributes = 0;
  DWORD ReparseTag = 0;  // of a reparse point

  bool IsFolder() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // Which entries are links is the rule of the archive layer's disk names (diskname.h).
};

struct TFolderListing {
  std::vector<TFoundEntry> Entries;  // without "." and "..", in the order the system returns them
};

// pattern is a path ending in a mask ("C:\\p\\Mail\\*.*"); a search that finds nothing, or a
// folder that cannot be searched, gives an empty listing.
TFolderListing ListFolder(const TPath& pattern);
TFolderListing ListFolder(const std::wstring& pattern);
// Every entry in the order the system returns them.
std::vector<TFoundEntry> ListFolderEntries(const std::wstring& pattern);

// The entry that path names, without following a link; false when there is none.
bool FindEntry(const std::wstring& path, TFoundEntry& entry);

}  // namespace kestrelle
