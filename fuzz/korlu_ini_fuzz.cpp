// "KORLU.INI", the external backup program's settings that the launcher reads.
#include <strings.h>

#include <cstdint>

#include "MemIniFile.h"
#include "fuzz_input.h"

namespace {
bool SameAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const halvorin::TMemIniFile ini(tessa_fuzz::AsText(data, size), SameAscii);
  for (const char* key : {"DateFormat", "DateSeparator", "Destination", "Program"}) ini.ReadString("KORLU", key, "?");
  return 0;
}
