/*
 * Reads text values from one open registry key at a time. Names are converted to UTF-16 for the
 * wide functions, and the results come back as UTF-8. Opening a key closes the previous one first,
 * and a query on a closed key answers false or no value.
 */
#include "regkey.h"

#include <vector>

#include "utf8codec.h"

namespace kestrelle {

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  CloseKey();
  return RegOpenKeyExW(root_, tbase::Utf8ToWide(key).c_str(), 0, access_, key_.out()) == ERROR_SUCCESS;
}

void TRegistry::CloseKey() {
  key_.reset();
}

bool TRegistry::ValueExists(const std::string& name) const {
  return key_ && RegQueryValueExW(key_.get(), tbase::Utf8ToWide(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
                     ERROR_SUCCESS;
}

std::optional<std::string> TRegistry::ReadText(const std::string& name) const {
  if (!key_) return std::nullopt;
  const std::wstring wideName = tbase::Utf8ToWide(name);
  DWORD type = 0;
  DWORD size = 0;
  // This first call asks only for the type and the size in bytes.
  if (RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // One zero character more than the reported size, so the buffer ends with a terminator even when
  // the stored text has none. For example, 10 bytes give 6 characters.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = size;
  if (RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Stored text need not end with its terminator; stop at the first one inside.
  std::wstring text(data.data(), got / sizeof(wchar_t));
  size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return tbase::WideToUtf8(text);
}

}  // namespace kestrelle
