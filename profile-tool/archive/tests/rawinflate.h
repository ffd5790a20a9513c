// What a raw deflate stream inflates to, for the tests of what the backup deflates; "<error>" when
// the stream is damaged or does not end exactly where its data ends.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

namespace kestrelle::test {

inline std::string InflateRaw(const std::string& raw) {
  z_stream stream = {};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "<error>";
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  stream.avail_in = static_cast<uInt>(raw.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
  }
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole ? out : "<error>";
}

}  // namespace kestrelle::test
