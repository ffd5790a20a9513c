// The known-names list and its matching rule; builds natively, under the sanitizers.
#include <gtest/gtest.h>

#include "unknownfiles.h"

namespace kestrelle {
namespace {

TEST(KnownNames, LinesWithTheFolderMarkNameFoldersOthersNameFilesExactly) {
  const std::vector<TUnknowItem> known = ParseKnownNames("prefs.js\r\nMail\\*.*\r\n  Mail\\*.*\r\n *.s \r\nab\r\n");
  EXPECT_EQ(known, (std::vector<TUnknowItem>{TUnknowItem("prefs.js", false), TUnknowItem("Mail", true),
                                             // Cut at the trimmed length from the line as read.
                                             TUnknowItem("  Ma.*", true), TUnknowItem(" *.s ", false),
                                             TUnknowItem("ab", false)}));
  EXPECT_EQ(ParseKnownNames(""), std::vector<TUnknowItem>{TUnknowItem("", false)});
  EXPECT_EQ(ParseKnownNames("*.*\n"), std::vector<TUnknowItem>{TUnknowItem("*.*", true)});
}

TEST(KnownNames, MatchingRule) {
  const TUnknowFilesBL list = TUnknowFilesBL::FromText("prefs.js\nextensions\\*.*\n*.bak\n  Mail\\*.*\n\n");
  struct Case {
    const char* name;
    bool folder;
    bool known;
  };
  const Case cases[] = {
      {"prefs.js", false, true},      {"Prefs.js", false, false},  // case matters
      {"extensions", true, true},     {"extensions", false, false},
      {"Extensions", true, false},    {"prefs.bak", false, true},
      {"old.bak", true, false},                           // a file line knows no folder
      {"Mail", true, false},          {"", false, true},  // the empty line knows the empty name only
      {"prefs.js.old", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list.IsKnown(TPath::FromUtf8(c.name), c.folder), c.known) << c.name << " " << c.folder;

  const TUnknowFilesBL star = TUnknowFilesBL::FromText("*\n");
  EXPECT_FALSE(star.IsKnown("anything", false));
  EXPECT_FALSE(star.IsKnown("*", false) && star.IsKnown("x", false));
  const TUnknowFilesBL folders = TUnknowFilesBL::FromText("*cache\\*.*\n");
  EXPECT_TRUE(folders.IsKnown("startupcache", true));
  EXPECT_FALSE(folders.IsKnown("startupCache", true));
  EXPECT_FALSE(folders.IsKnown("startupcache", false));
}

}  // namespace
}  // namespace kestrelle
