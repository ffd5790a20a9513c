// The native build's stand-in for the one call of the temporary names that the file writers make:
// a new file of a name of this run's own in the folder, over the native stand-in for Win32. The
// Windows build compiles nothing of it and links tempfiles.cpp, which also notes the folder for the
// clean-up after a killed run.
#ifndef _WIN32
#include <unistd.h>

#include <atomic>
#include <string>

#include "tempfiles.h"

namespace kestrelle {

tbase::FileHandle CreateTemporaryFileUtf8(const std::string& folder, std::string_view prefix, std::string& path) {
  static std::atomic<uint32_t> counter{0};
  return CreateNewFile(
      folder, [&] { return std::string(prefix) + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp"; },
      path);
}

}  // namespace kestrelle
#endif
