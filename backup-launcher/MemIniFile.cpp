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

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

#ifdef _WIN32

std::string Utf8ToAnsi(std::string_view utf8) {
  if (utf8.empty()) return {};
  // With a UTF-8 system code page the text already is what the rest of the launcher reads.
  if (GetACP() == CP_UTF8) return std::string(utf8);
  const int inLength = static_cast<int>(utf8.size());
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, wide.data(), inLength)));
  if (wide.empty()) return {};
  // No best fit: a folder name with "L" in place of "\u0141" would name some other folder. A
  // character the code page lacks becomes "?", which no folder name can hold.
  const int wideLength = static_cast<int>(wide.size());
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* defaultChar = "?";
  int n = WideCharToMultiByte(CP_ACP, flags, wide.data(), wideLength, nullptr, 0, defaultChar, nullptr);
  if (n == 0) {
    // Some multi-byte code pages accept neither the flag nor a default character.
    flags = 0;
    defaultChar = nullptr;
    n = WideCharToMultiByte(CP_ACP, flags, wide.data(), wideLength, nullptr, 0, defaultChar, nullptr);
  }
  std::string ansi(static_cast<size_t>(n), '\0');
  ansi.resize(static_cast<size_t>(
      WideCharToMultiByte(CP_ACP, flags, wide.data(), wideLength, ansi.data(), n, defaultChar, nullptr)));
  return ansi;
}

#else

// The native build stands in Windows-1252 for the ANSI code page.
char ToWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned; Windows maps them to the same control codes.
  static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (size_t i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string ansi;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80             ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    size_t taken = 1;
    while (length > 1 && taken < length && i + taken < utf8.size() &&
           (static_cast<unsigned char>(utf8[i + taken]) & 0xC0) == 0x80) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + taken]) & 0x3F);
      ++taken;
    }
    // A broken or overlong sequence stands for one unknown character, as with Windows.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    const bool valid =
        length == 1 || (length > 1 && taken == length && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
    ansi += valid ? ToWindows1252(c) : '?';
    i += taken;
  }
  return ansi;
}

#endif

}  // namespace

TMemIniFile::TMemIniFile(std::string_view rawText, TSameText sameText) : sameText_(sameText) {
  // Notepad saves "UTF-8" with a mark in front; without skipping it the first section's name
  // would start with it and the section would never be found.
  std::string converted;
  std::string_view text = rawText;
  if (rawText.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    converted = Utf8ToAnsi(rawText.substr(kUtf8Mark.size()));
    text = converted;
  }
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
