/*
 * Retries a process start only when its error is not one of those that blame the program, its
 * folder or its command line.
 */
#include "testsupport/process_start.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace tessatest {

bool RefusedByTheEnvironment(DWORD error) {
  switch (error) {
    // A failure that left no error code is not retried either.
    case ERROR_SUCCESS:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return false;
    default:
      return true;
  }
}

bool StartRetryingRefusals(const std::function<bool()>& start) {
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    if (start()) return true;
    const DWORD error = GetLastError();
    // On the third failure, or on any failure that is not a refusal, the start's error is left in
    // GetLastError for the caller.
    if (attempt == kAttempts || !RefusedByTheEnvironment(error)) {
      SetLastError(error);
      return false;
    }
    // The pause grows with the attempt: 200 ms after the first refusal, 400 ms after the second.
    std::fprintf(stderr, "process start refused with error %lu (attempt %d of %d); trying again\n",
                 static_cast<unsigned long>(error), attempt, kAttempts);
    // Not a wait for a state: the environment gets a moment before the same start is made again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
  }
}

}  // namespace tessatest
