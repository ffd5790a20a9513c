// The direct INI file over the Windows profile functions, and the in-memory file's failures that
// only the system shows.
#include <gtest/gtest.h>
#include <windows.h>

#include "Brenmoor_INIFiles.h"
#include "IniTestFiles.h"
#include "handleowners.h"

namespace {

using kx::TEncoding;
using kx::TIniFile;
using kx::TMemIniFile;
using kx::TStrings;
using kx::initest::Bytes;
using kx::initest::TestFolder;

TEST(IniFile, ReadsAndWritesThroughTheProfileFunctions) {
  TestFolder folder;
  std::wstring path = folder.Path(L"info.ini");
  {
    TIniFile ini(path);
    // The file does not exist yet, so the read gets its default.
    EXPECT_EQ(ini.ReadString(L"Options", L"AutoUpdate", L"dflt"), L"dflt");
    TStrings list{L"stale"};
    // The list is replaced, not appended to: it starts with "stale" and ends up empty.
    ini.ReadSections(list);
    EXPECT_TRUE(list.empty());
    ini.WriteString(L"Options", L"AutoUpdate", L"1");
    ini.WriteString(L"Options", L"Other", L"x");
    ini.WriteInteger(L"Backups", L"Count", 0x1F);
    ini.WriteBool(L"Backups", L"RestorePoint", false);
    // Section and key are found without regard to case.
    EXPECT_EQ(ini.ReadString(L"options", L"autoupdate", L""), L"1");
    // 0x1F is simply the integer 31 in the source; the check is that it reads back as 31.
    EXPECT_EQ(ini.ReadInteger(L"Backups", L"Count", 0), 31);
    EXPECT_FALSE(ini.ReadBool(L"Backups", L"RestorePoint", true));
    ini.ReadSections(list);
    // Sections are listed in the order they were created.
    EXPECT_EQ(list, (TStrings{L"Options", L"Backups"}));
    ini.ReadSection(L"Options", list);
    EXPECT_EQ(list, (TStrings{L"AutoUpdate", L"Other"}));
    ini.ReadSectionValues(L"Options", list);
    EXPECT_EQ(list, (TStrings{L"AutoUpdate=1", L"Other=x"}));
    EXPECT_TRUE(ini.ValueExists(L"OPTIONS", L"other"));
    ini.DeleteKey(L"Options", L"Other");
    EXPECT_FALSE(ini.ValueExists(L"Options", L"Other"));
    // Erasing Backups removes its two keys along with it.
    ini.EraseSection(L"Backups");
    ini.ReadSections(list);
    EXPECT_EQ(list, (TStrings{L"Options"}));
  }
  // A new file is ANSI text without a mark.
  EXPECT_EQ(folder.ReadBytes(L"info.ini"), Bytes("[Options]\r\nAutoUpdate=1\r\n"));
}

TEST(IniFile, LongValuesAreCutTo2047Characters) {
  TestFolder folder;
  TIniFile ini(folder.Path(L"a.ini"));
  std::wstring value(3000, L'v');
  // Index 2046 is the 2047th character, so if the value read ends with 'e', the cut came exactly
  // after it.
  value[2046] = L'e';
  ini.WriteString(L"S", L"k", value);
  std::wstring read = ini.ReadString(L"S", L"k", L"");
  EXPECT_EQ(read.size(), 2047u);
  EXPECT_EQ(read.back(), L'e');

  // A line of a megabyte in the file itself.
  folder.WriteText(L"big.ini", "[S]\r\nk=" + std::string(1 << 20, 'x') + "\r\nafter=1\r\n");
  TIniFile big(folder.Path(L"big.ini"));
  // A value in the file longer than the limit is cut the same way, and the key on the next line is
  // still read.
  EXPECT_EQ(big.ReadString(L"S", L"k", L""), std::wstring(2047, L'x'));
  EXPECT_EQ(big.ReadString(L"S", L"after", L""), L"1");
}

TEST(IniFile, KeyAndSectionListsGrowBeyondTheirFirstBuffers) {
  TestFolder folder;
  std::string text;
  // 400 sections of 60 characters: about 24400 characters of names, more than 16384.
  for (int i = 0; i < 400; ++i) text += "[" + std::string(56, 's') + std::to_string(1000 + i) + "]\r\n";
  text += "[Keys]\r\n";
  // 300 keys of 44 characters each, so the key list is long as well.
  for (int i = 0; i < 300; ++i) text += std::string(40, 'k') + std::to_string(1000 + i) + "=1\r\n";
  folder.WriteText(L"a.ini", text);
  TIniFile ini(folder.Path(L"a.ini"));
  TStrings list;
  ini.ReadSections(list);
  ASSERT_EQ(list.size(), 401u);
  // The last of the 400 generated names is 56 's' followed by 1399, which shows that no name at
  // the end was lost.
  EXPECT_EQ(list[399], std::wstring(56, L's') + L"1399");
  EXPECT_EQ(list[400], L"Keys");
  ini.ReadSection(L"Keys", list);
  ASSERT_EQ(list.size(), 300u);
  EXPECT_EQ(list[299], std::wstring(40, L'k') + L"1299");
}

TEST(IniFile, RefusedWritesRaiseAndReadsOfAMissingFileGiveDefaults) {
  TestFolder folder;
  // The profile functions cannot create a file in a folder that does not exist.
  std::wstring path = folder.Path(L"missing\\info.ini");
  TIniFile ini(path);
  // Reads from a file in a missing folder give the defaults without an error.
  EXPECT_EQ(ini.ReadString(L"S", L"k", L"d"), L"d");
  EXPECT_EQ(ini.ReadInteger(L"S", L"k", 5), 5);
  try {
    ini.WriteString(L"S", L"k", L"v");
    FAIL() << "no error";
  } catch (const kx::EIniFileException& e) {
    // The message is the fixed text followed by the full path.
    EXPECT_EQ(e.Message(), L"Unable to write to " + path);
  }
  EXPECT_THROW(ini.EraseSection(L"S"), kx::EIniFileException);
  // DeleteKey and UpdateFile are expected to return without throwing, even though writes to this
  // path fail.
  ini.DeleteKey(L"S", L"k");
  ini.UpdateFile();
}

class ExclusiveOpen {
 public:
  // A share mode of 0 refuses every other open of the file while the handle is held. OPEN_EXISTING
  // makes the call fail, so valid() is false, instead of creating the file.
  explicit ExclusiveOpen(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  bool valid() const { return handle_.valid(); }

 private:
  // The handle owner keeps the file locked for as long as this object exists.
  tbase::FileHandle handle_;
};

TEST(MemIniFileOnWindows, AFileThatCannotBeOpenedRaisesTheOpenError) {
  TestFolder folder;
  folder.WriteText(L"a.ini", "[S]\r\nk=v\r\n");
  ExclusiveOpen lock(folder.Path(L"a.ini"));
  ASSERT_TRUE(lock.valid());
  try {
    // Unlike a missing file, a file that exists but cannot be opened makes the constructor throw.
    TMemIniFile ini(folder.Path(L"a.ini"), TEncoding::Ansi);
    FAIL() << "no error";
  } catch (const fw::EInOutError& e) {
    // The message must start with the quoted path followed by ". ", and Code() must carry the
    // system error for the sharing violation.
    EXPECT_EQ(e.Message().rfind(L"Cannot open file \"" + folder.Path(L"a.ini") + L"\". ", 0), 0u) << e.what();
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  }
}

TEST(MemIniFileOnWindows, ARefusedRewriteLeavesTheOldFileWhole) {
  TestFolder folder;
  folder.WriteText(L"a.ini", "[S]\r\nk=old\r\n");
  TMemIniFile ini(folder.Path(L"a.ini"), TEncoding::Ansi);
  ini.WriteString(L"S", L"k", L"new");
  {
    ExclusiveOpen lock(folder.Path(L"a.ini"));
    ASSERT_TRUE(lock.valid());
    // The rewrite fails while the lock is held.
    EXPECT_THROW(ini.UpdateFile(), fw::EInOutError);
  }
  EXPECT_EQ(folder.ReadBytes(L"a.ini"), Bytes("[S]\r\nk=old\r\n"));
  // The folder holds only the original file, so the failed rewrite left no other file behind.
  EXPECT_EQ(folder.Entries(), (std::vector<std::wstring>{L"a.ini"}));
  // Once the lock's scope has ended, the same object can try again and succeed; the new text
  // includes the empty line that closes the section.
  ini.UpdateFile();
  EXPECT_EQ(folder.ReadBytes(L"a.ini"), Bytes("[S]\r\nk=new\r\n\r\n"));
}

TEST(MemIniFileOnWindows, AnsiTextUsesTheSystemCodePage) {
  // Wine's code page here is 1252: the euro sign is byte 0x80, and a snowman cannot be held.
  TestFolder folder;
  TMemIniFile ini(folder.Path(L"a.ini"), TEncoding::Ansi);
  ini.WriteString(L"S", L"k", L"\x20AC\x2603");
  ini.UpdateFile();
  // A character that the code page cannot hold is written as '?'.
  EXPECT_EQ(folder.ReadBytes(L"a.ini"), Bytes("[S]\r\nk=\x80?\r\n\r\n"));
  // Reading the file back gives '?' itself, so the lost character cannot be recovered.
  EXPECT_EQ(TMemIniFile(folder.Path(L"a.ini"), TEncoding::Ansi).ReadString(L"S", L"k", L""), L"\x20AC?");
}

}  // namespace
