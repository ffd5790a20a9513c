// The wipe leaves no byte of a secret behind: not in a key's bytes, not in a text's buffer beyond
// its length, where a longer password assigned before a shorter one left its end.
#include "secretwipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace tbase {
namespace {

TEST(SecretWipe, ZerosEveryByteGivenAndNoneBeyond) {
  std::array<unsigned char, 40> key;
  key.fill(0xA5);
  WipeSecret(key.data() + 4, 32);
  EXPECT_TRUE(std::all_of(key.begin() + 4, key.begin() + 36, [](unsigned char b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(key.begin(), key.begin() + 4, [](unsigned char b) { return b == 0xA5; }));
  EXPECT_TRUE(std::all_of(key.begin() + 36, key.end(), [](unsigned char b) { return b == 0xA5; }));
  WipeSecret(nullptr, 0);
}

TEST(SecretWipe, LeavesNoPartOfAnyPasswordTheTextHeld) {
  struct TCase {
    const char* Before;  // what the text held first
    const char* Then;    // what was assigned over it
  };
  const TCase cases[] = {
      {"", ""},
      {"hunter2", "hunter2"},
      {"a password longer than the buffer inside the text", "short"},
      {"a password longer than the buffer inside the text", ""},
      {"short", "a password longer than the buffer inside the text"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Before);
    std::string secret = c.Before;
    secret = c.Then;
    // The buffer stays the text's after the wipe, which empties it without giving memory back.
    const char* buffer = secret.data();
    const size_t capacity = secret.capacity();
    WipeText(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer);
    EXPECT_EQ(std::count(buffer, buffer + capacity, '\0'), static_cast<std::ptrdiff_t>(capacity));
  }
}

}  // namespace
}  // namespace tbase
