// The list's lines and the matching rule; builds natively.
#include "ansistr.h"
#include "stringrules.h"
#include "unknownfiles.h"

namespace kestrelle {

namespace {

constexpr std::string_view kFolderMark = "*.*";
constexpr std::string_view kFolderSuffix = "\\*.*";

}  // namespace

std::vector<TUnknowItem> ParseKnownNames(std::string_view text) {
  std::vector<std::string> lines = SplitLines(text);
  // At least one line is read, so an empty list knows one empty name, which matches nothing.
  if (lines.empty()) lines.emplace_back();
  std::vector<TUnknowItem> known;
  known.reserve(lines.size());
  for (std::string& line : lines) {
    if (line.find(kFolderMark) == std::string::npos) {
      known.emplace_back(TPath::FromAnsi(line), false);
      continue;
    }
    // The trimmed length decides where the four characters go, but they are cut from the line as
    // read: a line with blanks before it loses the wrong four.
    const size_t n = tbase::Trim(line).size();
    if (n >= 4) line.erase(n - 4, 4);
    known.emplace_back(TPath::FromAnsi(line), true);
  }
  return known;
}

bool IsKnownName(const std::vector<TUnknowItem>& known, const TPath& name, bool isFolder) {
  const std::string wanted = isFolder ? name.Utf8() + std::string(kFolderSuffix) : name.Utf8();
  bool found = false;
  for (const TUnknowItem& entry : known) {
    const std::string& own = entry.GetName().Utf8();
    const std::string k = entry.IsFolder() ? own + std::string(kFolderSuffix) : own;
    if (k == wanted) found = true;
    // A lone "*" leaves nothing to end with, and an empty ending is no match.
    if (k.size() > 1 && k.front() == '*' && wanted.ends_with(std::string_view(k).substr(1))) found = true;
  }
  return found;
}

TUnknowFilesBL TUnknowFilesBL::FromText(std::string_view text) {
  TUnknowFilesBL list{FromTextTag{}};
  list.FKnownNames = ParseKnownNames(text);
  return list;
}

bool TUnknowFilesBL::IsKnown(const TPath& name, bool isFolder) const {
  return IsKnownName(FKnownNames, name, isFolder);
}

}  // namespace kestrelle
