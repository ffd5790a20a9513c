// The launcher's command line: its parameters and the number after "/days:".
#include <cstdint>
#include <string>

#include "commandline.h"
#include "fuzz_input.h"
#include "stringrules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const std::string& parameter : tbase::SplitCommandLine(tessa_fuzz::AsText(data, size))) {
    int32_t value = 0;
    tbase::TryStrToInt(parameter, value);
    if (parameter.size() > 6) tbase::TryStrToInt(std::string_view(parameter).substr(6), value);
  }
  return 0;
}
