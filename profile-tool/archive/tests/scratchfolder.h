// A folder of its own for the tests that also build natively, where the Windows fixtures do not:
// its name holds the process and a random number, so that two copies of a suite run side by side,
// and it goes with everything in it. Paths are handed out with backslashes, as the code under test
// takes them; natively the stand-in of the Win32 calls reads them as slashes.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "utf8codec.h"

namespace kestrelle::test {

class TScratchFolder {
 public:
  TScratchFolder() {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() /
            ("kst-threads-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(root_);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // relative uses backslashes; the result does too.
  std::string Path(const std::string& relative) const {
    std::string root = root_.string();
#ifdef _WIN32
    for (char& c : root) {
      if (c == '/') c = '\\';
    }
#endif
    return root + "\\" + relative;
  }
  void Folder(const std::string& relative) const {
    std::filesystem::create_directories(Host(Path(relative)));
  }
  void Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path path = Host(Path(relative));
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  }
  // The content of a file named by a path of Path's form; none when there is no such file.
  static std::optional<std::string> Read(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(Host(path), error)) return std::nullopt;
    std::ifstream in(Host(path), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names of the files below the folder that begin with prefix.
  std::vector<std::string> FilesBeginningWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) found.push_back(entry.path().string());
    }
    return found;
  }

 private:
  // path is UTF-8, as the writers take it.
  static std::filesystem::path Host(std::string path) {
#ifndef _WIN32
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
#else
    return tbase::Utf8ToWide(path);
#endif
  }
  std::filesystem::path root_;
};

}  // namespace kestrelle::test
