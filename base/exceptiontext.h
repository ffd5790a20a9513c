// What the error reports show for an exception that escaped to them.
#pragma once

#include <exception>
#include <string>

namespace tbase {

// For an exception that carries no text of ours.
inline constexpr wchar_t kUnknownErrorText[] = L"Unknown error";

// The exception's own text (what() is UTF-8, as the framework's exceptions keep it), or the
// unknown-error text for anything that is no std::exception.
std::wstring ExceptionText(std::exception_ptr error);

}  // namespace tbase
