/*
 * Shortens, re-extends and filters path text. The lengths count code points found by decoding the
 * UTF-8 form, so a cut never falls inside a multi-byte character.
 */
#include "pathtext.h"

#include "utf8codec.h"

namespace kestrelle {

namespace {

// The first head characters, "..." and the last tail characters.
TPath HeadAndTail(const TPath& path, size_t head, size_t tail) {
  // With head 3 and tail 31, a 50-character path becomes 3 + 3 + 31 = 37 characters.
  const std::u32string text = tbase::DecodeUtf8(path.Utf8());
  return TPath::FromUtf8(tbase::EncodeUtf8(text.substr(0, head)) + "..." +
                         tbase::EncodeUtf8(text.substr(text.size() - tail)));
}

size_t Characters(const TPath& path) {
  return tbase::DecodeUtf8(path.Utf8()).size();
}

}  // namespace

TPath RemoveInvalidFileNameChars(const TPath& name) {
  std::string out;
  for (char c : name.Utf8())
    if (c != '<' && c != '>' && c != '?' && c != '|' && c != '^') out += c;
  return TPath::FromUtf8(std::move(out));
}

TPath ShortenPath(const TPath& path) {
  // Paths of up to 31 characters stay whole; from 32 characters on the result always has 37, so a
  // 32-character path comes back 5 characters longer.
  if (Characters(path) <= 31) return path;
  return HeadAndTail(path, 3, 31);
}

TPath ShortDisplay(const TPath& path, size_t tail) {
  if (Characters(path) < 40) return path;
  return HeadAndTail(path, 3, tail);
}

TPath ChangeFileExt(const TPath& path, const TPath& ext) {
  const size_t nameStart = path.find_last_of("\\:");
  // A dot before the last separator belongs to a folder, so "C:\a.b\c" with ".txt" becomes
  // "C:\a.b\c.txt" rather than "C:\a.txt".
  const size_t dot = path.rfind('.');
  if (dot == TPath::npos || (nameStart != TPath::npos && dot < nameStart)) return path + ext;
  return path.substr(0, dot) + ext;
}

}  // namespace kestrelle
