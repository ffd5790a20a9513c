// The names of files, folders and profiles, and the paths made of them, as the profile tool carries
// them: in UTF-8, whatever the code page holds. A TPath is made only from UTF-8 that says so, from
// wide text, from a source literal, or from code-page text at the edge of a stored format that
// fixes the code page; a plain std::string never becomes one by itself, so handing code-page text
// where a name is expected does not compile. Builds natively.
//
// The text operations work on bytes: every separator they look for ("\\", "/", ":", ".") is ASCII,
// and no byte of a multi-byte UTF-8 sequence is ever an ASCII byte, so a cut at one never splits a
// character.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "codepage.h"

namespace kestrelle {

class TPath {
 public:
  static constexpr size_t npos = std::string::npos;

  TPath() = default;
  // A literal of the source, which is UTF-8.
  template <size_t N>
  TPath(const char (&literal)[N]) : utf8_(literal, N - 1) {}
  // A buffer that a system call filled is no literal: its text is in the code page, and its size
  // is not that of its text.
  template <size_t N>
  TPath(char (&buffer)[N]) = delete;

  static TPath FromUtf8(std::string utf8) {
    TPath path;
    path.utf8_ = std::move(utf8);
    return path;
  }
  static TPath FromUtf8(std::string_view utf8) { return FromUtf8(std::string(utf8)); }
  static TPath FromUtf8(const char* utf8) { return FromUtf8(std::string(utf8)); }
  static TPath FromWide(std::wstring_view wide);
  // Text of a file that stores the ANSI code page: every such text converts exactly.
  static TPath FromAnsi(std::string_view ansi);

  const std::string& Utf8() const { return utf8_; }
  std::wstring Wide() const;
  // For a stored format in the code page: exact false when the code page lacks a character,
  // which then stands as "?".
  tbase::AnsiText Ansi() const;
  bool SurvivesAnsi() const { return Ansi().exact; }

  bool empty() const { return utf8_.empty(); }
  size_t size() const { return utf8_.size(); }
  char back() const { return utf8_.back(); }
  char front() const { return utf8_.front(); }
  char operator[](size_t at) const { return utf8_[at]; }
  void pop_back() { utf8_.pop_back(); }
  void clear() { utf8_.clear(); }
  size_t find(char c, size_t from = 0) const { return utf8_.find(c, from); }
  size_t find(std::string_view s, size_t from = 0) const { return utf8_.find(s, from); }
  size_t rfind(char c, size_t from = npos) const { return utf8_.rfind(c, from); }
  size_t find_last_of(std::string_view s, size_t from = npos) const { return utf8_.find_last_of(s, from); }
  size_t find_first_not_of(char c, size_t from = 0) const { return utf8_.find_first_not_of(c, from); }
  // The caller cuts at an ASCII character or at the end, never inside a character.
  TPath substr(size_t from, size_t count = npos) const { return FromUtf8(utf8_.substr(from, count)); }
  bool starts_with(std::string_view prefix) const { return utf8_.starts_with(prefix); }
  bool ends_with(std::string_view suffix) const { return utf8_.ends_with(suffix); }

  TPath& operator+=(const TPath& more) {
    utf8_ += more.utf8_;
    return *this;
  }
  // An ASCII separator ("\\", "/").
  TPath& operator+=(char ascii) {
    utf8_ += ascii;
    return *this;
  }
  template <size_t N>
  TPath& operator+=(const char (&literal)[N]) {
    utf8_.append(literal, N - 1);
    return *this;
  }
  friend TPath operator+(TPath a, const TPath& b) { return a += b; }
  friend TPath operator+(TPath a, char ascii) { return a += ascii; }
  template <size_t N>
  friend TPath operator+(TPath a, const char (&literal)[N]) {
    return a += literal;
  }
  template <size_t N>
  friend TPath operator+(const char (&literal)[N], const TPath& b) {
    return TPath(literal) += b;
  }

  // One of the profile tool's text rules applied to the bytes: the rule must cut and join at
  // ASCII characters only, as ExtractFilePath, FullPathOf, Trim and ReplaceAll do.
  template <class Rule>
  TPath Apply(Rule&& rule) const {
    return FromUtf8(std::string(std::invoke(std::forward<Rule>(rule), std::string_view(utf8_))));
  }

  bool operator==(const TPath&) const = default;
  auto operator<=>(const TPath&) const = default;

 private:
  std::string utf8_;
};

// The folder part of a path up to and including its last backslash or colon, and the rest.
TPath ExtractFilePath(const TPath& path);
TPath ExtractFileName(const TPath& path);
// The path with "/" made "\\" and its "." and ".." taken out, as FullPathOf does for text.
TPath FullPathOf(const TPath& path);
TPath Trim(const TPath& path);
// Every, or the first, from in text made to; an empty from changes nothing.
TPath ReplaceAll(const TPath& text, const TPath& from, const TPath& to);
TPath ReplaceFirst(const TPath& text, const TPath& from, const TPath& to);

}  // namespace kestrelle

template <>
struct std::hash<kestrelle::TPath> {
  size_t operator()(const kestrelle::TPath& path) const noexcept { return std::hash<std::string>()(path.Utf8()); }
};
