/*
 * Checks ListUnknownEntries against real folders on disk. A temporary profile holds known and
 * unknown files and folders, some with names outside ASCII created through the wide functions. The
 * result is sorted by name before it is compared, since the system's listing order is not fixed.
 * The second test writes the list file beside the program and checks that the default constructor
 * reads it, and that it throws when the file is absent.
 */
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
  // Known through the "*.bak" line, which matches by ending; the "prefs.js" line would not match
  // it, since case matters.
  folders.File(profile + "Prefs.bak", "p");
  folders.File(profile + "notes.txt", "n");
  folders.File(profile + "Mail\\Local Folders\\Inbox", "i");
  folders.File(profile + "gm_scripts\\a.js", "a");
  // A file named "extensions" stays unknown, because the list knows "extensions" only as a folder.
  folders.File(profile + "extensions", "a file named like a known folder");
  test::WideNamedFile(test::FsPath(profile).wstring() + L"\xE9t\xE9.txt", "kept");
  // Offered under its own name; best fit would have made it "..", and "?" would name nothing.
  test::WideNamedFile(test::FsPath(profile).wstring() + L"\xFF0E\xFF0E", "best fit would make it \"..\"");
  test::WideNamedFile(test::FsPath(profile).wstring() + L"\u041F\u0443\u0441\u0442\u043E\u0439.txt", "Cyrillic");
  const TUnknowFilesBL list = TUnknowFilesBL::FromText("prefs.js\r\nMail\\*.*\r\nextensions\\*.*\r\n*.bak\r\n");
  std::vector<TUnknowItem> unknown = list.ListUnknownEntries(test::P(profile));
  // TPath ordering by GetName makes the comparison independent of the order the system lists
  // entries in.
  std::sort(unknown.begin(), unknown.end(),
            [](const TUnknowItem& a, const TUnknowItem& b) { return a.GetName() < b.GetName(); });
  EXPECT_EQ(unknown, (std::vector<TUnknowItem>{
                         TUnknowItem("extensions", false), TUnknowItem("gm_scripts", true),
                         TUnknowItem("notes.txt", false), TUnknowItem(TPath::FromWide(L"\xE9t\xE9.txt"), false),
                         TUnknowItem(TPath::FromWide(L"\u041F\u0443\u0441\u0442\u043E\u0439.txt"), false),
                         TUnknowItem(TPath::FromWide(L"\xFF0E\xFF0E"), false)}));

  const std::string empty = test::NewTempFolder(folders);
  EXPECT_TRUE(list.ListUnknownEntries(test::P(empty)).empty());
  // A folder that does not exist cannot be searched, so it gives an empty list rather than an
  // error.
  EXPECT_TRUE(list.ListUnknownEntries(test::P(empty + "missing\\")).empty());
}

TEST(UnknownEntries, TheListIsReadFromBesideTheProgram) {
  const std::string path = GetProgramFolder().Utf8() + "profilefiles.txt";
  DeleteFileA(path.c_str());
  EXPECT_THROW(TUnknowFilesBL(), fw::EInOutError);
  { std::ofstream(path, std::ios::binary) << ""; }
  // An empty file still yields one entry with an empty name.
  EXPECT_EQ(TUnknowFilesBL().GetKnownNames(), std::vector<TUnknowItem>{TUnknowItem("", false)});
  { std::ofstream(path, std::ios::binary) << "a\r\nb\\*.*"; }
  EXPECT_EQ(TUnknowFilesBL().GetKnownNames(),
            (std::vector<TUnknowItem>{TUnknowItem("a", false), TUnknowItem("b", true)}));
  DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace kestrelle
