// Starting child processes in tests on a busy machine.
#pragma once

#include <windows.h>

#include <functional>

namespace tessatest {

// Under heavy load (two copies of the suite beside each other) Wine now and then refuses to start a
// process at all: CreateProcess fails for a program that exists with a command line that is right,
// and the same start succeeds a moment later. A failure that says the program, its folder or its
// command line is wrong is never such a refusal.
bool RefusedByTheEnvironment(DWORD error);

// Runs start(), which returns whether a process was started and leaves the error of a failed start
// in GetLastError(), up to three times while it fails with a refusal of the environment, and tells
// each refused attempt with its error code on standard error. A start that the code under test gets
// wrong fails the first time and is not tried again; the last error stays for the caller.
bool StartRetryingRefusals(const std::function<bool()>& start);

}  // namespace tessatest
