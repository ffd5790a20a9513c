// The text rules of the "prefs.js" reader; builds natively, under the sanitizers.
#include <gtest/gtest.h>

#include "prefs.h"

namespace kestrelle {
namespace {

// The folder of this file, abc.default, is the profile folder that the IsExternal cases are
// compared against.
const char* const kPrefsFile = "C:\\Users\\u\\Profiles\\abc.default\\prefs.js";

// GetKey takes the first quoted text, and GetValue the text between the first comma and the
// closing paren. GetValue drops the blank and quotes of a non-empty quoted string, but keeps the
// leading blank of an unquoted value and of an empty quoted one. Lines without a complete key give
// two empty texts.
TEST(PrefsLine, KeyAndValue) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"user_pref(\"mail.server.server1.type\", \"imap\");", "mail.server.server1.type", "imap"},
      {"user_pref(\"mail.server.server1.port\", 993);", "mail.server.server1.port", " 993"},
      {"user_pref(\"mail.server.server1.name\", \"\");", "mail.server.server1.name", " \"\""},
      {"user_pref(\"browser.x\", true);", "browser.x", " true"},
      {"user_pref(\"a\");", "a", ""},
      {"// comment", "", ""},
      {"", "", ""},
      {"user_pref(\"unterminated", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPrefsParser::GetKey(c.line), c.key) << c.line;
    EXPECT_EQ(TPrefsParser::GetValue(c.line), c.value) << c.line;
  }
  // Nothing is returned when the paren comes before the comma or there is no paren after it.
  EXPECT_EQ(TPrefsParser::BetweenCommaAndParen("a) , b"), "");
  EXPECT_EQ(TPrefsParser::BetweenCommaAndParen("a, b"), "");
}

// Only mail.server.serverN.<setting> lines with N above zero create accounts, in the order each
// number first appears. server0, serverX, a missing number, a line with no setting name and
// identity lines are skipped. CRLF and LF endings and the header line are both accepted.
TEST(PrefsParser, CollectsAccountsInFirstSeenOrderWhateverTheLineOrder) {
  const std::string text =
      "# Mozilla User Preferences\r\n"
      "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]ImapMail/imap.example.org\");\r\n"
      "user_pref(\"mail.server.server1.type\", \"none\");\r\n"
      "user_pref(\"mail.server.server2.type\", \"imap\");\n"
      "user_pref(\"mail.server.server1.directory\", "
      "\"C:\\\\Users\\\\u\\\\Profiles\\\\abc.default\\\\Mail\\\\Local Folders\");\n"
      "user_pref(\"mail.server.server2.charset\", \"ISO-8859-2\");\n"
      "user_pref(\"mail.server.server3.newsrc.file\", \"C:\\\\News\\\\news.rc\");\n"
      "user_pref(\"mail.server.server0.type\", \"pop3\");\n"
      "user_pref(\"mail.server.serverX.type\", \"pop3\");\n"
      "user_pref(\"mail.server.server.type\", \"pop3\");\n"
      "user_pref(\"mail.server.server4\", \"pop3\");\n"
      "user_pref(\"mail.identity.id1.fullName\", \"U\");\n"
      "user_pref(\"mail.server.server1.name\", \"Local Folders\");";
  auto parser = TPrefsParser::FromText(TPath::FromUtf8(kPrefsFile), text);
  const auto& accounts = parser.GetAccounts();
  ASSERT_EQ(accounts.size(), 3u);
  EXPECT_EQ(accounts[0].GetNumber(), 2);
  EXPECT_EQ(accounts[0].GetServerType(), "imap");
  EXPECT_EQ(accounts[0].GetDirectoryRel(), "[ProfD]ImapMail/imap.example.org");
  // directory-rel does not fill GetDirectory; the two settings are kept apart, and without an
  // absolute directory the account is not external.
  EXPECT_EQ(accounts[0].GetDirectory(), "");
  EXPECT_FALSE(accounts[0].IsExternal());
  EXPECT_EQ(accounts[0].GetCharset(), "ISO-8859-2");
  EXPECT_EQ(accounts[1].GetNumber(), 1);
  EXPECT_EQ(accounts[1].GetServerType(), "none");
  // The doubled backslashes of the file are halved in the directory, which lies inside the profile
  // folder.
  EXPECT_EQ(accounts[1].GetDirectory(), "C:\\Users\\u\\Profiles\\abc.default\\Mail\\Local Folders");
  EXPECT_FALSE(accounts[1].IsExternal());
  EXPECT_EQ(accounts[2].GetNumber(), 3);
  // The newsrc file keeps its doubled backslashes, unlike the directory.
  EXPECT_EQ(accounts[2].GetNewsrcFile(), "C:\\\\News\\\\news.rc");
}

TEST(PrefsParser, ManyAccountsAreFoundByTheirNumber) {
  // Types in one order, folders in the reverse order: every folder line finds its account among
  // thousands. A number written with a leading zero is the same account.
  constexpr int kCount = 20000;
  std::string text;
  for (int n = 1; n <= kCount; ++n) {
    text += "user_pref(\"mail.server.server" + std::to_string(n) + ".type\", \"pop3\");\n";
  }
  for (int n = kCount; n >= 1; --n) {
    text += "user_pref(\"mail.server.server" + std::string(n == 7 ? "0" : "") + std::to_string(n) +
            ".directory\", \"D:\\\\Mail\\\\" + std::to_string(n) + "\");\n";
  }
  auto parser = TPrefsParser::FromText(TPath::FromUtf8(kPrefsFile), text);
  const auto& accounts = parser.GetAccounts();
  // Accounts follow the order of the type lines, so index n - 1 holds number n.
  ASSERT_EQ(accounts.size(), static_cast<size_t>(kCount));
  // Number 7 was written as 07 in its folder line and still receives its folder; every D: folder
  // lies outside the profile.
  for (int n : {1, 7, 4711, kCount}) {
    const TPrefsParserAccount& account = accounts[static_cast<size_t>(n - 1)];
    EXPECT_EQ(account.GetNumber(), n);
    EXPECT_EQ(account.GetServerType(), "pop3");
    EXPECT_EQ(account.GetDirectory().Utf8(), "D:\\Mail\\" + std::to_string(n));
    EXPECT_TRUE(account.IsExternal());
  }
}

TEST(PrefsParser, FolderNamesKeepEveryCharacter) {
  auto parser =
      TPrefsParser::FromText(TPath::FromUtf8(kPrefsFile),
                             "user_pref(\"mail.server.server5.directory\", \"D:\\\\Mail\\\\J\xC3\xBCrgen\");\n"
                             "user_pref(\"mail.server.server5.directory-rel\", \"[ProfD]../../J\xC3\xBCrgen\");\n");
  ASSERT_EQ(parser.GetAccounts().size(), 1u);
  // UTF-8 bytes in both folder settings come back unchanged.
  EXPECT_EQ(parser.GetAccounts()[0].GetDirectory(), "D:\\Mail\\J\xC3\xBCrgen");
  EXPECT_EQ(parser.GetAccounts()[0].GetDirectoryRel(), "[ProfD]../../J\xC3\xBCrgen");
  EXPECT_TRUE(parser.GetAccounts()[0].IsExternal());
}

// The absolute directory is normalised and compared with the profile folder without regard to
// case, and a backslash or the end must follow the folder name. Sibling names that only start like
// it, a profile path embedded later in the text, and a ".." that climbs out are all external.
TEST(PrefsParser, AnAccountIsInsideOnlyBelowTheProfileFolderItself) {
  struct Case {
    const char* directory;  // as written in prefs.js, backslashes doubled
    bool external;
  };
  const Case cases[] = {
      {"C:\\\\Users\\\\u\\\\Profiles\\\\abc.default\\\\Mail\\\\pop.example.org", false},
      {"c:\\\\users\\\\U\\\\PROFILES\\\\ABC.DEFAULT\\\\Mail", false},
      {"C:\\\\Users\\\\u\\\\Profiles\\\\abc.default", false},
      {"C:\\\\Users\\\\u\\\\Profiles\\\\abc.default-old\\\\Mail", true},
      {"C:\\\\Users\\\\u\\\\Profiles\\\\abc.defaultMail", true},
      {"D:\\\\Mail\\\\C:\\\\Users\\\\u\\\\Profiles\\\\abc.default\\\\Mail", true},
      {"E:\\\\Mail", true},
      // Decided on the full path.
      {"C:\\\\Users\\\\u\\\\Profiles\\\\abc.default\\\\..\\\\MailStore", true},
      {"C:\\\\Users\\\\u\\\\Profiles\\\\x\\\\..\\\\abc.default\\\\Mail", false},
  };
  for (const auto& c : cases) {
    const std::string line = std::string("user_pref(\"mail.server.server1.directory\", \"") + c.directory + "\");";
    auto parser = TPrefsParser::FromText(TPath::FromUtf8(kPrefsFile), line);
    ASSERT_EQ(parser.GetAccounts().size(), 1u) << c.directory;
    EXPECT_EQ(parser.GetAccounts()[0].IsExternal(), c.external) << c.directory;
  }
}

TEST(ReplacePrefValue, PutsTheNewValueBetweenTheQuotes) {
  // Everything after the first comma is replaced. The blank and opening quote come back only when
  // the old value was quoted, and the closing quote with ");" is appended in every case here, even
  // to an empty line.
  EXPECT_EQ(ReplacePrefValue("user_pref(\"mail.server.server1.directory\", \"C:\\\\old\");", "D:\\\\new"),
            "user_pref(\"mail.server.server1.directory\", \"D:\\\\new\");");
  // Whatever followed the old value is dropped.
  EXPECT_EQ(ReplacePrefValue("user_pref(\"k\", \"old\"); // note", "X"), "user_pref(\"k\", \"X\");");
  // No quoted value: the value follows the comma directly.
  EXPECT_EQ(ReplacePrefValue("user_pref(\"k\", 5);", "X"), "user_pref(\"k\",X\");");
  EXPECT_EQ(ReplacePrefValue("", "X"), "X\");");
  EXPECT_EQ(ReplacePrefValue("a,", "X"), "a,X\");");
}

// Mail is found through a user_pref("mail.identity. line without a blank after the paren, or a
// server of lower-case type rss. A type of none, upper-case RSS, a blank after the paren and empty
// text all give false.
TEST(HasMailAccounts, IdentitiesOrRssServersMeanMail) {
  EXPECT_FALSE(
      HasMailAccountsText("user_pref(\"browser.startup.homepage\", \"about:blank\");\n"
                          "user_pref(\"mail.server.server1.type\", \"none\");\n"));
  EXPECT_TRUE(HasMailAccountsText("x\nuser_pref(\"mail.identity.id1.useremail\", \"u@example.org\");\n"));
  EXPECT_TRUE(HasMailAccountsText("user_pref(\"mail.server.server3.type\", \"rss\");\r\n"));
  EXPECT_FALSE(HasMailAccountsText("user_pref(\"mail.server.server3.type\", \"RSS\");"));
  EXPECT_FALSE(HasMailAccountsText("user_pref( \"mail.identity.id1.useremail\", \"u\");"));
  EXPECT_FALSE(HasMailAccountsText(""));
}

}  // namespace
}  // namespace kestrelle
