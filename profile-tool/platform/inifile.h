// An INI file read through the system's profile-string functions, on every call afresh.
#pragma once

#include <cstdint>
#include <string>

namespace kestrelle {

class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

  // Section and key names match without regard to case; a missing file gives the default.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

}  // namespace kestrelle
