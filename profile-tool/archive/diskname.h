// How the file system names what it holds, and what counts as a link: the one home of these rules,
// for the backup and the restore alike. Builds natively.
//
// The file system folds the case of every letter, not of A to Z alone, and it answers to more
// names than an item's own: the short 8.3 name that it made for a long one, a name without its
// trailing dots and blanks, or (under Wine) a long name cut to another. A name that reaches an item
// is therefore no proof that it names that item.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "findfiles.h"
#include "pathname.h"

namespace kestrelle {

// The name in the form that the file system compares: every letter as its own case folding makes it.
std::wstring FoldedName(std::wstring_view name);
bool SameFoldedName(std::wstring_view a, std::wstring_view b);

// A folder that is a reparse point (a junction, a symbolic link, a mount point) leads elsewhere,
// and what lies behind it is not the profile's. A file that is a reparse point is a link only when
// its tag stands for another name: the placeholder of a cloud folder or a deduplicated file holds
// the file's own data.
bool IsLink(DWORD attributes, DWORD reparseTag);
bool IsLink(const TFoundEntry& entry);
// A folder that is a link; false for a file or nothing.
bool IsFolderLink(const TPath& path);

// The path (UTF-8) in the form that the wide functions take as it is written ("\\?\C:\..."),
// when a name on it ends with a blank or a dot: the usual form drops those, so that such a name,
// which tools other than Windows' own can make, would lead to another item or to none. Other
// paths come back unchanged.
std::string AsWrittenPath(const std::string& path);
// AsWrittenPath as the wide functions take it: every path of a name that the program writes or
// reads goes through here.
std::wstring DiskPath(const std::string& path);
// The full path that Windows makes of path (UTF-8) as it is given: "." and ".." followed and, in
// the usual form, trailing dots and blanks dropped; one in the form as written stays as it is. Of
// any length; empty when it cannot.
std::wstring ResolvedPath(const std::string& path);

// What the name that a path (UTF-8) ends with reaches.
struct TReach {
  enum class TKind {
    Nothing,   // no item answers to it
    Own,       // the item of that name, letter case aside
    Other,     // an item of another own name, such as the long name of a short one
    Unlisted,  // an item that the folder does not list under that name, such as one the name was cut to
  };
  TKind Kind = TKind::Nothing;
  std::wstring OwnName;  // of Own and Other
  DWORD Attributes = 0;  // of Own and Other
  DWORD ReparseTag = 0;
};
TReach Reach(const std::string& path);

}  // namespace kestrelle
