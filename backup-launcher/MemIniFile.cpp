// An in-memory INI file in the ANSI code page. This file builds natively.
#include "MemIniFile.h"

#ifdef _WIN32
#include <windows.h>

#include <memory>
#endif

namespace halvorin {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

TMemIniFile::TMemIniFile(std::string_view text, TSameText sameText) : sameText_(sameText) {
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      sections_.push_back(Section{std::string(Trim(line.substr(1, line.size() - 2))), {}});
      current = &sections_.back();
      continue;
    }
    if (current == nullptr) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    current->entries.push_back(Entry{std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1)))});
  }
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, const std::string& fallback) const {
  for (const Section& s : sections_) {
    if (!sameText_(s.name, section)) continue;
    for (const Entry& e : s.entries) {
      if (sameText_(e.key, key)) return e.value;
    }
    return fallback;
  }
  return fallback;
}

#ifdef _WIN32

TMemIniFile TMemIniFile::Load(const std::string& fileName, TSameText sameText) {
  struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
  };
  std::string bytes;
  HANDLE raw = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw != INVALID_HANDLE_VALUE) {
    std::unique_ptr<void, HandleCloser> file(raw);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(raw, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  }
  return TMemIniFile(bytes, sameText);
}

#endif

}  // namespace halvorin
