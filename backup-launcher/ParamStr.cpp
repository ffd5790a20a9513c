// Command-line parameters as the class library splits them. This file builds natively.
#include "ParamStr.h"

namespace halvorin {

namespace {

bool IsSeparator(char c) {
  // Every control character counts as a separator, as does the blank.
  return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> params;
  size_t i = 0;
  const size_t n = line.size();
  while (true) {
    while (true) {
      while (i < n && line[i] != '\0' && IsSeparator(line[i])) ++i;
      // A pair of quotes standing between separators is skipped, so "" never yields an empty
      // parameter.
      if (i + 1 < n && line[i] == '"' && line[i + 1] == '"') {
        i += 2;
      } else {
        break;
      }
    }
    // A NUL ends the line just as its end does.
    if (i >= n || line[i] == '\0') break;
    std::string param;
    while (i < n && !IsSeparator(line[i])) {
      if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '\0' && line[i] != '"') param += line[i++];
        if (i < n && line[i] == '"') ++i;
      } else {
        param += line[i++];
      }
    }
    params.push_back(std::move(param));
  }
  return params;
}

}  // namespace halvorin
