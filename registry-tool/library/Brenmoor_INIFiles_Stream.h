// The byte streams that the INI files read hexadecimal values into and write them from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

// Minimal byte streams for the hexadecimal byte values.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  virtual int64_t GetPosition() const = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t GetSize() const = 0;
};

class TMemoryStream : public TStream {
 public:
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t GetPosition() const override { return position_; }
  void SetPosition(int64_t position) override;
  int64_t GetSize() const override { return static_cast<int64_t>(data_.size()); }
  // Grows with zero bytes or cuts; the position stays unless it lies beyond the new end.
  void SetSize(int64_t size);
  uint8_t* Memory() { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

}  // namespace kx
