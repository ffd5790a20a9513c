// A temporary folder for one test's files, removed with everything in it at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::initest {

class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // The folder's path with a trailing separator.
  std::wstring Folder() const;
  std::wstring Path(const std::wstring& name) const;
  void WriteBytes(const std::wstring& name, const std::vector<uint8_t>& bytes) const;
  void WriteText(const std::wstring& name, const std::string& bytes) const;
  std::vector<uint8_t> ReadBytes(const std::wstring& name) const;
  // Names of the entries of the folder, sorted.
  std::vector<std::wstring> Entries() const;

 private:
  std::filesystem::path root_;
};

std::vector<uint8_t> Bytes(const std::string& text);

}  // namespace kx::initest
