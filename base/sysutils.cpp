// Exceptions; builds natively, where only the system message text is missing.
#include "sysutils.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "utf8codec.h"

namespace fw {

// Keeps the wide text for Message() and gives runtime_error its UTF-8 form, so that what() carries
// the same message.
Exception::Exception(const std::wstring& message) : std::runtime_error(tbase::WideToUtf8(message)), message_(message) {}

#ifdef _WIN32
std::wstring SysErrorMessage(uint32_t code) {
  wchar_t buffer[256] = {};
  // n counts the characters written and is 0 when the system has no text for the code, which gives
  // an empty result.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, code, 0, buffer, 256, nullptr);
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return text;
}
#endif

}  // namespace fw
