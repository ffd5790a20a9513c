// Stored names, file specs and the rule for extracted names; builds natively.
#include "storednames.h"

#include <gtest/gtest.h>

#include "secretwipe.h"

namespace kestrelle {
namespace {

TEST(StoredNames, AreRelativeWithForwardSlashesInUtf8) {
  EXPECT_EQ(StoredNameOf("chrome\\userChrome.css"), "chrome/userChrome.css");
  // Files that a scan of the profile folder itself found begin with a backslash.
  EXPECT_EQ(StoredNameOf("\\abook.mab"), "abook.mab");
  // Relative names are UTF-8 already, whatever the code page holds.
  EXPECT_EQ(StoredNameOf("Mail\\Gel\xC3\xB6scht"), "Mail/Gel\xC3\xB6scht");
  EXPECT_EQ(StoredNameOf("Mail\\\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B"),
            "Mail/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B");
}

TEST(SafeEntryPaths, KeepNamesBelowTheTargetAndRefuseTheRest) {
  struct Case {
    const char* stored;
    const char* relative;  // null: refused
    // Refused because it would reach outside the target, not because Windows does not allow it.
    bool outside = false;
  };
  const Case cases[] = {
      {"prefs.js", "prefs.js"},
      {"chrome/userChrome.css", "chrome\\userChrome.css"},
      {"Mail\\Local Folders\\Inbox", "Mail\\Local Folders\\Inbox"},
      {"Mail/", "Mail\\"},
      {"Mail/Gel\xC3\xB6scht", "Mail\\Gel\xC3\xB6scht"},
      // Names that no ANSI code page holds stay as they are, in UTF-8.
      {"Mail/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B.sbd/\xF0\x9F\x93\xAC",
       "Mail\\\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B.sbd\\\xF0\x9F\x93\xAC"},
      {"a\xEF\xBC\xBC"
       "b.txt",
       "a\xEF\xBC\xBC"
       "b.txt"},
      {"\xFF\xFE.txt", nullptr},     // not UTF-8
      {"\xC0\xAF.txt", nullptr},     // an overlong "/"
      {"COM\xC2\xB9.txt", nullptr},  // COM and a superscript one is a device
      {"LPT\xC2\xB3", nullptr},
      {"COM\xC2\xB9\xC2\xB9", "COM\xC2\xB9\xC2\xB9"},
      {"..x/a..b", "..x\\a..b"},
      {"", nullptr},
      {"/", nullptr, true},
      {"../evil.txt", nullptr, true},
      {"..\\evil.txt", nullptr, true},
      {"a/../../evil.txt", nullptr, true},
      {"a/./b", nullptr},
      {"/etc/passwd", nullptr, true},
      {"\\windows\\win.ini", nullptr, true},
      {"\\\\server\\share\\x", nullptr, true},
      {"C:/evil.txt", nullptr, true},
      {"C:evil.txt", nullptr, true},
      {"prefs.js:stream", nullptr},
      {"a//b", nullptr},
      {"...", nullptr, true},
      {"a/. ./b", nullptr, true},
      // Written through the form that takes names as they are, as the backup reads them.
      {"trailing.", "trailing."},
      {"trailing ", "trailing "},
      {"extensions/dir./in.txt", "extensions\\dir.\\in.txt"},
      {"b /c. /", "b \\c. \\"},
      {"con.", nullptr},
      {"nul .txt", nullptr},
      {"sub/aux ", nullptr},
      {"CON", nullptr},
      {"sub/nul.txt", nullptr},
      {"com1.log", nullptr},
      {"LPT9", nullptr},
      {"console.txt", "console.txt"},
      {"com10", "com10"},
      {"what?.txt", nullptr},
      {"a*b", nullptr},
      {"tab\there", nullptr},
  };
  for (const auto& c : cases) {
    std::string relative = "stale";
    const bool safe = SafeEntryPath(c.stored, relative);
    EXPECT_EQ(safe, c.relative != nullptr) << c.stored;
    if (c.relative != nullptr) {
      EXPECT_EQ(relative, c.relative) << c.stored;
    } else {
      EXPECT_EQ(EntryNameLeadsOutside(c.stored), c.outside) << c.stored;
    }
  }
}

TEST(FileSpecs, MatchNamesMasksAndFolders) {
  struct Case {
    const char* relative;
    const char* spec;
    bool matches;
  };
  const Case cases[] = {
      {"indexfile.txt", "indexfile.txt", true},
      {"INDEXFILE.TXT", "indexfile.txt", true},
      {"sub\\indexfile.txt", "indexfile.txt", false},
      {"indexfile.txt.bak", "indexfile.txt", false},
      {"abook.mab", "*.mab", true},
      {"abook.mabx", "*.mab", false},
      {"history.mab", "*.MAB", true},
      {"README", "*.*", true},
      {"Mail\\Local Folders\\Inbox", "Mail\\*.*", true},
      {"Mail\\", "Mail\\*.*", true},
      {"Mailbox\\x", "Mail\\*.*", false},
      {"ImapMail\\x", "Mail\\*.*", false},
      {"chrome\\userChrome.css", "chrome\\userChrome.css", true},
      {"chrome\\userChrome.css", "chrome/userChrome.css", true},
      {"Mail\\acct\\a.dat", "Mail\\*.dat", true},
      {"Mail\\acct\\a.data", "Mail\\*.dat", false},
      {"prefs.js", "", false},
      // A mask without a folder takes the top of the archive only; "*.*" takes the whole archive.
      {"extensions\\{id}\\abook.mab", "*.mab", false},
      {"Mail\\acct\\12345.s", "*.s", false},
      {"Mail\\", "*.*", true},
      {"x.mab\\y\\", "*.mab", false},
      {"sub\\README", "*.*", true},
      {"Mail\\acct\\", "*", true},
      {"extensions\\{id}\\abook.mab", "extensions\\*.*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesFileSpec(c.relative, c.spec), c.matches) << c.relative << " / " << c.spec;
    // The matcher of a whole extraction gives the same answer, for the mask alone and among
    // others that match nothing here.
    EXPECT_EQ(TFileSpecMatcher({c.spec}).Matches(c.relative), c.matches) << c.relative << " / " << c.spec;
    EXPECT_EQ(TFileSpecMatcher({"nothing.txt", c.spec, "Nowhere\\*.*", "*.none"}).Matches(c.relative), c.matches)
        << c.relative << " / " << c.spec;
  }
}

TEST(FileSpecs, AMatcherOfManySpecsTakesEachOnesEntries) {
  const TFileSpecMatcher matcher({"notes.txt", "gm_data\\*.*", "Data\\Sub\\*.*", "*.mab", "chrome/userChrome.css"});
  struct Case {
    const char* relative;
    bool matches;
  } cases[] = {
      {"NOTES.TXT", true},
      {"notes.txt.bak", false},
      {"x\\notes.txt", false},
      {"gm_data\\", true},
      {"GM_DATA\\a\\b.js", true},
      {"gm_data", false},
      {"gm_datax\\a", false},
      {"data\\sub\\deep\\x", true},
      {"Data\\Subx\\x", false},
      {"data\\x", false},
      {"abook.mab", true},
      {"chrome\\userChrome.css", true},
      {"chrome\\userContent.css", false},
  };
  for (const Case& c : cases) EXPECT_EQ(matcher.Matches(c.relative), c.matches) << c.relative;
}

TEST(WipedTexts, AreEmptyAfterwards) {
  std::string secret = "hunter2";
  tbase::WipeText(secret);
  EXPECT_TRUE(secret.empty());
}

}  // namespace
}  // namespace kestrelle
