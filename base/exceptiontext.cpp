/*
 * Rethrows the stored exception so that its catch clauses pick one of two texts.
 */
#include "exceptiontext.h"

#include "utf8codec.h"

namespace tbase {

std::wstring ExceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return Utf8ToWide(e.what());
  } catch (...) {
    return kUnknownErrorText;
  }
}

}  // namespace tbase
