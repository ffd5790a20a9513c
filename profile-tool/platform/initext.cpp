// In-memory INI reader for list files such as "profiles.ini"; builds natively.
#include "initext.h"

#include "ansistr.h"
#include "stringrules.h"

namespace kestrelle {

TIniText::TIniText(std::string_view text) {
  // A UTF-8 byte-order mark is skipped before splitting.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (const std::string& raw : SplitLines(text)) {
    const std::string trimmed = tbase::Trim(raw);
    std::string_view line = trimmed;
    if (line.empty()) continue;
    if (line.front() == '[') {
      // The last "]" closes the name, so "[a]b]" names "a]b". A "[" line without one falls through
      // to key parsing.
      size_t close = line.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        sections_.push_back({std::string(line.substr(1, close - 1)), {}});
        continue;
      }
    }
    size_t eq = line.find('=');
    // Lines without "=" and keys before the first section are dropped.
    if (eq == std::string_view::npos || sections_.empty()) continue;
    const std::string trimmedValue = tbase::Trim(line.substr(eq + 1));
    std::string_view value = trimmedValue;
    // Only one pair of matching quotes is removed, so "'x'" gives x while a value starting with "
    // and ending with ' stays as is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // Duplicate keys are all kept in order; FindValue returns the first.
    sections_.back().Values.emplace_back(tbase::Trim(line.substr(0, eq)), std::string(value));
  }
  // try_emplace keeps the first of several sections whose names differ only in A-Z case, so Find
  // always returns that one.
  for (size_t i = 0; i < sections_.size(); ++i) firstSection_.try_emplace(tbase::LowerAZ(sections_[i].Name), i);
}

const TIniText::Section* TIniText::Find(std::string_view section) const {
  const auto found = firstSection_.find(tbase::LowerAZ(section));
  return found == firstSection_.end() ? nullptr : &sections_[found->second];
}

const std::string* TIniText::FindValue(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (s == nullptr) return nullptr;
  for (const auto& [name, value] : s->Values) {
    if (tbase::EqualsNoCaseAZ(name, key)) return &value;
  }
  return nullptr;
}

bool TIniText::SectionExists(std::string_view section) const {
  const Section* s = Find(section);
  // A section without values counts as absent.
  return s != nullptr && !s->Values.empty();
}

bool TIniText::ValueExists(std::string_view section, std::string_view key) const {
  return FindValue(section, key) != nullptr;
}

std::string TIniText::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  const std::string* value = FindValue(section, key);
  return value != nullptr ? *value : std::string(fallback);
}

int32_t TIniText::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const {
  return tbase::StrToIntDef(ReadString(section, key, ""), fallback);
}

}  // namespace kestrelle
