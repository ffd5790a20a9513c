#include "commandline.h"

#include <algorithm>

namespace tbase {

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> params;
  // The line is read as the C string it comes from: past its end and at a NUL there is nothing.
  const size_t end = std::min(commandLine.find('\0'), commandLine.size());
  auto at = [&](size_t i) { return i < end ? static_cast<unsigned char>(commandLine[i]) : 0u; };
  size_t p = 0;
  while (true) {
    while (true) {
      while (p < end && at(p) <= ' ') ++p;
      if (at(p) == '"' && at(p + 1) == '"') {
        p += 2;
      } else {
        break;
      }
    }
    std::string param;
    while (p < end && at(p) > ' ') {
      if (at(p) == '"') {
        ++p;
        while (p < end && at(p) != '"') param += commandLine[p++];
        if (p < end) ++p;
      } else {
        param += commandLine[p++];
      }
    }
    if (param.empty()) break;
    params.push_back(std::move(param));
  }
  return params;
}

}  // namespace tbase
