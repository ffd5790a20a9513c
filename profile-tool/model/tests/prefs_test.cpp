/*
 * Tests TPrefsParser and HasMailAccounts against real files in a fresh temporary profile folder
 * that SetUp creates through the folder fixture. They cover the translated error for a missing
 * prefs.js and the way absolute directories are matched against the profile path. They also cover
 * how GetMailDirectory chooses between a directory-rel setting and an absolute one by checking
 * which folder exists.
 */
#include "prefs.h"

#include <gtest/gtest.h>

#include "ansistr.h"
#include "fixtures.h"
#include "sysutils.h"

namespace kestrelle {
namespace {

class PrefsFile : public ::testing::Test {
 protected:
  void SetUp() override { profile_ = test::NewTempFolder(folders_); }
  test::TFolderFixture folders_;
  std::string profile_;  // with a trailing backslash
};

// The constructor throws fw::Exception when prefs.js is missing, but with false as its second
// argument it is built without the file. HasMailAccounts on a folder without prefs.js throws
// fw::EInOutError.
TEST_F(PrefsFile, MissingFileRaisesTheTranslatedMessage) {
  try {
    TPrefsParser parser(test::P(profile_ + "prefs.js"));
    FAIL() << "no exception";
  } catch (const fw::Exception& e) {
    EXPECT_EQ(e.Message(), L"Config file prefs.js doesn't found.");
  }
  EXPECT_NO_THROW(TPrefsParser(test::P(profile_ + "prefs.js"), false));
  EXPECT_THROW(HasMailAccounts(test::P(profile_)), fw::EInOutError);
}

TEST_F(PrefsFile, ReadsAccountsFromTheFile) {
  // The profile path without its trailing backslash, with every backslash doubled as prefs.js
  // writes them.
  const std::string dir = profile_.substr(0, profile_.size() - 1);
  std::string doubled;
  for (char c : dir) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
  // The second account points at a sibling named like the profile plus "-old", which must count as
  // external.
  folders_.File(profile_ + "prefs.js", "user_pref(\"mail.server.server1.directory\", \"" + doubled +
                                           "\\\\Mail\\\\Local Folders\");\r\n"
                                           "user_pref(\"mail.server.server2.directory\", \"" +
                                           doubled +
                                           "-old\\\\Mail\");\r\n"
                                           "user_pref(\"mail.identity.id1.fullName\", \"U\");\r\n");
  TPrefsParser parser(test::P(profile_ + "prefs.js"));
  ASSERT_EQ(parser.GetAccounts().size(), 2u);
  EXPECT_EQ(parser.GetAccounts()[0].GetDirectory().Utf8(), dir + "\\Mail\\Local Folders");
  EXPECT_FALSE(parser.GetAccounts()[0].IsExternal());
  EXPECT_TRUE(parser.GetAccounts()[1].IsExternal());
  // The identity line makes HasMailAccounts true for this folder.
  EXPECT_TRUE(HasMailAccounts(test::P(profile_)));
}

TEST_F(PrefsFile, MailDirectoryPrefersTheRelativeSettingThatExists) {
  folders_.Folder(profile_ + "ImapMail\\imap.example.org");
  // parent holds the profile folder, and sibling is a folder beside the profile, reached from it
  // by "[ProfD]../".
  const std::string parent = ExtractFilePath(profile_.substr(0, profile_.size() - 1));
  const std::string sibling = "MailStore of " + ExtractFileName(profile_.substr(0, profile_.size() - 1));
  const std::string store = folders_.Folder(parent + sibling + "\\pop.example.com");
  const std::string absolute = test::NewTempFolder(folders_) + "Mail";
  folders_.Folder(absolute);
  std::string doubled;
  for (char c : absolute) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
  // Account 1's relative folder exists and wins over its absolute one. Account 2's relative folder
  // is gone, so its existing absolute folder is used. Account 3 has neither, and account 4 has
  // only a relative setting that leads to the sibling.
  auto parser =
      TPrefsParser::FromText(test::P(profile_ + "prefs.js"),
                             "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]ImapMail/imap.example.org\");\n"
                             "user_pref(\"mail.server.server1.directory\", \"" +
                                 doubled +
                                 "\");\n"
                                 "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]ImapMail/gone\");\n"
                                 "user_pref(\"mail.server.server2.directory\", \"" +
                                 doubled +
                                 "\");\n"
                                 "user_pref(\"mail.server.server3.directory-rel\", \"[ProfD]Mail/gone\");\n"
                                 "user_pref(\"mail.server.server3.directory\", \"C:\\\\no such folder\");\n"
                                 "user_pref(\"mail.server.server4.directory-rel\", \"[ProfD]../" +
                                 sibling + "/pop.example.com\");\n");
  const auto& accounts = parser.GetAccounts();
  ASSERT_EQ(accounts.size(), 4u);
  // Always the full path, so that "[ProfD]../" leads out of the profile as the path does.
  EXPECT_EQ(accounts[0].GetMailDirectory(test::P(profile_)).Utf8(), profile_ + "ImapMail\\imap.example.org");
  EXPECT_EQ(accounts[3].GetMailDirectory(test::P(profile_)).Utf8(), store);
  EXPECT_EQ(accounts[1].GetMailDirectory(test::P(profile_)).Utf8(), absolute);
  // When neither folder exists the result is empty.
  EXPECT_EQ(accounts[2].GetMailDirectory(test::P(profile_)).Utf8(), "");
}

}  // namespace
}  // namespace kestrelle
