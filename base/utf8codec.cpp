/*
 * Converts between UTF-8, code points, UTF-16 and wide text, with every conversion passing through
 * char32_t code points. Decoding reads one sequence at a time with ReadSequence, which accepts
 * only shortest-form, non-surrogate values up to U+10FFFF; on any failure the caller emits U+FFFD
 * and moves on by one byte. The encoders replace surrogates and out-of-range values first, so
 * their output is well-formed. Wide and UTF-16 input becomes code points through CodePointsOf,
 * which pairs surrogates only when the text holds UTF-16 units.
 */
#include "utf8codec.h"

namespace tbase {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// The length of the well-formed sequence at `pos` and its code point, or 0 when none begins there.
size_t ReadSequence(std::string_view text, size_t pos, char32_t& codePoint) {
  // The lead byte's high bits give the length: 110xxxxx two bytes, 1110xxxx three, 11110xxx four;
  // a continuation byte (10xxxxxx) or F8 to FF matches none and yields 0.
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length = 0;
  char32_t value = 0;
  // smallest is the lowest value the length may carry; anything below is an overlong form. For
  // example, C0 AF builds (0 << 6) | 0x2F = 0x2F, which is under 0x80, so it is rejected.
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, smallest = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is rejected as a whole. The caller then replaces
  // only its lead byte and retries at the next byte, so each leftover byte gets its own U+FFFD.
  if (text.size() - pos < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[pos + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  // Leads F5 to F7 pass the length test and fail here, since their value is at least 0x140000. So
  // does F4 followed by 90 or above: F4 90 80 80 builds 0x110000.
  if (value < smallest || value > 0x10FFFF || IsSurrogate(value)) return 0;
  codePoint = value;
  return length;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  // A byte yields at most one code point, so the byte count is an upper bound on the output
  // length.
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const size_t length = ReadSequence(text, pos, codePoint);
    out += length != 0 ? codePoint : kReplacement;
    // Moving on by only one byte after a failure means a broken sequence's following bytes are
    // examined again, each becoming its own replacement or the start of a new sequence.
    pos += length != 0 ? length : 1;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const size_t length = ReadSequence(text, pos, codePoint);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (IsSurrogate(cp) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

void AppendWide(std::wstring& out, char32_t cp) {
  // Replacing first keeps a lone surrogate code point from being written as half of a pair when
  // wchar_t is two bytes.
  if (IsSurrogate(cp) || cp > 0x10FFFF) cp = kReplacement;
  if constexpr (sizeof(wchar_t) == 2) {
    // Example: 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF =
    // 0x200 gives 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(cp);
}

namespace {

// Code points of UTF-16 units (`units` true) or of whole code points.
template <class Char>
std::u32string CodePointsOf(std::basic_string_view<Char> text, bool units) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // With a four-byte wchar_t a value can exceed 0x10FFFF and is replaced below; with units true
    // only the low 16 bits count.
    auto c = static_cast<char32_t>(text[i]);
    if (units) {
      c &= 0xFFFF;
      // A high surrogate pairs only with a low one directly after it; otherwise it falls through
      // and is replaced like any other lone surrogate.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        const auto low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out += 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
          continue;
        }
      }
    }
    out += IsSurrogate(c) || c > 0x10FFFF ? kReplacement : c;
  }
  return out;
}

}  // namespace

std::u32string WideToCodePoints(std::wstring_view text) {
  // On Windows wchar_t is two bytes and wide text is UTF-16, so it needs pairing; elsewhere each
  // character is taken as a whole code point.
  return CodePointsOf(text, sizeof(wchar_t) == 2);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Decoding first turns malformed bytes into U+FFFD, which fits in one unit.
  for (char32_t cp : DecodeUtf8(text)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return EncodeUtf8(CodePointsOf(text, true));
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char32_t c : DecodeUtf8(text)) AppendWide(out, c);
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  return EncodeUtf8(WideToCodePoints(text));
}

}  // namespace tbase
