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

std::vector<TUnknowItem> TUnknowFilesBL::ListUnknownEntries(const std::string& profileFolder,
                                                            std::vector<std::string>* unrepresentable) const {
  std::vector<TUnknowItem> unknown;
  const TFolderListing listing = ListFolder(profileFolder + "*.*");
  for (const TFoundEntry& entry : listing.Entries) {
    if (!IsKnown(entry.Name, entry.IsFolder())) unknown.emplace_back(entry.Name, entry.IsFolder());
  }
  if (unrepresentable != nullptr) {
    for (const TFoundEntry& entry : listing.Unrepresentable) {
      if (!IsKnown(entry.Name, entry.IsFolder())) unrepresentable->push_back(profileFolder + entry.Name);
    }
  }
  return unknown;
}

}  // namespace kestrelle
