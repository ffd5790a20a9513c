// What the wizard does to the text of a path before it shows or proposes it: the shortened forms
// of its file pages, a new extension, and the characters it leaves out of a proposed file name.
// Pure text rules: they build natively too. Lengths count characters, not bytes, so that a name
// outside the code page is shortened as much as any other and never cut inside a character.
#pragma once

#include <cstddef>
#include <string>

#include "pathname.h"

namespace kestrelle {

// The name without "<", ">", "?", "|" and "^"; every other character stays, ":" and "*" too.
TPath RemoveInvalidFileNameChars(const TPath& name);
// At most 37 characters: the first 3, "..." and the last 31.
TPath ShortenPath(const TPath& path);
// The backup file as its page shows it: whole below 40 characters, else the first 3, "..." and
// the last tail.
TPath ShortDisplay(const TPath& path, size_t tail);
// The path with the extension of its file-name part replaced by ext (appended when it has none).
// The file-name part begins after the last "\" or ":".
TPath ChangeFileExt(const TPath& path, const TPath& ext);

}  // namespace kestrelle
