#include "storednames.h"

#include <algorithm>
#include <cstring>

#include "ansistr.h"
#include "stringrules.h"
#include "utf8codec.h"

namespace kestrelle {

namespace {

// "*" stands for any run of characters, backslashes included; the folder rule is the caller's.
bool Glob(std::string_view text, std::string_view pattern) {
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
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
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
  if (base.rfind("com", 0) != 0 && base.rfind("lpt", 0) != 0) return false;
  // A digit, or a superscript one, two or three (U+00B9, U+00B2, U+00B3).
  const std::string_view number = std::string_view(base).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2" ||
         number == "\xC2\xB3";
}

bool IsSafeComponent(std::string_view component) {
  if (component.empty()) return false;
  if (component.find_first_not_of(". ") == std::string_view::npos) return false;
  for (char c : component) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || std::strchr("<>:\"|?*/\\", c) != nullptr) return false;
  }
  // A name that ends with a dot or a blank is written through the form that keeps it (DiskPath),
  // as the backup read it; the usual form would drop them, and "a." and "a" would be one file.
  return !IsDeviceName(component);
}

}  // namespace

std::string StoredNameOf(std::string_view relativeName) {
  size_t begin = 0;
  while (begin < relativeName.size() && relativeName[begin] == '\\') ++begin;
  return ReplaceAll(relativeName.substr(begin), "\\", "/");
}

bool SafeEntryPath(std::string_view storedName, std::string& relative) {
  relative.clear();
  if (!tbase::IsValidUtf8(storedName)) return false;
  const std::string name = ReplaceAll(storedName, "/", "\\");
  if (name.empty() || name.front() == '\\') return false;
  const bool directory = name.back() == '\\';
  const std::string_view path(name.data(), directory ? name.size() - 1 : name.size());
  if (path.empty()) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (!IsSafeComponent(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  relative.assign(path);
  if (directory) relative += '\\';
  return true;
}

bool EntryNameLeadsOutside(std::string_view storedName) {
  const std::string name = ReplaceAll(storedName, "/", "\\");
  if (!name.empty() && name.front() == '\\') return true;
  if (name.size() >= 2 && tbase::LowerAZ(name[0]) >= 'a' && tbase::LowerAZ(name[0]) <= 'z' && name[1] == ':')
    return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('\\', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view component = std::string_view(name).substr(start, end - start);
    if (component.find_first_not_of(". ") == std::string_view::npos &&
        std::count(component.begin(), component.end(), '.') >= 2) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

namespace {

std::string SpecPattern(std::string_view spec) {
  // As in the file system's masks, "*.*" also takes names without a dot.
  return ReplaceAll(ReplaceAll(spec, "/", "\\"), "*.*", "*");
}

// The name without the backslash that ends a folder entry's name.
bool IsTopLevel(std::string_view relative) {
  if (!relative.empty() && relative.back() == '\\') relative.remove_suffix(1);
  return relative.find('\\') == std::string_view::npos;
}

bool MatchesPattern(std::string_view relative, std::string_view pattern) {
  // A mask without a folder part stands for the entries at the top of the archive, as a mask
  // does in a folder search: "abook.mab" is one, "extensions\x\abook.mab" is not. "*.*" takes
  // every entry of the archive, as it takes a folder's whole tree after a folder part.
  if (pattern != "*" && pattern.find('\\') == std::string_view::npos && !IsTopLevel(relative)) return false;
  return Glob(relative, pattern);
}

}  // namespace

bool MatchesFileSpec(std::string_view relative, std::string_view spec) {
  return MatchesPattern(relative, SpecPattern(spec));
}

TFileSpecMatcher::TFileSpecMatcher(const std::vector<std::string>& specs) {
  for (const std::string& spec : specs) {
    const std::string pattern = SpecPattern(spec);
    const size_t star = pattern.find('*');
    if (pattern.empty()) continue;  // matches nothing
    if (pattern == "*") {
      FAll = true;
    } else if (star == std::string::npos) {
      FNames.insert(tbase::LowerAZ(pattern));
    } else if (star == pattern.size() - 1 && star > 0 && pattern[star - 1] == '\\') {
      // "folder\*": the folder's whole tree, its own entry included.
      FFolders.insert(tbase::LowerAZ(pattern.substr(0, star)));
      FLongestFolder = std::max(FLongestFolder, star);
    } else {
      FMasks.push_back(pattern);
    }
  }
}

bool TFileSpecMatcher::Matches(std::string_view relative) const {
  if (FAll) return true;
  if (!FNames.empty() || !FFolders.empty()) {
    const std::string lower = tbase::LowerAZ(relative);
    if (FNames.count(lower) != 0) return true;
    if (!FFolders.empty()) {
      // Only as far as the longest folder goes: every prefix of a deep name would cost its square.
      for (size_t at = lower.find('\\'); at != std::string::npos && at < FLongestFolder;
           at = lower.find('\\', at + 1)) {
        if (FFolders.count(lower.substr(0, at + 1)) != 0) return true;
      }
    }
  }
  for (const std::string& mask : FMasks) {
    if (MatchesPattern(relative, mask)) return true;
  }
  return false;
}

}  // namespace kestrelle
