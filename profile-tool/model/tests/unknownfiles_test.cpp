#include "unknownfiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "sysfiles.h"
#include "sysutils.h"

namespace kestrelle {
namespace {

TEST(UnknownEntries, TopLevelEntriesThatTheListDoesNotKnow) {
  test::TFolderFixture folders;
  const std::string profile = test::NewTempFolder(folders);
  folders.File(profile + "prefs.js", "p");
  folders.File(profile + "Prefs.bak", "p");
  folders.File(profile + "notes.txt", "n");
  folders.File(profile + "Mail\\Local Folders\\Inbox", "i");
  folders.File(profile + "gm_scripts\\a.js", "a");
  folders.File(profile + "extensions", "a file named like a known folder");
  test::WideNamedFile(std::filesystem::path(profile + "\xE9t\xE9.txt").wstring(), "kept");
  test::WideNamedFile(std::filesystem::path(profile).wstring() + L"\xFF0E\xFF0E", "best fit would make it \"..\"");
  const TUnknowFilesBL list = TUnknowFilesBL::FromText("prefs.js\r\nMail\\*.*\r\nextensions\\*.*\r\n*.bak\r\n");
  std::vector<std::string> unrepresentable;
  std::vector<TUnknowItem> unknown = list.ListUnknownEntries(profile, &unrepresentable);
  std::sort(unknown.begin(), unknown.end(),
            [](const TUnknowItem& a, const TUnknowItem& b) { return a.GetName() < b.GetName(); });
  EXPECT_EQ(unknown, (std::vector<TUnknowItem>{TUnknowItem("extensions", false), TUnknowItem("gm_scripts", true),
                                               TUnknowItem("notes.txt", false), TUnknowItem("\xE9t\xE9.txt", false)}));
  EXPECT_EQ(unrepresentable, std::vector<std::string>{profile + "??"});

  const std::string empty = test::NewTempFolder(folders);
  EXPECT_TRUE(list.ListUnknownEntries(empty).empty());
  EXPECT_TRUE(list.ListUnknownEntries(empty + "missing\\").empty());
}

TEST(UnknownEntries, TheListIsReadFromBesideTheProgram) {
  const std::string path = GetProgramFolder() + "profilefiles.txt";
  DeleteFileA(path.c_str());
  EXPECT_THROW(TUnknowFilesBL(), fw::EInOutError);
  { std::ofstream(path, std::ios::binary) << ""; }
  EXPECT_EQ(TUnknowFilesBL().GetKnownNames(), std::vector<TUnknowItem>{TUnknowItem("", false)});
  { std::ofstream(path, std::ios::binary) << "a\r\nb\\*.*"; }
  EXPECT_EQ(TUnknowFilesBL().GetKnownNames(),
            (std::vector<TUnknowItem>{TUnknowItem("a", false), TUnknowItem("b", true)}));
  DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace kestrelle
