#include "pathtext.h"

namespace kestrelle {

std::string RemoveInvalidFileNameChars(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '<' && c != '>' && c != '?' && c != '|' && c != '^') out += c;
  return out;
}

std::string ShortenPath(const std::string& path) {
  if (path.size() <= 31) return path;
  return path.substr(0, 3) + "..." + path.substr(path.size() - 31);
}

std::string ShortDisplay(const std::string& path, size_t tail) {
  if (path.size() < 40) return path;
  return path.substr(0, 3) + "..." + path.substr(path.size() - tail);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const size_t nameStart = path.find_last_of("\\:");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return path + ext;
  return path.substr(0, dot) + ext;
}

}  // namespace kestrelle
