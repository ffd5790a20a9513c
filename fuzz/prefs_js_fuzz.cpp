// "prefs.js": the accounts and their folders, and the line-level helpers of the preference filter.
#include <cstdint>

#include "fuzz_input.h"
#include "prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tessa_fuzz::AsText(data, size);
  const kestrelle::TPrefsParser prefs = kestrelle::TPrefsParser::FromText("C:\\profile\\prefs.js", text);
  // The accounts are walked so that all of them are produced; their values are not used.
  for (const kestrelle::TPrefsParserAccount& account : prefs.GetAccounts()) (void)account;
  kestrelle::HasMailAccountsText(text);
  size_t lines = 0;
  for (const std::string_view line : tessa_fuzz::Lines(text)) {
    // Only the first 64 lines go to the line helpers, which bounds each run on long inputs.
    if (++lines > 64) break;
    kestrelle::ReplacePrefValue(line, "C:\\new\\folder");
    // Each line is also taken as a path to test the folder check.
    kestrelle::IsInsideFolder(kestrelle::TPath::FromUtf8(line), "C:\\profile");
  }
  return 0;
}
