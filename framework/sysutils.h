// Exceptions and text helpers of the class library that the programs are written against.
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

// UTF-16 <-> UTF-8, for exception texts and logs.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// Appends the UTF-8 bytes of one code point. Every value is encoded as given, surrogates included:
// what an invalid one becomes is the caller's choice, made before it gets here.
void AppendUtf8(std::string& out, uint32_t codePoint);

#ifdef _WIN32
// Text in a Windows code page (CP_ACP, CP_UTF8, ...) to UTF-16 and back, by the system's own
// conversion.
std::wstring MultiByteToWide(uint32_t codePage, const std::string& bytes);
std::string WideToMultiByte(uint32_t codePage, const std::wstring& text);

// The system's message text for an error code, without trailing blanks, control characters and
// full stops.
std::wstring SysErrorMessage(uint32_t code);
#endif

}  // namespace fw
