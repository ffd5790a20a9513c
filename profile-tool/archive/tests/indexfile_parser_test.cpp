// The index file's text; builds natively.
#include <gtest/gtest.h>

#include <algorithm>

#include "ansistr.h"
#include "codepage.h"
#include "indexfile.h"

namespace kestrelle {
namespace {

const std::string kSep = "****////\\\\\\\\****";

TWizardState StateWithBoxes(std::initializer_list<int> checked) {
  TWizardState state;
  for (int box : checked) state.CheckBoxes[static_cast<size_t>(box)].Checked = true;
  return state;
}

TEST(IndexText, SeparatorIsSixteenCharacters) {
  EXPECT_EQ(IndexSeparator.size(), 16u);
  EXPECT_EQ(std::string(IndexSeparator), kSep);
}

TEST(IndexText, WrittenFormWithoutFoldersOrEntriesEndsWithThreeSeparators) {
  TWizardState state = StateWithBoxes({1, 4, 5, 15});
  state.AppType = kAppFirefox;
  EXPECT_EQ(FormatIndexFile(state, {}), "Kestrelle\r\nRevize: 2\r\nVerze: \r\n" + kSep + "\r\nYNNYYNNNNNNNNY\r\n" +
                                            kSep + "\r\n" + kSep + "\r\n" + kSep + "\r\n");
}

TEST(IndexText, WrittenFormWithFoldersAndEntries) {
  TWizardState state = StateWithBoxes({2, 3});
  state.AppType = kAppThunderbird;
  state.ExternalDirs = {"D:\\Mail\\acct1", "E:\\Post\\acct2"};
  const std::string text = FormatIndexFile(state, {TUnknowItem("gm_data", true), TUnknowItem("notes.txt", false)});
  EXPECT_EQ(text, "Kestrelle\r\nRevize: 3\r\nVerze: \r\n" + kSep + "\r\nNYYNNNNNNNNNNN\r\n" + kSep +
                      "\r\nD:\\Mail\\acct1\r\nE:\\Post\\acct2\r\n" + kSep +
                      "\r\ndir\r\ngm_data\r\nfile\r\nnotes.txt\r\n" + kSep + "\r\n");
}

TEST(IndexText, ComponentLineFollowsCheckedStateAndMarksAccountsSettingsOnly) {
  // CheckBox15 (cache) is position 14, whether the folder exists or not.
  TWizardState state = StateWithBoxes({14});
  state.CheckBoxes[kBoxCache].Enabled = true;
  EXPECT_EQ(ComponentLine(state), "NNNNNNNNNNNNYN");
  state.CheckBoxes[kBoxCertificates].Enabled = false;
  state.CheckBoxes[kBoxCertificates].Checked = true;
  EXPECT_EQ(ComponentLine(state), "NNNNNNNNNNNYYN");

  // Accounts settings only: the mail component, marked at position 15, which older readers never
  // reach; read back, the restore offers it as the same box.
  state = StateWithBoxes({1, 7});
  EXPECT_EQ(ComponentLine(state), "YYNNNNNNNNNNNNY");
  TWizardState read;
  ApplyComponentLine(read, ComponentLine(state));
  EXPECT_EQ(read.CheckBoxes[kBoxMail].Checked, false);
  EXPECT_EQ(read.CheckBoxes[kBoxMail].Enabled, false);
  EXPECT_EQ(read.CheckBoxes[kBoxAccountSettingsOnly].Checked, true);
  EXPECT_EQ(read.CheckBoxes[kBoxAccountSettingsOnly].Enabled, true);
  // The mark means nothing without the mail component.
  TWizardState other;
  ApplyComponentLine(other, "YNNNNNNNNNNNNNY");
  EXPECT_FALSE(other.CheckBoxes[kBoxMail].Checked);
  EXPECT_FALSE(other.CheckBoxes[kBoxAccountSettingsOnly].Checked);
}

TEST(IndexText, ReadsBackWhatWasWritten) {
  TWizardState written = StateWithBoxes({1, 2, 8, 13});
  written.AppType = kAppMozilla;
  written.ExternalDirs = {"D:\\Mail\\acct1"};
  const std::vector<TUnknowItem> items = {TUnknowItem("data", true), TUnknowItem("x.sqlite", false)};
  TWizardState read;
  for (auto& box : read.CheckBoxes) box = {true, true};
  ApplyIndexContents(read, ParseIndexFile(FormatIndexFile(written, items)));
  EXPECT_EQ(read.ExternalDirs, written.ExternalDirs);
  EXPECT_EQ(read.UnknownItems, items);
  for (int box : kIndexComponentBoxes) {
    const bool chosen = written.CheckBoxes[static_cast<size_t>(box)].Checked;
    EXPECT_EQ(read.CheckBoxes[static_cast<size_t>(box)].Checked, chosen) << box;
    EXPECT_EQ(read.CheckBoxes[static_cast<size_t>(box)].Enabled, chosen) << box;
  }
  // Not recorded, so not touched.
  EXPECT_TRUE(read.CheckBoxes[kBoxAccountSettingsOnly].Checked);
  EXPECT_TRUE(read.CheckBoxes[kBoxNewRun].Checked);
}

// A backup is restored on another machine as often as on its own, and the machines of another
// language have another code page: a name outside ASCII is stored in UTF-8 behind the mark, even
// where this code page holds it, so that the index names the same folders on every one.
TEST(IndexText, NamesOutsideAsciiAreMarkedAndReadBackWholeOnEveryCodePage) {
  TWizardState written = StateWithBoxes({1, 2});
  written.AppType = kAppThunderbird;
  const TPath western = TPath::FromWide(L"D:\\Post\\Caf\u00E9");
  const TPath polish = TPath::FromWide(L"C:\\Poczta Za\u017C\u00F3\u0142\u0107\\pop.example.net");
  const TPath cyrillic = TPath::FromWide(L"C:\\users\\G\u0119\u015B\\Mail\\\u041F\u0443\u0441\u0442\u043E\u0439");
  written.ExternalDirs = {"E:\\Mail\\plain", western, polish, cyrillic};
  const std::vector<TUnknowItem> items = {TUnknowItem(TPath::FromWide(L"\u8868\u30BD.json"), false),
                                          TUnknowItem(TPath::FromWide(L"caf\u00E9.txt"), false),
                                          TUnknowItem("plain.txt", false)};
  const std::string text = FormatIndexFile(written, items);
  // Every line reads the same whatever the code page: ASCII, or the mark and UTF-8.
  for (const std::string& line : SplitLines(text)) {
    const bool ascii =
        std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_TRUE(ascii || line.starts_with("*UTF-8*")) << line;
  }
  EXPECT_NE(text.find("\r\nE:\\Mail\\plain\r\n*UTF-8*D:\\Post\\Caf\xC3\xA9\r\n*UTF-8*" + polish.Utf8() + "\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nfile\r\n*UTF-8*\xE8\xA1\xA8\xE3\x82\xBD.json\r\nfile\r\n*UTF-8*caf\xC3\xA9."
                      "txt\r\nfile\r\nplain.txt\r\n"),
            std::string::npos)
      << text;
  const TIndexContents read = ParseIndexFile(text);
  EXPECT_EQ(read.ExternalDirs, written.ExternalDirs);
  EXPECT_EQ(read.UnknownItems, items);
  // A mark without a name names nothing, and is no wildcard of the whole archive either.
  const TIndexContents empty = ParseIndexFile("Kestrelle\r\nRevize: 3\r\nVerze: \r\n" + kSep + "\r\nY\r\n" + kSep +
                                              "\r\n" + kSep + "\r\nfile\r\n*UTF-8*\r\nfile\r\n*UTF-8*a*\r\n" + kSep);
  EXPECT_TRUE(empty.UnknownItems.empty());
}

// Older versions wrote a name in the code page when it held the name: such a line is read in the
// code page of the machine that restores, as it always was.
TEST(IndexText, AnOlderUnmarkedLineIsReadInThisCodePage) {
  const TIndexContents read =
      ParseIndexFile("Kestrelle\r\nRevize: 3\r\nVerze: \r\n" + kSep + "\r\nYY\r\n" + kSep + "\r\nD:\\Post\\Caf" +
                     tbase::WideToAnsi(L"\u00E9") + "\r\n" + kSep + "\r\nfile\r\ncaf" + tbase::WideToAnsi(L"\u00E9") +
                     ".txt\r\n" + kSep + "\r\n");
  EXPECT_EQ(read.ExternalDirs, std::vector<TPath>{TPath::FromWide(L"D:\\Post\\Caf\u00E9")});
  EXPECT_EQ(read.UnknownItems, std::vector<TUnknowItem>{TUnknowItem(TPath::FromWide(L"caf\u00E9.txt"), false)});
}

TEST(IndexText, ShortComponentLineChecksWhatItHoldsAndDisablesTheRest) {
  TWizardState state;
  ApplyComponentLine(state, "  YYYYYYYYYYY  ");
  for (size_t position = 0; position < 14; ++position) {
    const auto& box = state.CheckBoxes[static_cast<size_t>(kIndexComponentBoxes[position])];
    EXPECT_EQ(box.Checked, position < 11) << position;
    EXPECT_EQ(box.Enabled, position < 11) << position;
  }
  ApplyComponentLine(state, "yYnX");
  EXPECT_FALSE(state.CheckBoxes[kBoxGeneral].Checked);
  EXPECT_TRUE(state.CheckBoxes[kBoxMail].Checked);
  EXPECT_FALSE(state.CheckBoxes[kBoxAddressBooks].Enabled);
}

TEST(IndexText, DamagedAndCutOffIndexesGiveWhatWasRead) {
  struct Case {
    std::string text;
    std::string componentLine;
    std::vector<TPath> dirs;
    std::vector<TUnknowItem> items;
  };
  const std::string head = "Kestrelle\r\nRevize: 2\r\nVerze: \r\n" + kSep + "\r\nYYY\r\n" + kSep + "\r\n";
  const std::vector<Case> cases = {
      {"", "", {}, {}},
      {"Kestrelle\r\nRevize: 2\r\n", "", {}, {}},
      {"Kestrelle\r\nRevize: 2\r\nVerze: \r\n" + kSep + "\r\nYN", "YN", {}, {}},
      // The folder list cut off by the end of the file.
      {head + "D:\\a\r\nD:\\b", "YYY", {"D:\\a", "D:\\b"}, {}},
      // LF alone ends lines too.
      {"Kestrelle\nRevize: 2\nVerze: \n" + kSep + "\nNY\n" + kSep + "\nD:\\a\n" + kSep + "\nfile\nx\n",
       "NY",
       {"D:\\a"},
       {TUnknowItem("x", false)}},
      // "directory" begins with "dir"; anything else is a file; a kind without a name is dropped.
      {head + kSep + "\r\ndirectory\r\nd1\r\nFolder\r\nf1\r\nfile\r\n",
       "YYY",
       {},
       {TUnknowItem("d1", true), TUnknowItem("f1", false)}},
      // Entry names that would take the whole archive as an extraction pattern.
      {head + kSep + "\r\ndir\r\n\r\nfile\r\n*\r\ndir\r\nok\r\n" + kSep + "\r\ndir\r\nafter\r\n",
       "YYY",
       {},
       {TUnknowItem("ok", true)}},
  };
  for (const auto& c : cases) {
    const TIndexContents contents = ParseIndexFile(c.text);
    EXPECT_EQ(contents.ComponentLine, c.componentLine) << c.text;
    EXPECT_EQ(contents.ExternalDirs, c.dirs) << c.text;
    EXPECT_EQ(contents.UnknownItems, c.items) << c.text;
  }
}

// A backup of more than 25 external folders names them all; a restore that dropped the rest would
// leave those accounts without their mail.
TEST(IndexText, NamesTheApplicationThatTheBackupWasMadeFrom) {
  struct Case {
    const char* second;
    uint8_t type;
  };
  const Case cases[] = {{"Revize: 3", kAppThunderbird},
                        {" Revize:  2 ", kAppFirefox},
                        {"Revize: 9", kAppSongbird},
                        {"Revize: 0", 0},
                        {"Revize: 10", 0},
                        {"Revize: 259", 0},
                        {"Revize: ", 0},
                        {"Revize: 3a", 0},
                        {"", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIndexFile("Kestrelle\r\n" + std::string(c.second) + "\r\nVerze: \r\n").AppType, c.type) << c.second;
  }
  EXPECT_EQ(ParseIndexFile("Kestrelle").AppType, 0);
}

TEST(IndexText, KeepsEveryExternalFolderUpToTheSeparator) {
  std::string text = "Kestrelle\r\nRevize: 3\r\nVerze: \r\n" + kSep + "\r\nNY\r\n" + kSep + "\r\n";
  for (int i = 0; i < 30; ++i) text += "D:\\acct" + std::to_string(i) + "\r\n";
  text += kSep + "\r\nfile\r\nlast\r\n" + kSep + "\r\n";
  const TIndexContents contents = ParseIndexFile(text);
  ASSERT_EQ(contents.ExternalDirs.size(), 30u);
  EXPECT_EQ(contents.ExternalDirs.back(), "D:\\acct29");
  EXPECT_EQ(contents.UnknownItems, std::vector<TUnknowItem>{TUnknowItem("last", false)});
}

TEST(LegacyBackups, AreKnownByTheirFirstTwoLines) {
  struct Case {
    const char* head;
    uint8_t appType;
    bool legacy;
  };
  const Case cases[] = {
      {"  Kestrelle \t\r\nRevize: 3\r\nbody", 3, true},
      {"  Kestrelle \t\r\nRevize: 3\r\nbody", 2, false},
      {"Kestrelle\nRevize:3\n", 3, true},
      {"Kestrelle\r\n  Revize:   1  \r\n", 1, true},
      {"Kestrelle\r\nRevize: 259\r\n", 3, true},  // taken modulo 256
      {"Kestrelle\r\nRevize: $2\r\n", 2, true},
      {"kestrelle\r\nRevize: 3\r\n", 3, false},
      {"Kestrelle 1.4\r\nRevize: 3\r\n", 3, false},
      {"Kestrelle\r\nRevize: three\r\n", 3, false},
      {"Kestrelle\r\nRevize: \r\n", 0, false},
      {"Kestrelle", 0, false},
      {"PK\x03\x04", 0, false},
      {"", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLegacyBackupHead(c.head, c.appType), c.legacy) << c.head;
}

TEST(IndexText, MoreLinesThanAnyRealIndexHoldsAreBeyondTheLimits) {
  std::string lines;
  for (size_t i = 0; i < kMaxIndexLines; ++i) lines += "x\r\n";
  struct Case {
    std::string text;
    bool within;
  } cases[] = {
      {"", true},
      {lines, true},
      // A final line without its line end counts as a line.
      {lines + "x", false},
      {lines + "\r\n", false},
      {lines.substr(0, lines.size() - 2), true},
      // Bare line feeds count as line ends too.
      {std::string(kMaxIndexLines + 1, '\n'), false},
      {std::string(kMaxIndexBytes + 1, 'x'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsIndexWithinLimits(c.text), c.within) << c.text.size();
  }
}

}  // namespace
}  // namespace kestrelle
