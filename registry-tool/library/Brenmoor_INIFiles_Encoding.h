// The text encodings of the in-memory INI file: how its bytes become lines and its text becomes
// bytes again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Text encodings of the in-memory INI file. None (no encoding given) is written as Ansi.
enum class TEncoding { None, Ansi, Unicode, BigEndianUnicode, UTF8 };

// How the in-memory INI file decides the encoding of an existing file.
enum class TIniEncodingRule {
  // Decoded and written back in the encoding its byte-order mark names (none: the ANSI code
  // page), whatever encoding was given.
  DetectByMark,
  // Decoded with the encoding given, unless the file starts with a byte-order mark, which is
  // then obeyed; written back in the encoding given.
  Given,
};

// The parsing and encoding steps of the in-memory INI file, for callers that have text or bytes.
namespace inifile {

// The UTF-16 code unit that an element of a text holds.
inline uint32_t CodeUnit(wchar_t c) {
  return static_cast<uint32_t>(c) & 0xFFFF;
}

struct DecodedText {
  std::wstring text;
  // The encoding the file is written back with.
  TEncoding encoding;
};

// Decodes a whole file's bytes by the rule (see TIniEncodingRule); the byte-order mark is skipped.
DecodedText DecodeBytes(const std::vector<uint8_t>& bytes, TEncoding given, TIniEncodingRule rule);
// The encoding's byte-order mark (none for the ANSI code page), then the text.
std::vector<uint8_t> EncodeText(const std::wstring& text, TEncoding encoding);
// Lines end at CR LF, CR or LF; the first zero character ends the text.
std::vector<std::wstring> SplitLines(const std::wstring& text);

}  // namespace inifile

}  // namespace kx
