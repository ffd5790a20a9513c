// Language files: the registry tool's (decoded by byte-order mark, read as INI text) and the
// profile tool's "Default.lng" with its "%s" insertion and character-set value.
#include <cstdint>
#include <vector>

#include "Brenmoor_INIFiles.h"
#include "fuzz_input.h"
#include "initext.h"
#include "l10n.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tessa_fuzz::AsText(data, size);

  const std::vector<uint8_t> bytes(data, data + size);
  const kx::inifile::DecodedText decoded =
      kx::inifile::DecodeBytes(bytes, kx::TEncoding::UTF8, kx::TIniEncodingRule::DetectByMark);
  kx::TMemIniFile words(L"/nonexistent-tessa-fuzz/English.lng", kx::TEncoding::UTF8,
                        kx::TIniEncodingRule::DetectByMark);
  words.SetStrings(kx::inifile::SplitLines(decoded.text));
  kx::TStrings sections;
  words.ReadSections(sections);
  for (const std::wstring& section : sections) words.ReadString(section, L"LDEFRAGTITLE", L"Word Not Found");

  const kestrelle::TIniText lng(text);
  for (const char* section : {"Font", "TForm1", "Kestrelle14"}) {
    for (const char* key : {"LANG_CAPTION", "LANG_ENCRYPT", "DefaultCharset", "FontName"}) {
      const std::string value = lng.ReadString(section, key, "");
      kestrelle::FormatFirst(value, "%s C:\\x %s");
      kestrelle::CharsetFromText(value);
    }
  }
  return 0;
}
