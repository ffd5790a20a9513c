// The registry tool's INI text: decoding by byte-order mark, line splitting, the hashed sections
// and the typed reads over whatever the file holds.
#include <cstdint>
#include <vector>

#include "Brenmoor_INIFiles.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  // Both encoding rules run on the same bytes, with ANSI as the given encoding, so a single input
  // drives the decoder both with and without byte-order mark detection.
  for (const TIniEncodingRule rule : {TIniEncodingRule::Given, TIniEncodingRule::DetectByMark}) {
    const inifile::DecodedText decoded = inifile::DecodeBytes(bytes, TEncoding::Ansi, rule);
    const TStrings lines = inifile::SplitLines(decoded.text);
    // The object's contents come from SetStrings on the next lines, built from the decoded input
    // rather than from this path.
    TMemIniFile ini(L"/nonexistent-tessa-fuzz/fuzz.ini", TEncoding::Ansi);
    ini.SetStrings(lines);
    TStrings sections;
    ini.ReadSections(sections);
    for (const std::wstring& section : sections) {
      TStrings values;
      ini.ReadSectionValues(section, values);
      TStrings keys;
      ini.ReadSection(section, keys);
      // Only the first eight keys of a section get the typed reads, which keeps each run bounded
      // when a section holds many keys.
      for (size_t i = 0; i < keys.size() && i < 8; ++i) {
        ini.ReadString(section, keys[i], L"");
        ini.ReadInteger(section, keys[i], 0);
        ini.ReadBool(section, keys[i], false);
        ini.ReadFloat(section, keys[i], 0.0);
        ini.ReadDateTime(section, keys[i], 0.0);
        TMemoryStream stream;
        ini.ReadBinaryStream(section, keys[i], stream);
      }
    }
    // The lines are read back out of the object, and the decoded text is encoded again with the
    // encoding the decoder reported.
    TStrings written;
    ini.GetStrings(written);
    inifile::EncodeText(decoded.text, decoded.encoding);
  }
  return 0;
}
