// The byte streams of the hexadecimal INI values. Builds natively.
#include "Brenmoor_INIFiles_Stream.h"

#include <algorithm>
#include <cstring>

namespace kx {

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // position_ never exceeds the size, because SetPosition and SetSize clamp it and Write grows the
  // data to cover it, so this subtraction cannot wrap around.
  size_t available = data_.size() - static_cast<size_t>(position_);
  size_t n = std::min(count, available);
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  // Writing past the end first grows the data with zero bytes; the position then moves to just
  // after the written bytes.
  size_t end = static_cast<size_t>(position_) + count;
  if (end > data_.size()) data_.resize(end);
  if (count > 0) std::memcpy(data_.data() + position_, buffer, count);
  position_ = static_cast<int64_t>(end);
  return count;
}

void TMemoryStream::SetPosition(int64_t position) {
  // Positions out of range are clamped: -5 becomes 0, and 20 on a 10-byte stream becomes 10.
  position_ = std::clamp<int64_t>(position, 0, GetSize());
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (position_ > GetSize()) position_ = GetSize();
}

}  // namespace kx
