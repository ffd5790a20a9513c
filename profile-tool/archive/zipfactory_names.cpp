// Stored names, file specs and the safety rule of extracted names; builds natively.
#include <cstring>

#include "ansistr.h"
#include "codepage.h"
#include "stringrules.h"
#include "zipfactory.h"

namespace kestrelle {

namespace {

// "*" stands for any run of characters, backslashes included.
bool Glob(std::string_view text, std::string_view pattern) {
  // Backtracking match, case folded by LowerAZ: starP and starT keep the last star and where its
  // run began.
  size_t t = 0, p = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && tbase::LowerAZ(pattern[p]) == tbase::LowerAZ(text[t])) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      // Let that star take one more character and retry; for "ab.txt" against "*.txt" the star
      // grows to "ab" before ".txt" matches.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Only trailing stars may be left unused, and the loop above has skipped them.
  return p == pattern.size();
}

bool IsDeviceName(std::string_view component) {
  // Windows opens these devices whatever extension follows, and ignores trailing blanks.
  std::string base(component.substr(0, component.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = tbase::LowerAZ(base);
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
  for (const char* device : kDevices) {
    if (base == device) return true;
  }
  // COM or LPT followed by a digit or one of three further byte values also counts, so "com1.txt"
  // is a device and "console" is not.
  if (base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0)) {
    const unsigned char digit = static_cast<unsigned char>(base[3]);
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  }
  return false;
}

bool IsSafeComponent(std::string_view component) {
  if (component.empty()) return false;
  // Names made only of dots and blanks, such as "..", are refused, so no component can name a
  // parent folder.
  if (component.find_first_not_of(". ") == std::string_view::npos) return false;
  for (char c : component) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || std::strchr("<>:\"|?*/\\", c) != nullptr) return false;
  }
  // Windows drops trailing dots and blanks, so "a." and "a" would be one file.
  if (component.back() == '.' || component.back() == ' ') return false;
  return !IsDeviceName(component);
}

}  // namespace

// Leading backslashes are dropped and the rest is converted to UTF-8 with forward slashes, so
// "\dir\a.txt" becomes "dir/a.txt".
std::string StoredNameOf(std::string_view relativeName) {
  size_t begin = 0;
  while (begin < relativeName.size() && relativeName[begin] == '\\') ++begin;
  return ReplaceAll(tbase::AnsiToUtf8(relativeName.substr(begin)), "\\", "/");
}

bool SafeEntryPath(std::string_view storedName, std::string& relative) {
  // Cleared first, so relative stays empty on every refusal.
  relative.clear();
  const std::string name = ReplaceAll(tbase::Utf8ToAnsi(storedName), "/", "\\");
  if (name.empty() || name.front() == '\\') return false;
  const bool directory = name.back() == '\\';
  const std::string_view path(name.data(), directory ? name.size() - 1 : name.size());
  if (path.empty()) return false;
  size_t start = 0;
  // The "<=" bound checks the last component too; a doubled separator, as in "a//b", gives an
  // empty component and is refused.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (!IsSafeComponent(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  relative.assign(path);
  // The trailing separator that marked a directory was kept out of the check and is put back here.
  if (directory) relative += '\\';
  return true;
}

bool MatchesFileSpec(std::string_view relative, std::string_view spec) {
  std::string pattern = ReplaceAll(spec, "/", "\\");
  // As in the file system's masks, "*.*" also takes names without a dot.
  pattern = ReplaceAll(pattern, "*.*", "*");
  return Glob(relative, pattern);
}

void WipeText(std::string& text) {
  // Writes through volatile are kept even though the text is cleared right after, so its contents
  // do not stay in the buffer.
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace kestrelle
