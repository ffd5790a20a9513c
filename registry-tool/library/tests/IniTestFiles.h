// A temporary folder for one test's files, removed with everything in it at the end. Header only,
// so that the library's tests need no support library; builds natively.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::initest {

// Owns one uniquely named folder under the system temp directory for its lifetime; copying is
// deleted so two objects cannot both remove the same folder.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // The folder's path with a trailing separator.
  std::wstring Folder() const;
  // Joins the name under the folder without checking that it exists; by path's operator/ rules an
  // absolute name replaces the root.
  std::wstring Path(const std::wstring& name) const;
  // Creates or truncates the file; if the folder part of the name does not exist, opening fails
  // and the call throws.
  void WriteBytes(const std::wstring& name, const std::vector<uint8_t>& bytes) const;
  // Writes the string's bytes unchanged, with no newline translation, since WriteBytes opens the
  // file in binary mode.
  void WriteText(const std::wstring& name, const std::string& bytes) const;
  std::vector<uint8_t> ReadBytes(const std::wstring& name) const;
  // Names of the entries of the folder, sorted.
  std::vector<std::wstring> Entries() const;

 private:
  // Set once by the constructor and not changed afterwards; every member resolves names against
  // it.
  std::filesystem::path root_;
};

// Declared ahead because WriteText uses it before its definition at the end of the header.
inline std::vector<uint8_t> Bytes(const std::string& text);

// Draws suffixes from std::random_device; since create_directory reports false for an existing
// name, a clash costs one retry, with 100 tries before giving up.
inline TestFolder::TestFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("tessa-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      root_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

// perm_options::add only sets bits and leaves the rest; with the error_code overloads, a failure
// in either pass leaves files behind instead of throwing from a destructor.
inline TestFolder::~TestFolder() {
  std::error_code ignored;
  // Tests may leave read-only files behind; make them deletable first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(root_, ignored);
}

inline std::wstring TestFolder::Folder() const {
  return (root_ / "").wstring();
}

inline std::wstring TestFolder::Path(const std::wstring& name) const {
  return (root_ / name).wstring();
}

inline void TestFolder::WriteBytes(const std::wstring& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(root_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file");
}

inline void TestFolder::WriteText(const std::wstring& name, const std::string& bytes) const {
  WriteBytes(name, Bytes(bytes));
}

inline std::vector<uint8_t> TestFolder::ReadBytes(const std::wstring& name) const {
  std::ifstream in(root_ / name, std::ios::binary);
  // istreambuf_iterator reads raw characters without skipping whitespace; a missing file gives an
  // empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::wstring> TestFolder::Entries() const {
  std::vector<std::wstring> names;
  for (auto& entry : std::filesystem::directory_iterator(root_)) names.push_back(entry.path().filename().wstring());
  // Sorted by wstring comparison, so order follows code units, e.g. "B" before "a".
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace kx::initest
