// The owner that every kind of system handle shares; the kinds themselves are in handleowners.h.
#pragma once

#include <utility>

namespace tbase {

// One owner for handle kinds that differ only in the value that means "none" and in the function
// that closes them. Traits gives `Handle`, `Empty()` and `Close(Handle)`.
template <class Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle get() const { return handle_; }
  bool valid() const { return handle_ != Traits::Empty(); }
  explicit operator bool() const { return valid(); }
  // For the calls that hand a new handle back through a pointer. Whatever was held is closed
  // first, so that an owner reused for a second attempt cannot leak the first.
  Handle* out() {
    reset();
    return &handle_;
  }
  // Gives the handle up unclosed, for a caller that closes it itself or hands it on.
  Handle release() { return std::exchange(handle_, Traits::Empty()); }
  void reset(Handle handle = Traits::Empty()) {
    Handle old = std::exchange(handle_, handle);
    if (old != Traits::Empty()) Traits::Close(old);
  }

 private:
  Handle handle_ = Traits::Empty();
};

}  // namespace tbase
