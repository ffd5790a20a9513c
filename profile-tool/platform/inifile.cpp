/*
 * Reads INI values through GetPrivateProfileStringW, converting section, key and default from
 * UTF-8 to wide text and the value back to UTF-8.
 */
#include "inifile.h"

#include <windows.h>

#include <vector>

#include "stringrules.h"
#include "utf8codec.h"

namespace kestrelle {

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
  const std::wstring wideSection = tbase::Utf8ToWide(section);
  const std::wstring wideKey = tbase::Utf8ToWide(key);
  const std::wstring wideFallback = tbase::Utf8ToWide(fallback);
  const std::wstring file = FFileName.Wide();
  std::vector<wchar_t> buffer(2048);
  while (true) {
    DWORD n = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), wideFallback.c_str(), buffer.data(),
                                       static_cast<DWORD>(buffer.size()), file.c_str());
    // A full buffer means the value was cut; read again with more room.
    if (n + 1 < buffer.size() || buffer.size() >= (1u << 20)) {
      return tbase::WideToUtf8(std::wstring_view(buffer.data(), n));
    }
    buffer.resize(buffer.size() * 4);
  }
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const {
  // Reading with an empty default hands a missing key to StrToIntDef as an empty string.
  return tbase::StrToIntDef(ReadString(section, key, ""), fallback);
}

}  // namespace kestrelle
