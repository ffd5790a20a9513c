// What the wizard does to the text of a path before it shows or proposes it: the shortened forms
// of its file pages, a new extension, and the characters it leaves out of a proposed file name.
// Pure text rules: they build natively too.
#pragma once

#include <cstddef>
#include <string>

namespace kestrelle {

// The name without "<", ">", "?", "|" and "^"; every other character stays, ":" and "*" too.
std::string RemoveInvalidFileNameChars(const std::string& name);
// At most 37 characters: the first 3, "..." and the last 31.
std::string ShortenPath(const std::string& path);
// The backup file as its page shows it: whole below 40 characters, else the first 3, "..." and
// the last tail.
std::string ShortDisplay(const std::string& path, size_t tail);
// The path with the extension of its file-name part replaced by ext (appended when it has none).
// The file-name part begins after the last "\" or ":".
std::string ChangeFileExt(const std::string& path, const std::string& ext);

}  // namespace kestrelle
