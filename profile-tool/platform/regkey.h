// Read access to HKEY_LOCAL_MACHINE for the detection of installed applications.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "codepage.h"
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
  // The value when it is text (REG_SZ or REG_EXPAND_SZ, not expanded); none for a missing value,
  // for a value of any other type, and for a text that the code page cannot hold exactly, whose
  // look-alike would name another folder or program.
  std::optional<std::string> ReadText(const std::string& name) const;
  // As ReadText, with a text that the code page cannot hold as well: "?" for what it lacks and
  // exact false, for telling the user which value cannot be used.
  std::optional<tbase::AnsiText> ReadAnsiText(const std::string& name) const;

 private:
  HKEY root_;
  REGSAM access_;
  tbase::RegKey key_;
};

}  // namespace kestrelle
