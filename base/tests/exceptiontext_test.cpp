/*
 * ExceptionText must return a std::exception's what() decoded from UTF-8, and "Unknown error" for
 * a thrown value that is no std::exception, here an int.
 */
#include "exceptiontext.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "utf8codec.h"

namespace tbase {
namespace {

TEST(ExceptionText, TheExceptionsOwnTextOrTheOneUnknownErrorText) {
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(std::runtime_error("Error: J\xC3\xBCrgen"))), L"Error: J\u00FCrgen");
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(42)), L"Unknown error");
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(std::bad_alloc())), Utf8ToWide(std::bad_alloc().what()));
}

}  // namespace
}  // namespace tbase
