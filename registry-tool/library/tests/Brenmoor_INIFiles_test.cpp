// The in-memory INI file, its parsing, encodings and typed operations; builds natively.
#include "Brenmoor_INIFiles.h"

#include <gtest/gtest.h>

#include "IniTestFiles.h"
#include "utf8codec.h"

namespace {

using kx::TEncoding;
using kx::TIniEncodingRule;
using kx::TMemIniFile;
using kx::TStrings;
using kx::initest::Bytes;
using kx::initest::TestFolder;

// Takes the first vector by value, so it can append the second in place and return it; the tests
// use it to put a byte order mark in front of encoded text.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Emits two bytes for each wchar_t, low byte first unless bigEndian; for example '[' (0x5B) gives
// 5B 00 little-endian and 00 5B big-endian. Each character is cast to 16 bits and never split, so
// the input must already be UTF-16 units, which is why kWide spells its emoji as two surrogate
// units.
std::vector<uint8_t> Utf16(const std::wstring& text, bool bigEndian) {
  std::vector<uint8_t> out;
  for (wchar_t c : text) {
    auto u = static_cast<uint16_t>(c);
    out.push_back(static_cast<uint8_t>(bigEndian ? u >> 8 : u & 0xFF));
    out.push_back(static_cast<uint8_t>(bigEndian ? u & 0xFF : u >> 8));
  }
  return out;
}

// "Snowman ☃ and 😀" in UTF-16 units; neither symbol exists in the ANSI code page.
const std::wstring kWide = L"Snowman \x2603 and \xD83D\xDE00";
// The same text as kWide in UTF-8 bytes, so the marked UTF-8 case can expect the decoded value to
// equal kWide.
const std::string kWideUtf8 = "Snowman \xE2\x98\x83 and \xF0\x9F\x98\x80";

// One detection case: the bytes on disk, the encoding the object should report, the value it
// should read for Sec/Key, and the exact bytes after New=1 is written and UpdateFile runs.
struct MarkCase {
  const char* name;
  std::vector<uint8_t> file;
  TEncoding expected;
  std::wstring value;
  std::vector<uint8_t> written;  // after one more key is added
};

// In every case the rewrite keeps the mark and byte order it read, puts New=1 directly after Key's
// line, and ends the section with an empty line, so the expected bytes also fix the written
// layout.
TEST(MemIniEncoding, DetectingVariantReadsAndWritesBackByMark) {
  const std::wstring body = L"[Sec]\r\nKey=";
  const std::wstring added = L"\r\n\r\n";
  const MarkCase cases[] = {
      {"no mark", Bytes("[Sec]\r\nKey=Caf\xE9\r\n"), TEncoding::Ansi, L"Caf\xE9",
       Bytes("[Sec]\r\nKey=Caf\xE9\r\nNew=1\r\n\r\n")},
      {"FF FE", Concat({0xFF, 0xFE}, Utf16(body + kWide + L"\r\n", false)), TEncoding::Unicode, kWide,
       Concat({0xFF, 0xFE}, Utf16(body + kWide + L"\r\nNew=1\r\n\r\n", false))},
      {"FE FF", Concat({0xFE, 0xFF}, Utf16(body + kWide + L"\r\n", true)), TEncoding::BigEndianUnicode, kWide,
       Concat({0xFE, 0xFF}, Utf16(body + kWide + L"\r\nNew=1\r\n\r\n", true))},
      {"EF BB BF", Bytes("\xEF\xBB\xBF[Sec]\r\nKey=" + kWideUtf8 + "\r\n"), TEncoding::UTF8, kWide,
       Bytes("\xEF\xBB\xBF[Sec]\r\nKey=" + kWideUtf8 + "\r\nNew=1\r\n\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder, so one case's rewrite cannot become the next case's input.
    TestFolder folder;
    folder.WriteBytes(L"a.ini", c.file);
    // The encoding given is discarded once a file exists.
    TMemIniFile ini(folder.Path(L"a.ini"), TEncoding::BigEndianUnicode, TIniEncodingRule::DetectByMark);
    EXPECT_EQ(ini.Encoding(), c.expected);
    // The lookup uses "sec" and "key" in lower case against [Sec] and Key=, so every case also
    // checks that names are matched without regard to case.
    EXPECT_EQ(ini.ReadString(L"sec", L"key", L"-"), c.value);
    ini.WriteString(L"Sec", L"New", L"1");
    // The "no mark" case expects ANSI bytes, although BigEndianUnicode was passed to the
    // constructor.
    ini.UpdateFile();
    EXPECT_EQ(folder.ReadBytes(L"a.ini"), c.written);
  }
}

// With the two-argument constructor, a mark decides how the bytes are decoded, but Encoding() and
// the rewrite keep the encoding that was passed: the two UTF-8 bytes of the accented letter read
// back as one character and are written back as one ANSI byte, with the mark dropped.
TEST(MemIniEncoding, PlainVariantObeysAMarkButWritesTheEncodingGiven) {
  TestFolder folder;
  // A settings file that some editor saved as UTF-8 with its mark: the first section must stay
  // readable, and the rewrite stays ANSI.
  folder.WriteText(L"info.ini",
                   "\xEF\xBB\xBF[Language]\r\nLanguage=C:\\L\\Fran\xC3\xA7"
                   "ais.lng\r\n");
  {
    TMemIniFile ini(folder.Path(L"info.ini"), TEncoding::Ansi);
    EXPECT_EQ(ini.ReadString(L"Language", L"Language", L""),
              L"C:\\L\\Fran\xE7"
              L"ais.lng");
    EXPECT_EQ(ini.Encoding(), TEncoding::Ansi);
    // Nothing was changed, yet UpdateFile still rewrites the file: the mark disappears and an
    // empty line is added after the section.
    ini.UpdateFile();
    EXPECT_EQ(folder.ReadBytes(L"info.ini"), Bytes("[Language]\r\nLanguage=C:\\L\\Fran\xE7"
                                                   "ais.lng\r\n\r\n"));
  }
  // The same rule with a little-endian UTF-16 mark: the text is decoded as UTF-16, while
  // Encoding() still reports ANSI.
  folder.WriteBytes(L"info.ini", Concat({0xFF, 0xFE}, Utf16(L"[Options]\r\nAutoUpdate=1\r\n", false)));
  {
    TMemIniFile ini(folder.Path(L"info.ini"), TEncoding::Ansi);
    EXPECT_EQ(ini.ReadString(L"Options", L"AutoUpdate", L""), L"1");
    EXPECT_EQ(ini.Encoding(), TEncoding::Ansi);
  }
  // Without a mark the encoding given decodes, also when it is not ANSI.
  folder.WriteBytes(L"u.ini", Utf16(L"[S]\r\nk=v\r\n", false));
  // No mark and Unicode given: the bytes are decoded as little-endian UTF-16.
  EXPECT_EQ(TMemIniFile(folder.Path(L"u.ini"), TEncoding::Unicode).ReadString(L"S", L"k", L""), L"v");
  // No encoding given: detected from the mark and kept for writing.
  folder.WriteText(L"n.ini", "\xEF\xBB\xBF[S]\r\nk=v\r\n");
  // TEncoding::None makes the file's mark choose the encoding, and Encoding() then reports it.
  EXPECT_EQ(TMemIniFile(folder.Path(L"n.ini"), TEncoding::None).Encoding(), TEncoding::UTF8);
  folder.WriteText(L"m.ini", "[S]\r\nk=v\r\n");
  // With None and no mark the result is ANSI.
  EXPECT_EQ(TMemIniFile(folder.Path(L"m.ini"), TEncoding::None).Encoding(), TEncoding::Ansi);
}

TEST(MemIniEncoding, MissingFileIsEmptyAndIsCreatedInTheEncodingGiven) {
  TestFolder folder;
  {
    TMemIniFile ini(folder.Path(L"new.ini"), TEncoding::Unicode, TIniEncodingRule::DetectByMark);
    // The list starts with "stale" and ends up empty, so ReadSections replaces the list's contents
    // rather than appending to them.
    TStrings sections{L"stale"};
    ini.ReadSections(sections);
    EXPECT_TRUE(sections.empty());
    // An empty object in Unicode still writes a file, holding only the FF FE mark.
    ini.UpdateFile();
    EXPECT_EQ(folder.ReadBytes(L"new.ini"), (std::vector<uint8_t>{0xFF, 0xFE}));
    ini.WriteString(L"A", L"k", L"v");
    ini.UpdateFile();
    // A section created by WriteString is written with its header, its key and a closing empty
    // line, after the same mark.
    EXPECT_EQ(folder.ReadBytes(L"new.ini"), Concat({0xFF, 0xFE}, Utf16(L"[A]\r\nk=v\r\n\r\n", false)));
  }
  {
    // None with no file to detect from: the file is created as ANSI with no mark.
    TMemIniFile ini(folder.Path(L"none.ini"), TEncoding::None);
    ini.WriteString(L"A", L"k", L"v");
    ini.UpdateFile();
    EXPECT_EQ(folder.ReadBytes(L"none.ini"), Bytes("[A]\r\nk=v\r\n\r\n"));
  }
  // A folder is no file: the object starts empty.
  std::filesystem::create_directory(folder.Root() / "dir.ini");
  TStrings sections;
  // The constructor is expected not to throw for a folder path; the object is simply empty.
  TMemIniFile(folder.Path(L"dir.ini"), TEncoding::Ansi).ReadSections(sections);
  EXPECT_TRUE(sections.empty());
  // An empty file name is an empty object too.
  TMemIniFile(L"", TEncoding::Ansi).ReadSections(sections);
  EXPECT_TRUE(sections.empty());
}

TEST(MemIniParsing, DropsCommentsAndStrayLinesTrimsAndWritesTheExactForm) {
  TestFolder folder;
  folder.WriteText(L"a.ini",
                   "before=any header\r\n"
                   "; comment\r\n"
                   "[  Spaced Name \t]\n"
                   "\r"
                   "   key one  =  value with  blanks  \r\n"
                   "two==x=y\r\n"
                   "  ;indented comment\r\n"
                   "no equals sign here  \r\n"
                   "=empty name\r\n"
                   "[Second]\r\n");
  TMemIniFile ini(folder.Path(L"a.ini"), TEncoding::Ansi);
  // The header's blanks and tab are trimmed, so the section is found as "spaced name"; the key and
  // value are trimmed at both ends, and the double blank inside the value is kept.
  EXPECT_EQ(ini.ReadString(L"spaced name", L"key one", L""), L"value with  blanks");
  // A line splits at its first '=', so the name is "two" and the value keeps the remaining "=x=y".
  EXPECT_EQ(ini.ReadString(L"Spaced Name", L"two", L""), L"=x=y");
  // A line without '=' is kept, but its text is not a key name, so looking it up gives the
  // default.
  EXPECT_EQ(ini.ReadString(L"Spaced Name", L"no equals sign here", L"missing"), L"missing");
  // Lines before the first header belong to no section and are dropped.
  EXPECT_EQ(ini.ReadString(L"Spaced Name", L"before", L"missing"), L"missing");
  TStrings keys;
  ini.ReadSection(L"Spaced Name", keys);
  // The line without '=' and the "=empty name" line both report an empty name.
  EXPECT_EQ(keys, (TStrings{L"key one", L"two", L"", L""}));
  TStrings lines;
  ini.ReadSectionValues(L"Spaced Name", lines);
  // ReadSectionValues returns the stored lines as trimmed: comments and the lone "\r" line are
  // gone, and the line without '=' stays in place.
  EXPECT_EQ(lines, (TStrings{L"key one=value with  blanks", L"two==x=y", L"no equals sign here", L"=empty name"}));
  // The rewrite writes only what was kept: the header without its padding, the trimmed lines, and
  // an empty line after each section, including the empty [Second].
  ini.UpdateFile();
  EXPECT_EQ(folder.ReadBytes(L"a.ini"), Bytes("[Spaced Name]\r\n"
                                              "key one=value with  blanks\r\n"
                                              "two==x=y\r\n"
                                              "no equals sign here\r\n"
                                              "=empty name\r\n"
                                              "\r\n"
                                              "[Second]\r\n"
                                              "\r\n"));
}

TEST(MemIniParsing, LastOfEqualNamesIsReadReplacedErasedAndDeleted) {
  TestFolder folder;
  folder.WriteText(L"a.ini",
                   "[Dup]\r\nonly1=a\r\nk=first\r\n"
                   "[Other]\r\nk=other\r\n"
                   "[DUP]\r\nonly2=b\r\nk=second\r\nK=third\r\n");
  TMemIniFile ini(folder.Path(L"a.ini"), TEncoding::Ansi);
  // [Dup] and [DUP] have the same name apart from case; reads go to the last such section, and in
  // it to the last key matching "k", so K=third wins over k=second.
  EXPECT_EQ(ini.ReadString(L"dup", L"k", L""), L"third");
  // only1 exists only in the earlier [Dup], which the last section hides.
  EXPECT_EQ(ini.ReadString(L"dup", L"only1", L"gone"), L"gone");
  TStrings sections;
  ini.ReadSections(sections);
  // Both equal sections are still listed, in file order.
  EXPECT_EQ(sections, (TStrings{L"Dup", L"Other", L"DUP"}));

  // The write replaces the last matching line, K=third, and stores the name as written this time,
  // so the line becomes "k=new".
  ini.WriteString(L"Dup", L"k", L"new");
  TStrings lines;
  ini.ReadSectionValues(L"DUP", lines);
  EXPECT_EQ(lines, (TStrings{L"only2=b", L"k=second", L"k=new"}));
  // Only the last match is deleted, so the earlier k=second becomes visible again.
  ini.DeleteKey(L"dup", L"K");
  EXPECT_EQ(ini.ReadString(L"dup", L"k", L""), L"second");
  // Deleting from a missing section or deleting a missing key is expected to do nothing and not
  // throw.
  ini.DeleteKey(L"missing", L"k");
  ini.DeleteKey(L"dup", L"missing");

  // EraseSection removes only the last of the equal sections, so the first [Dup] and its keys come
  // back into view.
  ini.EraseSection(L"dup");
  EXPECT_EQ(ini.ReadString(L"dup", L"only1", L""), L"a");
  ini.UpdateFile();
  EXPECT_EQ(folder.ReadBytes(L"a.ini"), Bytes("[Dup]\r\nonly1=a\r\nk=first\r\n\r\n[Other]\r\nk=other\r\n\r\n"));
}

TEST(MemIniParsing, WriteAppendsSectionsAndKeysAndValueExistsIgnoresCase) {
  // An empty file name gives an object that lives only in memory; these tests never call
  // UpdateFile on it.
  TMemIniFile ini(L"", TEncoding::Ansi);
  ini.WriteString(L"B", L"x", L" padded ");
  ini.WriteString(L"A", L"y", L"1");
  // "b" matches the existing [B], so z=2 joins that section instead of starting a third one.
  ini.WriteString(L"b", L"z", L"2");
  TStrings list{L"kept"};
  // GetStrings appends after "kept". Each section is followed by an empty string, and the written
  // value keeps its blanks, which are trimmed only when file lines are parsed.
  ini.GetStrings(list);
  EXPECT_EQ(list, (TStrings{L"kept", L"[B]", L"x= padded ", L"z=2", L"", L"[A]", L"y=1", L""}));
  EXPECT_TRUE(ini.ValueExists(L"b", L"X"));
  // The key x exists only in B, so this checks that ValueExists looks in the section it is given.
  EXPECT_FALSE(ini.ValueExists(L"A", L"x"));
  // SetStrings replaces the whole content and parses the lines as a file's: the key line is
  // trimmed and the comment is dropped.
  ini.SetStrings({L"[C]", L" q = 1 ", L"; c"});
  list.clear();
  ini.GetStrings(list);
  EXPECT_EQ(list, (TStrings{L"[C]", L"q=1", L""}));
  ini.Clear();
  list.clear();
  ini.GetStrings(list);
  EXPECT_TRUE(list.empty());
}

TEST(MemIniParsing, SectionNamesWithAPrefix) {
  TMemIniFile ini(L"", TEncoding::Ansi);
  ini.SetStrings({L"[Options]", L"[Settings]", L"[OPT2]", L"[op]", L"[\xD6pt]"});
  TStrings names;
  // The prefix is matched without regard to case and only at the start of a name; "op" is shorter
  // than the prefix and does not match.
  ini.ReadSections(L"opt", names);
  EXPECT_EQ(names, (TStrings{L"Options", L"OPT2"}));
  // The list is not cleared between the two calls, so a size of 5 shows that each call replaces
  // its contents; an empty prefix matches every section.
  ini.ReadSections(L"", names);
  EXPECT_EQ(names.size(), 5u);
}

struct IntCase {
  const wchar_t* text;
  int32_t expected;
};

// The table fixes the integer rules: a 0x, 0X or $ prefix means hexadecimal, and a sign may come
// before $ (-$10 gives -16). An empty text, trailing characters, a lone prefix or sign, or an
// inner blank gives the default -7. Decimal text must fit in 32 bits, so 2147483648 gives the
// default, while hexadecimal text may use all 32 bits, so 0xFFFFFFFF reads as -1 and 0x100000000
// gives the default.
TEST(IniTypedValues, IntegersAndBooleans) {
  const IntCase ints[] = {
      {L"0x1F", 31},       {L"0X1f", 31},
      {L"$1F", 31},        {L"12abc", -7},
      {L"", -7},           {L"42", 42},
      {L"-42", -42},       {L"+7", 7},
      {L"0x", -7},         {L"$", -7},
      {L"-", -7},          {L"2147483647", 2147483647},
      {L"2147483648", -7}, {L"-2147483648", INT32_MIN},
      {L"0xFFFFFFFF", -1}, {L"0x100000000", -7},
      {L"1 2", -7},        {L"0x-1", -7},
      {L"-$10", -16},
  };
  TMemIniFile ini(L"", TEncoding::Ansi);
  for (const auto& c : ints) {
    // Every case rewrites the same key, so each read sees only the current text.
    ini.WriteString(L"N", L"v", c.text);
    EXPECT_EQ(ini.ReadInteger(L"N", L"v", -7), c.expected) << "'" << tbase::WideToUtf8(c.text) << "'";
  }
  struct BoolCase {
    const wchar_t* text;
    bool withTrue, withFalse;
  };
  // ReadBool follows the integer rules: any nonzero number, written in decimal or hexadecimal, is
  // true, and zero is false. Text that is not a number, such as "true", "yes" or an empty value,
  // returns whichever default was passed, which is why the two columns differ only for those rows.
  const BoolCase bools[] = {
      {L"true", true, false}, {L"2", true, true},   {L"-1", true, true},   {L"0", false, false},
      {L"0x0", false, false}, {L"0x1", true, true}, {L"yes", true, false}, {L"", true, false},
  };
  for (const auto& c : bools) {
    ini.WriteString(L"B", L"v", c.text);
    EXPECT_EQ(ini.ReadBool(L"B", L"v", true), c.withTrue) << tbase::WideToUtf8(c.text);
    EXPECT_EQ(ini.ReadBool(L"B", L"v", false), c.withFalse) << tbase::WideToUtf8(c.text);
  }
  EXPECT_TRUE(ini.ReadBool(L"B", L"missing", true));
  ini.WriteBool(L"B", L"t", true);
  ini.WriteBool(L"B", L"f", false);
  ini.WriteInteger(L"B", L"i", -12);
  // WriteBool stores 1 or 0 and WriteInteger stores signed decimal, so values written by one can
  // be read by the integer and boolean readers.
  EXPECT_EQ(ini.ReadString(L"B", L"t", L""), L"1");
  EXPECT_EQ(ini.ReadString(L"B", L"f", L""), L"0");
  EXPECT_EQ(ini.ReadString(L"B", L"i", L""), L"-12");
}

TEST(IniTypedValues, DatesTimesAndNumbersInTheUserLocale) {
  // The test locales (Wine's default and the native stand-in) are those of the United States.
  TMemIniFile ini(L"", TEncoding::Ansi);
  kx::TDateTime christmas = kx::EncodeDateTime(2026, 12, 25, 0, 0, 0, 0);
  kx::TDateTime evening = kx::EncodeDateTime(2026, 12, 25, 18, 30, 5, 0);
  // WriteDate writes only the date part, although evening has a time of day.
  ini.WriteDate(L"D", L"date", evening);
  ini.WriteDateTime(L"D", L"midnight", christmas);
  ini.WriteDateTime(L"D", L"evening", evening);
  ini.WriteTime(L"D", L"time", evening);
  ini.WriteFloat(L"D", L"float", 1.5);
  EXPECT_EQ(ini.ReadString(L"D", L"date", L""), L"12/25/2026");
  EXPECT_EQ(ini.ReadString(L"D", L"midnight", L""), L"12/25/2026");
  // The time is written on a 12-hour clock with AM/PM, with no leading zero on the hour and
  // seconds always shown.
  EXPECT_EQ(ini.ReadString(L"D", L"evening", L""), L"12/25/2026 6:30:05 PM");
  EXPECT_EQ(ini.ReadString(L"D", L"time", L""), L"6:30:05 PM");
  EXPECT_EQ(ini.ReadString(L"D", L"float", L""), L"1.5");
  // The time is left out only when hours, minutes and seconds are all zero; milliseconds never show.
  const struct {
    int hour, minute, second, msec;
    const wchar_t* text;
  } stamps[] = {
      {0, 0, 0, 0, L"12/25/2026"},
      {0, 0, 0, 5, L"12/25/2026"},
      {0, 0, 0, 999, L"12/25/2026"},
      {0, 0, 1, 0, L"12/25/2026 12:00:01 AM"},
      {0, 1, 0, 0, L"12/25/2026 12:01:00 AM"},
      {1, 0, 0, 250, L"12/25/2026 1:00:00 AM"},
  };
  for (const auto& c : stamps) {
    EXPECT_EQ(kx::DateTimeToStr(kx::EncodeDateTime(2026, 12, 25, c.hour, c.minute, c.second, c.msec)), c.text)
        << c.hour << ":" << c.minute << ":" << c.second << "." << c.msec;
  }
  // ReadDate gives the date alone, which equals christmas exactly because christmas was encoded at
  // midnight.
  EXPECT_DOUBLE_EQ(ini.ReadDate(L"D", L"date", 0), christmas);
  // A tolerance is used because the stored text has whole seconds and the date-time value is a
  // floating-point number.
  EXPECT_NEAR(ini.ReadDateTime(L"D", L"evening", 0), evening, 1e-9);
  // ReadTime returns only the time of day as a fraction of a day, which is evening minus its own
  // midnight.
  EXPECT_NEAR(ini.ReadTime(L"D", L"time", 0), evening - christmas, 1e-9);
  EXPECT_DOUBLE_EQ(ini.ReadFloat(L"D", L"float", 0), 1.5);

  // Every reader returns the default -1 for text that will not parse: an invalid day, a month of
  // 13, trailing text, and a comma decimal separator, which the expected locale does not accept.
  for (const wchar_t* bad : {L"not a date", L"2/30/2026", L"13/1/2026", L"1/1/2026 x", L"1,5"}) {
    ini.WriteString(L"D", L"bad", bad);
    EXPECT_EQ(ini.ReadDate(L"D", L"bad", -1), -1) << tbase::WideToUtf8(bad);
    EXPECT_EQ(ini.ReadDateTime(L"D", L"bad", -1), -1) << tbase::WideToUtf8(bad);
    EXPECT_EQ(ini.ReadTime(L"D", L"bad", -1), -1) << tbase::WideToUtf8(bad);
    EXPECT_EQ(ini.ReadFloat(L"D", L"bad", -1), -1) << tbase::WideToUtf8(bad);
  }
  // A missing key also returns the default.
  EXPECT_EQ(ini.ReadDate(L"D", L"missing", 7), 7);

  // The expected texts show up to 15 significant digits and an exponent written as E20, without a
  // plus sign or padding.
  EXPECT_EQ(kx::FloatToStr(1e20), L"1E20");
  EXPECT_EQ(kx::FloatToStr(-0.25), L"-0.25");
  EXPECT_EQ(kx::FloatToStr(1.0 / 3), L"0.333333333333333");
  // StrToFloat accepts exponent notation as well.
  EXPECT_EQ(kx::StrToFloat(L"2.5E3"), 2500);
}

TEST(IniTypedValues, BytesAsHexadecimalText) {
  TMemIniFile ini(L"", TEncoding::Ansi);
  kx::TMemoryStream source;
  const uint8_t data[] = {0x00, 0x1F, 0xA0, 0xFF};
  source.Write(data, 4);
  source.SetPosition(1);
  // Writing starts at the stream's current position, so the leading 00 is skipped and three bytes
  // become six uppercase hexadecimal digits; the check after the write expects the position to be
  // unchanged.
  ini.WriteBinaryStream(L"H", L"v", source);
  EXPECT_EQ(ini.ReadString(L"H", L"v", L""), L"1FA0FF");
  EXPECT_EQ(source.GetPosition(), 1);

  kx::TMemoryStream target;
  const uint8_t existing[] = {9, 9};
  target.Write(existing, 2);
  target.SetPosition(1);
  EXPECT_EQ(ini.ReadBinaryStream(L"H", L"v", target), 4);  // size 5 minus position 1
  EXPECT_EQ(target.GetPosition(), 1);
  // The size grows from 2 to 5 by the three decoded bytes, the bytes are written from position 1
  // so they replace the second 9, and the byte after them stays zero.
  EXPECT_EQ(target.Bytes(), (std::vector<uint8_t>{9, 0x1F, 0xA0, 0xFF, 0}));

  // Decoding stops at the first pair that is not hexadecimal; the rest of the room stays zero.
  ini.WriteString(L"H", L"bad", L"a1zz03");
  kx::TMemoryStream partial;
  // Lowercase digits are accepted, so "a1" gives A1; room is made for all three pairs, but
  // decoding stops at "zz", so 03 is never read.
  EXPECT_EQ(ini.ReadBinaryStream(L"H", L"bad", partial), 3);
  EXPECT_EQ(partial.Bytes(), (std::vector<uint8_t>{0xA1, 0, 0}));

  kx::TMemoryStream untouched;
  untouched.Write(existing, 2);
  // A missing key returns 0 and the stream keeps its size.
  EXPECT_EQ(ini.ReadBinaryStream(L"H", L"missing", untouched), 0);
  EXPECT_EQ(untouched.GetSize(), 2);

  kx::TMemoryStream empty;
  // An empty stream still creates the key with an empty value, so ValueExists is true and
  // ReadString returns "" rather than its default.
  ini.WriteBinaryStream(L"H", L"empty", empty);
  EXPECT_TRUE(ini.ValueExists(L"H", L"empty"));
  EXPECT_EQ(ini.ReadString(L"H", L"empty", L"-"), L"");
}

// A stream that is not a memory stream takes the other road of both operations.
class ListStream : public kx::TStream {
 public:
  // Read copies no more than the bytes after the position. Write inserts at the position and
  // shifts later bytes, so writing in the middle lengthens the data instead of replacing bytes as
  // the memory stream does.
  std::vector<uint8_t> data;
  size_t position = 0;
  size_t Read(void* buffer, size_t count) override {
    size_t n = std::min(count, data.size() - position);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), n, static_cast<uint8_t*>(buffer));
    position += n;
    return n;
  }
  size_t Write(const void* buffer, size_t count) override {
    auto* p = static_cast<const uint8_t*>(buffer);
    data.insert(data.begin() + static_cast<std::ptrdiff_t>(position), p, p + count);
    position += count;
    return count;
  }
  int64_t GetPosition() const override { return static_cast<int64_t>(position); }
  void SetPosition(int64_t p) override { position = static_cast<size_t>(p); }
  int64_t GetSize() const override { return static_cast<int64_t>(data.size()); }
};

TEST(IniTypedValues, BytesThroughAnotherKindOfStream) {
  TMemIniFile ini(L"", TEncoding::Ansi);
  ListStream source;
  source.data = {1, 2, 3};
  source.position = 1;
  // The write reads from position 1 here too, so only 02 and 03 are encoded.
  ini.WriteBinaryStream(L"H", L"v", source);
  EXPECT_EQ(ini.ReadString(L"H", L"v", L""), L"0203");
  ListStream target;
  // Through this stream the read returns the two decoded bytes, adds no zero bytes, and the test
  // expects the position to be left after them.
  EXPECT_EQ(ini.ReadBinaryStream(L"H", L"v", target), 2);
  EXPECT_EQ(target.data, (std::vector<uint8_t>{2, 3}));
  EXPECT_EQ(target.position, 2u);
}

TEST(MemIniBadInput, DefinedResultsWithoutACrash) {
  TestFolder folder;
  // A UTF-16 file cut in the middle of a code unit: the odd byte is dropped.
  auto odd = Concat({0xFF, 0xFE}, Utf16(L"[S]\r\nk=v", false));
  // The appended byte makes the byte count odd after the mark, so the last code unit is
  // incomplete.
  odd.push_back(0x41);
  folder.WriteBytes(L"odd.ini", odd);
  EXPECT_EQ(
      TMemIniFile(folder.Path(L"odd.ini"), TEncoding::Ansi, TIniEncodingRule::DetectByMark).ReadString(L"S", L"k", L""),
      L"v");
  // The first zero character ends the text.
  folder.WriteBytes(L"zero.ini", Bytes(std::string("[S]\r\na=1\r\nb=2\0\r\nc=3\r\n", 21)));
  TMemIniFile nul(folder.Path(L"zero.ini"), TEncoding::Ansi);
  // The text ends at the zero byte just after "b=2", so b still reads 2 while c lies beyond the
  // end.
  EXPECT_EQ(nul.ReadString(L"S", L"b", L""), L"2");
  EXPECT_EQ(nul.ReadString(L"S", L"c", L"none"), L"none");
  // A line of a megabyte.
  std::string big(1 << 20, 'x');
  folder.WriteText(L"big.ini", "[S]\r\nk=" + big + "\r\nafter=1\r\n");
  TMemIniFile bigIni(folder.Path(L"big.ini"), TEncoding::Ansi);
  // The whole megabyte value is kept, and the key after it is still found.
  EXPECT_EQ(bigIni.ReadString(L"S", L"k", L"").size(), big.size());
  EXPECT_EQ(bigIni.ReadString(L"S", L"after", L""), L"1");
  // Broken UTF-8 becomes replacement characters.
  folder.WriteText(L"utf8.ini", "\xEF\xBB\xBF[S]\r\nk=a\xC3\x28\xF0\x9F\r\n");
  // The expected text has one replacement for the lead byte whose next byte is not a continuation,
  // that next byte kept as '(', and one replacement for each byte of the sequence cut off at the
  // end.
  EXPECT_EQ(TMemIniFile(folder.Path(L"utf8.ini"), TEncoding::Ansi, TIniEncodingRule::DetectByMark)
                .ReadString(L"S", L"k", L""),
            L"a\xFFFD(\xFFFD\xFFFD");
  // Files of one byte, of only a mark, and empty.
  for (const auto& bytes : {std::vector<uint8_t>{0xFF}, std::vector<uint8_t>{0xFE, 0xFF}, std::vector<uint8_t>{}}) {
    folder.WriteBytes(L"tiny.ini", bytes);
    TMemIniFile tiny(folder.Path(L"tiny.ini"), TEncoding::Ansi, TIniEncodingRule::DetectByMark);
    TStrings sections;
    tiny.ReadSections(sections);
    EXPECT_TRUE(sections.empty());
  }
  // Many equal keys share one hash chain.
  TStrings lines{L"[S]"};
  // 200,000 lines all named k; the read must still return the last one, 199999.
  for (int i = 0; i < 200000; ++i) lines.push_back(L"k=" + std::to_wstring(i));
  TMemIniFile many(L"", TEncoding::Ansi);
  many.SetStrings(lines);
  EXPECT_EQ(many.ReadString(L"S", L"k", L""), L"199999");
}

TEST(MemIniFiles, FailedRewriteKeepsTheOldFileAndLeavesNothingBehind) {
  TestFolder folder;
  // A missing file is not an error when the object is built, so the failure to create the file
  // shows up only in UpdateFile.
  TMemIniFile ini(folder.Path(L"no such folder/a.ini"), TEncoding::Ansi);
  ini.WriteString(L"S", L"k", L"v");
  try {
    ini.UpdateFile();
    FAIL() << "no error";
  } catch (const fw::EInOutError& e) {
    // rfind with position 0 can only match at the start, so this checks that the message begins
    // with the quoted prefix.
    EXPECT_EQ(e.Message().rfind(L"Cannot create file \"", 0), 0u) << e.what();
  }
  // A folder stands where the file should go: the rename fails, and the new file is removed.
  std::filesystem::create_directory(folder.Root() / "dir.ini");
  // Construction succeeds here too, as it does for a folder in the earlier test; the error comes
  // only from UpdateFile.
  TMemIniFile blocked(folder.Path(L"dir.ini"), TEncoding::Ansi);
  blocked.WriteString(L"S", L"k", L"v");
  EXPECT_THROW(blocked.UpdateFile(), fw::EInOutError);
  EXPECT_EQ(folder.Entries(), (std::vector<std::wstring>{L"dir.ini"}));
}

// The change made inside the block is never written: the file still holds its comment and the old
// value after the object is destroyed.
TEST(MemIniFiles, ReadsNoMoreThanItsFileAndNeverWritesOnDestruction) {
  TestFolder folder;
  folder.WriteText(L"a.ini", "; keep me\r\n[S]\r\nk=v\r\n");
  {
    TMemIniFile ini(folder.Path(L"a.ini"), TEncoding::Ansi);
    ini.WriteString(L"S", L"k", L"changed");
  }
  EXPECT_EQ(folder.ReadBytes(L"a.ini"), Bytes("; keep me\r\n[S]\r\nk=v\r\n"));
}

TEST(HashedStringList, IndexesFollowEveryChange) {
  kx::THashedStringList list;
  list.Add(L"a=1");
  list.Add(L"B=2");
  list.Add(L"a=3");
  // Names are matched without regard to case by default, and of two equal names the later one,
  // index 2, is found.
  EXPECT_EQ(list.IndexOfName(L"A"), 2);
  // IndexOf compares the whole line, also without regard to case by default.
  EXPECT_EQ(list.IndexOf(L"b=2"), 1);
  // After the later "a" line is deleted, the lookup finds the earlier one at 0, so the name index
  // was rebuilt.
  list.Delete(2);
  EXPECT_EQ(list.IndexOfName(L"a"), 0);
  // Inserting at the front moves "a=1" to index 1, and the lookup follows it.
  list.Insert(0, L"c=0");
  EXPECT_EQ(list.IndexOfName(L"a"), 1);
  // Put replaces the line, so its old name can no longer be found.
  list.Put(1, L"x=1");
  EXPECT_EQ(list.IndexOfName(L"a"), -1);
  // After this switch, lookups must match case exactly.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(L"b=2"), -1);
  EXPECT_EQ(list.IndexOf(L"B=2"), 2);
  list.Add(L"no separator");
  // A line without '=' has no name, so it cannot be found by name, only by its whole text.
  EXPECT_EQ(list.IndexOfName(L"no separator"), -1);
  EXPECT_EQ(list.IndexOf(L"no separator"), 3);
  // Clear also empties the index, so a line that was there before is no longer found.
  list.Clear();
  EXPECT_EQ(list.IndexOf(L"B=2"), -1);
}

TEST(HashedStringList, StringHashFindsTheLastAddedOfEqualKeys) {
  kx::TStringHash hash(1);
  hash.Add(L"k", 1);
  hash.Add(L"other", 2);
  // Adding a key that is already present does not replace it; ValueOf returns the value added
  // last.
  hash.Add(L"k", 3);
  EXPECT_EQ(hash.ValueOf(L"k"), 3);
  EXPECT_EQ(hash.ValueOf(L"other"), 2);
  // Lookup here matches case exactly, and -1 means the key is absent.
  EXPECT_EQ(hash.ValueOf(L"K"), -1);
  hash.Clear();
  EXPECT_EQ(hash.ValueOf(L"k"), -1);
}

}  // namespace
