// The walk through the folders on the way from a base folder to a file or folder below it, each
// looked at once per walk: the one home of that walk for the backup and the restore alike. A link
// among the folders would carry what follows to wherever it points; a name that reaches a folder
// of another own name, or one that the file system reaches while its folder does not list it under
// that name, would carry it to another item.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "diskname.h"
#include "pathname.h"

namespace kestrelle {

// The folders made for one entry: the levels of Path (UTF-8) that end at Ends, outermost first.
// One path for all of them, so that a deep entry costs memory in proportion to its name.
struct TMadeFolders {
  std::string Path;
  std::vector<size_t> Ends;
};
// Removes the folders that were made for an entry that did not come out, innermost first; one that
// another entry has filled meanwhile stays.
void RemoveMadeFolders(const TMadeFolders& made);

class TFolderWalk {
 public:
  // base (UTF-8) is the folder that every walk starts from; it is not looked at itself.
  explicit TFolderWalk(std::string base);

  enum class TWhy {
    None,
    Link,       // Level is a link
    OtherName,  // Level reaches a folder of the own name OwnName
    Unlisted,   // Level reaches an item that its folder does not list under that name
    NotMade,    // Level is missing and could not be made, or is no folder
  };
  struct TStop {
    TWhy Why = TWhy::None;
    std::string Level;    // the full path (UTF-8) of the folder that stopped the way
    std::string OwnName;  // of OtherName, the name that the folder has in place of Level's last
    explicit operator bool() const { return Why != TWhy::None; }
  };

  // The first link among the existing folders of relative (backslashes; its last name too when
  // it ends with a backslash), for what only reads. Folders found plain or missing are not asked
  // again.
  TStop FindLink(std::string_view relative);
  // Makes every missing folder of relative (the same form), base and its parents included, after
  // each existing one was found plain and under its own name; made, when given, receives the
  // folders made. Folders found or made are not asked again.
  TStop Make(std::string_view relative, TMadeFolders* made = nullptr);

 private:
  // Whether folder (relative, with its trailing backslash) or a folder below it is in known.
  static bool Holds(const std::set<std::string, std::less<>>& known, std::string_view folder);
  // The full path of the first length bytes of relative.
  std::string Full(std::string_view relative, size_t length) const;
  bool MakeBase(TMadeFolders* made);
  // Makes level, whose parent exists, and the folders below it that rest names (a backslash, then
  // names each with a trailing backslash), when they are many: Wine costs every call on a path in
  // proportion to its levels squared, so they are built apart in the base, where each step is
  // short, and renamed into place in one piece. False, with nothing left of it, when they are few
  // or the building failed; the caller makes them one by one then.
  bool Build(const std::string& level, std::string_view rest, TMadeFolders* made);

  std::string FBase;  // with its trailing backslash
  bool FBaseMade = false;
  // Relative folders, with their trailing backslashes, every level of which is known: plain or
  // missing for FindLink, plain, under its own name and there for Make.
  std::set<std::string, std::less<>> FLinkFree;
  std::set<std::string, std::less<>> FMade;
};

// The first link on the way from base to relative (backslashes), or empty when there is none; base
// itself is not tested.
TPath LinkOnTheWay(const TPath& base, const TPath& relative);
// The link below base through which a step would reach relative (a file, or a folder when it ends
// with a backslash): a folder on the way, or the item itself; empty when there is none.
TPath LinkInProfile(const TPath& base, const TPath& relative);

}  // namespace kestrelle
