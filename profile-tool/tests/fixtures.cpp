/*
 * Registry keys under HKEY_LOCAL_MACHINE and folders for the tests. Each fixture records only the
 * topmost level it had to create, and its destructor removes those levels with their subtrees,
 * newest first. Create and Folder find that level before they create anything. Each value setter
 * calls Create and then opens the key again to write into it. NewTempFolder builds its unique
 * names from the process id and a counter.
 */
#include "fixtures.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "okna.h"

namespace kestrelle::test {

namespace {

// Opens the key for reading only to test whether it exists; any failure, access denied included,
// counts as missing.
bool KeyExists(const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// Holds a key handle opened with full access. The constructor throws if creation fails, so the
// destructor only runs for a handle that was opened.
struct Key {
  HKEY h = nullptr;
  explicit Key(const std::string& path) {
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS) {
      throw std::runtime_error("cannot create HKLM\\" + path);
    }
  }
  ~Key() { RegCloseKey(h); }
};

}  // namespace

void TRegFixture::Create(const std::string& key) {
  // Remember the first missing level, so that teardown removes only what the test made.
  size_t pos = 0;
  // pos starts at 0, so the first search begins at 1. For "Software\\A\\B" the levels tried are
  // "Software", "Software\\A" and then the whole key once find returns npos. If every level
  // exists, nothing is recorded.
  while (pos != std::string::npos) {
    pos = key.find('\\', pos + 1);
    const std::string level = key.substr(0, pos);
    if (!KeyExists(level)) {
      created_.push_back(level);
      break;
    }
  }
  Key k(key);
}

void TRegFixture::SetText(const std::string& key, const std::string& name, const std::string& value) {
  Create(key);
  Key k(key);
  // The length counts the terminating zero, as REG_SZ data includes it.
  RegSetValueExA(k.h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

void TRegFixture::SetDword(const std::string& key, const std::string& name, unsigned long value) {
  Create(key);
  Key k(key);
  DWORD v = value;
  RegSetValueExA(k.h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
}

void TRegFixture::SetBinary(const std::string& key, const std::string& name, const std::string& bytes) {
  Create(key);
  Key k(key);
  RegSetValueExA(k.h, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
}

TRegFixture::~TRegFixture() {
  // Newest first, so a level is removed before any level recorded ahead of it.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) RegDeleteTreeA(HKEY_LOCAL_MACHINE, it->c_str());
}

std::string TFolderFixture::Folder(const std::string& path) {
  std::filesystem::path p(path);
  std::filesystem::path top;
  // Climbs from path while the level is missing, leaving top at the highest missing ancestor; the
  // break stops at a root, whose parent is itself.
  for (std::filesystem::path level = p; !level.empty() && !std::filesystem::exists(level);
       level = level.parent_path()) {
    top = level;
    if (level == level.parent_path()) break;
  }
  if (!top.empty()) created_.push_back(top.string());
  std::filesystem::create_directories(p);
  return path;
}

void TFolderFixture::File(const std::string& path, const std::string& content) {
  Folder(std::filesystem::path(path).parent_path().string());
  const bool existed = std::filesystem::exists(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Only a new file is recorded; an existing file is overwritten here and keeps the test's content
  // after teardown.
  if (!existed) created_.push_back(path);
}

TFolderFixture::~TFolderFixture() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) RemoveTree(*it);
}

std::string NewTempFolder(TFolderFixture& fixture) {
  // The atomic counter keeps names distinct within one process; the process id keeps runs that go
  // at the same time apart.
  static std::atomic<int> counter{0};
  const std::string path =
      GetTempDir() + "kestrelle-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
  return fixture.Folder(path) + "\\";
}

std::string AppData() {
  return GetSpecialFolder(11);
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // The error_code overload makes failures silent, which the destructors depend on since they must
  // not throw.
  std::filesystem::remove_all(path, ignored);
}

}  // namespace kestrelle::test
