// The keys derived ahead are those of each entry's salt and the password asked with, also when the
// password changes on the way or entries are passed over, and the workers end wherever they are.
// Built natively too, where ThreadSanitizer watches them.
#include "keyderivation.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrelle {
namespace {

const std::function<void()> kNoWait = [] {};

TKeyDerivation::TEntries Entries(size_t count) {
  TKeyDerivation::TEntries entries;
  // Entry numbers with gaps, as an archive's AES entries among others have them.
  for (size_t i = 0; i < count; ++i) entries.emplace_back(3 * i + 1, winzipaes::NewSalt());
  return entries;
}

TEST(KeyDerivation, GivesEachEntrysKeysForThePasswordAskedWith) {
  const TKeyDerivation::TEntries entries = Entries(240);
  TKeyDerivation derivation(entries, "first", 4);
  EXPECT_FALSE(derivation.Holds(0));
  EXPECT_TRUE(derivation.Holds(4));
  for (size_t i = 0; i < entries.size(); ++i) {
    // Some are passed over; the password changes and changes back on the way.
    if (i % 7 == 3) continue;
    const std::string password = i >= 80 && i < 160 ? "second" : "first";
    const auto& [entry, salt] = entries[i];
    SCOPED_TRACE(std::to_string(entry) + " " + password);
    const winzipaes::TEntryKeys keys = derivation.Get(entry, password, kNoWait);
    const winzipaes::TEntryKeys expected = winzipaes::DeriveKeys(password, salt);
    EXPECT_EQ(keys.Aes, expected.Aes);
    EXPECT_EQ(keys.Mac, expected.Mac);
    EXPECT_EQ(keys.Verifier, expected.Verifier);
  }
}

// An entry is asked for again when its password was wrong, and the user may type the same one again.
TEST(KeyDerivation, AnEntryAskedForAgainWithTheSamePasswordGetsItsKeysAgain) {
  const TKeyDerivation::TEntries entries = Entries(6);
  TKeyDerivation derivation(entries, "typed", 2);
  for (const char* password : {"typed", "typed", "other", "other", "typed"}) {
    SCOPED_TRACE(password);
    EXPECT_EQ(derivation.Get(entries[2].first, password, kNoWait).Aes,
              winzipaes::DeriveKeys(password, entries[2].second).Aes);
  }
  EXPECT_EQ(derivation.Get(entries[3].first, "typed", kNoWait).Aes,
            winzipaes::DeriveKeys("typed", entries[3].second).Aes);
}

TEST(KeyDerivation, EndsItsWorkersWhereverTheyAre) {
  const TKeyDerivation::TEntries entries = Entries(200);
  for (size_t asked : {size_t{0}, size_t{1}, size_t{30}}) {
    SCOPED_TRACE(asked);
    TKeyDerivation derivation(entries, "pw", 8);
    for (size_t i = 0; i < asked; ++i) derivation.Get(entries[i].first, i % 2 ? "pw" : "other", kNoWait);
  }
}

}  // namespace
}  // namespace kestrelle
