// Exceptions and text conversions; builds natively, where only the system message text is missing.
#include "sysutils.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <codecvt>
#include <locale>

namespace fw {

// The base runtime_error receives the UTF-8 form of the message, so what() returns narrow text,
// while Message() keeps the wide original.
Exception::Exception(const std::wstring& message) : std::runtime_error(ToUtf8(message)), message_(message) {}

// The value decides the length: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four. For example, 0xE9 gives 0xC3 0xA9 and 0x20AC gives 0xE2 0x82 0xAC.
void AppendUtf8(std::string& out, uint32_t cp) {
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

#ifdef _WIN32
// Converts in two calls. The first call, with no buffer, returns the number of wide characters
// needed; the second fills a string of exactly that size. Lengths are passed explicitly, so no
// terminating null is added and embedded nulls are converted too. An empty input returns before
// any system call.
std::wstring MultiByteToWide(uint32_t codePage, const std::string& bytes) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// Uses the same two-call pattern as MultiByteToWide, counting bytes instead of wide characters.
std::string WideToMultiByte(uint32_t codePage, const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string ToUtf8(const std::wstring& text) {
  return WideToMultiByte(CP_UTF8, text);
}

std::wstring FromUtf8(const std::string& text) {
  return MultiByteToWide(CP_UTF8, text);
}

// FormatMessageW writes at most 256 characters and returns how many it wrote; 0, when it finds no
// text, yields an empty string.
std::wstring SysErrorMessage(uint32_t code) {
  wchar_t buffer[256] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, code, 0, buffer, 256, nullptr);
  // The loop below drops trailing characters up to and including space, which covers CR and LF, as
  // well as full stops, so "Text.\r\n" comes back as "Text".
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return text;
}
#else
std::string ToUtf8(const std::wstring& text) {
  // Here wchar_t holds whole code points, one per character.
  std::string out;
  for (wchar_t c : text) AppendUtf8(out, static_cast<uint32_t>(c));
  return out;
}

// Each step decodes by the lead byte's high bits, and every continuation byte adds its low six
// bits. A byte that starts no sequence, or a sequence cut short by the end of the input, gives
// U+FFFD and advances one byte. For example, 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < text.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      len = 4;
    }
    out += static_cast<wchar_t>(cp);
    i += len;
  }
  return out;
}
#endif

}  // namespace fw
