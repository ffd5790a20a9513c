// "profiles.ini" as the wizard and the application objects read it.
#include <cstdint>

#include "fuzz_input.h"
#include "profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tessa_fuzz::AsText(data, size);
  kestrelle::ReadProfilesIni(text);
  kestrelle::WizardProfilesFromIni(text, "C:\\users\\root\\AppData\\Roaming\\Mozilla\\Firefox\\");
  kestrelle::AppProfilesFromIni(text, "C:\\users\\root\\AppData\\Roaming\\Mozilla\\Firefox\\profiles.ini");
  return 0;
}
