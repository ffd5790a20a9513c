// Test support for the library's tests; builds natively.
#include "IniTestFiles.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kx::initest {

// Tries up to 100 random names under the system temp folder; create_directory returns false for a
// name that already exists, so a clash only draws another number, and construction throws only
// when all 100 attempts clash.
TestFolder::TestFolder() {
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

// Every filesystem call uses the error_code overload so the destructor never throws; a folder that
// cannot be removed is left behind without notice.
TestFolder::~TestFolder() {
  std::error_code ignored;
  // Tests may leave read-only files behind; make them deletable first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(root_, ignored);
}

std::wstring TestFolder::Folder() const {
  // Appending an empty component adds a trailing separator, e.g. ".../tessa-test-42/".
  return (root_ / "").wstring();
}

std::wstring TestFolder::Path(const std::wstring& name) const {
  return (root_ / name).wstring();
}

void TestFolder::WriteBytes(const std::wstring& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(root_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so failing to open the file and failing to write both end here.
  if (!out) throw std::runtime_error("cannot write test file");
}

void TestFolder::WriteText(const std::wstring& name, const std::string& bytes) const {
  WriteBytes(name, Bytes(bytes));
}

std::vector<uint8_t> TestFolder::ReadBytes(const std::wstring& name) const {
  std::ifstream in(root_ / name, std::ios::binary);
  // A file that cannot be opened gives an empty vector rather than an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::wstring> TestFolder::Entries() const {
  std::vector<std::wstring> names;
  // Lists only direct children, as bare names; the iterator throws if the folder cannot be read.
  for (auto& entry : std::filesystem::directory_iterator(root_)) names.push_back(entry.path().filename().wstring());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  // Each char becomes one uint8_t, so bytes above 0x7F keep their bit pattern.
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace kx::initest
