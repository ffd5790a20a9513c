// The launcher's date formatter with a "DateFormat" from "KORLU.INI" and any day it may meet.
#include <cstdint>
#include <cstring>

#include "DateFormat.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t seed;
  std::memcpy(&seed, data, 4);
  const auto parts = tessa_fuzz::SplitParts(tessa_fuzz::AsText(data + 4, size - 4), 3);
  halvorin::TFormatSettings settings;
  if (!parts[1].empty()) settings.ShortDateFormat = parts[1];
  if (!parts[2].empty()) settings.EraName = parts[2];
  settings.LeadBytes[0x81] = (seed & 1) != 0;
  // Days from 1 January of year 1 to 31 December 9999, and a time of day.
  const double day = -693593.0 + static_cast<double>(seed % 3652059u) + (seed >> 24) / 256.0;
  const halvorin::TDateFormatter formatter(parts[0], settings);
  std::string out;
  formatter.Format(day, out);
  halvorin::FormatDateTime(parts[0], day, settings);
  int y = 0, m = 0, d = 0;
  halvorin::DecodeDate(day, y, m, d);
  halvorin::DayOfWeek(day);
  return 0;
}
