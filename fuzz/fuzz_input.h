// Splits one fuzzer input into the several texts a target needs, so that a single byte string
// can vary every argument of a parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessa_fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Parts separated by a zero byte; always at least `count` parts, the missing ones empty.
inline std::vector<std::string> SplitParts(std::string_view text, size_t count) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < count) {
    const size_t zero = text.find('\0', start);
    if (zero == std::string_view::npos) break;
    parts.emplace_back(text.substr(start, zero - start));
    start = zero + 1;
  }
  parts.emplace_back(text.substr(start < text.size() ? start : text.size()));
  parts.resize(count);
  return parts;
}

// The lines of a text, without their ends; for calling line-level helpers on each.
inline std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace tessa_fuzz
