/*
 * Tests how the wizard's profile list and the batch mode's applications and profiles are built
 * from profiles.ini and registry.dat files. The files are placed by fixtures under the application
 * data folder, next to registry keys that the fixtures also set. FillProfileList fills the state's
 * ProfileList, ProfileDir and ListBox2 from the root of the chosen application type. TMozManager
 * finds applications and reads their profiles for the batch mode. A global Programs table is reset
 * before each test so that earlier detection results do not carry over.
 */
#include "profiles.h"

#include <gtest/gtest.h>

#include "apptypes.h"
#include "datbuilder.h"
#include "fixtures.h"
#include "stringrules.h"
#include "sysutils.h"

namespace kestrelle {
namespace {

// Folds only the letters A to Z, the fold FindProfile is given in these tests.
std::string Lower(std::string_view text) {
  return tbase::LowerAZ(text);
}

using Items = std::vector<std::string>;

// SetUp clears the global Programs table. The fixtures set the registry keys and files that
// detection and the readers see.
class ProfileLists : public ::testing::Test {
 protected:
  void SetUp() override { Programs = {}; }
  test::TRegFixture registry_;
  test::TFolderFixture folders_;
  TWizardState state_;
  const std::string appData_ = test::AppData();
};

// This root holds both list files, yet only profiles.ini is read, so "old" never appears.
TEST_F(ProfileLists, WizardListsTheProfilesOfTheApplicationsRoot) {
  const std::string root = appData_ + "\\Mozilla\\Firefox\\";
  folders_.File(root + "profiles.ini",
                "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\nIsRelative=1\r\n"
                "Path=Profiles/abc.default\r\n\r\n[Profile1]\r\nName=J\xC3\xBCrgen\r\nIsRelative=0\r\n"
                "Path=D:\\Mozilla\\J\xC3\xBCrgen\r\n");
  // Both list files in one root: "profiles.ini" alone counts.
  folders_.File(root + "registry.dat", test::BuildRegistryDat({{"old", "C:\\old.slt"}}));
  state_.AppType = kAppFirefox;
  state_.PortableProfileDir = test::P("E:\\Portable\\Profile");
  // A stale item checks that FillProfileList replaces the list box contents instead of adding to
  // them.
  state_.ListBox2.Items = {"stale"};
  FillProfileList(state_);
  EXPECT_EQ(state_.ProfileDir, test::P(root));
  ASSERT_EQ(state_.ProfileList.size(), 2u);
  EXPECT_EQ(state_.ProfileList[0].Path, test::P(root + "Profiles\\abc.default"));
  EXPECT_EQ(state_.ProfileList[1].Name, "J\xC3\xBCrgen");
  EXPECT_EQ(state_.ProfileList[1].Path, "D:\\Mozilla\\J\xC3\xBCrgen");
  // With PortableProfileDir set, a "Portable profile" entry follows the two names.
  EXPECT_EQ(state_.ListBox2.Items, (Items{"default", "J\xC3\xBCrgen", "Portable profile"}));
}

// The SeaMonkey folder has no list file, so the list comes from registry.dat one folder up, while
// ProfileDir still names the SeaMonkey folder. All three profiles stay in ProfileList, but only
// those whose path ends in a ".slt" folder are offered, so "plain" is left out.
TEST_F(ProfileLists, SuiteFallsBackToTheOldRootAndOffersOnlySaltedFolders) {
  folders_.Folder(appData_ + "\\Mozilla\\SeaMonkey");
  folders_.File(appData_ + "\\Mozilla\\registry.dat",
                test::BuildRegistryDat({{"default", "C:\\Moz\\Profiles\\default\\ab12.slt"},
                                        {"plain", "C:\\Moz\\Profiles\\plain"},
                                        {"second", "C:\\Moz\\Profiles\\second\\cd34.slt"}}));
  state_.AppType = kAppMozilla;
  FillProfileList(state_);
  EXPECT_EQ(state_.ProfileDir, test::P(appData_ + "\\Mozilla\\SeaMonkey\\"));
  ASSERT_EQ(state_.ProfileList.size(), 3u);
  EXPECT_EQ(state_.ProfileList[1].Name, "plain");
  EXPECT_EQ(state_.ListBox2.Items, (Items{"default", "second"}));
}

TEST_F(ProfileLists, DamagedRegistryDatListsWhatItCanAndEmptyRootsNothing) {
  std::vector<uint32_t> records;
  test::TDatBuilder b;
  test::BuildRegistryDat({{"one", "C:\\p\\1.slt"}, {"two", "C:\\p\\2.slt"}}, &records, &b);
  // The second record's next points back at the first, closing a loop; both are still listed, each
  // once.
  b.Set(records[1] + test::kNextField, records[0]);
  const std::string root = appData_ + "\\Thunderbird\\";
  folders_.File(root + "registry.dat", b.Bytes());
  state_.AppType = kAppThunderbird;
  FillProfileList(state_);
  EXPECT_EQ(state_.ListBox2.Items, (Items{"one", "two"}));

  // A file cut to 20 bytes yields no profiles and also clears those listed by the previous call.
  folders_.File(root + "registry.dat", b.Bytes().substr(0, 20));
  FillProfileList(state_);
  EXPECT_TRUE(state_.ProfileList.empty());
  EXPECT_TRUE(state_.ListBox2.Items.empty());

  ListProfiles(state_, test::P(appData_ + "\\no such root\\"));
  EXPECT_TRUE(state_.ProfileList.empty());
}

// Firefox gets a version and an install folder in the registry, while Thunderbird has only a
// registry.dat. The manager finds exactly these two applications.
TEST_F(ProfileLists, BatchModeFindsApplicationsAndProfiles) {
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox", "CurrentVersion", "3.0 (en-GB)");
  registry_.SetText("SOFTWARE\\mozilla\\Mozilla Firefox\\3.0 (en-GB)\\Main", "Install Directory", "C:\\FF");
  const std::string root = appData_ + "\\Mozilla\\Firefox\\";
  folders_.File(root + "profiles.ini",
                "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/a.default\r\n"
                "[Profile1]\r\nName=Undefined\r\nIsRelative=0\r\nPath=" +
                    root + "Profiles\\b.undefined\r\n");
  folders_.File(appData_ + "\\Thunderbird\\registry.dat",
                test::BuildRegistryDat({{"mail", appData_ + "\\Thunderbird\\Profiles\\mail\\x.slt"}}));

  TMozManager manager;
  ASSERT_EQ(manager.GetApps().size(), 2u);
  // FindApp matches part of the short name without regard to case, but not the display name or an
  // empty query.
  TMozApp* firefox = manager.FindApp("FIRE");
  ASSERT_NE(firefox, nullptr);
  EXPECT_EQ(firefox->GetAppType(), 2);
  EXPECT_EQ(firefox->GetDisplayName(), "Mozilla Firefox");
  EXPECT_TRUE(firefox->IsInstalled());
  EXPECT_EQ(firefox->GetVersion(), "3.0 (en-GB)");
  EXPECT_EQ(firefox->GetInstallDir(), "C:\\FF");
  EXPECT_EQ(firefox->GetProfileRoots(), test::Ps({"[AppData]/Mozilla/Firefox"}));
  EXPECT_EQ(manager.FindApp("Mozilla Firefox"), nullptr);
  EXPECT_EQ(manager.FindApp(""), nullptr);
  // "i" is in both short names; the last application wins.
  EXPECT_EQ(manager.FindApp("i")->GetShortName(), "thunderbird");

  const std::string folder = appData_ + "/Mozilla/Firefox\\";
  ASSERT_NE(firefox->GetProfiles(), nullptr);
  ASSERT_EQ(firefox->GetProfiles()->size(), 2u);
  const TAppProfile& first = (*firefox->GetProfiles())[0];
  EXPECT_EQ(first.GetPath(), test::P(folder + "Profiles\\a.default\\"));
  // The relative path keeps the forward slash as written in profiles.ini.
  EXPECT_EQ(first.GetRelativePath(), "Profiles/a.default");
  // After folding, "def" is in both "default" and "Undefined", and the later one wins.
  const TAppProfile* found = firefox->FindProfile("def", Lower);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetName(), "Undefined");
  EXPECT_EQ(found->GetPath(), test::P(root + "Profiles\\b.undefined\\"));

  TMozApp* thunderbird = manager.FindApp("thunder");
  ASSERT_NE(thunderbird, nullptr);
  // Thunderbird has no registry keys, so it is not installed, yet its profiles are still read.
  EXPECT_FALSE(thunderbird->IsInstalled());
  ASSERT_NE(thunderbird->GetProfiles(), nullptr);
  ASSERT_EQ(thunderbird->GetProfiles()->size(), 1u);
  EXPECT_EQ((*thunderbird->GetProfiles())[0].GetPath(), test::P(appData_ + "\\Thunderbird\\Profiles\\mail\\x.slt"));
}

// Without list files or registry keys, GetProfiles is null and FindProfile returns null as well.
TEST_F(ProfileLists, ApplicationsWithoutAListFileHaveNoProfiles) {
  TMozManager manager;
  EXPECT_EQ(manager.FindApp("firefox")->GetProfiles(), nullptr);
  EXPECT_EQ(manager.FindApp("firefox")->FindProfile("default", Lower), nullptr);
  EXPECT_FALSE(manager.FindApp("firefox")->IsInstalled());
}

// For a user whose folder name the code page cannot hold, the look-alike folder that the system's
// conversion leads to is not read. Skipped where the system does not build folders from the user
// name.
TEST_F(ProfileLists, NothingIsTakenFromTheLookAlikeOfAnApplicationDataFolderTheCodePageCannotHold) {
  test::TUserOutsideCodePage user;
  if (!user.Active()) GTEST_SKIP() << "this system does not make the user's folders from the user name";
  // The other user's profiles, where the system's own conversion of the folder's name leads.
  const std::string lookAlike = user.LookAlikeAppData();
  folders_.File(lookAlike + "\\Mozilla\\Firefox\\profiles.ini",
                "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/a.default\r\n");
  folders_.Folder(lookAlike + "\\Mozilla\\Firefox\\Profiles");

  state_.AppType = kAppFirefox;
  // A stale entry shows that FillProfileList clears the list when nothing is found.
  state_.ProfileList = {{"stale", "C:\\stale"}};
  FillProfileList(state_);
  EXPECT_TRUE(state_.ProfileList.empty());
  EXPECT_TRUE(state_.ListBox2.Items.empty());
  // The user's own folder, by its whole name, is where the profiles would be.
  EXPECT_EQ(state_.ProfileDir, test::P(user.AppDataUtf8() + "\\Mozilla\\Firefox\\"));

  TMozManager manager;
  EXPECT_EQ(manager.FindApp("firefox")->GetProfiles(), nullptr);

  // Nor does its default profile folder make the application one with profiles only.
  DetectApplications(state_);
  EXPECT_EQ(state_.ListBox1.Items, Items{"Portable applications"});
}

}  // namespace
}  // namespace kestrelle
