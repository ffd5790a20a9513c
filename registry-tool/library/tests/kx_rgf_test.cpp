/*
 * Tests kx_rgf's registry helpers against the real registry below HKEY_CURRENT_USER. Local helpers
 * open, create and read keys through the Win32 API directly, so each result is checked
 * independently of the code under test. The fixture deletes and recreates the test key around
 * every test. The tests cover opening keys for backup, naming root keys, writing string and DWORD
 * values from text, deleting subtrees and testing for subkeys, including that failed calls create
 * nothing.
 */
#include "kx_rgf.h"

#include <gtest/gtest.h>

#include <string>

#include "sysutils.h"
#include "utf8codec.h"

namespace {

const wchar_t* const kTestKey = L"Software\\TessalineTest";

// view is ORed into the access mask, so a WOW64 view flag can be passed; 0 uses the default view.
bool KeyExists(const std::wstring& path, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void MakeKey(const std::wstring& path) {
  HKEY key = nullptr;
  // ASSERT_EQ in a void helper only leaves the helper; the calling test goes on after a failure.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

struct Value {
  // Stays ERROR_FILE_NOT_FOUND when the key cannot be opened, so a missing key and a missing value
  // look alike.
  LONG rc = ERROR_FILE_NOT_FOUND;
  DWORD type = REG_NONE;
  std::wstring text;
  DWORD number = 0;
};

Value ReadValue(const std::wstring& path, const std::wstring& name) {
  Value value;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return value;
  BYTE data[512] = {};
  // Two bytes short of the buffer, so even the longest REG_SZ that fits still ends in a zero wide
  // character.
  DWORD size = sizeof(data) - 2;
  value.rc = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, data, &size);
  RegCloseKey(key);
  // Only REG_SZ and REG_DWORD are decoded; other types leave text and number at their defaults.
  if (value.rc == ERROR_SUCCESS && value.type == REG_SZ) value.text = reinterpret_cast<const wchar_t*>(data);
  if (value.rc == ERROR_SUCCESS && value.type == REG_DWORD) value.number = *reinterpret_cast<const DWORD*>(data);
  return value;
}

// Every test works below HKCU\Software\TessalineTest, which starts and ends empty.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes leftovers of an aborted earlier run before the empty key is made again.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    MakeKey(kTestKey);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    EXPECT_FALSE(KeyExists(kTestKey));
  }
  static std::wstring Path(const std::wstring& below) { return std::wstring(kTestKey) + L"\\" + below; }
};

TEST_F(RegistryTest, OpenKeyForBackupRefusesViewsOtherThanOwnAnd64Bit) {
  // Views 0 and 1 are accepted elsewhere; each of these others must be denied.
  for (int view : {2, 3, 128, 255}) {
    // A sentinel handle shows that a refusal leaves the output argument unchanged.
    HKEY key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(kx::OpenKeyForBackup(HKEY_CURRENT_USER, Path(L"refused"), static_cast<uint8_t>(view), key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234)));
  }
  // The refused calls did not create the key either.
  EXPECT_FALSE(KeyExists(Path(L"refused")));
}

TEST_F(RegistryTest, OpenKeyForBackupOpensAnExistingKeyInEitherView) {
  MakeKey(Path(L"hive"));
  for (uint8_t view : {0, 1}) {
    HKEY key = nullptr;
    ASSERT_EQ(kx::OpenKeyForBackup(HKEY_CURRENT_USER, Path(L"hive"), view, key), ERROR_SUCCESS);
    ASSERT_NE(key, nullptr);
    // The key is open for writing as well.
    const wchar_t data[] = L"x";
    EXPECT_EQ(RegSetValueExW(key, L"probe", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof(data)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  EXPECT_EQ(ReadValue(Path(L"hive"), L"probe").text, L"x");
}

TEST_F(RegistryTest, OpenKeyForBackupLeavesNoMissingKeyBehind) {
  for (uint8_t view : {0, 1}) {
    HKEY key = nullptr;
    // On a missing key the output handle becomes null, unlike a refused view, which leaves it
    // untouched.
    EXPECT_EQ(kx::OpenKeyForBackup(HKEY_CURRENT_USER, Path(L"missing"), view, key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(KeyExists(Path(L"missing")));
    // Below a missing parent neither level is made.
    EXPECT_EQ(kx::OpenKeyForBackup(HKEY_CURRENT_USER, Path(L"parent\\child"), view, key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(KeyExists(Path(L"parent")));
  }
}

// Only the six predefined roots get names; HKEY_DYN_DATA, a null handle and a handle opened below
// a root all give an empty string.
TEST(RootKeyName, NamesThePredefinedRootsOnly) {
  EXPECT_EQ(kx::RootKeyName(HKEY_CLASSES_ROOT), L"HKEY_CLASSES_ROOT");
  EXPECT_EQ(kx::RootKeyName(HKEY_CURRENT_USER), L"HKEY_CURRENT_USER");
  EXPECT_EQ(kx::RootKeyName(HKEY_LOCAL_MACHINE), L"HKEY_LOCAL_MACHINE");
  EXPECT_EQ(kx::RootKeyName(HKEY_USERS), L"HKEY_USERS");
  EXPECT_EQ(kx::RootKeyName(HKEY_PERFORMANCE_DATA), L"HKEY_PERFORMANCE_DATA");
  EXPECT_EQ(kx::RootKeyName(HKEY_CURRENT_CONFIG), L"HKEY_CURRENT_CONFIG");
  EXPECT_EQ(kx::RootKeyName(HKEY_DYN_DATA), L"");
  EXPECT_EQ(kx::RootKeyName(nullptr), L"");
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &opened), ERROR_SUCCESS);
  EXPECT_EQ(kx::RootKeyName(opened), L"");
  RegCloseKey(opened);
}

TEST_F(RegistryTest, WriteRegistryValueWritesTextAndCreatesTheKey) {
  // Both the default and the 64-bit view must write the value and create the missing intermediate
  // keys.
  for (bool view64 : {false, true}) {
    const std::wstring key = Path(view64 ? L"verbs64\\command" : L"verbs\\command");
    EXPECT_TRUE(kx::WriteRegistryValue(view64, L"String", HKEY_CURRENT_USER, key, L"", L"C:\\x.exe -DEFRAG"));
    Value value = ReadValue(key, L"");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value.text, L"C:\\x.exe -DEFRAG");
  }
  // A path from the root may start with a backslash.
  EXPECT_TRUE(kx::WriteRegistryValue(false, L"String", HKEY_CURRENT_USER, L"\\" + Path(L"lead"), L"n", L"v"));
  EXPECT_EQ(ReadValue(Path(L"lead"), L"n").text, L"v");
}

TEST_F(RegistryTest, WriteRegistryValueOfAnUnknownTypeWritesNothing) {
  // The type names are compared exactly: "string" is not "String".
  EXPECT_FALSE(kx::WriteRegistryValue(false, L"string", HKEY_CURRENT_USER, Path(L"k"), L"name", L"new"));
  EXPECT_EQ(ReadValue(Path(L"k"), L"name").rc, ERROR_FILE_NOT_FOUND);
  // Binary is refused as well.
  EXPECT_FALSE(kx::WriteRegistryValue(false, L"Binary", HKEY_CURRENT_USER, Path(L"k"), L"name", L"new"));

  // With the value already there the result is true, and the value is unchanged.
  ASSERT_TRUE(kx::WriteRegistryValue(false, L"String", HKEY_CURRENT_USER, Path(L"k"), L"name", L"old"));
  EXPECT_TRUE(kx::WriteRegistryValue(false, L"string", HKEY_CURRENT_USER, Path(L"k"), L"name", L"new"));
  EXPECT_EQ(ReadValue(Path(L"k"), L"name").text, L"old");
}

// Decimal text is read as is, and the prefixes $, 0x and x mark hexadecimal; a leading blank is
// skipped. A minus before hexadecimal negates the 32-bit pattern: -$1 is 0 - 1 = 0xFFFFFFFF, and
// -0xFFFFFFFF is 0 - 0xFFFFFFFF = 1 modulo 2^32.
TEST_F(RegistryTest, WriteRegistryValueWritesIntegersAsDwords) {
  struct Case {
    const wchar_t* text;
    DWORD number;
  } cases[] = {
      {L"42", 42},
      {L"-7", static_cast<DWORD>(-7)},
      {L"$1F", 31},
      {L"0x10", 16},
      {L" 5", 5},
      {L"2147483647", 0x7FFFFFFF},
      {L"-2147483648", 0x80000000},
      // A sign before a hexadecimal text negates its bit pattern.
      {L"-$80000000", 0x80000000},
      {L"-$1", 0xFFFFFFFF},
      {L"-0xFFFFFFFF", 1},
      {L"x12", 18},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(kx::WriteRegistryValue(false, L"Integer", HKEY_CURRENT_USER, Path(L"n"), L"v", c.text));
    Value value = ReadValue(Path(L"n"), L"v");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD)) << tbase::WideToUtf8(c.text);
    EXPECT_EQ(value.number, c.number) << tbase::WideToUtf8(c.text);
  }
}

TEST_F(RegistryTest, WriteRegistryValueOfATextThatIsNoIntegerRaisesAndWritesNothing) {
  // Trailing text, empty text, a lone sign, a decimal one above 2147483647 and a fraction are all
  // rejected.
  for (const wchar_t* text : {L"12x", L"", L"-", L"2147483648", L"1.5"}) {
    EXPECT_THROW(kx::WriteRegistryValue(false, L"Integer", HKEY_CURRENT_USER, Path(L"n"), L"bad", text),
                 fw::EConvertError)
        << tbase::WideToUtf8(text);
    // The conversion fails before anything is written.
    EXPECT_EQ(ReadValue(Path(L"n"), L"bad").rc, ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(RegistryTest, DeleteRegistrySubKeyRemovesTheWholeTree) {
  // Each pass builds the tree again, so each view deletes a full tree.
  for (bool view64 : {false, true}) {
    MakeKey(Path(L"shell\\verb\\command\\deeper"));
    MakeKey(Path(L"shell\\verb\\other"));
    MakeKey(Path(L"shell\\keep"));
    // A value inside the subtree must not stop the deletion.
    ASSERT_TRUE(kx::WriteRegistryValue(false, L"String", HKEY_CURRENT_USER, Path(L"shell\\verb\\command"), L"", L"x"));
    EXPECT_TRUE(kx::DeleteRegistrySubKey(view64, HKEY_CURRENT_USER, Path(L"shell"), L"verb"));
    EXPECT_FALSE(KeyExists(Path(L"shell\\verb")));
    // The sibling survives, so only the named subkey is removed.
    EXPECT_TRUE(KeyExists(Path(L"shell\\keep")));
  }
}

TEST_F(RegistryTest, DeleteRegistrySubKeyOfAMissingKeyOrSubkeyIsFalse) {
  MakeKey(Path(L"shell"));
  EXPECT_FALSE(kx::DeleteRegistrySubKey(false, HKEY_CURRENT_USER, Path(L"shell"), L"missing"));
  // A missing parent key gives false and is not created.
  EXPECT_FALSE(kx::DeleteRegistrySubKey(false, HKEY_CURRENT_USER, Path(L"nokey"), L"verb"));
  EXPECT_FALSE(KeyExists(Path(L"nokey")));
}

TEST_F(RegistryTest, RegistrySubKeyExistsOpensWithoutCreating) {
  MakeKey(Path(L"shell\\verb"));
  for (bool view64 : {false, true}) {
    EXPECT_TRUE(kx::RegistrySubKeyExists(view64, HKEY_CURRENT_USER, Path(L"shell"), L"verb"));
    EXPECT_FALSE(kx::RegistrySubKeyExists(view64, HKEY_CURRENT_USER, Path(L"shell"), L"other"));
    EXPECT_FALSE(kx::RegistrySubKeyExists(view64, HKEY_CURRENT_USER, Path(L"nokey"), L"verb"));
  }
  // Checking opened keys only; neither the missing subkey nor the missing parent was made.
  EXPECT_FALSE(KeyExists(Path(L"shell\\other")));
  EXPECT_FALSE(KeyExists(Path(L"nokey")));
}

TEST_F(RegistryTest, WriteRegistryValueThatTheRegistryRefusesRaisesWithTheValueName) {
  // The registry refuses value names beyond 16383 characters.
  const std::wstring name(16400, L'n');
  try {
    kx::WriteRegistryValue(false, L"String", HKEY_CURRENT_USER, Path(L"k"), name, L"v");
    FAIL() << "no error";
  } catch (const fw::Exception& e) {
    EXPECT_EQ(e.Message(), L"Failed to set data for '" + name + L"'");
  }
}

}  // namespace
