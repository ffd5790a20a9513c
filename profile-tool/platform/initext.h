// An INI text held in memory and read with the rules of the system's profile-string functions:
// section and key names match without regard to case, the first of equal names counts, values
// lose their surrounding blanks and one pair of enclosing quotes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrelle {

class TIniText {
 public:
  explicit TIniText(std::string_view text);

  // A section exists when it holds at least one key, as the class library's test has it.
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;

 private:
  struct Section {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
  };
  const Section* Find(std::string_view section) const;
  const std::string* FindValue(std::string_view section, std::string_view key) const;

  std::vector<Section> sections_;
  // The first section of each name, by its name with A to Z lower-cased: a reader that looks up
  // numbered sections one after the other must not scan them all for each one.
  std::unordered_map<std::string, size_t> firstSection_;
};

}  // namespace kestrelle
