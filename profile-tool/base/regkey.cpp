/*
 * Wraps at most one open registry key below the root and access mask the object holds.
 * OpenKeyReadOnly closes any key already open before it opens the next one, and the query methods
 * answer false or nothing while no key is open.
 */
#include "regkey.h"

#include <vector>

namespace kestrelle {

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  CloseKey();
  return RegOpenKeyExA(root_, key.c_str(), 0, access_, key_.out()) == ERROR_SUCCESS;
}

void TRegistry::CloseKey() {
  key_.reset();
}

bool TRegistry::ValueExists(const std::string& name) const {
  return key_ && RegQueryValueExA(key_.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<std::string> TRegistry::ReadText(const std::string& name) const {
  if (!key_) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // The first query only asks for the type and size; the extra zero byte gives the text a
  // terminator even when the stored value has none.
  std::vector<char> data(size + 1, '\0');
  DWORD got = size;
  if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Stored text need not end with its terminator; stop at the first one inside.
  std::string text(data.data(), got);
  size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace kestrelle
