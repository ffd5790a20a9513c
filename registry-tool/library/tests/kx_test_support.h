// Fixtures shared by the library's tests: files, and registry values that a test changes and must
// put back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/temp_folder.h"

namespace kx_test {

using tessatest::TempFolder;

// Writes a file of the given size (zero bytes by default); true when it worked.
inline bool MakeFile(const std::wstring& path, uint64_t size = 0) {
  // CREATE_ALWAYS truncates an existing file to zero bytes before any resizing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  if (size > 0) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // Moving the file pointer to the size and setting the end there grows the file to exactly that
    // many bytes without writing any data.
    ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  }
  // The handle is closed on every path. A file left at the wrong size makes the call return false,
  // but the file is not deleted.
  CloseHandle(file);
  return ok;
}

inline bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Keeps a registry value as it was (or its absence) and puts it back at the end.
class SavedRegistryValue {
 public:
  SavedRegistryValue(HKEY root, const std::wstring& keyPath, const std::wstring& name, REGSAM view = KEY_WOW64_64KEY)
      : root_(root), keyPath_(keyPath), name_(name), view_(view) {
    HKEY key = nullptr;
    // If the key cannot be opened, or the value is absent or unreadable, saved_ stays empty, and
    // the destructor will delete the value.
    if (RegOpenKeyExW(root_, keyPath_.c_str(), 0, KEY_QUERY_VALUE | view_, &key) != ERROR_SUCCESS) return;
    DWORD type = 0, size = 0;
    // The first query only asks for the size. The second reads the data, and resize keeps the byte
    // count that read returned.
    if (RegQueryValueExW(key, name_.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::vector<BYTE> data(size);
      if (RegQueryValueExW(key, name_.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
        data.resize(size);
        saved_ = Saved{type, data};
      }
    }
    RegCloseKey(key);
  }
  ~SavedRegistryValue() {
    HKEY key = nullptr;
    // If the key cannot be opened, nothing is restored and no error is reported.
    if (RegOpenKeyExW(root_, keyPath_.c_str(), 0, KEY_SET_VALUE | view_, &key) != ERROR_SUCCESS) return;
    if (saved_) {
      RegSetValueExW(key, name_.c_str(), 0, saved_->type, saved_->data.data(), static_cast<DWORD>(saved_->data.size()));
    } else {
      RegDeleteValueW(key, name_.c_str());
    }
    RegCloseKey(key);
  }
  SavedRegistryValue(const SavedRegistryValue&) = delete;
  SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

  bool SetString(const std::wstring& text, DWORD type = REG_SZ) const {
    // The byte count includes the terminator and assumes two bytes per wchar_t. For example,
    // "C:\KX PF" has 8 characters, giving (8 + 1) * 2 = 18 bytes.
    return Set(type, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * 2));
  }
  bool SetDword(DWORD value) const { return Set(REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)); }
  bool Remove() const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_, keyPath_.c_str(), 0, KEY_SET_VALUE | view_, &key) != ERROR_SUCCESS) return false;
    LONG rc = RegDeleteValueW(key, name_.c_str());
    RegCloseKey(key);
    // An absent value counts as removed, so calling Remove twice still succeeds.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }

 private:
  bool Set(DWORD type, const BYTE* data, DWORD size) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_, keyPath_.c_str(), 0, KEY_SET_VALUE | view_, &key) != ERROR_SUCCESS) return false;
    LONG rc = RegSetValueExW(key, name_.c_str(), 0, type, data, size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }

  struct Saved {
    DWORD type;
    std::vector<BYTE> data;
  };
  HKEY root_;
  std::wstring keyPath_, name_;
  REGSAM view_;
  // Holds the type and bytes read at construction; empty means there was nothing to restore.
  std::optional<Saved> saved_;
};

inline const wchar_t* const kCurrentVersionKey = L"Software\\Microsoft\\Windows\\CurrentVersion";

}  // namespace kx_test
