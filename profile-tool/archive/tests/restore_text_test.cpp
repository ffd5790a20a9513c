/*
 * Tests the text and path helpers of profile restore by comparing their output on fixed inputs
 * with expected values. They cover converting between pref values and paths, matching and
 * splitting paths, judging which folders may serve as external folders, rewriting chrome RDF
 * extension lines for a new profile folder, and dropping prefs lines by application type and by
 * the wizard's checkboxes. The table-driven tests stream each input into the failure message, so a
 * failing case names itself.
 */
#include <gtest/gtest.h>

#include "restore.h"

namespace kestrelle {
namespace {

TEST(RestorePaths, PrefValuesBecomePathsWithSingleBackslashesAndBack) {
  // The pref text has doubled backslashes and UTF-8 bytes, while the path is built from wide
  // characters. This one pair checks unescaping and text encoding in both directions.
  const std::string pref = "C:\\\\Users\\\\Jos\xC3\xA9\\\\\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0\\\\Local Folders";
  const TPath path = TPath::FromWide(L"C:\\Users\\Jos\u00E9\\\u041F\u043E\u0447\u0442\u0430\\Local Folders");
  EXPECT_EQ(PrefValueToPath(pref), path);
  EXPECT_EQ(PathToPrefValue(path), pref);
  // A value written with single backslashes stays as it is.
  EXPECT_EQ(PrefValueToPath("D:\\Mail"), "D:\\Mail");
}

// Matching is plain equality, so a lowercased copy or an added trailing backslash does not match,
// and an empty path against an empty list is false.
TEST(RestorePaths, ExternalDirsCompareExactlyWithLetterCase) {
  const std::vector<TPath> dirs = {"D:\\Mail\\Pop", "E:\\News"};
  EXPECT_TRUE(IsExternalDir("D:\\Mail\\Pop", dirs));
  EXPECT_FALSE(IsExternalDir("d:\\mail\\pop", dirs));
  EXPECT_FALSE(IsExternalDir("D:\\Mail\\Pop\\", dirs));
  EXPECT_FALSE(IsExternalDir("", {}));
}

// A path with no backslash gives itself as both parent and name. A trailing backslash gives an
// empty name. A drive root's parent keeps no separator, as "D:\\Pop" gives "D:".
TEST(RestorePaths, SplitPathGivesParentAndName) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
  } cases[] = {
      {"D:\\Mail\\Pop", "D:\\Mail", "Pop"},
      {"D:\\Pop", "D:", "Pop"},
      {"Pop", "Pop", "Pop"},
      {"D:\\Mail\\", "D:\\Mail", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitPath(TPath::FromUtf8(c.path), TPathPart::Parent).Utf8(), c.parent) << c.path;
    EXPECT_EQ(SplitPath(TPath::FromUtf8(c.path), TPathPart::Name).Utf8(), c.name) << c.path;
  }
}

// Only a drive letter, a colon, a backslash and one or more clean folder names pass. Roots,
// drive-relative, UNC, device-prefixed, rooted and relative forms fail, as do dot or empty
// segments, stream colons, mixed slashes, a trailing dot or backslash, a reserved device name and
// a non-letter drive. A lowercase drive and non-ASCII names are accepted.
TEST(RestorePaths, OnlyAbsoluteFoldersBelowADriveRootAreSafeExternalDirs) {
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"D:\\Mail\\Pop", true},
      {"c:\\Users\\Jos\xC3\xA9\\Mail Store", true},
      {"C:\\Windows", true},  // a valid place; the wizard asks before writing there
      {"C:\\", false},
      {"C:", false},
      {"C:Mail", false},
      {"C:\\Mail\\", false},
      {"\\\\server\\share\\Mail", false},
      {"\\\\?\\C:\\Mail", false},
      {"\\\\.\\C:\\Mail", false},
      {"\\Mail", false},
      {"Mail\\Pop", false},
      {"C:\\Mail\\..\\Windows", false},
      {"C:\\Mail\\.\\Pop", false},
      {"C:\\Mail\\\\Pop", false},
      {"C:\\Mail\\Pop:stream", false},
      {"C:\\Mail/..\\Pop", false},
      {"C:\\Mail\\Pop.", false},
      {"C:\\Mail\\CON", false},
      {"1:\\Mail", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeExternalDir(TPath::FromUtf8(c.path)), c.safe) << c.path;
}

TEST(ChromeRdf, AnExtensionLineIsRebuiltForTheNewProfileFolderWithEscapes) {
  const std::string line =
      "  <RDF:Description RDF:about=\"urn:mozilla:package:tabmix\" "
      "c:baseURL=\"jar:file:///C:/Old/Profile/extensions/{abc}/chrome/tabmix.jar!/content/\"/>";
  // A file address escapes the bytes of the name's UTF-8, as the application reads it.
  const TPath folder = TPath::FromWide(L"C:\\Users\\Ren\u00E9 M\\Profile\\");
  EXPECT_EQ(
      FixChromeRdfLine(line, folder),
      std::string(19, ' ') +
          "c:baseURL=\"jar:file:///C:/Users/Ren%C3%A9%20M/Profile/extensions/{abc}/chrome/tabmix.jar!/content/\"/>");
  // An element that the line does not close stays open; without ">" on the line, none is added.
  EXPECT_EQ(FixChromeRdfLine("<x c:baseURL=\"jar:file:///X:/p/extensions/{a}/c.jar!/\">", "C:\\P\\"),
            std::string(19, ' ') + "c:baseURL=\"jar:file:///C:/P/extensions/{a}/c.jar!/\">");
  // With no element text before the attribute, the output still starts with 19 spaces.
  EXPECT_EQ(FixChromeRdfLine("c:baseURL=\"jar:file:///X:/p/extensions/{a}/c.jar!/\"", "C:\\P\\"),
            std::string(19, ' ') + "c:baseURL=\"jar:file:///C:/P/extensions/{a}/c.jar!/\"");
}

// Each of these lacks something the rewrite needs: the attribute, an /extensions/ segment, or a
// quoted value.
TEST(ChromeRdf, OtherLinesStayAsTheyAre) {
  for (const char* line : {"", "<?xml version=\"1.0\"?>", "c:baseURL=\"jar:file:///C:/p/chrome/x.jar!/\"/>",
                           "  <x href=\"/extensions/{a}/\"/>", "c:baseURL=jar:file:///C:/p/extensions/{a}/x.jar"}) {
    EXPECT_EQ(FixChromeRdfLine(line, "C:\\New\\"), line);
  }
}

TEST(PrefsFilter, LinesAreDroppedByApplicationTypeAndTheUncheckedBoxes) {
  // The table holds 17 boxes, all of them checked except "Accounts settings only".
  std::array<TCheckBoxState, 17> all;
  for (auto& box : all) box.Checked = true;
  // "Accounts settings only" stands for Emails when Emails is off; the wizard never checks both.
  all[kBoxAccountSettingsOnly].Checked = false;
  // The lambda copies the base boxes and clears one, so each case differs from "all" by a single
  // box.
  auto without = [&](int number) {
    auto boxes = all;
    boxes[static_cast<size_t>(number)].Checked = false;
    return boxes;
  };
  auto accountsOnly = without(kBoxMail);
  accountsOnly[kBoxAccountSettingsOnly].Checked = true;
  // The prefix needs its dot, so "mailnewsx" is kept. An empty line is dropped but a single space
  // is kept. Firefox drops mail, news and address-book prefs. Thunderbird drops browser prefs. The
  // disk cache folder pref is dropped for every type.
  struct Case {
    const char* line;
    uint8_t type;
    std::array<TCheckBoxState, 17> boxes;
    bool dropped;
  } cases[] = {
      {"user_pref(\"mail.server.server1.type\", \"pop3\");", kAppFirefox, all, true},
      {"user_pref(\"mailnews.start_page\", \"x\");", kAppFirefox, all, true},
      {"user_pref(\"ldap_2.servers\", 1);", kAppFirefox, all, true},
      {"  user_pref(\"mail.x\", 1);", kAppFirefox, all, false},
      {"user_pref(\"mail.server.server1.type\", \"pop3\");", kAppThunderbird, all, false},
      {"user_pref(\"browser.startup.page\", 1);", kAppThunderbird, all, true},
      {"user_pref(\"browser.startup.page\", 1);", kAppFirefox, all, false},
      {"  user_pref(\"mail.x\", 1);", kAppThunderbird, without(kBoxMail), true},
      {"user_pref(\"mailnews.x\", 1);", kAppMozilla, without(kBoxMail), true},
      {"user_pref(\"mailnewsx\", 1);", kAppMozilla, without(kBoxMail), false},
      {"user_pref(\"ldap_2.x\", 1);", kAppMozilla, without(kBoxAddressBooks), true},
      {"user_pref(\"signon.SignonFileName\", \"a.s\");", kAppMozilla, without(kBoxPasswords), true},
      {"user_pref(\"signon.SignonFileName\", \"a.s\");", kAppMozilla, all, false},
      {"user_pref(\"wallet.SchemaValueFileName\", \"a.w\");", kAppMozilla, without(kBoxFormData), true},
      {"user_pref(\"wallet.caveat\", true);", kAppMozilla, without(kBoxFormData), true},
      {"user_pref(\"browser.cache.disk.parent_directory\", \"C:\\\\x\");", kAppMozilla, all, true},
      {"", kAppMozilla, all, true},
      {" ", kAppMozilla, all, false},
      {"user_pref(\"network.proxy.type\", 1);", kAppFirefox, without(kBoxMail), false},
      // The mail settings of an "Accounts settings only" backup.
      {"user_pref(\"mail.server.server1.type\", \"pop3\");", kAppThunderbird, accountsOnly, false},
      {"user_pref(\"mailnews.x\", 1);", kAppThunderbird, accountsOnly, false},
      {"user_pref(\"mail.server.server1.type\", \"pop3\");", kAppFirefox, accountsOnly, true},
  };
  // The expected result is "dropped", so true means the line is left out of the restored prefs.
  for (const Case& c : cases) EXPECT_EQ(DropsPrefLine(c.line, c.type, c.boxes), c.dropped) << c.line;
}

}  // namespace
}  // namespace kestrelle
