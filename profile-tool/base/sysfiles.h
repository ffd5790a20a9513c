// Win32 owners and file helpers of the profile tool, all with ANSI paths.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <unordered_set>

namespace kestrelle {

// Owns a handle from CreateFile, OpenProcess or a snapshot; both null and INVALID_HANDLE_VALUE
// mean none.
class THandle {
 public:
  THandle() = default;
  explicit THandle(HANDLE handle) : handle_(handle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  THandle(THandle&& other) noexcept : handle_(other.release()) {}
  THandle& operator=(THandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~THandle() { reset(); }

  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset(HANDLE handle = nullptr) {
    if (*this) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);  // a folder
// The first existing folder below base on the way to the file relative (backslashes) that is a
// reparse point, such as a folder link to elsewhere, or empty when there is none; base itself is
// not tested. Folders found plain or missing are remembered in known, when given, and not asked
// again.
std::string LinkOnTheWay(const std::string& base, const std::string& relative,
                         std::unordered_set<std::string>* known = nullptr);
// The whole file; raises fw::EInOutError when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

}  // namespace kestrelle
