// Passwords and keys are overwritten before their memory is given back. A store that nothing reads
// afterwards is one the compiler may leave out, as it may a std::fill before a free; these writes
// it must make.
#pragma once

#include <cstddef>
#include <string>

namespace tbase {

// Overwrites length bytes at data with zeros.
void WipeSecret(void* data, size_t length) noexcept;

// Overwrites every byte of the text's buffer, up to its capacity, and leaves the text empty. A
// text assigned over a longer one keeps the longer one's end beyond its own.
void WipeText(std::string& text) noexcept;

}  // namespace tbase
