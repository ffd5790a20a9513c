// An INI file read whole into memory, in the ANSI code page. This file builds natively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvorin {

// Compares section and key names; the program passes the code page's case-blind comparison.
using TSameText = bool (*)(std::string_view, std::string_view);

class TMemIniFile {
 public:
  // Parses the file's bytes: lines end with CR, LF or CR LF; blanks around lines, names and values
  // are dropped; lines beginning with ";" are comments; lines before the first section and lines
  // without "=" hold no value. Text that begins with the UTF-8 mark is UTF-8 and is converted to
  // the ANSI code page (Windows-1252 in the native build); a character that code page lacks reads as "?".
  TMemIniFile(std::string_view text, TSameText sameText);

  // The value of the first key of that name in the first section of that name, or fallback when
  // there is none. A key that is present with an empty value reads as empty.
  std::string ReadString(std::string_view section, std::string_view key, const std::string& fallback) const;

#ifdef _WIN32
  // A file that is missing or cannot be read reads as empty.
  static TMemIniFile Load(const std::string& fileName, TSameText sameText);
#endif

 private:
  struct Entry {
    std::string key, value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  std::vector<Section> sections_;
  TSameText sameText_;
};

}  // namespace halvorin
