// Waiting in window tests: bounded message pumps, never sleeps.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

// The loops these waits run are the application's.
#include "application.h"

namespace tessatest {

// Pumps messages until `done` holds or `timeout` passes; returns whether it holds.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs `call` from whichever message loop of this thread runs next, a modal one included.
void PostToLoop(std::function<void()> call);

}  // namespace tessatest
