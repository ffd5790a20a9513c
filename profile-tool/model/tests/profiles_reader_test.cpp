// Readers of "profiles.ini" and "registry.dat"; builds natively, under the sanitizers.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "datbuilder.h"
#include "initext.h"
#include "profiles.h"
#include "stringrules.h"

namespace kestrelle {
namespace {

using test::BuildRegistryDat;
using test::TDatBuilder;

// Collects each profile's name as UTF-8, so that a whole result list can be compared with a plain
// vector of strings in one EXPECT_EQ.
std::vector<std::string> Names(const std::vector<Profil>& nodes) {
  std::vector<std::string> names;
  for (const auto& n : nodes) names.push_back(n.Name.Utf8());
  return names;
}

// Profile sections are looked up by consecutive numbers from 0, and a missing number ends the
// list. A section that lacks a needed key is dropped, but the count goes on past it.
TEST(ProfilesIni, NumberingEndsAtTheFirstMissingSectionAndIncompleteSectionsAreSkipped) {
  const char* gap = "[Profile0]\nName=first\nPath=a\n[Profile2]\nName=third\nPath=c\n";
  // There is no [Profile1], so the walk stops after Profile0 and never reaches [Profile2].
  EXPECT_EQ(Names(WizardProfilesFromIni(gap, "R\\")), std::vector<std::string>{"first"});

  const char* skipped = "[Profile0]\nName=nopath\nIsRelative=1\n[Profile1]\nName=second\nPath=b\n";
  // Profile0 has Name and IsRelative but no Path, so it is dropped, and Profile1's "second" is
  // still read.
  EXPECT_EQ(Names(WizardProfilesFromIni(skipped, "R\\")), std::vector<std::string>{"second"});

  // A section without keys does not exist for the class library, so it ends the list.
  const char* empty = "[Profile0]\n[Profile1]\nName=second\nPath=b\n";
  // Unlike the section without Path above, a keyless [Profile0] ends the walk at once, so "second"
  // is never reached.
  EXPECT_TRUE(WizardProfilesFromIni(empty, "R\\").empty());

  // An empty value still counts as present.
  const char* emptyName = "[Profile0]\nName=\nPath=a\n";
  // Only the count is checked: an empty Name= is enough for the profile to be kept.
  ASSERT_EQ(WizardProfilesFromIni(emptyName, "R\\").size(), 1u);
}

// The text has a byte-order mark, CRLF line ends, a lower-case section name, an upper-case key
// with blanks around it and a quoted value. The reader must match names without regard to ASCII
// case, trim the blanks and drop the quotes.
TEST(ProfilesIni, ReadsWithTheSystemsIniRules) {
  const std::string text =
      "\xEF\xBB\xBF[General]\r\nStartWithLastProfile=1\r\n\r\n[profile0]\r\n  NAME = \"J\xC3\xBCrgen\" \r\n"
      "path=C:\\Prof\\x\r\n[Profile0]\r\nName=duplicate\r\nPath=D\r\n";
  auto nodes = WizardProfilesFromIni(text, "R\\");
  // The later "[Profile0]" has the same name as "[profile0]" when case is ignored, so it is never
  // used, and there is no Profile1 to add a second node.
  ASSERT_EQ(nodes.size(), 1u);
  // The quotes and surrounding blanks are gone, while the multi-byte characters pass through
  // unchanged.
  EXPECT_EQ(nodes[0].Name, "J\xC3\xBCrgen");  // kept as stored
  // There is no IsRelative key, so the path is taken as written and is not joined to the root.
  EXPECT_EQ(nodes[0].Path, "C:\\Prof\\x");
}

TEST(ProfilesIni, ManySectionsAreReadWholeAndTheFirstOfEqualNamesCounts) {
  // Sections are found through an index of their names; what a lookup finds stays the first
  // section of that name, the letters A to Z compared without regard to case.
  std::string text = "[General]\nStartWithLastProfile=1\n";
  // With 20,000 sections, searching the whole text for each name would make reading quadratic; the
  // test needs every one of them found.
  constexpr int kCount = 20000;
  // Sections are written from the highest number down, odd numbers as "[PROFILEn]" and even ones
  // as "[Profilen]". Finding Profile0, Profile1 and so on in turn therefore depends on a
  // case-blind name lookup, not on file order.
  for (int n = kCount - 1; n >= 0; --n) {
    text += (n % 2 ? "[PROFILE" : "[Profile") + std::to_string(n) + "]\nName=p" + std::to_string(n) + "\nPath=P/" +
            std::to_string(n) + "\nIsRelative=1\n";
  }
  // This duplicates the name of "[PROFILE7]", written earlier. The first one must still win, so
  // node 7 keeps "p7".
  text += "[profile7]\nName=later\nPath=x\n";
  const auto nodes = WizardProfilesFromIni(text, "R\\");
  ASSERT_EQ(nodes.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(nodes[7].Name, "p7");
  // IsRelative=1 joins the root "R\\" with "P/7", and the forward slash becomes a backslash,
  // giving "R\\P\\7".
  EXPECT_EQ(nodes[7].Path, "R\\P\\7");
  EXPECT_EQ(nodes.back().Name.Utf8(), "p" + std::to_string(kCount - 1));

  // A first section without keys hides a later one of the same name.
  const char* hidden = "[Profile0]\nName=a\nPath=a\n[Profile1]\n[PROFILE1]\nName=b\nPath=b\n";
  // The keyless [Profile1] comes first under its name, so it hides [PROFILE1] and ends the list
  // after "a".
  EXPECT_EQ(Names(WizardProfilesFromIni(hidden, "R\\")), std::vector<std::string>{"a"});
  // Other bytes than A to Z are compared exactly.
  const std::string upper = std::string("Profil") + '\xC9' + '0', lower = std::string("profil") + '\xE9' + '0';
  const TIniText accented("[" + upper + "]\nName=a\nPath=a\n");
  // Only the exact bytes find the section; the second lookup differs in a byte outside A to Z and
  // must fail.
  EXPECT_TRUE(accented.SectionExists(upper));
  EXPECT_FALSE(accented.SectionExists(lower));
}

// One row per IsRelative value, with the expected wizard path, the batch mode's full path and its
// relative path.
struct RelativeCase {
  const char* isRelative;
  const char* wizardPath;
  const char* appPath;
  const char* appRelative;
};

// The same text goes to WizardProfilesFromIni with the root folder, and to AppProfilesFromIni with
// the path of profiles.ini itself. The rows show where the two treat IsRelative differently.
TEST(ProfilesIni, RelativePathsOfTheWizardAndTheBatchModeDiffer) {
  const std::string root = "C:\\Data\\Mozilla\\Firefox\\";
  const RelativeCase cases[] = {
      {"1", "C:\\Data\\Mozilla\\Firefox\\Profiles\\abc.default", "C:\\Data\\Mozilla\\Firefox\\Profiles\\abc.default\\",
       "Profiles/abc.default"},
      // Any nonzero low byte is relative for the wizard, only 1 for the batch mode.
      {"2", "C:\\Data\\Mozilla\\Firefox\\Profiles\\abc.default", "Profiles/abc.default\\", "Profiles/abc.default"},
      {"256", "Profiles/abc.default", "Profiles/abc.default\\", "Profiles/abc.default"},
      {"0", "Profiles/abc.default", "Profiles/abc.default\\", "Profiles/abc.default"},
      {"yes", "Profiles/abc.default", "Profiles/abc.default\\", "Profiles/abc.default"},
  };
  // Example: for "2" the wizard joins the root with "Profiles\\abc.default", while the batch mode
  // does not treat it as relative and keeps "Profiles/abc.default".
  for (const auto& c : cases) {
    const std::string text =
        std::string("[Profile0]\nName=default\nPath=Profiles/abc.default\nIsRelative=") + c.isRelative + "\n";
    auto nodes = WizardProfilesFromIni(text, TPath::FromUtf8(root));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].Path.Utf8(), c.wizardPath) << c.isRelative;
    auto profiles = AppProfilesFromIni(text, TPath::FromUtf8(root) + "profiles.ini");
    ASSERT_EQ(profiles.size(), 1u);
    // In every row the batch mode's full path ends with a backslash, even when it stays relative.
    EXPECT_EQ(profiles[0].GetPath().Utf8(), c.appPath) << c.isRelative;
    // The relative path is the Path value as written, forward slash included, whatever IsRelative
    // says.
    EXPECT_EQ(profiles[0].GetRelativePath().Utf8(), c.appRelative) << c.isRelative;
  }
}

// An absolute Path below the folder of the list file gets a relative path with that folder cut
// off: "C:\\Root\\Profiles\\x.p" less "C:\\Root\\" gives "Profiles\\x.p". The full path gains a
// trailing backslash.
TEST(ProfilesIni, AbsolutePathBelowTheListFolderGetsARelativePath) {
  const std::string text = "[Profile0]\nName=p\nPath=C:\\Root\\Profiles\\x.p\n";
  auto profiles = AppProfilesFromIni(text, "C:\\Root\\profiles.ini");
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].GetPath(), "C:\\Root\\Profiles\\x.p\\");
  EXPECT_EQ(profiles[0].GetRelativePath(), "Profiles\\x.p");
}

// The profiles come back in the order they were built, names and paths byte for byte, non-ASCII
// ones included.
TEST(RegistryDat, ReadsTheProfilesOfAWellFormedFile) {
  const std::string data = BuildRegistryDat({{"default", "C:\\Moz\\Profiles\\default\\ab12cd.slt"},
                                             {"J\xC3\xBCrgen", "C:\\Moz\\Profiles\\J\xC3\xBCrgen\\x.slt"},
                                             {"old", "D:\\old"}});
  auto profiles = ReadRegistryDat(data);
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(profiles[0].Name, "default");
  EXPECT_EQ(profiles[0].Path, "C:\\Moz\\Profiles\\default\\ab12cd.slt");
  EXPECT_EQ(profiles[1].Name, "J\xC3\xBCrgen");
  EXPECT_EQ(profiles[1].Path, "C:\\Moz\\Profiles\\J\xC3\xBCrgen\\x.slt");
  EXPECT_EQ(profiles[2].Path, "D:\\old");

  // Paths below "C:\\Moz\\" lose that prefix in their relative path, while "D:\\old" lies outside
  // and keeps its full path. Unlike the profiles.ini case, no trailing backslash is added here.
  auto app = AppProfilesFromRegistryDat(data, "C:\\Moz\\registry.dat");
  ASSERT_EQ(app.size(), 3u);
  EXPECT_EQ(app[0].GetPath(), "C:\\Moz\\Profiles\\default\\ab12cd.slt");
  EXPECT_EQ(app[0].GetRelativePath(), "Profiles\\default\\ab12cd.slt");
  EXPECT_EQ(app[2].GetRelativePath(), "D:\\old");
}

TEST(RegistryDat, ValueTextWithoutDirectoryLosesItsFirstElevenCharacters) {
  TDatBuilder b;
  const std::string full = BuildRegistryDat({}, nullptr, &b);
  std::string& data = b.Bytes();
  // Follows offsets from the root at byte 12 through child, next and child fields, reaching the
  // record whose child field holds the first profile.
  const uint32_t holder = b.Get(b.Get(b.Get(b.Get(12) + test::kChildField) + test::kNextField) + test::kChildField);
  const uint32_t record = b.AddRecord("plain");
  // Makes the new record the only profile.
  b.Set(holder + test::kChildField, record);
  // A copy of the record's offset ends the backward scan early; the text starts with its bytes.
  const auto copyAt = static_cast<uint32_t>(data.size());
  b.Set(copyAt, record);
  int nonZero = 0;
  // Text reading drops NUL bytes, as the ReadRegistryText test shows, so only the nonzero bytes of
  // the copied offset count as characters.
  for (int i = 0; i < 4; ++i) nonZero += data[copyAt + i] != '\0';
  // Pads so that exactly 11 characters come before "C:\\plain". Example: an offset with 2 nonzero
  // bytes gets 9 'x' bytes.
  data.append(static_cast<size_t>(11 - nonZero), 'x');
  data += "C:\\plain";
  const auto value = static_cast<uint32_t>(data.size());
  b.Set(value, value);
  b.Set(record + test::kValueField, value);
  auto profiles = ReadRegistryDat(data);
  ASSERT_EQ(profiles.size(), 1u);
  // Only "C:\\plain" remains, so exactly the 11 characters in front of it were cut.
  EXPECT_EQ(profiles[0].Path, "C:\\plain");
}

// Every damaged file gives a prefix of the profiles of the intact one, and never reads outside.
void ExpectPrefixOf(const std::vector<TRegistryDatProfile>& got, const std::vector<TRegistryDatProfile>& full,
                    const std::string& what) {
  // A damaged file may give fewer profiles but never more, and each one it gives must match the
  // intact file's profile at the same position.
  ASSERT_LE(got.size(), full.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Name, full[i].Name) << what;
    EXPECT_EQ(got[i].Path, full[i].Path) << what;
  }
}

const std::vector<std::pair<std::string, std::string>> kThree = {
    {"one", "C:\\p\\one.slt"}, {"two", "C:\\p\\two.slt"}, {"three", "C:\\p\\three.slt"}};

// Every length from 0 up to one byte short of the whole file is tried. A cut may drop profiles
// from the end, but it must not change or add any.
TEST(RegistryDat, TruncatedFilesKeepTheProfilesReadBeforeTheCut) {
  const std::string data = BuildRegistryDat(kThree);
  const auto full = ReadRegistryDat(data);
  ASSERT_EQ(full.size(), 3u);
  for (size_t size = 0; size < data.size(); ++size) {
    ExpectPrefixOf(ReadRegistryDat(std::string_view(data).substr(0, size)), full, "size " + std::to_string(size));
  }
  EXPECT_TRUE(ReadRegistryDat("").empty());
}

TEST(RegistryDat, CyclesEndTheWalk) {
  std::vector<uint32_t> records;
  TDatBuilder b;
  BuildRegistryDat(kThree, &records, &b);
  // The third record's next now points back at the first, closing a loop; the walk stops after the
  // three distinct records.
  b.Set(records[2] + test::kNextField, records[0]);
  EXPECT_EQ(ReadRegistryDat(b.Bytes()).size(), 3u);
  // A record whose next points at itself stops the walk after one profile.
  b.Set(records[0] + test::kNextField, records[0]);
  EXPECT_EQ(ReadRegistryDat(b.Bytes()).size(), 1u);
}

// Each row overwrites one 4-byte field with a value worked out from the file size or the record
// offsets. It names how many profiles survive, and the survivors must still be a prefix.
TEST(RegistryDat, OffsetsOutsideTheFileOrTheRecordStopTheWalk) {
  using Value = std::function<uint32_t(uint32_t size, const std::vector<uint32_t>& records)>;
  struct Damage {
    const char* what;
    int profile;  // -1: the root offset at 12
    uint32_t field;
    Value value;
    size_t expected;
  };
  // Example: with the value of profile 1 set to 8, before its record, only profile 0 survives.
  // Writing 7 into the first field of profile 2 loses just that profile.
  const Damage cases[] = {
      {"root past the end", -1, 0, [](uint32_t size, auto&) { return size; }, 0},
      {"root far past the end", -1, 0, [](uint32_t, auto&) { return 0xFFFFFFF0u; }, 0},
      {"next past the end", 1, test::kNextField, [](uint32_t size, auto&) { return size; }, 2},
      {"next into the last bytes", 1, test::kNextField, [](uint32_t size, auto&) { return size - 2; }, 2},
      {"name after the record", 0, test::kNameField, [](uint32_t, auto& r) { return r[0] + 1; }, 0},
      {"value before the record", 1, test::kValueField, [](uint32_t, auto&) { return 8u; }, 1},
      {"value at the record", 1, test::kValueField, [](uint32_t, auto& r) { return r[1]; }, 1},
      {"value past the end", 2, test::kValueField, [](uint32_t size, auto&) { return size + 1; }, 2},
      {"value far past the end", 2, test::kValueField, [](uint32_t, auto&) { return 0xFFFFFFFFu; }, 2},
      {"record's own offset lost", 2, 0, [](uint32_t, auto&) { return 7u; }, 2},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> records;
    TDatBuilder b;
    BuildRegistryDat(kThree, &records, &b);
    const auto full = ReadRegistryDat(b.Bytes());
    // Computed in 64 bits, so a record offset plus a field offset cannot wrap.
    const uint64_t at = c.profile < 0 ? 12 : uint64_t{records[static_cast<size_t>(c.profile)]} + c.field;
    b.Set(at, c.value(static_cast<uint32_t>(b.Bytes().size()), records));
    auto got = ReadRegistryDat(b.Bytes());
    EXPECT_EQ(got.size(), c.expected) << c.what;
    ExpectPrefixOf(got, full, c.what);
  }
}

TEST(RegistryDat, ManyRecordsClaimingTheSameBytesStopSoon) {
  // 50,000 profile records that all take their value text up to the end of the file, or their name
  // from its start: reading that again for every record would take some 10^10 steps, and the
  // texts would fill memory.
  constexpr int kCount = 50000;
  // Runs twice: once with every value field pointing at the file's end, once with every name field
  // pointing at offset 0.
  for (bool names : {false, true}) {
    SCOPED_TRACE(names ? "names from the start" : "values up to the end");
    TDatBuilder b;
    BuildRegistryDat({}, nullptr, &b);
    const uint32_t holder = b.Get(b.Get(b.Get(b.Get(12) + test::kChildField) + test::kNextField) + test::kChildField);
    std::vector<uint32_t> records;
    for (int i = 0; i < kCount; ++i) records.push_back(b.AddProfile("p" + std::to_string(i), "C:\\p"));
    b.Set(holder + test::kChildField, records[0]);
    // Chains the records in order through their next fields.
    for (size_t i = 0; i + 1 < records.size(); ++i) b.Set(records[i] + test::kNextField, records[i + 1]);
    const auto size = static_cast<uint32_t>(b.Bytes().size());
    for (uint32_t record : records) b.Set(record + (names ? test::kNameField : test::kValueField), names ? 0 : size);
    const auto profiles = ReadRegistryDat(b.Bytes());
    // The walk goes on only while the texts read fit in the file once over.
    uint64_t read = 0;
    // Adds up the bytes of all names and paths actually returned; this must not exceed the file's
    // size.
    for (const auto& p : profiles) read += p.Name.size() + p.Path.size();
    EXPECT_LE(read, size);
    EXPECT_LT(profiles.size(), 1000u);
    ASSERT_FALSE(profiles.empty());
    // A name read from offset 0 runs up to the record's real name, so only its last two characters
    // are checked; when the values are redirected, the name is "p0" itself.
    EXPECT_EQ(profiles[0].Name.substr(names ? profiles[0].Name.size() - 2 : 0), "p0");
  }
}

// 5,000 intact records must all be read, so the limits that stop damaged files do not cut a long
// list.
TEST(RegistryDat, AWellFormedFileWithManyProfilesIsReadWhole) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 5000; ++i) many.emplace_back("p" + std::to_string(i), "C:\\p\\" + std::to_string(i) + ".slt");
  const auto profiles = ReadRegistryDat(BuildRegistryDat(many));
  ASSERT_EQ(profiles.size(), many.size());
  EXPECT_EQ(profiles.back().Name, "p4999");
  EXPECT_EQ(profiles.back().Path, "C:\\p\\4999.slt");
}

// Each of 3,000 rounds overwrites 1 to 4 random 4-byte spots, and in half the rounds cuts the file
// short. Under the sanitizers, any read outside the data would fail the run; the size check itself
// is loose.
TEST(RegistryDat, RandomDamageNeverReadsOutsideTheFile) {
  const std::string intact = BuildRegistryDat(kThree);
  std::mt19937 random(20080305);
  for (int round = 0; round < 3000; ++round) {
    std::string data = intact;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      // Keeps all four written bytes inside the string.
      const size_t at = random() % (data.size() - 3);
      const uint32_t value =
          random() % 3 == 0 ? static_cast<uint32_t>(random()) : static_cast<uint32_t>(random() % (data.size() + 8));
      for (int k = 0; k < 4; ++k) data[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    }
    if (random() % 2 == 0) data.resize(random() % data.size());
    EXPECT_LE(ReadRegistryDat(data).size(), data.size());
  }
}

TEST(RegistryDat, ReadRegistryTextStaysInsideTheData) {
  const std::string data("ab\0c\0d", 6);
  // Reads from the offset for the given length and drops NUL bytes, so "ab\0c\0d" gives "abcd".
  EXPECT_EQ(ReadRegistryText(data, 0, 6), "abcd");
  // A length past the end is cut at the end: from offset 3 only "c\0d" remains.
  EXPECT_EQ(ReadRegistryText(data, 3, 100), "cd");
  EXPECT_EQ(ReadRegistryText(data, 6, 1), "");
  // Offsets and lengths near 2^32 give an empty text rather than wrapping around.
  EXPECT_EQ(ReadRegistryText(data, 0xFFFFFFFFull, 0xFFFFFFFFull), "");
}

// An application whose profile list is fixed at construction, with nothing defined or detected.
// With no names, Profiles stays unset, so FindProfile returns null for it.
class FixedProfilesApp : public TMozApp {
 public:
  explicit FixedProfilesApp(std::vector<std::string> names) {
    if (names.empty()) return;
    Profiles.emplace();
    for (auto& n : names)
      Profiles->emplace_back(TPath::FromUtf8(n), TPath::FromUtf8(n), TPath::FromUtf8("C:\\" + n + "\\"));
  }

 protected:
  void InitDefinition() override {}
  void DetectInstallation() override {}
};

// FindProfile folds each name and the query with the given function and returns the last profile
// whose folded name contains the folded query. "def" is in all three names, so "Work Default", the
// last, wins.
TEST(FindProfile, TheLastProfileWhoseFoldedNameContainsTheFoldedQueryWins) {
  const auto lower = [](std::string_view text) { return tbase::LowerAZ(text); };
  FixedProfilesApp app({"default", "undefined", "Work Default"});
  ASSERT_NE(app.FindProfile("def", lower), nullptr);
  EXPECT_EQ(app.FindProfile("def", lower)->GetName(), "Work Default");
  FixedProfilesApp two({"default", "undefined"});
  // With two names, "undefined" also contains "def" and comes after "default".
  EXPECT_EQ(two.FindProfile("def", lower)->GetName(), "undefined");
  // "default" is not contained in "undefined", so only the first profile matches.
  EXPECT_EQ(two.FindProfile("default", lower)->GetName(), "default");
  // The query is folded as the names are.
  EXPECT_EQ(two.FindProfile("DEFAULT", lower)->GetName(), "default");
  // The identity fold leaves "DEF" upper-case, so it matches no name.
  EXPECT_EQ(two.FindProfile("DEF", [](std::string_view text) { return std::string(text); }), nullptr);
  // An empty query finds nothing, although every name contains the empty string.
  EXPECT_EQ(two.FindProfile("", lower), nullptr);
  EXPECT_EQ(two.FindProfile("zzz", lower), nullptr);
  EXPECT_EQ(FixedProfilesApp({}).FindProfile("def", lower), nullptr);
}

}  // namespace
}  // namespace kestrelle
