// Fixtures of the Windows-side tests: registry keys under HKLM and folders, each removed again
// with everything below the first level that the fixture had to create.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "handleowners.h"
#include "okna.h"

namespace kestrelle::test {

// Writes registry values for a test, creating the key as needed, and records only the first level
// of each key that did not exist yet. Copying is deleted so that two objects never delete the same
// keys.
class TRegFixture {
 public:
  TRegFixture() = default;
  TRegFixture(const TRegFixture&) = delete;
  TRegFixture& operator=(const TRegFixture&) = delete;
  ~TRegFixture();

  void SetText(const std::string& key, const std::string& name, const std::string& value);
  void SetDword(const std::string& key, const std::string& name, unsigned long value);
  void SetBinary(const std::string& key, const std::string& name, const std::string& bytes);

 private:
  void Create(const std::string& key);
  std::vector<std::string> created_;  // topmost keys that did not exist
};

// Creates folders and files for a test and records what was new, so the destructor can remove it.
// Copying is deleted so that no tree is removed twice.
class TFolderFixture {
 public:
  TFolderFixture() = default;
  TFolderFixture(const TFolderFixture&) = delete;
  TFolderFixture& operator=(const TFolderFixture&) = delete;
  ~TFolderFixture();

  // Creates the folder and its missing parents; returns path.
  std::string Folder(const std::string& path);
  void File(const std::string& path, const std::string& content);

 private:
  std::vector<std::string> created_;
};

// A fresh folder under the temporary folder, removed with its content; ends with a backslash.
inline std::string NewTempFolder(TFolderFixture& fixture);

inline std::string AppData();
// Deletes a folder tree that a test run may have left behind.
inline void RemoveTree(const std::string& path);

namespace detail {

// Opens the key for reading only to test whether it exists; any failure, access denied included,
// counts as missing.
inline bool KeyExists(const std::string& key) {
  tbase::RegKey opened;
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, opened.out()) == ERROR_SUCCESS;
}

// Creates or opens the key with full access and throws runtime_error if that fails, so callers
// never get an unopened key.
inline tbase::RegKey CreatedKey(const std::string& path) {
  tbase::RegKey key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot create HKLM\\" + path);
  }
  return key;
}

}  // namespace detail

inline void TRegFixture::Create(const std::string& key) {
  // Remember the first missing level, so that teardown removes only what the test made.
  size_t pos = 0;
  // pos starts at 0, so the first search begins at 1. For "Software\\A\\B" the levels tried are
  // "Software", "Software\\A" and then the whole key once find returns npos. Only the first
  // missing level is recorded, because removing it removes everything below.
  while (pos != std::string::npos) {
    pos = key.find('\\', pos + 1);
    const std::string level = key.substr(0, pos);
    if (!detail::KeyExists(level)) {
      created_.push_back(level);
      break;
    }
  }
  // The returned key is discarded; all that matters here is that the whole path now exists.
  detail::CreatedKey(key);
}

inline void TRegFixture::SetText(const std::string& key, const std::string& name, const std::string& value) {
  Create(key);
  // Create only makes sure the key exists, so the key is opened again here to get a handle to
  // write through.
  const tbase::RegKey k = detail::CreatedKey(key);
  // The length counts the terminating zero, as REG_SZ data includes it.
  RegSetValueExA(k.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

inline void TRegFixture::SetDword(const std::string& key, const std::string& name, unsigned long value) {
  Create(key);
  const tbase::RegKey k = detail::CreatedKey(key);
  DWORD v = value;
  RegSetValueExA(k.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
}

inline void TRegFixture::SetBinary(const std::string& key, const std::string& name, const std::string& bytes) {
  Create(key);
  const tbase::RegKey k = detail::CreatedKey(key);
  RegSetValueExA(k.get(), name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
}

inline TRegFixture::~TRegFixture() {
  // Newest first, so a level is removed before any level recorded ahead of it.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) RegDeleteTreeA(HKEY_LOCAL_MACHINE, it->c_str());
}

inline std::string TFolderFixture::Folder(const std::string& path) {
  std::filesystem::path p(path);
  std::filesystem::path top;
  // Climbs from path while the level is missing, leaving top at the highest missing ancestor. The
  // break stops at a root, whose parent is itself. If path already exists, top stays empty and
  // nothing is recorded.
  for (std::filesystem::path level = p; !level.empty() && !std::filesystem::exists(level);
       level = level.parent_path()) {
    top = level;
    if (level == level.parent_path()) break;
  }
  if (!top.empty()) created_.push_back(top.string());
  std::filesystem::create_directories(p);
  return path;
}

inline void TFolderFixture::File(const std::string& path, const std::string& content) {
  // The parent folder goes through Folder, so any parent folder this creates is recorded as well.
  Folder(std::filesystem::path(path).parent_path().string());
  const bool existed = std::filesystem::exists(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Only a new file is recorded; an existing file is overwritten here and keeps the test's content
  // after teardown.
  if (!existed) created_.push_back(path);
}

inline TFolderFixture::~TFolderFixture() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) RemoveTree(*it);
}

inline std::string NewTempFolder(TFolderFixture& fixture) {
  // The atomic counter keeps names distinct within one process, and the process id keeps runs that
  // go at the same time apart. For example, the third call in process 42 yields
  // "kestrelle-test-42-2".
  static std::atomic<int> counter{0};
  const std::string path =
      GetTempDir() + "kestrelle-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
  return fixture.Folder(path) + "\\";
}

inline std::string AppData() {
  return GetSpecialFolder(11);
}

inline void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // The error_code overload makes failures silent, which the destructors depend on since they must
  // not throw.
  std::filesystem::remove_all(path, ignored);
}

}  // namespace kestrelle::test
