#include "inifile.h"

#include <windows.h>

#include <vector>

#include "stringrules.h"

namespace kestrelle {

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
  std::vector<char> buffer(2048);
  while (true) {
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                       static_cast<DWORD>(buffer.size()), FFileName.c_str());
    // A full buffer means the value was cut; read again with more room.
    if (n + 1 < buffer.size() || buffer.size() >= (1u << 20)) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 4);
  }
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const {
  return tbase::StrToIntDef(ReadString(section, key, ""), fallback);
}

}  // namespace kestrelle
