#include "zipfactory.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

#include "ansistr.h"
#include "archivefixtures.h"
#include "backuptask.h"
#include "fixtures.h"
#include "handleowners.h"
#include "l10n.h"
#include "recordingui.h"
#include "storednames.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "utf8codec.h"
#include "winzipaes.h"

namespace kestrelle {
namespace {

using test::Entries;
using test::EntryContent;
using test::EntryNames;
using test::ReadFileText;
using test::Tree;
using test::WriteFileText;

int64_t TotalOf(const std::vector<std::pair<std::string, std::string>>& files) {
  int64_t total = 0;
  for (const auto& file : files) total += static_cast<int64_t>(file.second.size());
  return total;
}

// The path as written: names that end with a dot or a blank stay as they are.
std::wstring AsWritten(const std::string& path) {
  return L"\\\\?\\" + test::Wide(path);
}

class ZipFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::NewTempFolder(folders_);
    profile_ = folders_.Folder(root_ + "profile") + "\\";
    target_ = folders_.Folder(root_ + "target") + "\\";
    archive_ = root_ + "backup.kst";
    wizard_.Operation = TOperation::Backup;
  }
  void File(const std::string& relative, const std::string& content) { folders_.File(profile_ + relative, content); }
  std::unique_ptr<TZipFactory> Factory(const std::string& password = "", const std::string& rootFolder = "") {
    return std::make_unique<TZipFactory>(ui_, wizard_, test::P(archive_),
                                         test::P(rootFolder.empty() ? profile_ : rootFolder), password);
  }
  // A backup of these profile files, with that password.
  void Backup(const std::vector<std::pair<std::string, std::string>>& files, const std::string& password = "") {
    TBackupTask task(profile_);
    for (const auto& [name, content] : files) {
      File(name, content);
      task.AddFile(name);
    }
    ASSERT_TRUE(Factory(password)->AddTask(task));
  }

  test::TProgramSettings settings_{"[General]\r\n"};
  test::TFolderFixture folders_;
  test::TRecordingUi ui_;
  TWizardState wizard_;
  std::string root_, profile_, target_, archive_;
};

TEST_F(ZipFactory, PlainBackupRoundTripsWithFoldersAndOverwrites) {
  Backup({{"prefs.js", "user_pref(\"a\", 1);\r\n"},
          {"chrome\\userChrome.css", "#x {}"},
          {"Mail\\Local Folders\\Inbox", std::string(100000, 'm')},
          {"indexfile.txt", "Kestrelle\r\n"}});
  EXPECT_EQ(EntryNames(archive_), (std::vector<std::string>{"prefs.js", "chrome/userChrome.css",
                                                            "Mail/Local Folders/Inbox", "indexfile.txt"}));
  for (const auto& entry : Entries(archive_)) {
    EXPECT_EQ(entry.Encryption, ZIP_EM_NONE) << entry.Name;
    EXPECT_EQ(entry.Compression, ZIP_CM_DEFLATE) << entry.Name;
  }
  EXPECT_TRUE(ui_.ZipErrors.empty());

  wizard_.Operation = TOperation::Restore;
  test::WriteFileText(folders_.Folder(target_ + "chrome") + "\\userChrome.css", "old");
  auto factory = Factory("", target_);
  EXPECT_EQ(factory->Extract("*.*"), 4);
  EXPECT_EQ(Tree(target_),
            (std::vector<std::string>{"Mail\\", "Mail\\Local Folders\\", "Mail\\Local Folders\\Inbox", "chrome\\",
                                      "chrome\\userChrome.css", "indexfile.txt", "prefs.js"}));
  EXPECT_EQ(ReadFileText(target_ + "chrome\\userChrome.css"), "#x {}");
  EXPECT_EQ(ReadFileText(target_ + "Mail\\Local Folders\\Inbox"), std::string(100000, 'm'));
  EXPECT_TRUE(ui_.ZipErrors.empty());
}

TEST_F(ZipFactory, ExtractionsCountTheirOwnSpecsOnly) {
  Backup({{"prefs.js", "p"},
          {"abook.mab", "a"},
          {"history.mab", "h"},
          {"Mail\\acct\\Inbox", "i"},
          {"Mail\\acct\\msgFilterRules.dat", "f"},
          {"indexfile.txt", "x"}});
  wizard_.Operation = TOperation::Restore;
  auto factory = Factory("", target_);
  EXPECT_EQ(factory->ExtractTo("indexfile.txt", test::P(target_ + "docs")), 1);
  EXPECT_EQ(Tree(target_), (std::vector<std::string>{"docs\\", "docs\\indexfile.txt"}));
  EXPECT_EQ(factory->Extract("*.mab"), 2);
  EXPECT_EQ(factory->ExtractFolder("Mail", "*.dat"), 1);
  EXPECT_EQ(factory->ExtractFolder("", "prefs.js"), 1);
  EXPECT_EQ(factory->ExtractFolderTo("Mail", "*.*", test::P(target_ + "elsewhere")), 2);
  EXPECT_EQ(factory->Extract("nothing.txt"), 0);
  factory->ExtractList({"prefs.js", "Mail\\acct\\Inbox"});
  EXPECT_EQ(Tree(target_),
            (std::vector<std::string>{"Mail\\", "Mail\\acct\\", "Mail\\acct\\Inbox", "Mail\\acct\\msgFilterRules.dat",
                                      "abook.mab", "docs\\", "docs\\indexfile.txt", "elsewhere\\", "elsewhere\\Mail\\",
                                      "elsewhere\\Mail\\acct\\", "elsewhere\\Mail\\acct\\Inbox",
                                      "elsewhere\\Mail\\acct\\msgFilterRules.dat", "history.mab", "prefs.js"}));
}

TEST_F(ZipFactory, AnArchiveWithoutTheIndexOrNoArchiveAtAllExtractsNothing) {
  Backup({{"prefs.js", "p"}});
  EXPECT_EQ(Factory()->ExtractTo("indexfile.txt", test::P(target_)), 0);
  WriteFileText(archive_, "Kestrelle\r\nRevize: 2\r\n");
  EXPECT_EQ(Factory()->ExtractTo("indexfile.txt", test::P(target_)), 0);
  DeleteFileA(archive_.c_str());
  EXPECT_EQ(Factory()->ExtractTo("indexfile.txt", test::P(target_)), 0);
  // Not being an archive is the callers' answer, not an engine error.
  EXPECT_TRUE(ui_.ZipErrors.empty());
  EXPECT_TRUE(Tree(target_).empty());
}

TEST_F(ZipFactory, ProgressFollowsEveryFileOfABackupWithItsBytes) {
  File("a.txt", std::string(10, 'a'));
  File("sub\\b.txt", std::string(30, 'b'));
  const std::string outside = folders_.Folder(root_ + "outside") + "\\";
  folders_.File(outside + "acct\\Inbox", std::string(5, 'c'));
  TBackupTask task(profile_);
  task.AddFile("a.txt");
  task.AddFile("sub\\b.txt");
  task.AddExternalFile("acct\\Inbox", outside);
  ASSERT_EQ(task.GetTotalSize(), 45);
  ASSERT_TRUE(Factory()->AddTask(task));
  // Each file starts where the one before ended, and its bytes move the bar as they are read.
  EXPECT_EQ(ui_.Calls, (std::vector<std::string>{"action File: a.txt", "bar 0/45", "bar 10/45", "bar 10/45",        //
                                                 "action File: sub\\b.txt", "bar 10/45", "bar 40/45", "bar 40/45",  //
                                                 "action File: acct\\Inbox", "bar 40/45", "bar 45/45", "bar 45/45"}));
  EXPECT_EQ(EntryNames(archive_), (std::vector<std::string>{"a.txt", "sub/b.txt", "acct/Inbox"}));
  EXPECT_GT(ui_.Pumps, 0);

  // A restore reads the same archive without touching the action line or the bar.
  ui_.Calls.clear();
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 3);
  EXPECT_TRUE(ui_.Calls.empty());
}

TEST_F(ZipFactory, EmptyFilesLeaveTheBarAtZeroOfZero) {
  File("empty.txt", "");
  TBackupTask task(profile_);
  task.AddFile("empty.txt");
  ASSERT_TRUE(Factory()->AddTask(task));
  EXPECT_EQ(ui_.Calls, (std::vector<std::string>{"action File: empty.txt", "bar 0/0", "bar 0/0"}));
}

// The bar of a large file: it starts at the bytes of the files before and moves through the file
// as its bytes are read, instead of standing at the file's end for as long as it is written.
TEST_F(ZipFactory, TheBarMovesThroughALargeFileAsItsBytesAreRead) {
  const std::string mailbox = test::Incompressible(6 * (128u << 10) + 999);
  for (const std::string password : {"", "s3cret"}) {
    SCOPED_TRACE(password);
    DeleteFileA(archive_.c_str());
    ui_.Calls.clear();
    Backup({{"prefs.js", std::string(100, 'p')}, {"Mail\\Inbox", mailbox}, {"z.txt", "zz"}}, password);
    const int64_t total = 100 + static_cast<int64_t>(mailbox.size()) + 2;
    const auto start = std::find(ui_.Calls.begin(), ui_.Calls.end(), "action File: Mail\\Inbox");
    const auto end = std::find(start, ui_.Calls.end(), "action File: z.txt");
    ASSERT_NE(end, ui_.Calls.end());
    std::vector<int64_t> shown;
    for (auto call = start + 1; call != end; ++call) {
      ASSERT_EQ(call->rfind("bar ", 0), 0u) << *call;
      ASSERT_TRUE(call->ends_with("/" + std::to_string(total))) << *call;
      shown.push_back(std::stoll(call->substr(4)));
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 100);
    EXPECT_EQ(shown.back(), total - 2);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(std::count_if(shown.begin(), shown.end(), [&](int64_t done) { return done > 100 && done < total - 2; }),
              5)
        << "the bar jumped through the file";
    EXPECT_EQ(EntryContent(archive_, "Mail/Inbox", password.empty() ? nullptr : password.c_str()), mailbox);
  }
}

TEST_F(ZipFactory, TheSettingsFileGivesTheCompressionLevel) {
  const std::string data = [] {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + " of the mailbox\r\n";
    return text;
  }();
  File("Inbox", data);
  struct Case {
    const char* settings;
    int32_t level;
  };
  const Case cases[] = {{"[General]\r\n", 9},
                        {"[General]\r\ncompressionLevel=5\r\n", 5},
                        {"[General]\r\ncompressionLevel=1\r\n", 1},
                        {"[General]\r\ncompressionLevel=0\r\n", 0},
                        {"[General]\r\ncompressionLevel=12\r\n", 9}};
  std::vector<uint64_t> sizes;
  for (const auto& c : cases) {
    test::TProgramSettings settings(c.settings);
    DeleteFileA(archive_.c_str());
    auto factory = Factory();
    EXPECT_EQ(factory->GetCompressionLevel(), c.level) << c.settings;
    ASSERT_TRUE(factory->AddList({"Inbox"}));
    test::TTestZip archive = test::OpenZip(archive_, ZIP_RDONLY);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(archive.get(), 0, 0, &st), 0);
    EXPECT_EQ(st.comp_method, c.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << c.settings;
    sizes.push_back(st.comp_size);
    EXPECT_EQ(EntryContent(archive_, "Inbox"), data);
  }
  EXPECT_LT(sizes[0], sizes[2]);  // 9 packs tighter than 1
  EXPECT_EQ(sizes[3], data.size());
}

TEST(ZipFactorySettings, AMissingSettingsFileStopsTheFactory) {
  DeleteFileA((GetProgramFolder().Utf8() + "Backup.ini").c_str());
  test::TRecordingUi ui;
  TWizardState wizard;
  try {
    TZipFactory factory(ui, wizard, test::P("x.kst"), test::P(""), "");
    FAIL() << "no exception";
  } catch (const fw::Exception& e) {
    EXPECT_EQ(e.Message(), L"Cannot find file Backup.ini with configuration.");
  }
}

TEST_F(ZipFactory, APasswordEncryptsEveryFileWithAesAndTheSamePasswordReadsThem) {
  Backup({{"key3.db", "keys"}, {"signons.sqlite", "logins"}}, "s3cret");
  for (const auto& entry : Entries(archive_)) EXPECT_EQ(entry.Encryption, ZIP_EM_AES_256) << entry.Name;
  EXPECT_EQ(EntryContent(archive_, "key3.db"), "<error>");
  EXPECT_EQ(EntryContent(archive_, "key3.db", "s3cret"), "keys");
  const std::string outside = folders_.Folder(root_ + "outside") + "\\";
  folders_.File(outside + "acct\\Inbox", "mail");
  ASSERT_TRUE(Factory("s3cret")->AddFromFolder("acct\\Inbox", outside));
  ASSERT_EQ(Entries(archive_).size(), 3u);
  for (const auto& entry : Entries(archive_)) EXPECT_EQ(entry.Encryption, ZIP_EM_AES_256) << entry.Name;

  wizard_.Operation = TOperation::Restore;
  wizard_.Password = "s3cret";
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 3);
  EXPECT_EQ(ReadFileText(target_ + "signons.sqlite"), "logins");
  EXPECT_EQ(ReadFileText(target_ + "acct\\Inbox"), "mail");
  EXPECT_EQ(ui_.PasswordRequests, 0);
}

TEST_F(ZipFactory, AesKeysComeFromTheUtf8FormOfAnAnsiPassword) {
  Backup({{"key3.db", "keys"}}, "m\xFCnchen");
  EXPECT_EQ(EntryContent(archive_, "key3.db", "m\xC3\xBCnchen"), "keys");
  wizard_.Password = "m\xFCnchen";
  EXPECT_EQ(Factory("", target_)->Extract("key3.db"), 1);
}

TEST_F(ZipFactory, TraditionallyEncryptedArchivesAreReadWithTheAnsiBytes) {
  test::MakeZip(archive_, {{"prefs.js", "old prefs"}, {"Mail/Inbox", "old mail"}}, ZIP_EM_TRAD_PKWARE, "caf\xE9");
  wizard_.Operation = TOperation::Restore;
  wizard_.Password = "caf\xE9";
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 2);
  EXPECT_EQ(ReadFileText(target_ + "Mail\\Inbox"), "old mail");
  EXPECT_EQ(ui_.PasswordRequests, 0);
}

TEST_F(ZipFactory, AWrongPasswordAsksUntilTheRightOneAndKeepsIt) {
  for (uint16_t method : {ZIP_EM_AES_256, ZIP_EM_TRAD_PKWARE}) {
    SCOPED_TRACE(method);
    test::MakeZip(archive_, {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}}, method, "right");
    ui_ = {};
    ui_.Passwords = {"wrong", "right"};
    wizard_.Operation = TOperation::Restore;
    wizard_.Password = "bad";
    EXPECT_EQ(Factory("", target_)->Extract("*.*"), 3);
    EXPECT_EQ(ui_.PasswordRequests, 2);
    EXPECT_EQ(wizard_.Password, "right");
    EXPECT_EQ(ReadFileText(target_ + "c.txt"), "C");
    EXPECT_TRUE(ui_.ZipErrors.empty());
  }
}

TEST_F(ZipFactory, AMissingPasswordAsksAndTheAnswerServesLaterCallsOfTheFactory) {
  test::MakeZip(archive_, {{"indexfile.txt", "index"}, {"prefs.js", "p"}}, ZIP_EM_AES_256, "pw");
  ui_.Passwords = {"pw"};
  auto factory = Factory("", target_);
  EXPECT_EQ(factory->ExtractTo("indexfile.txt", test::P(target_)), 1);
  EXPECT_EQ(wizard_.Password, "pw");
  // ExtractFolder takes no password from the wizard: the factory kept the one typed.
  wizard_.Password.clear();
  EXPECT_EQ(factory->ExtractFolder("", "prefs.js"), 1);
  EXPECT_EQ(ui_.PasswordRequests, 1);
}

TEST_F(ZipFactory, CancelGivesUpTheEncryptedEntriesOfThatCallAndKeepsOldFiles) {
  test::MakeZip(archive_, {{"a.txt", "A"}, {"b.txt", "B"}}, ZIP_EM_AES_256, "right");
  WriteFileText(target_ + "a.txt", "mine");
  ui_.Passwords = {std::nullopt};
  wizard_.Operation = TOperation::Restore;
  wizard_.Password = "bad";
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 0);
  EXPECT_EQ(ui_.PasswordRequests, 1);
  EXPECT_EQ(wizard_.Password, "bad");
  EXPECT_EQ(Tree(target_), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(ReadFileText(target_ + "a.txt"), "mine");
}

TEST_F(ZipFactory, RepeatedWrongPasswordsGiveUpTheEntryAfterThreeRequests) {
  test::MakeZip(archive_, {{"a.txt", "A"}}, ZIP_EM_AES_256, "right");
  ui_.Passwords = {"x", "y", "z", "right"};
  wizard_.Password = "bad";
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 0);
  EXPECT_EQ(ui_.PasswordRequests, 3);
  EXPECT_EQ(ui_.ZipErrors.size(), 1u);
  // Each time the dialog says that the last password was wrong.
  EXPECT_EQ(ui_.Prompts, std::vector<TPasswordPrompt>(3, TPasswordPrompt::Wrong));
}

TEST_F(ZipFactory, AWrongTraditionalPasswordThatPassesTheCheckByteStillAsks) {
  test::MakeZip(archive_, {{"a.txt", std::string(5000, 'A')}}, ZIP_EM_TRAD_PKWARE, "right");
  // One in 256 wrong passwords passes the check byte; the data then fails to decrypt.
  std::string lucky;
  {
    test::TTestZip archive = test::OpenZip(archive_, ZIP_RDONLY);
    for (int i = 0; i < 100000 && lucky.empty(); ++i) {
      const std::string candidate = "w" + std::to_string(i);
      zip_file_t* file = zip_fopen_index_encrypted(archive.get(), 0, 0, candidate.c_str());
      if (file != nullptr) {
        lucky = candidate;
        zip_fclose(file);
      }
    }
  }
  ASSERT_FALSE(lucky.empty());
  WriteFileText(target_ + "a.txt", "mine");
  wizard_.Password = lucky;
  ui_.Passwords = {"right"};
  EXPECT_EQ(Factory("", target_)->Extract("a.txt"), 1);
  EXPECT_EQ(ui_.PasswordRequests, 1);
  EXPECT_EQ(ReadFileText(target_ + "a.txt"), std::string(5000, 'A'));
  EXPECT_EQ(Tree(target_), std::vector<std::string>{"a.txt"});
}

// A wrong password that passes WinZip AES's two-byte check fails only the authentication code of
// the data. The first entry read with a typed password cannot tell it from damage, and takes it for
// a wrong password: asked again, and forgotten when it fails; nothing is written meanwhile. Given
// again unchanged, it is left for a later entry to judge when one comes.
TEST_F(ZipFactory, AWrongAesPasswordThatPassesTheCheckIsAskedAgainAndForgotten) {
  ASSERT_EQ(winzipaes::DeriveKeys(test::kLuckyWrong, test::kLuckySalt).Verifier,
            winzipaes::DeriveKeys(test::kLuckyRight, test::kLuckySalt).Verifier);
  const std::string index(5000, 'i');
  const std::string lucky = test::kLuckyWrong, right = test::kLuckyRight;
  struct {
    std::deque<std::optional<std::string>> Answers;
    int Requests;
    const char* Key;   // of the one error; none when the entry came out
    const char* Kept;  // the wizard's password afterwards
    bool PasswordOrDamage;
  } const cases[] = {
      {{lucky, right}, 2, nullptr, test::kLuckyRight, false},
      // The same password again: this extraction holds no other entry to judge it by, so it is
      // asked for as any wrong one.
      {{lucky, lucky, lucky, right}, 3, "LANG_ENTRY_WRONG_PASSWORD_OR_DAMAGED", "", true},
      {{lucky, "x", "y", right}, 3, "LANG_ENTRY_WRONG_PASSWORD", "", false},
      {{lucky, std::nullopt}, 2, "LANG_ENTRY_NO_PASSWORD", "", false},
  };
  wizard_.Operation = TOperation::Restore;
  for (const bool deflated : {true, false}) {
    test::MakeAesZipWithSalt(archive_, {{"indexfile.txt", index}, {"prefs.js", "p"}}, right, test::kLuckySalt,
                             deflated);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(deflated ? "deflated " : "stored ") + (c.Key ? c.Key : "right"));
      test::RemoveTree(target_);
      folders_.Folder(target_);
      WriteFileText(target_ + "indexfile.txt", "mine");
      ui_ = {};
      ui_.Passwords = c.Answers;
      wizard_.Password.clear();
      auto factory = Factory("", target_);
      EXPECT_EQ(factory->ExtractTo("indexfile.txt", test::P(target_)), c.Key ? 0 : 1);
      EXPECT_EQ(ui_.PasswordRequests, c.Requests);
      EXPECT_EQ(ReadFileText(target_ + "indexfile.txt"), c.Key ? "mine" : index);
      EXPECT_EQ(Tree(target_), std::vector<std::string>{"indexfile.txt"});
      if (c.Key == nullptr) {
        EXPECT_EQ(ui_.ZipErrors, std::vector<std::string>{});
        EXPECT_EQ(wizard_.Password, right);
        // Shown right, the password serves the other entries without another question.
        EXPECT_EQ(factory->ExtractFolder("", "prefs.js"), 1);
        EXPECT_EQ(ui_.PasswordRequests, c.Requests);
        continue;
      }
      EXPECT_EQ(ui_.ZipErrors,
                std::vector<std::string>{FormatFirst(L10n().GetText("Kestrelle14", c.Key), "\"indexfile.txt\"")});
      // The next choice of the archive asks again.
      EXPECT_EQ(wizard_.Password, c.Kept);
      EXPECT_EQ(factory->LastProblems().PasswordOrDamage, c.PasswordOrDamage);
      EXPECT_EQ(factory->LastProblems().WrongPassword, std::string(c.Key) != "LANG_ENTRY_NO_PASSWORD");
      EXPECT_FALSE(factory->LastProblems().Damaged);
    }
  }
}

// Once the password has shown itself right, an entry that fails its authentication code is damaged
// or was altered, and is told so; AE-2 entries carry no CRC that could have failed.
TEST_F(ZipFactory, AnEntryThatFailsItsAuthenticationCodeWithTheRightPasswordIsToldAsSuch) {
  // What deflate cannot make smaller, so that the byte changed lies inside the data either way.
  const std::string noise = test::Incompressible(4000);
  wizard_.Operation = TOperation::Restore;
  for (const bool deflated : {true, false}) {
    SCOPED_TRACE(deflated ? "deflated" : "stored");
    test::MakeAesZipWithSalt(archive_, {{"indexfile.txt", "index"}, {"prefs.js", noise}}, test::kLuckyRight,
                             test::kLuckySalt, deflated);
    std::string bytes = ReadFileText(archive_);
    bytes[bytes.find("prefs.js") + 8 + 11 + 18 + 100] ^= 0x01;
    WriteFileText(archive_, bytes);
    WriteFileText(target_ + "prefs.js", "mine");
    ui_ = {};
    ui_.Passwords = {test::kLuckyRight};
    wizard_.Password.clear();
    auto factory = Factory("", target_);
    EXPECT_EQ(factory->Extract("*.*"), 1);
    EXPECT_EQ(ui_.PasswordRequests, 1);
    EXPECT_EQ(ReadFileText(target_ + "prefs.js"), "mine");
    EXPECT_EQ(ui_.ZipErrors, std::vector<std::string>{
                                 FormatFirst(L10n().GetText("Kestrelle14", "LANG_ENTRY_UNAUTHENTIC"), "\"prefs.js\"")});
    EXPECT_TRUE(factory->LastProblems().Damaged);
    EXPECT_FALSE(factory->LastProblems().WrongPassword);
    EXPECT_EQ(wizard_.Password, test::kLuckyRight);
  }
}

// When the first encrypted entry read is damaged, the right password fails its authentication code
// just as a wrong one that passes the two-byte check does. Given again, the password is judged by
// the next entry: one that opens it shows the password right, which then serves the rest, and the
// first entry is told as damaged. One that does not shows it wrong; the first entry is then tried
// again with the password that opens the next one, and told as damaged when that fails too.
TEST_F(ZipFactory, APasswordGivenAgainAfterAFailedAuthenticationIsJudgedByTheNextEntry) {
  const std::string noise = test::Incompressible(4000);
  const std::string right = test::kLuckyRight, lucky = test::kLuckyWrong;
  struct {
    const char* Name;
    std::deque<std::optional<std::string>> Answers;
    int Requests;
    int32_t Count;
    const char* Key;  // of the one error, about the damaged entry
    bool Damaged;
    std::vector<TPasswordPrompt> Prompts;
  } const cases[] = {
      {"the right one twice",
       {right, right},
       2,
       2,
       "LANG_ENTRY_UNAUTHENTIC",
       true,
       {TPasswordPrompt::Missing, TPasswordPrompt::WrongOrDamaged}},
      // Every entry has the same salt here, so the wrong one passes the check of the next entry too.
      {"a lucky wrong one twice",
       {lucky, lucky, right},
       3,
       2,
       "LANG_ENTRY_UNAUTHENTIC",
       true,
       {TPasswordPrompt::Missing, TPasswordPrompt::WrongOrDamaged, TPasswordPrompt::WrongOrDamaged}},
  };
  wizard_.Operation = TOperation::Restore;
  for (const bool deflated : {true, false}) {
    // The index of an archive put together by hand is not encrypted.
    test::MakeAesZipWithSalt(archive_, {{"prefs.js", noise}, {"b.txt", "B"}, {"c.txt", "C"}}, right, test::kLuckySalt,
                             deflated);
    std::string bytes = ReadFileText(archive_);
    bytes[bytes.find("prefs.js") + 8 + 11 + 18 + 100] ^= 0x01;
    WriteFileText(archive_, bytes);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(deflated ? "deflated, " : "stored, ") + c.Name);
      test::RemoveTree(target_);
      folders_.Folder(target_);
      WriteFileText(target_ + "prefs.js", "mine");
      ui_ = {};
      ui_.Passwords = c.Answers;
      wizard_.Password.clear();
      auto factory = Factory("", target_);
      EXPECT_EQ(factory->Extract("*.*"), c.Count);
      EXPECT_EQ(ui_.PasswordRequests, c.Requests);
      EXPECT_EQ(ui_.Prompts, c.Prompts);
      EXPECT_EQ(ReadFileText(target_ + "prefs.js"), "mine");
      EXPECT_EQ(ReadFileText(target_ + "b.txt"), "B");
      EXPECT_EQ(ReadFileText(target_ + "c.txt"), "C");
      EXPECT_EQ(ui_.ZipErrors,
                std::vector<std::string>{FormatFirst(L10n().GetText("Kestrelle14", c.Key), "\"prefs.js\"")});
      EXPECT_EQ(factory->LastProblems().Damaged, c.Damaged);
      EXPECT_EQ(factory->LastProblems().WrongPassword, !c.Damaged);
      // The password that opened the others is kept for the next extraction.
      EXPECT_EQ(wizard_.Password, right);
      EXPECT_EQ(factory->Extract("b.txt"), 1);
      EXPECT_EQ(ui_.PasswordRequests, c.Requests);
    }
  }
}

// What other tools' archives hold: a small file (below 20 bytes the engine never took the CRC
// field of an AE-2 entry), a text over many pieces and a mailbox in folders.
std::vector<std::pair<std::string, std::string>> OtherToolFiles() {
  std::string text, mailbox;
  for (int i = 0; i < 30000; ++i) text += "user_pref(\"x." + std::to_string(i * 7919 % 10007) + "\", 1);\r\n";
  for (int i = 0; mailbox.size() < 1300000; ++i) mailbox += "From - " + std::to_string(i * 31 % 997) + " body\r\n";
  return {{"indexfile.txt", "Kestrelle\r\n"}, {"prefs.js", text}, {"Mail\\Local Folders\\Inbox", mailbox}};
}

struct TOtherToolCase {
  const char* Switches;
  uint16_t Encryption;
  uint16_t Compression;
};
// 7-Zip writes AES-256 entries as AE-2: their CRC field is 0, the authentication code protects them.
const TOtherToolCase kSevenZipCases[] = {
    {"-mem=AES256 -mx5", ZIP_EM_AES_256, ZIP_CM_DEFLATE},
    {"-mem=AES256 -mx0", ZIP_EM_AES_256, ZIP_CM_STORE},
    {"-mem=ZipCrypto -mx5", ZIP_EM_TRAD_PKWARE, ZIP_CM_DEFLATE},
    {"-mem=ZipCrypto -mx0", ZIP_EM_TRAD_PKWARE, ZIP_CM_STORE},
};

TEST_F(ZipFactory, SevenZipArchivesRestoreWithTheirPasswordAndAWrongOneIsAskedAgain) {
  const auto files = OtherToolFiles();
  for (const auto& [name, content] : files) File(name, content);
  wizard_.Operation = TOperation::Restore;
  for (const TOtherToolCase& c : kSevenZipCases) {
    SCOPED_TRACE(c.Switches);
    ASSERT_TRUE(test::Make7zArchive(profile_, archive_, std::string(c.Switches) + " -pSe7en"));
    for (const auto& entry : Entries(archive_)) {
      if (entry.Name.back() == '/') continue;
      EXPECT_EQ(entry.Encryption, c.Encryption) << entry.Name;
      // 7-Zip stores what deflate cannot make smaller.
      if (entry.Size > 1000) {
        EXPECT_EQ(entry.Compression, c.Compression) << entry.Name;
      }
    }
    for (const char* first : {"Se7en", "wrong"}) {
      SCOPED_TRACE(first);
      test::RemoveTree(target_);
      folders_.Folder(target_);
      ui_ = {};
      ui_.Passwords = {"Se7en"};
      wizard_.Password = first;
      EXPECT_EQ(Factory("", target_)->Extract("*.*"), static_cast<int32_t>(files.size()));
      for (const auto& [name, content] : files) EXPECT_EQ(ReadFileText(target_ + name), content) << name;
      EXPECT_EQ(ui_.PasswordRequests, std::string(first) == "Se7en" ? 0 : 1);
      EXPECT_TRUE(ui_.ZipErrors.empty()) << ui_.ZipErrors.front();
    }
    // The read-back of the engine itself takes them too.
    std::vector<std::string> names;
    std::string problem;
    EXPECT_TRUE(Factory("Se7en")->ReadBackAll(names, problem)) << problem;
  }
}

TEST_F(ZipFactory, ADamagedSevenZipAesEntryFailsItsAuthenticationAndKeepsTheOldFile) {
  const auto files = OtherToolFiles();
  for (const auto& [name, content] : files) File(name, content);
  wizard_.Operation = TOperation::Restore;
  for (const char* switches : {"-mx5", "-mx0"}) {
    SCOPED_TRACE(switches);
    ASSERT_TRUE(test::Make7zArchive(profile_, archive_, std::string("-mem=AES256 -pSe7en ") + switches));
    // One byte of the encrypted data of "prefs.js" changed: only the authentication code shows it.
    std::string bytes = ReadFileText(archive_);
    const size_t header = bytes.find("prefs.js");
    ASSERT_NE(header, std::string::npos);
    bytes[header + 2000] ^= 0x01;
    WriteFileText(archive_, bytes);
    WriteFileText(target_ + "prefs.js", "mine");
    ui_ = {};
    ui_.Passwords = {"Se7en", "Se7en", "Se7en"};
    wizard_.Password = "Se7en";
    EXPECT_EQ(Factory("", target_)->Extract("*.*"), static_cast<int32_t>(files.size()) - 1);
    EXPECT_EQ(ReadFileText(target_ + "prefs.js"), "mine");
    EXPECT_EQ(ReadFileText(target_ + "indexfile.txt"), "Kestrelle\r\n");
    // The right password was given: the damage is not taken for a wrong one.
    EXPECT_EQ(ui_.PasswordRequests, 0);
    EXPECT_EQ(ui_.ZipErrors, std::vector<std::string>{
                                 FormatFirst(L10n().GetText("Kestrelle14", "LANG_ENTRY_UNAUTHENTIC"), "\"prefs.js\"")});
  }
}

TEST_F(ZipFactory, CancelAndThreeWrongPasswordsNameEveryEntryLeftOutAndLeaveNoFolderMadeForIt) {
  struct {
    std::deque<std::optional<std::string>> Answers;
    int Requests;
    const char* Key;
  } const cases[] = {{{std::nullopt}, 1, "LANG_ENTRY_NO_PASSWORD"},
                     {{"x", "y", "z", "right"}, 3, "LANG_ENTRY_WRONG_PASSWORD"}};
  wizard_.Operation = TOperation::Restore;
  for (uint16_t method : {ZIP_EM_AES_256, ZIP_EM_TRAD_PKWARE}) {
    test::MakeZip(archive_, {{"new/deeper/a.txt", std::string(3000, 'A')}, {"new/b.txt", "B"}}, method, "right");
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(method) + " " + c.Key);
      ui_ = {};
      ui_.Passwords = c.Answers;
      wizard_.Password = "bad";
      auto factory = Factory("", target_);
      EXPECT_EQ(factory->Extract("*.*"), 0);
      EXPECT_EQ(ui_.PasswordRequests, c.Requests);
      // Each entry is named with the reason, the last one too, which was not asked for again.
      const std::string text = L10n().GetText("Kestrelle14", c.Key);
      EXPECT_EQ(ui_.ZipErrors, (std::vector<std::string>{FormatFirst(text, "\"new\\deeper\\a.txt\""),
                                                         FormatFirst(text, "\"new\\b.txt\"")}));
      EXPECT_EQ(factory->LastProblems().NoPassword, c.Requests == 1);
      EXPECT_EQ(factory->LastProblems().WrongPassword, c.Requests == 3);
      EXPECT_EQ(Tree(target_), std::vector<std::string>{});
    }
  }
}

TEST_F(ZipFactory, ADamagedEntryLeavesNoFolderMadeForItAndFoldersOthersFilledStay) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\r\n";
  test::MakeZip(archive_, {{"one/a.txt", "A"}, {"two/sub/b.txt", text}, {"one/c.txt", text}});
  std::string bytes = ReadFileText(archive_);
  for (const char* name : {"two/sub/b.txt", "one/c.txt"}) {
    const size_t header = bytes.find(name);
    ASSERT_NE(header, std::string::npos);
    bytes[header + std::strlen(name) + 500] ^= 0x55;
  }
  WriteFileText(archive_, bytes);
  wizard_.Operation = TOperation::Restore;
  auto factory = Factory("", target_);
  EXPECT_EQ(factory->Extract("*.*"), 1);
  EXPECT_EQ(Tree(target_), (std::vector<std::string>{"one\\", "one\\a.txt"}));
  EXPECT_EQ(ui_.ZipErrors.size(), 2u);
  EXPECT_TRUE(factory->LastProblems().Damaged);
  EXPECT_FALSE(factory->LastProblems().WrongPassword);
}

// Names that code page 1252 cannot hold, as 7-Zip stores them (UTF-8, flagged so), with and
// without AES: each file comes back under its own name, and never under the look-alike that best
// fit would make of it ("Lodz", a backslash of its own).
TEST_F(ZipFactory, SevenZipEntriesNamedOutsideTheCodePageAreRestoredUnderTheirOwnNames) {
  const std::vector<std::pair<std::wstring, std::string>> files = {
      {test::kCyrillicFolder, "From a\r\n\r\nmbox of reports\r\n"},
      {test::kCyrillicFolder + L".sbd\\" + test::kEmojiFolder, std::string(70000, 'e')},
      {test::kOutsideCodePage + L".txt", "lodz"},
      {L"a\uFF3Cb.txt", "solidus"},
  };
  for (const auto& [name, content] : files) test::WriteWideFile(test::Wide(profile_) + name, content);
  wizard_.Operation = TOperation::Restore;
  for (const char* switches : {"-mx5", "-mem=AES256 -mx5 -pSe7en"}) {
    SCOPED_TRACE(switches);
    ASSERT_TRUE(test::Make7zArchive(profile_, archive_, switches));
    test::RemoveTree(target_);
    folders_.Folder(target_);
    ui_ = {};
    wizard_.Password = std::string(switches).find("-p") != std::string::npos ? "Se7en" : "";
    EXPECT_EQ(Factory("", target_)->Extract("*.*"), static_cast<int32_t>(files.size()));
    EXPECT_TRUE(ui_.ZipErrors.empty()) << ui_.ZipErrors.front();
    for (const auto& [name, content] : files) {
      EXPECT_EQ(test::ReadWideFile(test::Wide(target_) + name), content);
    }
    EXPECT_EQ(GetFileAttributesW((test::Wide(target_) + test::kLookAlike + L".txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((test::Wide(target_) + L"a\\b.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// Every check of a name holds whatever letters it has: no way out of the target, no device, no
// stream; a name that Windows would shorten is written as it is.
TEST_F(ZipFactory, NamesOutsideTheCodePageKeepEveryCheckOfANamesSafety) {
  const std::string reports = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B";  // "Отчёты" in UTF-8
  test::MakeZip(archive_, {{"../" + reports, "out"},
                           {reports + "/../../" + reports, "out"},
                           {"C:/" + reports, "drive"},
                           {reports + ":stream", "stream"},
                           {"COM\xC2\xB9." + reports, "device"},
                           {reports + ".", "as written"},
                           {reports + "/\xF0\x9F\x93\xAC", "kept"}});
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 2);
  EXPECT_EQ(test::ReadWideFile(test::Wide(target_) + test::kCyrillicFolder + L"\\\U0001F4EC"), "kept");
  EXPECT_EQ(test::ReadWideFile(AsWritten(target_) + test::kCyrillicFolder + L"."), "as written");
  EXPECT_EQ(ui_.ZipErrors.size(), 5u);
  EXPECT_EQ(test::ReadWideFile(test::Wide(root_) + test::kCyrillicFolder), "<missing>");
}

TEST_F(ZipFactory, ARestoreIntoAFullDiskSaysSoAndLeavesNothingOfItsOwn) {
  std::string noise(200000, '\0');
  uint32_t state = 7;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  test::MakeZip(archive_, {{"a.bin", noise}, {"b.bin", noise}, {"c.bin", noise}, {"d.bin", noise}});
  test::TSmallDisk disk(target_ + "small\\", 512);
  if (!disk.Mounted()) GTEST_SKIP() << "no small disk: mounting a tmpfs needs root on the host";
  const std::string small = target_ + "small\\";
  wizard_.Operation = TOperation::Restore;
  auto factory = Factory("", small);
  const int32_t count = factory->Extract("*.*");
  EXPECT_LT(count, 4);
  EXPECT_TRUE(factory->LastProblems().DiskFull);
  ASSERT_EQ(ui_.ZipErrors.size(), static_cast<size_t>(4 - count));
  for (const std::string& error : ui_.ZipErrors) {
    EXPECT_NE(error.find("the disk is full"), std::string::npos) << error;
    EXPECT_EQ(error.find("Success"), std::string::npos) << error;
  }
  for (const std::string& name : Tree(small)) EXPECT_EQ(name.find("~kst"), std::string::npos) << name;
}

TEST_F(ZipFactory, HostileNamesExtractNothingOutsideTheTarget) {
  const std::string absolute = root_ + "absolute.txt";
  test::MakeZip(archive_, {{"good.txt", "good"},
                           {"../evil1.txt", "x"},
                           {"..\\evil2.txt", "x"},
                           {"sub/../../evil3.txt", "x"},
                           {absolute, "x"},
                           {"/evil4.txt", "x"},
                           {"\\evil5.txt", "x"},
                           {"C:evil6.txt", "x"},
                           {"good.txt:hidden", "x"},
                           {"CON", "x"},
                           {"sub/ok.txt", "ok"}});
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 2);
  EXPECT_EQ(Tree(target_), (std::vector<std::string>{"good.txt", "sub\\", "sub\\ok.txt"}));
  EXPECT_EQ(Tree(root_), (std::vector<std::string>{"backup.kst", "profile\\", "target\\", "target\\good.txt",
                                                   "target\\sub\\", "target\\sub\\ok.txt"}));
  EXPECT_EQ(ui_.ZipErrors.size(), 9u);
}

TEST_F(ZipFactory, ANameThatWindowsDoesNotAllowIsToldApartFromOneThatLeadsOutside) {
  const char* const outside = "its name leads outside the target folder.";
  const char* const refused = "Windows does not allow its name.";
  const std::pair<const char*, const char*> cases[] = {
      {"../evil.txt", outside}, {"C:evil.txt", outside},  {"a/. ./b.txt", outside},
      {"CON", refused},         {"sub/nul.txt", refused}, {"good.txt:hidden", refused},
      {"what?.txt", refused},   {"con.", refused},        {"a//b.txt", refused},
  };
  std::vector<test::TTestEntry> entries;
  for (const auto& [name, reason] : cases) entries.push_back({name, "x"});
  test::MakeZip(archive_, entries);
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 0);
  EXPECT_EQ(Tree(target_), std::vector<std::string>{});
  ASSERT_EQ(ui_.ZipErrors.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string& error = ui_.ZipErrors[i];
    EXPECT_TRUE(error.ends_with(cases[i].second)) << cases[i].first << ": " << error;
  }
}

TEST_F(ZipFactory, AHugeDeclaredSizeWritesNothing) {
  test::MakeZip(archive_, {{"big.txt", std::string(1000, 'b')}});
  // Both headers claim almost 2 GiB of data that the archive does not hold.
  std::string bytes = ReadFileText(archive_);
  const uint32_t huge = 0x7FFFFFF0;
  for (const auto& [signature, offset] : {std::pair<std::string, size_t>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}}) {
    const size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(&bytes[at + offset], &huge, 4);
  }
  WriteFileText(archive_, bytes);
  WriteFileText(target_ + "big.txt", "mine");
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 0);
  EXPECT_EQ(Tree(target_), std::vector<std::string>{"big.txt"});
  EXPECT_EQ(ReadFileText(target_ + "big.txt"), "mine");
  EXPECT_FALSE(ui_.ZipErrors.empty());
}

TEST_F(ZipFactory, AnEntryThatInflatesToMoreThanItDeclaresWritesNothing) {
  test::MakeZip(archive_, {{"bomb.txt", std::string(2000000, 'b')}, {"ok.txt", "ok"}});
  // Both headers claim ten bytes of the two million that the stream holds.
  std::string bytes = ReadFileText(archive_);
  const uint32_t small = 10;
  for (const auto& [signature, offset] : {std::pair<std::string, size_t>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}}) {
    const size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(&bytes[at + offset], &small, 4);
  }
  WriteFileText(archive_, bytes);
  WriteFileText(target_ + "bomb.txt", "mine");
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 1);
  EXPECT_EQ(ReadFileText(target_ + "bomb.txt"), "mine");
  EXPECT_EQ(Tree(target_), (std::vector<std::string>{"bomb.txt", "ok.txt"}));
  ASSERT_EQ(ui_.ZipErrors.size(), 1u);
  EXPECT_NE(ui_.ZipErrors[0].find("more data than it declares"), std::string::npos);
}

TEST_F(ZipFactory, AddsKeepTheArchivesOtherEntriesUnlessItIsReplaced) {
  test::MakeZip(archive_, {{"old.txt", "old"}, {"prefs.js", "old prefs"}});
  File("prefs.js", "new prefs");
  ASSERT_TRUE(Factory()->AddList({"prefs.js"}));
  EXPECT_EQ(EntryNames(archive_), (std::vector<std::string>{"old.txt", "prefs.js"}));
  EXPECT_EQ(EntryContent(archive_, "prefs.js"), "new prefs");

  auto factory = Factory();
  factory->SetReplaceArchive(true);
  ASSERT_TRUE(factory->AddList({"prefs.js"}));
  EXPECT_EQ(EntryNames(archive_), std::vector<std::string>{"prefs.js"});
}

TEST_F(ZipFactory, AReplacementThatAddsNothingLeavesTheOldArchive) {
  test::MakeZip(archive_, {{"old.txt", "old"}});
  auto factory = Factory();
  factory->SetReplaceArchive(true);
  EXPECT_FALSE(factory->AddList({"gone.txt"}));
  EXPECT_EQ(EntryNames(archive_), std::vector<std::string>{"old.txt"});
  EXPECT_EQ(ui_.ZipErrors.size(), 1u);

  // The same when the only file cannot be read at the moment the archive is written.
  File("locked.txt", "L");
  tbase::FileHandle lock(
      CreateFileA((profile_ + "locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  factory->SetReplaceArchive(true);
  EXPECT_FALSE(factory->AddList({"locked.txt"}));
  EXPECT_EQ(EntryNames(archive_), std::vector<std::string>{"old.txt"});
  EXPECT_EQ(ui_.ZipErrors.size(), 2u);
}

TEST_F(ZipFactory, AFileThatCannotBeReadWhenTheArchiveIsWrittenIsLeftOut) {
  File("a.txt", "A");
  File("locked.txt", "L");
  File("c.txt", "C");
  TBackupTask task(profile_);
  for (const char* name : {"a.txt", "locked.txt", "c.txt"}) task.AddFile(name);
  tbase::FileHandle lock(
      CreateFileA((profile_ + "locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  EXPECT_FALSE(Factory()->AddTask(task));
  EXPECT_EQ(EntryNames(archive_), (std::vector<std::string>{"a.txt", "c.txt"}));
  ASSERT_EQ(ui_.ZipErrors.size(), 1u);
  EXPECT_NE(ui_.ZipErrors[0].find("locked.txt"), std::string::npos);
}

TEST_F(ZipFactory, ANameListedTwiceIsStoredOnceAndTheArchiveIsReplacedWholeWithNoTemporaryFileLeft) {
  File("places.sqlite", "places");
  File("prefs.js", "p");
  TBackupTask task(profile_);
  for (const char* name : {"places.sqlite", "prefs.js", "places.sqlite"}) task.AddFile(name);
  ASSERT_EQ(task.GetTotalSize(), 13);
  ASSERT_TRUE(Factory()->AddTask(task));
  EXPECT_EQ(EntryNames(archive_), (std::vector<std::string>{"places.sqlite", "prefs.js"}));
  EXPECT_EQ(EntryContent(archive_, "places.sqlite"), "places");
  EXPECT_EQ(Tree(root_), (std::vector<std::string>{"backup.kst", "profile\\", "profile\\places.sqlite",
                                                   "profile\\prefs.js", "target\\"}));
}

// Files of every kind at once: many small ones, mailboxes over several pieces, incompressible data.
std::vector<std::pair<std::string, std::string>> ManyFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  std::string mailbox;
  for (int i = 0; mailbox.size() < 1300000; ++i) mailbox += "From - " + std::to_string(i * 7919 % 10007) + " text\r\n";
  files.push_back({"Mail\\Local Folders\\Inbox", mailbox});
  std::string noise(600000, '\0');
  uint32_t state = 1;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  files.push_back({"cache2\\blob.bin", noise});
  for (int i = 0; i < 300; ++i) {
    files.push_back({"extensions\\x" + std::to_string(i % 7) + "\\f" + std::to_string(i) + ".js",
                     std::string(static_cast<size_t>(i * 37 % 5000), static_cast<char>('a' + i % 26))});
  }
  files.push_back({"indexfile.txt", "Kestrelle\r\n"});
  return files;
}

// A window whose message pump ends the program after a number of pumps, as the exit question
// answered with Yes does; the test host's Halt returns, so the pump raises instead.
class THaltingUi : public test::TRecordingUi {
 public:
  explicit THaltingUi(int pumps) : pumps_(pumps) {}
  void ProcessMessages() override {
    test::TRecordingUi::ProcessMessages();
    if (Pumps == pumps_) throw TProgramHalted(1);
  }

 private:
  int pumps_;
};

TEST_F(ZipFactory, ManyFilesAreDeflatedInParallelAndReadBackWithTheirCrcs) {
  for (const std::string password : {"", "s3cret"}) {
    SCOPED_TRACE(password);
    DeleteFileA(archive_.c_str());
    ui_ = {};
    const auto files = ManyFiles();
    Backup(files, password);
    const auto entries = Entries(archive_);
    ASSERT_EQ(entries.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(entries[i].Name, StoredNameOf(files[i].first));
      EXPECT_EQ(entries[i].Compression, ZIP_CM_DEFLATE);
      EXPECT_EQ(entries[i].Encryption, password.empty() ? ZIP_EM_NONE : ZIP_EM_AES_256);
      // Reading to the end checks the CRC (and for AES the authentication code) that was stored.
      EXPECT_EQ(EntryContent(archive_, entries[i].Name, password.empty() ? nullptr : password.c_str()), files[i].second)
          << entries[i].Name;
    }
    EXPECT_TRUE(ui_.ZipErrors.empty());
    // The progress line follows the files in the order of the task.
    std::vector<std::string> actions;
    for (const std::string& call : ui_.Calls) {
      if (call.rfind("action ", 0) == 0) actions.push_back(call);
    }
    ASSERT_EQ(actions.size(), files.size());
    EXPECT_EQ(actions.front(), "action File: Mail\\Local Folders\\Inbox");
    EXPECT_EQ(actions.back(), "action File: indexfile.txt");
    EXPECT_EQ(ui_.Calls.back(), "bar " + std::to_string(TotalOf(files)) + "/" + std::to_string(TotalOf(files)));
  }
}

TEST_F(ZipFactory, LevelZeroStoresManyFilesAsTheyAre) {
  test::TProgramSettings settings("[General]\r\ncompressionLevel=0\r\n");
  const auto files = ManyFiles();
  Backup(files);
  for (const auto& entry : Entries(archive_)) {
    EXPECT_EQ(entry.Compression, ZIP_CM_STORE) << entry.Name;
  }
  EXPECT_EQ(EntryContent(archive_, "Mail/Local Folders/Inbox"), files[0].second);
  EXPECT_EQ(EntryContent(archive_, "cache2/blob.bin"), files[1].second);
}

TEST_F(ZipFactory, AProgramEndedDuringTheWriteLeavesTheOldArchiveAndNoTemporaryFile) {
  test::MakeZip(archive_, {{"old.txt", "old"}});
  const std::string old = ReadFileText(archive_);
  const auto files = ManyFiles();
  TBackupTask task(profile_);
  for (const auto& [name, content] : files) {
    File(name, content);
    task.AddFile(name);
  }
  for (int pumps : {2, 5, 40, 200}) {
    SCOPED_TRACE(pumps);
    THaltingUi ui(pumps);
    ui.Pumps = 0;
    try {
      TZipFactory factory(ui, wizard_, test::P(archive_), test::P(profile_), "");
      factory.SetReplaceArchive(true);
      factory.AddTask(task);
      FAIL() << "the write went on";
    } catch (const TProgramHalted& halted) {
      EXPECT_EQ(halted.ExitCode, 1);
    }
    EXPECT_EQ(ReadFileText(archive_), old);
    EXPECT_EQ(Tree(root_).front(), "backup.kst");
    EXPECT_EQ(Tree(root_)[1], "profile\\");
  }
}

// A window that ends the program once the bar has shown the end of the last file twice: at its
// start and as it is done, when the engine has read every file and only its close is left.
class TEndingAtTheLastFileUi : public test::TRecordingUi {
 public:
  void SetProgressPercent(int64_t done, int64_t total) override {
    test::TRecordingUi::SetProgressPercent(done, total);
    if (total > 0 && done == total && ++atTheEnd_ == 2) throw TProgramHalted(1);
  }

 private:
  int atTheEnd_ = 0;
};

// The engine gives no error for a file whose close failed, and writes the archive: it is then
// whole, and the program ends without touching what the engine has freed.
TEST_F(ZipFactory, AProgramEndedAsTheLastFileIsDoneLeavesTheWholeNewArchive) {
  test::MakeZip(archive_, {{"old.txt", "old"}});
  const std::vector<std::pair<std::string, std::string>> files = {{"prefs.js", "user_pref(1);"},
                                                                  {"Mail\\Inbox", std::string(70000, 'm')}};
  TBackupTask task(profile_);
  for (const auto& [name, content] : files) {
    File(name, content);
    task.AddFile(name);
  }
  for (const std::string password : {"", "s3cret"}) {
    SCOPED_TRACE(password);
    TEndingAtTheLastFileUi ui;
    EXPECT_THROW(
        {
          TZipFactory factory(ui, wizard_, test::P(archive_), test::P(profile_), password);
          factory.SetReplaceArchive(true);
          factory.AddTask(task);
        },
        TProgramHalted);
    const auto entries = Entries(archive_);
    ASSERT_EQ(entries.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(EntryContent(archive_, entries[i].Name, password.empty() ? nullptr : password.c_str()),
                files[i].second);
    }
    EXPECT_EQ(Tree(root_).front(), "backup.kst");
    EXPECT_EQ(Tree(root_)[1], "profile\\");
  }
}

TEST_F(ZipFactory, ARestoreOfManyFilesWritesEachWholeAndLeavesNoTemporaryFile) {
  const auto files = ManyFiles();
  Backup(files, "s3cret");
  wizard_.Operation = TOperation::Restore;
  wizard_.Password = "s3cret";
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), static_cast<int32_t>(files.size()));
  for (const auto& [name, content] : files) EXPECT_EQ(ReadFileText(target_ + name), content) << name;
  for (const std::string& name : Tree(target_)) EXPECT_EQ(name.find("~kst"), std::string::npos) << name;
  EXPECT_TRUE(ui_.ZipErrors.empty());
}

TEST_F(ZipFactory, AProgramEndedDuringARestoreLeavesNoTemporaryFile) {
  const auto files = ManyFiles();
  Backup(files);
  WriteFileText(target_ + "indexfile.txt", "mine");
  for (int pumps : {3, 30, 300}) {
    SCOPED_TRACE(pumps);
    THaltingUi ui(pumps);
    wizard_.Operation = TOperation::Restore;
    EXPECT_THROW(TZipFactory(ui, wizard_, test::P(archive_), test::P(target_), "").Extract("*.*"), TProgramHalted);
    for (const std::string& name : Tree(target_)) EXPECT_EQ(name.find("~kst"), std::string::npos) << name;
    EXPECT_EQ(ReadFileText(target_ + "indexfile.txt"), "mine");
  }
}

TEST_F(ZipFactory, ADamagedDeflatedEntryKeepsTheOldFileAndTheOthersAreRestored) {
  // One byte changed inside the second entry's deflated data: the stream or its CRC fails.
  const std::string text = [] {
    std::string t;
    for (int i = 0; i < 30000; ++i) t += "line " + std::to_string(i * 7919 % 10007) + "\r\n";
    return t;
  }();
  File("a.txt", "A");
  File("b.txt", text);
  File("c.txt", "C");
  TBackupTask task(profile_);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) task.AddFile(name);
  ASSERT_TRUE(Factory()->AddTask(task));
  std::string bytes = ReadFileText(archive_);
  const size_t header = bytes.find("b.txt");
  ASSERT_NE(header, std::string::npos);
  bytes[header + 5 + 500] ^= 0x55;
  WriteFileText(archive_, bytes);
  WriteFileText(target_ + "b.txt", "mine");
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 2);
  EXPECT_EQ(ReadFileText(target_ + "b.txt"), "mine");
  EXPECT_EQ(ReadFileText(target_ + "c.txt"), "C");
  EXPECT_EQ(Tree(target_), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  ASSERT_EQ(ui_.ZipErrors.size(), 1u);
  EXPECT_NE(ui_.ZipErrors[0].find("b.txt"), std::string::npos);
}

TEST_F(ZipFactory, OfTwoEntriesForOneFileTheLaterWins) {
  // Windows names ignore case, so both entries go to one file, written in the archive's order.
  test::MakeZip(archive_, {{"Sub/prefs.js", std::string(300000, '1')}, {"sub/PREFS.js", std::string(1000, '2')}});
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 2);
  EXPECT_EQ(ReadFileText(target_ + "Sub\\prefs.js"), std::string(1000, '2'));
}

// The short 8.3 name that the file system gave the item at path.
std::string ShortNameOf(const std::string& path) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetShortPathNameW(test::Wide(path).c_str(), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  const std::string full = tbase::WideToUtf8(buffer);
  return full.substr(full.find_last_of('\\') + 1);
}

std::string OtherNameText(const std::string& entry, const std::string& own) {
  std::string text = L10n().GetText("Kestrelle14", "LANG_ENTRY_OTHER_NAME");
  for (const std::string& arg : {entry, own}) text = FormatFirst(text, "\"" + arg + "\"");
  return text;
}

// A name that reaches an existing item under another own name, such as the short name that the file
// system made for it, neither replaces it nor leads into it; letter case alone is no other name.
TEST_F(ZipFactory, AnEntryWritesOnlyTheFileThatItNamesThroughFoldersThatItNames) {
  WriteFileText(target_ + "userChrome.css", "mine");
  folders_.File(target_ + "extensions\\mine.js", "mine");
  WriteFileText(target_ + "prefs.js", "mine");
  test::WriteWideFile(test::Wide(target_) + L"\u00C4rger.txt", "mine");
  const std::string fileShort = ShortNameOf(target_ + "userChrome.css");
  const std::string folderShort = ShortNameOf(target_ + "extensions");
  ASSERT_FALSE(fileShort.empty());
  ASSERT_NE(fileShort, "userChrome.css");
  ASSERT_NE(folderShort, "extensions");
  test::MakeZip(archive_, {{fileShort, "hostile"},
                           {folderShort + "/new.js", "hostile"},
                           {"PREFS.JS", "theirs"},
                           {"\xC3\xA4rger.txt", "theirs"},  // "ärger.txt"
                           {"ok.txt", "ok"}});
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 3);
  EXPECT_EQ(ReadFileText(target_ + "userChrome.css"), "mine");
  EXPECT_EQ(ReadFileText(target_ + "prefs.js"), "theirs");
  EXPECT_EQ(test::ReadWideFile(test::Wide(target_) + L"\u00C4rger.txt"), "theirs");
  EXPECT_EQ(Tree(target_), (std::vector<std::string>{"extensions\\", "extensions\\mine.js", "ok.txt", "prefs.js",
                                                     "userChrome.css", "\xC4rger.txt"}));
  EXPECT_EQ(ui_.ZipErrors, (std::vector<std::string>{OtherNameText(folderShort + "\\new.js", "extensions"),
                                                     OtherNameText(fileShort, "userChrome.css")}));
}

// One entry of thousands of folder levels must not cost the restore minutes and a gigabyte: what
// Windows cannot open, or no profile holds, is refused before the file system is asked about it.
TEST_F(ZipFactory, AnEntryTooDeepOrTooLongForWindowsIsRefusedAndTheOthersAreRestored) {
  std::string deepest;  // as deep as a name may go: 256 levels
  for (int i = 0; i < 255; ++i) deepest += "d/";
  deepest += "in.txt";
  std::string huge;  // 32,761 levels, 65,521 bytes
  for (int i = 0; i < 32760; ++i) huge += "a/";
  huge += "a";
  std::string longNames;  // 131 levels, more UTF-16 units than a path can have
  for (int i = 0; i < 131; ++i) longNames += std::string(250, 'n') + "/";
  longNames += "x.txt";
  // The last is a folder entry of 257 levels.
  const std::vector<std::string> refused = {"e/" + deepest, huge, longNames, "g/f/" + deepest.substr(0, 510)};
  std::vector<test::TTestEntry> entries = {{"ok.txt", "ok"}, {deepest, "deep"}};
  for (const std::string& name : refused) entries.push_back({name, "refused"});
  test::MakeZip(archive_, entries);
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 2);
  EXPECT_EQ(ReadFileText(target_ + ReplaceAll(deepest, "/", "\\")), "deep");
  for (const std::string& name : Tree(target_)) EXPECT_TRUE(name == "ok.txt" || name.starts_with("d\\")) << name;
  std::vector<std::string> told;
  for (const std::string& name : refused) {
    std::string shown = ReplaceAll(name, "/", "\\");
    if (shown.size() > 120) shown = shown.substr(0, 120) + "...";
    told.push_back(FormatFirst(L10n().GetText("Kestrelle14", "LANG_ENTRY_TOO_DEEP"), "\"" + shown + "\""));
  }
  EXPECT_EQ(ui_.ZipErrors, told);
}

TEST_F(ZipFactory, AFileThatCannotReplaceItsTargetIsReportedAndNotCounted) {
  test::MakeZip(archive_, {{"a.txt", "A"}, {"folder", "not a folder"}, {"c.txt", "C"}});
  folders_.File(target_ + "folder\\inside.txt", "kept");
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 2);
  EXPECT_EQ(Tree(target_), (std::vector<std::string>{"a.txt", "c.txt", "folder\\", "folder\\inside.txt"}));
  ASSERT_EQ(ui_.ZipErrors.size(), 1u);
  EXPECT_NE(ui_.ZipErrors[0].find("folder"), std::string::npos);
}

TEST_F(ZipFactory, NamesBeginningWithABackslashAreStoredAtTheRoot) {
  File("abook.mab", "book");
  TBackupTask task(profile_);
  task.AddFolder("", "*.mab");
  ASSERT_EQ(task.GetFiles(), std::vector<std::string>{"\\abook.mab"});
  ASSERT_TRUE(Factory()->AddTask(task));
  EXPECT_EQ(EntryNames(archive_), std::vector<std::string>{"abook.mab"});
  EXPECT_EQ(ui_.Calls.front(), "action File: abook.mab");
  EXPECT_EQ(Factory("", target_)->Extract("*.mab"), 1);
}

// Tools other than Windows' own make names that end with a dot or a blank; the backup reads them as
// they are written, and the restore writes them so again, beside the plain names they would
// otherwise become.
TEST_F(ZipFactory, NamesEndingWithADotOrABlankComeBackAsTheyAreWritten) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"extensions\\a.", "dot"},          {"extensions\\b ", "blank"},          {"extensions\\a", "plain"},
      {"extensions\\dir.\\in.txt", "in"}, {"extensions\\dir\\in.txt", "other"}, {"extensions\\c. .\\d ", "both"},
  };
  for (const auto& [name, content] : files) test::WriteWideFile(AsWritten(profile_ + name), content);
  TBackupTask task(profile_);
  task.AddFolder("extensions", "*.*");
  ASSERT_TRUE(Factory()->AddTask(task));
  ASSERT_EQ(EntryNames(archive_).size(), files.size());
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("extensions\\*.*"), static_cast<int32_t>(files.size()));
  EXPECT_EQ(ui_.ZipErrors, std::vector<std::string>{});
  for (const auto& [name, content] : files) EXPECT_EQ(test::ReadWideFile(AsWritten(target_ + name)), content) << name;
  // What Windows refuses for every form of a name stays refused.
  test::MakeZip(archive_, {{"con.", "x"}, {"sub/nul ", "x"}, {"a. ./..", "x"}, {"x.:y", "x"}, {"ok.", "ok"}});
  ui_ = {};
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 1);
  EXPECT_EQ(ui_.ZipErrors.size(), 4u);
  EXPECT_EQ(test::ReadWideFile(AsWritten(target_ + "ok.")), "ok");
}

// Wine cuts a name of more than 255 bytes in UTF-8 to 255, where its search finds nothing of the
// longer name: a name that reaches an item that the folder does not list under it is refused.
TEST_F(ZipFactory, ANameThatTheFileSystemCutsToAnothersNeverReachesThatItem) {
  std::string file85, folder85;
  for (int i = 0; i < 85; ++i) {
    file85 += "\xE4\xB8\xAD";    // 中
    folder85 += "\xE6\x96\x87";  // 文
  }
  const std::string file86 = file85 + "\xE4\xB8\xAD", folder86 = folder85 + "\xE6\x96\x87";
  test::WriteWideFile(tbase::Utf8ToWide(target_ + "extensions\\" + file85), "mine");
  test::WriteWideFile(tbase::Utf8ToWide(target_ + "extensions\\" + folder85 + "\\mine.txt"), "mine");
  // Under this file system the longer name reaches the shorter one; elsewhere the test shows nothing.
  if (GetFileAttributesW(tbase::Utf8ToWide(target_ + "extensions\\" + file86).c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this file system keeps names of more than 255 bytes apart";
  }
  test::MakeZip(archive_, {{"extensions/" + file86, "theirs"},
                           {"extensions/" + folder86 + "/", ""},
                           {"extensions/" + folder86 + "/in.txt", "theirs"},
                           {"extensions/ok.txt", "ok"}});
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 1);
  EXPECT_EQ(test::ReadWideFile(tbase::Utf8ToWide(target_ + "extensions\\" + file85)), "mine");
  const std::wstring folder = tbase::Utf8ToWide(target_ + "extensions\\" + folder85 + "\\");
  EXPECT_EQ(test::ReadWideFile(folder + L"mine.txt"), "mine");
  EXPECT_EQ(GetFileAttributesW((folder + L"in.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(ui_.ZipErrors.size(), 3u);
  for (const std::string& error : ui_.ZipErrors) {
    EXPECT_TRUE(error.starts_with("The entry \"extensions\\")) << error;
    EXPECT_NE(error.find("was not extracted"), std::string::npos) << error;
  }
}

// Twins of a short and a long name in one archive go to different writers. On NTFS the short name
// exists the moment the long file does: whichever comes second never replaces the first, and each
// long file holds its own entry's bytes.
TEST_F(ZipFactory, OfShortAndLongTwinsNeitherTakesTheOthersPlace) {
  constexpr int kPairs = 150;
  std::vector<test::TTestEntry> entries;
  std::vector<std::string> longNames, shortNames;
  folders_.Folder(target_ + "extensions");
  for (int i = 0; i < kPairs; ++i) {
    const std::string name = "LongFileName" + std::to_string(i) + ".js";
    WriteFileText(target_ + "extensions\\" + name, "");
    const std::string shortName = ShortNameOf(target_ + "extensions\\" + name);
    DeleteFileA((target_ + "extensions\\" + name).c_str());
    ASSERT_FALSE(shortName.empty());
    ASSERT_NE(shortName, name);
    longNames.push_back(name);
    shortNames.push_back(shortName);
    // The short one first, so that its writer looks while the long file is still missing.
    entries.push_back({"extensions/" + shortName, "short " + std::to_string(i)});
    entries.push_back({"extensions/" + name, "long " + std::to_string(i)});
  }
  test::MakeZip(archive_, entries);
  wizard_.Operation = TOperation::Restore;
  const int32_t count = Factory("", target_)->Extract("*.*");
  for (int i = 0; i < kPairs; ++i) {
    EXPECT_EQ(ReadFileText(target_ + "extensions\\" + longNames[i]), "long " + std::to_string(i)) << longNames[i];
  }
  // An entry that is not written is told.
  EXPECT_EQ(static_cast<size_t>(count) + ui_.ZipErrors.size(), entries.size());
  for (const std::string& error : ui_.ZipErrors) {
    EXPECT_NE(error.find("~"), std::string::npos) << error;
  }
}

// The wrong password that passes the two-byte check, given twice, holds the first entry back as
// suspect; when the next entry shows it wrong and the right one is given, the held entry is tried
// again with it instead of being given up.
TEST_F(ZipFactory, AnEntryHeldBackByAWrongPasswordGivenTwiceIsRestoredWithTheRightOne) {
  const std::string right = test::kLuckyRight, lucky = test::kLuckyWrong;
  wizard_.Operation = TOperation::Restore;
  for (const bool deflated : {true, false}) {
    for (const std::string& first : {std::string("user_pref(\"a\", 1);\r\n"), std::string()}) {
      SCOPED_TRACE(std::string(deflated ? "deflated" : "stored") + (first.empty() ? ", empty" : ", prefs.js"));
      test::MakeAesZipWithSalt(archive_, {{"prefs.js", first}, {"b.txt", "B"}, {"c.txt", "C"}}, right, test::kLuckySalt,
                               deflated);
      test::RemoveTree(target_);
      folders_.Folder(target_);
      WriteFileText(target_ + "prefs.js", "mine");
      ui_ = {};
      ui_.Passwords = {lucky, lucky, right};
      wizard_.Password.clear();
      auto factory = Factory("", target_);
      EXPECT_EQ(factory->Extract("*.*"), 3);
      EXPECT_EQ(ui_.PasswordRequests, 3);
      EXPECT_EQ(ReadFileText(target_ + "prefs.js"), first);
      EXPECT_EQ(ReadFileText(target_ + "b.txt"), "B");
      EXPECT_EQ(ReadFileText(target_ + "c.txt"), "C");
      EXPECT_EQ(ui_.ZipErrors, std::vector<std::string>{});
      EXPECT_FALSE(factory->LastProblems().WrongPassword);
      EXPECT_EQ(wizard_.Password, right);
    }
  }
}

// Entries deep in chains of their own: every folder on their way is made, those of an entry that
// fails go again, and nothing of the program's own is left beside them.
TEST_F(ZipFactory, DeepChainsOfNewFoldersAreMadeWholeAndGoAgainWithAFailedEntry) {
  std::string chain, text;
  for (int i = 0; i < 40; ++i) chain += "level" + std::to_string(i) + "/";
  for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\r\n";
  const std::string damaged = "d/" + chain + "in.txt";
  test::MakeZip(archive_, {{"a/" + chain + "in.txt", "a"},
                           {"b/" + chain + "sub./in.txt", "b"},
                           {damaged, text},
                           {"c/" + chain, ""},
                           {"a/" + chain + "more/in.txt", "more"}});
  std::string bytes = ReadFileText(archive_);
  bytes[bytes.find(damaged) + damaged.size() + 500] ^= 0x55;
  WriteFileText(archive_, bytes);
  wizard_.Operation = TOperation::Restore;
  EXPECT_EQ(Factory("", target_)->Extract("*.*"), 3);
  EXPECT_EQ(ui_.ZipErrors.size(), 1u);
  const std::string folder = ReplaceAll(chain, "/", "\\");
  EXPECT_EQ(ReadFileText(target_ + "a\\" + folder + "in.txt"), "a");
  EXPECT_EQ(ReadFileText(target_ + "a\\" + folder + "more\\in.txt"), "more");
  EXPECT_EQ(test::ReadWideFile(AsWritten(target_ + "b\\" + folder + "sub.\\in.txt")), "b");
  EXPECT_TRUE(test::PathExists(target_ + "c\\" + folder));
  EXPECT_FALSE(test::PathExists(target_ + "d"));
  for (const std::string& name : Tree(target_)) EXPECT_EQ(name.find("~kst"), std::string::npos) << name;

  // 5,000 bytes of folders: Windows holds them, Wine's host reaches no path of more than 4,096.
  // Either the file comes out, or nothing of its way stays, as when each level is made alone.
  std::string longNames;
  for (int i = 0; i < 20; ++i) longNames += std::string(250, 'n') + "/";
  test::MakeZip(archive_, {{"long/" + longNames + "in.txt", "long"}, {"ok.txt", "ok"}});
  ui_ = {};
  const int32_t count = Factory("", target_)->Extract("*.*");
  if (count == 2) {
    EXPECT_EQ(test::ReadWideFile(AsWritten(target_ + "long\\" + ReplaceAll(longNames, "/", "\\") + "in.txt")), "long");
  } else {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ui_.ZipErrors.size(), 1u);
    EXPECT_FALSE(test::PathExists(target_ + "long"));
  }
  for (const std::string& name : Tree(target_)) EXPECT_EQ(name.find("~kst"), std::string::npos) << name;
}

}  // namespace
}  // namespace kestrelle
