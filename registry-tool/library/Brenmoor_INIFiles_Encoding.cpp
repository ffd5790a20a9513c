// The encodings of the in-memory INI file and the splitting of its text into lines. Builds natively.
#include "Brenmoor_INIFiles_Encoding.h"

#include "codepage.h"
#include "utf8codec.h"

namespace kx {

namespace inifile {

namespace {

// An odd last byte cannot form a code unit and is dropped.
std::wstring Utf16ToText(const uint8_t* p, size_t n, bool bigEndian) {
  std::wstring out;
  out.reserve(n / 2);
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t unit = bigEndian ? (uint32_t{p[i]} << 8) | p[i + 1] : (uint32_t{p[i + 1]} << 8) | p[i];
    out += static_cast<wchar_t>(unit);
  }
  return out;
}

TEncoding MarkOf(const std::vector<uint8_t>& bytes, size_t& markLength) {
  markLength = 0;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    markLength = 2;
    return TEncoding::Unicode;
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    markLength = 2;
    return TEncoding::BigEndianUnicode;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    markLength = 3;
    return TEncoding::UTF8;
  }
  return TEncoding::None;
}

std::wstring Decode(const uint8_t* p, size_t n, TEncoding encoding) {
  switch (encoding) {
    case TEncoding::Unicode:
      return Utf16ToText(p, n, false);
    case TEncoding::BigEndianUnicode:
      return Utf16ToText(p, n, true);
    case TEncoding::UTF8: {
      // The lists hold UTF-16 units on every platform, as the UTF-16 files give them.
      const std::u16string units = tbase::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p), n));
      return std::wstring(units.begin(), units.end());
    }
    case TEncoding::None:
    case TEncoding::Ansi:
      break;
  }
  return tbase::AnsiToWide(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace

DecodedText DecodeBytes(const std::vector<uint8_t>& bytes, TEncoding given, TIniEncodingRule rule) {
  size_t markLength = 0;
  TEncoding mark = MarkOf(bytes, markLength);
  const uint8_t* body = bytes.data() + markLength;
  size_t bodyLength = bytes.size() - markLength;
  if (mark != TEncoding::None) {
    // A file with a mark is decoded by it under either rule: decoding the mark's bytes as part of
    // the text would make the first line unreadable and lose the first section.
    TEncoding writeBack = (rule == TIniEncodingRule::Given && given != TEncoding::None) ? given : mark;
    return {Decode(body, bodyLength, mark), writeBack};
  }
  TEncoding used = (rule == TIniEncodingRule::Given && given != TEncoding::None) ? given : TEncoding::Ansi;
  return {Decode(body, bodyLength, used), used};
}

std::vector<uint8_t> EncodeText(const std::wstring& text, TEncoding encoding) {
  std::vector<uint8_t> out;
  switch (encoding) {
    case TEncoding::Unicode:
    case TEncoding::BigEndianUnicode: {
      bool big = encoding == TEncoding::BigEndianUnicode;
      out.reserve(2 + text.size() * 2);
      out.push_back(big ? 0xFE : 0xFF);
      out.push_back(big ? 0xFF : 0xFE);
      for (wchar_t c : text) {
        uint32_t u = CodeUnit(c);
        uint8_t hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u & 0xFF);
        out.push_back(big ? hi : lo);
        out.push_back(big ? lo : hi);
      }
      break;
    }
    case TEncoding::UTF8: {
      std::string utf8 = tbase::Utf16ToUtf8(std::u16string(text.begin(), text.end()));
      out = {0xEF, 0xBB, 0xBF};
      out.insert(out.end(), utf8.begin(), utf8.end());
      break;
    }
    case TEncoding::None:
    case TEncoding::Ansi: {
      std::string ansi = tbase::WideToAnsi(text);
      out.assign(ansi.begin(), ansi.end());
      break;
    }
  }
  return out;
}

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t end = text.find(L'\0');
  if (end == std::wstring::npos) end = text.size();
  size_t start = 0;
  while (start < end) {
    size_t i = start;
    while (i < end && text[i] != L'\r' && text[i] != L'\n') ++i;
    lines.emplace_back(text, start, i - start);
    if (i < end && text[i] == L'\r') {
      ++i;
      if (i < end && text[i] == L'\n') ++i;
    } else if (i < end) {
      ++i;
    }
    start = i;
  }
  return lines;
}

}  // namespace inifile

}  // namespace kx
