// The archive's "indexfile.txt" and the head of an older text backup, both read from the archive.
#include <cstdint>

#include "fuzz_input.h"
#include "indexfile.h"
#include "wizardstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tessa_fuzz::AsText(data, size);
  const kestrelle::TIndexContents contents = kestrelle::ParseIndexFile(text);
  kestrelle::TWizardState state;
  kestrelle::ApplyIndexContents(state, contents);
  for (const std::string_view line : tessa_fuzz::Lines(text.substr(0, 4096)))
    kestrelle::ApplyComponentLine(state, line);
  for (uint8_t type = 1; type <= 9; ++type) kestrelle::IsLegacyBackupHead(text, type);
  return 0;
}
