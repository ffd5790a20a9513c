/*
 * Checks where TBApplicationPaths places the program folder, the settings file and the temporary
 * folder. The tests of the temporary folder remove it before and after running, since
 * GetTempFolder creates it on demand and a file of that name makes it raise.
 */
#include "kx_paths.h"

#include <gtest/gtest.h>

#include "kx_test_support.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace {

using kx_test::Exists;

TEST(ApplicationPaths, ApplicationFolderHoldsTheProgramFile) {
  const std::wstring folder = kx::TBApplicationPaths::GetApplicationFolder();
  // Keeps the substr and back() calls below within bounds.
  ASSERT_GE(folder.size(), 4u);
  EXPECT_EQ(folder.substr(1, 2), L":\\");
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_TRUE(Exists(folder + L"library_kx_paths_test.exe")) << tbase::WideToUtf8(folder);
}

TEST(ApplicationPaths, SettingsFileLiesBesideTheProgram) {
  EXPECT_EQ(kx::TBApplicationPaths::GetSettingsFile(), kx::TBApplicationPaths::GetApplicationFolder() + L"info.ini");
}

TEST(ApplicationPaths, TempFolderIsCreatedWhenMissing) {
  const std::wstring temp = kx::TBApplicationPaths::GetApplicationFolder() + L"Temp";
  kx_test::TempFolder::RemoveTree(temp);
  ASSERT_FALSE(Exists(temp));
  EXPECT_EQ(kx::TBApplicationPaths::GetTempFolder(), temp + L"\\");
  // The folder must exist on disk, not merely be named.
  EXPECT_TRUE(GetFileAttributesW(temp.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  // A second call finds it.
  EXPECT_EQ(kx::TBApplicationPaths::GetTempFolder(), temp + L"\\");
  kx_test::TempFolder::RemoveTree(temp);
}

TEST(ApplicationPaths, TempFolderThatCannotBeCreatedRaises) {
  const std::wstring temp = kx::TBApplicationPaths::GetApplicationFolder() + L"Temp";
  kx_test::TempFolder::RemoveTree(temp);
  // A plain file named Temp blocks the folder from being created.
  ASSERT_TRUE(kx_test::MakeFile(temp));
  EXPECT_THROW(kx::TBApplicationPaths::GetTempFolder(), fw::EInOutError);
  // Removed with DeleteFileW because Temp is a file here.
  DeleteFileW(temp.c_str());
}

}  // namespace
