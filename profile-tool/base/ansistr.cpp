// Text helpers of the profile tool; builds natively.
#include "ansistr.h"

namespace kestrelle {

// Scans left to right, copying the text between matches and resuming after each match, so inserted
// text is never searched again. For example, four backslashes with each pair replaced by one give
// two, not one.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position without moving pos, so the text comes back
  // unchanged.
  if (from.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Only the first match is replaced, and an empty pattern counts as no match.
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
  size_t hit = from.empty() ? std::string_view::npos : text.find(from);
  if (hit == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, hit));
  out.append(to);
  out.append(text.substr(hit + from.size()));
  return out;
}

bool Contains(std::string_view text, std::string_view needle) {
  return !needle.empty() && text.find(needle) != std::string_view::npos;
}

// A path with no backslash or colon has an empty folder part, and "C:b.txt" splits into "C:" and
// "b.txt".
std::string ExtractFilePath(std::string_view path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string ExtractFileName(std::string_view path) {
  size_t cut = path.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // A final LF ends the loop without adding an empty line, so "a\n" gives one line and "" gives
  // none.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    size_t stop = end;
    // The stop > pos test keeps an empty line from reading before its start; a CR is dropped only
    // when it ends the line.
    if (stop > pos && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(pos, stop - pos));
    pos = next;
  }
  return lines;
}

}  // namespace kestrelle
