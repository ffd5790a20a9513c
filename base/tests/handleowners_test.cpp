// The owners close real system objects.
#include "handleowners.h"

#include <gtest/gtest.h>

#include <string>

namespace tbase {
namespace {

TEST(HandleOwners, KernelHandleClosesTheObject) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  { KernelHandle event(raw); }
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(raw, &flags));
}

TEST(HandleOwners, FileHandleTakesInvalidHandleValueForNone) {
  // A name of this process alone: a second run of the suite beside this one holds its own file.
  wchar_t folder[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring path = folder + (L"handleowners_test_" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
  {
    FileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(file);
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  // Deleted on close: the owner did close it.
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  FileHandle missing(CreateFileW(L"no such folder\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(missing);
}

TEST(HandleOwners, FindHandleEndsTheSearch) {
  WIN32_FIND_DATAW data = {};
  HANDLE raw = FindFirstFileW(L"*", &data);
  ASSERT_NE(raw, INVALID_HANDLE_VALUE);
  { FindHandle find(raw); }
  EXPECT_FALSE(FindNextFileW(raw, &data));
  FindHandle none(FindFirstFileW(L"no such folder\\*", &data));
  EXPECT_FALSE(none);
}

TEST(HandleOwners, RegKeyClosesTheKey) {
  HKEY raw = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &raw), ERROR_SUCCESS);
  { RegKey key(raw); }
  DWORD subkeys = 0;
  EXPECT_NE(RegQueryInfoKeyW(raw, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
}

}  // namespace
}  // namespace tbase
