// The base's text rules on any bytes: UTF-8 decoding always gives well-formed text that comes back
// unchanged when the input was well-formed, and the ANSI conversion reports a loss whenever one
// happened.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codepage.h"
#include "fuzz_input.h"
#include "stringrules.h"
#include "utf8codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tessa_fuzz::AsText(data, size);
  const std::string encoded = tbase::EncodeUtf8(tbase::DecodeUtf8(text));
  if (!tbase::IsValidUtf8(encoded)) std::abort();
  if (tbase::IsValidUtf8(text) && encoded != text) std::abort();
  if (tbase::WideToUtf8(tbase::Utf8ToWide(text)) != encoded) std::abort();
  if (tbase::Utf16ToUtf8(tbase::Utf8ToUtf16(text)) != encoded) std::abort();
  const tbase::AnsiText ansi = tbase::ConvertUtf8ToAnsi(text);
  if (ansi.exact && tbase::AnsiToUtf8(ansi.text) != text) std::abort();
  const std::string trimmed = tbase::Trim(text);
  if (!trimmed.empty() &&
      (static_cast<unsigned char>(trimmed.front()) <= ' ' || static_cast<unsigned char>(trimmed.back()) <= ' ')) {
    std::abort();
  }
  int32_t value = 0;
  tbase::TryStrToInt(text, value);
  return 0;
}
