// UTF-8, decoded with validation and encoded from code points or from wide text. Wide text is UTF-16
// on Windows and holds one code point per character in the native build.
#pragma once

#include <string>
#include <string_view>

namespace tbase {

// Every byte that does not begin a well-formed sequence (a stray continuation byte, a truncated
// sequence, an overlong form, a surrogate, a value above U+10FFFF, bytes F5 to FF) becomes one
// U+FFFD, and decoding goes on with the next byte.
std::u32string DecodeUtf8(std::string_view text);
bool IsValidUtf8(std::string_view text);

// Appends the bytes of one code point; a surrogate or a value above U+10FFFF becomes U+FFFD, so
// that the result is always well-formed.
void AppendUtf8(std::string& out, char32_t codePoint);
std::string EncodeUtf8(std::u32string_view text);

// Wide text and UTF-8; an unpaired surrogate in wide text becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// UTF-16 whatever the platform's wide characters are, for file formats that store UTF-16 units;
// an unpaired surrogate becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Code points of wide text and back; an unpaired surrogate becomes U+FFFD.
std::u32string WideToCodePoints(std::wstring_view text);
void AppendWide(std::wstring& out, char32_t codePoint);

}  // namespace tbase
