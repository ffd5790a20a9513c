// An INI file read through the system's profile-string functions, on every call afresh. The wide
// functions read a file with a byte-order mark (UTF-8 or UTF-16) as what it says, and one without
// in the code page, as they always have; values come back in UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "pathname.h"

namespace kestrelle {

class TIniFile {
 public:
  explicit TIniFile(TPath fileName) : FFileName(std::move(fileName)) {}

  // Section and key names match without regard to case; a missing file gives the default.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const;
  const TPath& FileName() const { return FFileName; }

 private:
  TPath FFileName;
};

}  // namespace kestrelle
