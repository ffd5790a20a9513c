// The registry tool library's start-up work: the Windows version record, the optional system
// libraries and the processor identification. A static library drops objects that nothing
// references, so the program starts this work itself, first thing in its main routine.
#pragma once

namespace kx {

// Does the start-up work in the library's order of initialization (netapi32, processor, NTDLL,
// psapi, after the version record) and finalizes in the reverse order when it goes.
class TStartupBindings {
 public:
  TStartupBindings();
  // A library that cannot be freed at this point can no longer be reported to anyone; the
  // failure goes to the debugger output, and the other modules are still finalized.
  ~TStartupBindings();
  TStartupBindings(const TStartupBindings&) = delete;
  TStartupBindings& operator=(const TStartupBindings&) = delete;
};

[[nodiscard]] TStartupBindings RunStartupBindings();

}  // namespace kx
