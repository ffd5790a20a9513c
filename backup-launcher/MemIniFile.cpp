// An in-memory INI file in the ANSI code page. This file builds natively.
#include "MemIniFile.h"

#ifdef _WIN32
#include <windows.h>

#include "handleowners.h"
#endif

#include "codepage.h"
#include "stringrules.h"

namespace halvorin {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace

TMemIniFile::TMemIniFile(std::string_view rawText, TSameText sameText) : sameText_(sameText) {
  // Notepad saves "UTF-8" with a mark in front; without skipping it the first section's name
  // would start with it and the section would never be found.
  std::string converted;
  std::string_view text = rawText;
  // Only a leading mark selects conversion; text without it is taken as already in the code page.
  // Here text points into converted, which must outlive the loop.
  if (rawText.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    converted = tbase::Utf8ToAnsi(rawText.substr(kUtf8Mark.size()));
    text = converted;
  }
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = tbase::Trim(text.substr(pos, end - pos));
    pos = end;
    // CR and then LF are each skipped once, so "a\r\nb" gives two lines, while "a\r\r\nb" gives an
    // empty line between them, which the next step drops.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    if (line.empty() || line.front() == ';') continue;
    // A lone "[" is no section because of the size test. The name is trimmed, so "[ Main ]" names
    // "Main"; a repeated section name adds a second section that ReadString never reaches.
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      sections_.push_back(Section{tbase::Trim(std::string_view(line).substr(1, line.size() - 2)), {}});
      // current is taken anew after each push_back, since growing sections_ may move the earlier
      // sections.
      current = &sections_.back();
      continue;
    }
    if (current == nullptr) continue;
    // Splits at the first "=", so a value may hold "=": "k=a=b" gives key "k" and value "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    current->entries.push_back(
        Entry{tbase::Trim(std::string_view(line).substr(0, eq)), tbase::Trim(std::string_view(line).substr(eq + 1))});
  }
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, const std::string& fallback) const {
  for (const Section& s : sections_) {
    if (!sameText_(s.name, section)) continue;
    for (const Entry& e : s.entries) {
      if (sameText_(e.key, key)) return e.value;
    }
    // Stops at the first section whose name matches, even when the key is only in a later section
    // of that name.
    return fallback;
  }
  return fallback;
}

#ifdef _WIN32

TMemIniFile TMemIniFile::Load(const std::string& fileName, TSameText sameText) {
  std::string bytes;
  tbase::FileHandle file(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A file that cannot be opened leaves bytes empty, which parses to no sections.
  if (file) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  }
  return TMemIniFile(bytes, sameText);
}

#endif

}  // namespace halvorin
