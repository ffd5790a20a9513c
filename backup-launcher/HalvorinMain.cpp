// Halvorin's start: the launcher with this process's command line, clock, regional settings and
// message boxes. It has no window and no console; it reports through its exit code.
#include <windows.h>

#include "Halvorin.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  halvorin::THalvorin launcher(halvorin::SystemContext());
  return static_cast<int>(launcher.Run());
}
