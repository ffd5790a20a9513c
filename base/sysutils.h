// The exceptions that the programs raise and their windows show, and the system's error texts.
// They lie below the class library, so that the layers without a window raise and catch the same
// ones as the windows above them, and keep its namespace, which every catch names.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace fw {

// A failure that carries a message text; the window layer shows Message() in a message box.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::wstring& message);
  const std::wstring& Message() const { return message_; }

 private:
  std::wstring message_;
};

// An operating system call failed; Code() is the system error code.
class EOSError : public Exception {
 public:
  EOSError(const std::wstring& message, uint32_t code) : Exception(message), code_(code) {}
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
};

// A file or folder operation failed; Code() is the system error code.
class EInOutError : public Exception {
 public:
  EInOutError(const std::wstring& message, uint32_t code) : Exception(message), code_(code) {}
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
};

// A text could not be converted to a number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

#ifdef _WIN32
// The system's message text for an error code, without trailing blanks, control characters and
// full stops.
std::wstring SysErrorMessage(uint32_t code);
#endif

}  // namespace fw
