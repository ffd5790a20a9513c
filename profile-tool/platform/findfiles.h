// Folder listings for the backup, through the wide find functions. The profile tool works in the
// ANSI code page, and the ANSI find functions hand back names converted with best fit: a name
// holding U+FF3C or U+FF0E comes back with "\\" or "." and then names another path. Here every
// name is converted without best fit; a caller that goes on with the ANSI name keeps only those
// that the code page holds exactly, one that works with the full name takes FullName.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kestrelle {

struct TFoundEntry {
  std::string Name;       // ANSI, exactly the name on disk; "?" for what the code page lacks in Unrepresentable
  std::wstring FullName;  // the name on disk, whatever the code page holds
  DWORD Attributes = 0;
  DWORD ReparseTag = 0;  // of a reparse point

  bool IsFolder() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // A junction, a symbolic link or a mount point: what it leads to is not the profile's.
  bool IsReparsePoint() const { return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  // A file that is a link to another file. The placeholder of a cloud folder or a deduplicated
  // file is a reparse point too, yet holds the file's own data: only a tag that stands for
  // another name makes a link.
  bool IsFileLink() const { return !IsFolder() && IsReparsePoint() && IsReparseTagNameSurrogate(ReparseTag); }
};

struct TFolderListing {
  std::vector<TFoundEntry> Entries;  // without "." and "..", in the order the system returns them
  // Entries whose names the ANSI code page cannot hold exactly, with "?" for what it lacks.
  std::vector<TFoundEntry> Unrepresentable;
};

// pattern is a path ending in a mask ("C:\\p\\Mail\\*.*"), in the ANSI code page or in UTF-16; a
// search that finds nothing, or a folder that cannot be searched, gives an empty listing.
TFolderListing ListFolder(const std::string& pattern);
TFolderListing ListFolder(const std::wstring& pattern);
// Every entry in the order the system returns them, whatever the code page holds of its name.
std::vector<TFoundEntry> ListFolderEntries(const std::wstring& pattern);

// A folder that is a junction, a symbolic link or a mount point.
bool IsFolderLink(const std::string& path);
bool IsFolderLink(const std::wstring& path);
// The entry that path names, without following a link; false when there is none.
bool FindEntry(const std::wstring& path, TFoundEntry& entry);

}  // namespace kestrelle
