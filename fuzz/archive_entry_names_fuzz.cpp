// Entry names read from an archive, and the file specs they are matched against.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "storednames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = tessa_fuzz::SplitParts(tessa_fuzz::AsText(data, size), 2);
  std::string relative;
  if (kestrelle::SafeEntryPath(parts[0], relative)) {
    kestrelle::StoredNameOf(relative);
    kestrelle::MatchesFileSpec(relative, parts[1]);
  }
  kestrelle::StoredNameOf(parts[0]);
  // Bounded: a spec of many stars against a long name is the matcher's worst case.
  if (parts[1].size() <= 256) kestrelle::MatchesFileSpec(parts[0], parts[1]);
  return 0;
}
