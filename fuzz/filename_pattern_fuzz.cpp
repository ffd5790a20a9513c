// The archive file-name pattern of "Backup.ini" with values that come from the profile list.
#include <cstdint>

#include "fuzz_input.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = tessa_fuzz::SplitParts(tessa_fuzz::AsText(data, size), 5);
  kestrelle::TPatternValues values;
  values.Application = parts[1];
  values.Version = parts[2];
  if (!parts[3].empty()) values.Profile = parts[3];
  values.Restore = !parts[4].empty() && (parts[4][0] & 1);
  kestrelle::TPatternClock clock;
  clock.Year = 2026;
  clock.Month = 12;
  clock.Day = 16;
  clock.DayOfWeek = parts[4];
  kestrelle::ExpandPattern(parts[0], values, clock);
  kestrelle::SafeFileNamePart(parts[3]);
  return 0;
}
