// The binary "registry.dat" of older applications: every offset and length comes from the file.
#include <cstdint>

#include "fuzz_input.h"
#include "profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = tessa_fuzz::AsText(data, size);
  kestrelle::ReadRegistryDat(bytes);
  kestrelle::AppProfilesFromRegistryDat(bytes, "C:\\users\\root\\AppData\\Roaming\\Mozilla\\registry.dat");
  if (size >= 8) {
    const uint64_t offset = data[0] | (data[1] << 8) | (data[2] << 16);
    const uint64_t count = data[3] | (data[4] << 8);
    kestrelle::ReadRegistryText(bytes, offset, count);
  }
  return 0;
}
