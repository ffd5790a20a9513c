// Stored names and file specs: how the archive names a relative file, which stored names may be
// extracted and where to, and which entries a file spec takes. Builds natively.
//
// A file spec is a stored name or a mask with the wildcard "*" ("*.*", "*.mab"), optionally after
// a folder part ("Mail\*.*"). A mask without a folder part matches the entries at the top of the
// archive only, except "*.*", which takes them all; after a folder part "*" also matches
// backslashes, so a folder's spec takes its whole tree. "*.*" matches names without a dot too.
// Names compare without regard to the case of A to Z. Stored names use forward slashes and UTF-8,
// as zip tools expect; the archive layer sees them as relative paths with backslashes, in UTF-8
// too, so that a name that the ANSI code page cannot hold is backed up and restored as it is.
// Folders and specs that the wizard hands over are in the ANSI code page.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrelle {

// The name under which a relative file (UTF-8) is stored: without leading backslashes, with
// forward slashes.
std::string StoredNameOf(std::string_view relativeName);
// A stored name (UTF-8, either slash) as a path below the target folder with backslashes, in
// UTF-8; false for a name that is empty, not well-formed UTF-8 or absolute, has a drive, a stream
// or a device name, a ".." or a component of dots and blanks, or a character that Windows refuses
// in names. A name that ends with a dot or a blank is kept: it is written in the form that keeps
// it, as the backup read it. Directory entries end with a backslash.
bool SafeEntryPath(std::string_view storedName, std::string& relative);
// Of the names that SafeEntryPath refuses, those that would reach outside the target folder: an
// absolute name, one with a drive, or one with a component of two dots or more (and blanks), which
// Windows may read as the parent folder. The others are names that Windows does not allow.
bool EntryNameLeadsOutside(std::string_view storedName);
// Matches a relative path with backslashes against a file spec (see above), both in UTF-8.
bool MatchesFileSpec(std::string_view relative, std::string_view spec);

// The specs of one extraction, as MatchesFileSpec matches them: stored names and whole folders
// are looked up, other masks tried one by one, so that an extraction of thousands of named
// entries does not cost entries times specs.
class TFileSpecMatcher {
 public:
  explicit TFileSpecMatcher(const std::vector<std::string>& specs);
  bool Matches(std::string_view relative) const;

 private:
  std::unordered_set<std::string> FNames;    // lower-case A to Z
  std::unordered_set<std::string> FFolders;  // lower-case A to Z, with the trailing backslash
  size_t FLongestFolder = 0;                 // of FFolders: no longer prefix of a name is looked up
  std::vector<std::string> FMasks;
  bool FAll = false;  // "*.*" alone
};

}  // namespace kestrelle
