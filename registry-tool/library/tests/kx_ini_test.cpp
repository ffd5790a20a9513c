// Booleans of an INI file through the profile functions.
#include "kx_ini.h"

#include <gtest/gtest.h>

#include "Brenmoor_INIFiles.h"
#include "IniTestFiles.h"

namespace {

using kx::initest::TestFolder;

// Any nonzero integer, decimal or hexadecimal, reads as true. Text that is no integer, such as
// true, yes or an empty value, falls back to the default false, as do a missing key and a missing
// file.
TEST(IniBool, ReadsIntegersAsBooleansWithFalseAsDefault) {
  TestFolder folder;
  folder.WriteText(L"info.ini",
                   "[Options]\r\nt1=1\r\nt2=2\r\nt3=-1\r\nt4=0x1\r\nf1=0\r\nf2=true\r\nf3=0x0\r\nf4=\r\nf5=yes\r\n");
  std::wstring path = folder.Path(L"info.ini");
  for (const wchar_t* key : {L"t1", L"t2", L"t3", L"t4"}) EXPECT_TRUE(kx::IniReadBool(path, L"Options", key));
  for (const wchar_t* key : {L"f1", L"f2", L"f3", L"f4", L"f5", L"missing"}) {
    EXPECT_FALSE(kx::IniReadBool(path, L"Options", key));
  }
  EXPECT_FALSE(kx::IniReadBool(folder.Path(L"none.ini"), L"Options", L"t1"));
}

// The file holds exactly the section and key with CRLF line ends; a second write replaces the line
// instead of adding another.
TEST(IniBool, AWriteIsReadBackAtOnceAndCreatesTheFile) {
  TestFolder folder;
  std::wstring path = folder.Path(L"info.ini");
  kx::IniWriteBool(path, L"Options", L"NeedRestart", true);
  EXPECT_TRUE(kx::IniReadBool(path, L"Options", L"NeedRestart"));
  EXPECT_EQ(folder.ReadBytes(L"info.ini"), kx::initest::Bytes("[Options]\r\nNeedRestart=1\r\n"));
  kx::IniWriteBool(path, L"Options", L"NeedRestart", false);
  EXPECT_FALSE(kx::IniReadBool(path, L"Options", L"NeedRestart"));
  EXPECT_EQ(folder.ReadBytes(L"info.ini"), kx::initest::Bytes("[Options]\r\nNeedRestart=0\r\n"));
}

TEST(IniBool, ARefusedWriteRaises) {
  TestFolder folder;
  // The folder missing does not exist, so the file cannot be created, and the message names the
  // full path.
  std::wstring path = folder.Path(L"missing\\info.ini");
  try {
    kx::IniWriteBool(path, L"Options", L"AutoUpdate", true);
    FAIL() << "no error";
  } catch (const kx::EIniFileException& e) {
    EXPECT_EQ(e.Message(), L"Unable to write to " + path);
  }
}

}  // namespace
