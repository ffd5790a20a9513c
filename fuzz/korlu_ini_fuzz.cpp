// "KORLU.INI", the external backup program's settings that the launcher reads.
#include <cstdint>

#include "MemIniFile.h"
#include "fuzz_input.h"
#include "stringrules.h"

namespace {
bool SameAscii(std::string_view a, std::string_view b) {
  return tbase::EqualsNoCaseAZ(a, b);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const halvorin::TMemIniFile ini(tessa_fuzz::AsText(data, size), SameAscii);
  for (const char* key : {"DateFormat", "DateSeparator", "Destination", "Program"}) ini.ReadString("KORLU", key, "?");
  return 0;
}
