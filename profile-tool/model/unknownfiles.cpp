/*
 * Loads the known-names list from the program folder and walks a profile's top level, keeping each
 * entry that IsKnown rejects, with its folder flag.
 */
#include "unknownfiles.h"

#include "findfiles.h"
#include "sysfiles.h"

namespace kestrelle {

TUnknowFilesBL::TUnknowFilesBL() {
  LoadKnownNames();
}

void TUnknowFilesBL::LoadKnownNames() {
  FKnownNames = ParseKnownNames(ReadWholeFile(GetProgramFolder() + "profilefiles.txt"));
}

std::vector<TUnknowItem> TUnknowFilesBL::ListUnknownEntries(const TPath& profileFolder) const {
  std::vector<TUnknowItem> unknown;
  // profileFolder ends with a backslash, so appending the mask searches inside it.
  for (const TFoundEntry& entry : ListFolder(profileFolder + "*.*").Entries) {
    if (!IsKnown(entry.Name, entry.IsFolder())) unknown.emplace_back(entry.Name, entry.IsFolder());
  }
  return unknown;
}

}  // namespace kestrelle
