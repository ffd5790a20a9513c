// Text helpers of the profile tool; builds natively.
#include "ansistr.h"

#include <algorithm>

namespace kestrelle {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position, so the text comes back unchanged.
  if (from.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    // The search resumes after the matched text, so replacements are never rescanned; for example,
    // "aaa" with "aa"→"b" gives "ba".
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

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

std::string ExtractFilePath(std::string_view path) {
  // The colon counts as a separator, so "C:file" splits into "C:" and "file".
  size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string ExtractFileName(std::string_view path) {
  size_t cut = path.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string FullPathOf(std::string_view path) {
  const std::string text = ReplaceAll(path, "/", "\\");
  std::string full;
  size_t at = 0;
  // OR-ing 0x20 folds an ASCII capital to lower case for the drive-letter range test.
  const char drive = text.empty() ? '\0' : static_cast<char>(text[0] | 0x20);
  if (text.size() >= 3 && drive >= 'a' && drive <= 'z' && text[1] == ':' && text[2] == '\\') {
    // The root is kept as "C:" without its backslash, because each component appends its own; the
    // check below restores the backslash when only the root remains.
    full = text.substr(0, 2);
    at = 2;
  } else if (text.starts_with("\\\\") && !text.starts_with("\\\\?\\") && !text.starts_with("\\\\.\\")) {
    // The share is part of the root: "\\server\share\.." is the share.
    const size_t server = text.find('\\', 2);
    if (server == std::string::npos) return text;
    // at ends on the backslash after the share, or at the end of text when there is none.
    at = std::min(text.find('\\', server + 1), text.size());
    full = text.substr(0, at);
  } else {
    return text;
  }
  const size_t rootSize = full.size();
  while (at < text.size()) {
    const size_t end = std::min(text.find('\\', at + 1), text.size());
    const std::string_view part = std::string_view(text).substr(at + 1, end - at - 1);
    at = end;
    // Empty parts come from doubled or trailing backslashes and are dropped.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only text above the root is removed; "C:\a\..\.." gives "C:" and then "C:\".
      if (full.size() > rootSize) full.erase(full.rfind('\\'));
      continue;
    }
    full += '\\';
    full.append(part);
  }
  if (full.size() == 2 && full[1] == ':') full += '\\';
  return full;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    size_t stop = end;
    // Only a CR directly before the line end is dropped. A trailing LF adds no empty last line,
    // and an empty text gives no lines.
    if (stop > pos && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(pos, stop - pos));
    pos = next;
  }
  return lines;
}

}  // namespace kestrelle
