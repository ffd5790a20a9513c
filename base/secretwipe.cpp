#include "secretwipe.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tbase {

void WipeSecret(void* data, size_t length) noexcept {
#ifdef _WIN32
  SecureZeroMemory(data, length);
#else
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) bytes[i] = 0;
#endif
}

void WipeText(std::string& text) noexcept {
  // Within its capacity the text takes no new memory, and so the bytes beyond its end become its own.
  text.resize(text.capacity());
  WipeSecret(text.data(), text.size());
  text.clear();
}

}  // namespace tbase
