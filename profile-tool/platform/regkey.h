// Read access to HKEY_LOCAL_MACHINE for the detection of installed applications. Key and value
// names are UTF-8, as every text of the profile tool.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "handleowners.h"

namespace kestrelle {

// One open key at a time, like the class library's registry object; keys are never created.
class TRegistry {
 public:
  explicit TRegistry(HKEY root = HKEY_LOCAL_MACHINE, REGSAM access = KEY_READ) : root_(root), access_(access) {}
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry() { CloseKey(); }

  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool ValueExists(const std::string& name) const;
  // The value when it is text (REG_SZ or REG_EXPAND_SZ, not expanded), in UTF-8 with every
  // character it holds; none for a missing value and for a value of any other type.
  std::optional<std::string> ReadText(const std::string& name) const;

 private:
  HKEY root_;
  REGSAM access_;
  tbase::RegKey key_;
};

}  // namespace kestrelle
