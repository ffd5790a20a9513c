/*
 * Tests how DetectApplications fills the wizard's list box and the global Programs table from
 * registry values and default profile folders, which the registry and folder fixtures set up
 * before each call to Detect. Every expected list keeps the entries in the order of the type index
 * and ends with the "Portable applications" entry. Found, Version and InstallDir in Programs are
 * checked by type index after a pass. ProbeApplicationKey and ReadInstallDirectory are also called
 * directly on a TRegistry, outside the full scan.
 */
#include "apptypes.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace kestrelle {
namespace {

using Items = std::vector<std::string>;

class Detection : public ::testing::Test {
 protected:
  // Programs is a global table, so it is emptied before each test; otherwise types found by an
  // earlier test would still read as found.
  void SetUp() override { Programs = {}; }
  // Runs one full detection pass on state_ and returns the list box items it produced.
  Items Detect() {
    DetectApplications(state_);
    return state_.ListBox1.Items;
  }
  test::TRegFixture registry_;
  test::TFolderFixture folders_;
  TWizardState state_;
};

TEST(AppTypeName, NamesOfTheTypes) {
  const char* names[] = {"",         "SeaMonkey", "Firefox",   "Thunderbird", "Sunbird", "Flock",
                         "Netscape", "Messanger", "Spicebird", "Songbird",    ""};
  // Indices 1 to 9 are the named types; 0, 10 and the negative -1 all give an empty name.
  for (int type = 0; type <= 10; ++type) EXPECT_EQ(AppTypeName(type), names[type]) << type;
  EXPECT_EQ(AppTypeName(-1), "");
}

// With no keys and no folders the portable entry is still added and no type is marked found.
TEST_F(Detection, NothingInstalledLeavesOnlyThePortableEntry) {
  EXPECT_EQ(Detect(), Items{"Portable applications"});
  EXPECT_FALSE(Programs[2].Found);
}

// The install folder is read from the key "<application key>\<version>\Main". Each list text is
// the type's registry entry text joined to the version, which is why type 1 shows no blank before
// its number.
TEST_F(Detection, RegistryKeysGiveEntriesWithVersionAndInstallFolder) {
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox", "CurrentVersion", "2.0.0.12 (en-US)");
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox\\2.0.0.12 (en-US)\\Main", "Install Directory",
                    "C:\\Program Files\\Mozilla Firefox");
  // Not probed: the first key named the install folder.
  registry_.SetText("SOFTWARE\\mozilla.org\\Mozilla Firefox", "CurrentVersion", "1.0");
  registry_.SetText("SOFTWARE\\mozilla\\SeaMonkey", "CurrentVersion", "1.1.9");
  registry_.SetText("SOFTWARE\\mozilla\\SeaMonkey\\1.1.9\\Main", "Install Directory", "C:\\SeaMonkey");
  registry_.SetText("SOFTWARE\\Songbird", "CurrentVersion", "1.0");
  registry_.SetText("SOFTWARE\\Songbird\\1.0\\Main", "Install Directory", "C:\\Songbird");
  // Type order 1, 2, 9 decides the list order, not the order in which the keys were written.
  EXPECT_EQ(Detect(),
            (Items{"SeaMonkey1.1.9", "Mozilla Firefox 2.0.0.12 (en-US)", "Songbird 1.0", "Portable applications"}));
  EXPECT_TRUE(Programs[2].Found);
  EXPECT_EQ(Programs[2].Version, "2.0.0.12 (en-US)");
  EXPECT_EQ(Programs[2].InstallDir, "C:\\Program Files\\Mozilla Firefox");
  EXPECT_EQ(Programs[1].InstallDir, "C:\\SeaMonkey");
  EXPECT_EQ(Programs[9].InstallDir, "C:\\Songbird");
}

TEST_F(Detection, RegistryTextsKeepWhatTheCodePageCannotHold) {
  // The system's own conversion would name the look-alike folder and start another program.
  const std::wstring folder = L"C:\\" + test::kOutsideCodePage + L"\\Firefox";
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox", "CurrentVersion", "2.0 (en-US)");
  registry_.SetWideText("SOFTWARE\\mozilla\\Mozilla Firefox\\2.0 (en-US)\\Main", "Install Directory", folder);
  registry_.SetWideText("SOFTWARE\\mozilla\\Mozilla Sunbird", "CurrentVersion", L"0.9 " + test::kOutsideCodePage);
  const std::string version = "0.9 " + tbase::WideToUtf8(test::kOutsideCodePage);
  EXPECT_EQ(Detect(),
            (Items{"Mozilla Firefox 2.0 (en-US)", AppTypeInfo(4).RegistryEntry + version, "Portable applications"}));
  // Compared as a wide string, so no character of the folder may have been replaced by a code-page
  // conversion.
  EXPECT_EQ(Programs[2].InstallDir.Wide(), folder);
  EXPECT_TRUE(Programs[4].Found);
  EXPECT_EQ(Programs[4].Version, version);

  // A second pass overwrites the wide folder of type 2 with the new plain text value.
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox\\2.0 (en-US)\\Main", "Install Directory", "C:\\FF");
  Detect();
  EXPECT_EQ(Programs[2].InstallDir, "C:\\FF");
}

// A first key with a version but no install folder still gives a list entry. The vendor-domain key
// is then probed and adds a second entry, and its version and folder are the ones kept in
// Programs[3].
TEST_F(Detection, VendorDomainKeyIsProbedWhenTheFirstNamesNoInstallFolder) {
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Thunderbird", "CurrentVersion", "2.0");
  registry_.SetText("SOFTWARE\\mozilla.org\\Mozilla Thunderbird", "CurrentVersion", "2.0.0.14");
  registry_.SetText("SOFTWARE\\mozilla.org\\Mozilla Thunderbird\\2.0.0.14\\Main", "Install Directory", "C:\\TB");
  EXPECT_EQ(Detect(), (Items{"Mozilla Thunderbird 2.0", "Mozilla Thunderbird 2.0.0.14", "Portable applications"}));
  EXPECT_EQ(Programs[3].Version, "2.0.0.14");
  EXPECT_EQ(Programs[3].InstallDir, "C:\\TB");
}

// A default profile folder under the application data folder gives a "(profiles only)" entry and
// leaves Found false. The type at index 5 has a key as well as a folder, so it is listed only
// once, with its version.
TEST_F(Detection, DefaultProfileFoldersStandInForMissingKeys) {
  folders_.Folder(test::AppData() + "\\Phoenix\\Profiles");
  folders_.Folder(test::AppData() + "\\Mozilla\\Sunbird\\Profiles");
  // Found in the registry: no second, folder-only entry.
  folders_.Folder(test::AppData() + "\\Flock\\Browser\\Profiles");
  registry_.SetText("SOFTWARE\\Flock", "CurrentVersion", "1.0");
  EXPECT_EQ(Detect(), (Items{"Mozilla Firefox (profiles only)", "Mozilla Sunbird (profiles only)", "Flock 1.0",
                             "Portable applications"}));
  EXPECT_FALSE(Programs[2].Found);
}

// Numeric and binary values are treated like absent ones and throw nothing. Type 2 falls back to
// its profile folder, type 6 is listed with its text version but gets an empty install folder, and
// type 8's binary version leaves it unfound.
TEST_F(Detection, ValuesOfAnotherTypeThanTextCountAsMissing) {
  registry_.SetDword("SOFTWARE\\mozilla\\Mozilla Firefox", "CurrentVersion", 2);
  registry_.SetText("SOFTWARE\\mozilla\\Netscape Navigator", "CurrentVersion", "9.0");
  registry_.SetBinary("SOFTWARE\\mozilla\\Netscape Navigator\\9.0\\Main", "Install Directory", "C:\\N");
  registry_.SetBinary("SOFTWARE\\mozilla\\Spicebird", "CurrentVersion", "0.4");
  folders_.Folder(test::AppData() + "\\Phoenix\\Profiles");
  Items items;
  EXPECT_NO_THROW(items = Detect());
  EXPECT_EQ(items, (Items{"Mozilla Firefox (profiles only)", "Netscape 9.0", "Portable applications"}));
  EXPECT_EQ(Programs[6].InstallDir, "");
  EXPECT_FALSE(Programs[8].Found);
}

// ReadInstallDirectory reads whatever value name it is given, so passing "CurrentVersion" stores
// "0.9" as the folder. A missing key leaves the earlier folder in place, and a missing value adds
// no list entry.
TEST_F(Detection, ProbesWorkOnTheirOwn) {
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Sunbird", "CurrentVersion", "0.9");
  TRegistry registry;
  Items list;
  ProbeApplicationKey(registry, "SOFTWARE\\mozilla\\Mozilla Sunbird", "CurrentVersion", 4, true, list);
  EXPECT_EQ(list, Items{"Mozilla Sunbird 0.9"});
  ProbeApplicationKey(registry, "SOFTWARE\\mozilla\\Mozilla Sunbird", "Missing", 5, true, list);
  EXPECT_EQ(list.size(), 1u);
  ReadInstallDirectory(registry, "SOFTWARE\\mozilla\\Mozilla Sunbird", "CurrentVersion", 4);
  EXPECT_EQ(Programs[4].InstallDir, "0.9");
  ReadInstallDirectory(registry, "SOFTWARE\\no such key", "CurrentVersion", 4);
  EXPECT_EQ(Programs[4].InstallDir, "0.9");
}

}  // namespace
}  // namespace kestrelle
