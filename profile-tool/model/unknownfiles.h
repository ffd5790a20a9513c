// The profile entries that the program does not know: "profilefiles.txt" beside the program
// names the known files and folders of a profile's top level, and every other entry there is
// unknown. The backup offers the unknown entries in a check list and names the chosen ones in
// the archive's index.
//
// A line of the list that contains "*.*" names a folder: with n the length of the line trimmed
// of blanks and control characters, the four characters from position n - 3 (counting from 1)
// of the line as read are removed ("Mail\*.*" names "Mail"). Any other line names a file exactly
// as read. A name that begins with "*" matches every name ending with the rest of it; names
// compare case-sensitively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wizardstate.h"

namespace kestrelle {

class TUnknowFilesBL {
 public:
  // Reads the program folder's "profilefiles.txt"; a file that cannot be read raises
  // fw::EInOutError.
  TUnknowFilesBL();
  // The known names of a list's text, for callers that read it themselves.
  static TUnknowFilesBL FromText(std::string_view text);

  void LoadKnownNames();
  bool IsKnown(const TPath& name, bool isFolder) const;
  // The unknown entries at the top of profileFolder (which ends with a backslash), in the
  // order the system lists them; subfolders are never entered. A folder that cannot be searched
  // gives an empty list.
  std::vector<TUnknowItem> ListUnknownEntries(const TPath& profileFolder) const;

  const std::vector<TUnknowItem>& GetKnownNames() const { return FKnownNames; }

 private:
  struct FromTextTag {};
  explicit TUnknowFilesBL(FromTextTag) {}
  std::vector<TUnknowItem> FKnownNames;
};

// The entries of a list's text (in the code page), one per line; an empty text gives one entry
// with an empty name.
std::vector<TUnknowItem> ParseKnownNames(std::string_view text);
bool IsKnownName(const std::vector<TUnknowItem>& known, const TPath& name, bool isFolder);

}  // namespace kestrelle
