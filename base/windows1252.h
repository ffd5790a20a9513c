// The Windows-1252 code page, which the native build takes for the ANSI code page and which the
// INI reader's native stand-in decodes.
#pragma once

#include <optional>

namespace tbase {

// Every byte has a character: the five bytes that the code page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the control characters of the same number, as on Windows.
char32_t Windows1252ToUnicode(unsigned char byte);

// The byte of a character, or none when the code page cannot hold it.
std::optional<unsigned char> UnicodeToWindows1252(char32_t character);

}  // namespace tbase
