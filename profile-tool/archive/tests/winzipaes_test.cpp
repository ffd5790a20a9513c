// The WinZip AES code against vectors it did not make: the published PBKDF2-HMAC-SHA1 results,
// mbed TLS's own PBKDF2, and an entry that 7-Zip encrypted. That 7-Zip reads what the backup
// encrypts is checked by the batch backup's end-to-end test.
#include "winzipaes.h"

#include <gtest/gtest.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "rawinflate.h"
#include "scratchfolder.h"
#ifdef _WIN32
#include "archivefixtures.h"
#else
#include <dlfcn.h>
#include <mbedtls/aes.h>
#include <mbedtls/sha1.h>
#endif

#ifndef _WIN32
// Natively mbed TLS is a shared library, and a function of the test program's own comes before one
// of the same name in it: these pass every call on to mbed TLS but the one a test makes fail.
namespace {

// Holds the one failure the pass-on functions below inject. Every wrapped function asks this
// single shared object, so a test sets it before the calls and resets it afterwards.
struct TFailing {
  std::string Function;  // whose call fails
  int Passing = 0;       // calls of it that pass before the one that fails
  // How many calls were failed. A test expects exactly one, which shows the named call was reached
  // often enough.
  int Failed = 0;
  // With Function "mbedtls_sha1_update_ret" and Passing 2, the first two calls of that name pass
  // and the third fails. Calls of other names always pass.
  bool Fails(const char* function) {
    if (Function != function) return false;
    if (Passing-- > 0) return false;
    // Clearing the name makes only one call fail; every later call, of any name, goes through
    // again.
    Function.clear();
    ++Failed;
    return true;
  }
} failing;

}  // namespace

// Defines a function with the mbed TLS name and signature. On first use it looks up the next
// definition of that name, the library's own, through dlsym with RTLD_NEXT and keeps it in a
// static. It returns MBEDTLS_ERR_MD_BAD_INPUT_DATA instead of calling it when Fails says so.
#define TESSA_PASS_ON(function, parameters, arguments)                                           \
  int function parameters {                                                                      \
    static const auto real = reinterpret_cast<decltype(&function)>(dlsym(RTLD_NEXT, #function)); \
    return failing.Fails(#function) ? MBEDTLS_ERR_MD_BAD_INPUT_DATA : real arguments;            \
  }
// The SHA-1, AES and HMAC calls that the last test makes fail, each passing its arguments through
// unchanged.
TESSA_PASS_ON(mbedtls_sha1_ret, (const unsigned char* input, size_t length, unsigned char output[20]),
              (input, length, output))
TESSA_PASS_ON(mbedtls_sha1_starts_ret, (mbedtls_sha1_context * context), (context))
TESSA_PASS_ON(mbedtls_sha1_update_ret, (mbedtls_sha1_context * context, const unsigned char* input, size_t length),
              (context, input, length))
TESSA_PASS_ON(mbedtls_sha1_finish_ret, (mbedtls_sha1_context * context, unsigned char output[20]), (context, output))
TESSA_PASS_ON(mbedtls_aes_setkey_enc, (mbedtls_aes_context * context, const unsigned char* key, unsigned int bits),
              (context, key, bits))
TESSA_PASS_ON(mbedtls_aes_crypt_ecb,
              (mbedtls_aes_context * context, int mode, const unsigned char input[16], unsigned char output[16]),
              (context, mode, input, output))
TESSA_PASS_ON(mbedtls_md_setup, (mbedtls_md_context_t * context, const mbedtls_md_info_t* info, int hmac),
              (context, info, hmac))
TESSA_PASS_ON(mbedtls_md_hmac_starts, (mbedtls_md_context_t * context, const unsigned char* key, size_t length),
              (context, key, length))
TESSA_PASS_ON(mbedtls_md_hmac_update, (mbedtls_md_context_t * context, const unsigned char* input, size_t length),
              (context, input, length))
TESSA_PASS_ON(mbedtls_md_hmac_finish, (mbedtls_md_context_t * context, unsigned char* output), (context, output))
#undef TESSA_PASS_ON
#endif

namespace kestrelle {
namespace {

using namespace winzipaes;

// Lowercase, two digits per byte, high nibble first: a byte 0x0c gives "0c", matching the expected
// strings below.
std::string Hex(const uint8_t* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// A view of the string's own bytes, valid only while that string lives unchanged.
const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(WinZipAes, Pbkdf2GivesThePublishedResultsAndMbedTlsOwn) {
  struct {
    std::string Password, Salt;
    unsigned Rounds;
    const char* Expected;
  } const cases[] = {
      // RFC 6070.
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  // The expected lengths are 40, 50 and 32 hex digits. Output lengths of one SHA-1 block, more
  // than one block, and part of a block are therefore all covered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Password);
    // Half the hex digits: 20 bytes for the first three cases, 25 for the fourth, 16 for the last.
    const size_t length = std::strlen(c.Expected) / 2;
    std::vector<uint8_t> out(length);
    Pbkdf2Sha1(c.Password, Bytes(c.Salt), c.Salt.size(), c.Rounds, out.data(), length);
    EXPECT_EQ(Hex(out.data(), length), c.Expected);
  }
  // A password longer than a hash block is hashed first; 66 bytes, as an entry's keys take.
  for (const std::string& password : {std::string(100, 'p'), std::string("\xC3\xA9t\xC3\xA9"), std::string(64, 'k')}) {
    const std::string salt = "0123456789abcdef";
    // 66 bytes is three 20-byte SHA-1 blocks and 6 bytes of a fourth, so the cut-off last block is
    // compared too. The 64-byte password sits exactly at the HMAC block size, where no pre-hash
    // happens.
    uint8_t ours[66], theirs[66];
    Pbkdf2Sha1(password, Bytes(salt), salt.size(), 1000, ours, sizeof(ours));
    mbedtls_md_context_t md;
    mbedtls_md_init(&md);
    // The last argument 1 sets the context up for HMAC, which the PBKDF2 call needs.
    ASSERT_EQ(mbedtls_md_setup(&md, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1), 0);
    ASSERT_EQ(mbedtls_pkcs5_pbkdf2_hmac(&md, Bytes(password), password.size(), Bytes(salt), salt.size(), 1000,
                                        sizeof(theirs), theirs),
              0);
    mbedtls_md_free(&md);
    EXPECT_EQ(Hex(ours, sizeof(ours)), Hex(theirs, sizeof(theirs))) << password.size();
  }
}

TEST(WinZipAes, PiecesOfAnyLengthGiveTheSameDataAndCodeAsOneAndDecryptBack) {
  TEntryKeys keys = DeriveKeys("pw", NewSalt());
  std::string plain(100000, '\0');
  // i * 131 % 251 gives varied, non-zero bytes, for instance 11 at i = 2, so encryption visibly
  // changes the data.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 131 % 251);
  std::string whole = plain;
  TEntryCipher one(keys);
  one.Encrypt(reinterpret_cast<uint8_t*>(whole.data()), whole.size());
  const auto code = one.Finish();
  EXPECT_NE(whole, plain);
  // Steps of 1, 7 and 17 split 16-byte AES blocks, 16 keeps to them, and 65537 is larger than half
  // the data. The cipher must carry its place inside a block from one call to the next.
  for (const size_t step : {1u, 7u, 16u, 17u, 4096u, 65537u}) {
    SCOPED_TRACE(step);
    std::string pieces = plain;
    TEntryCipher encrypt(keys);
    for (size_t at = 0; at < pieces.size(); at += step) {
      // The last piece is what remains: with step 65537 the second piece is 100000 - 65537 = 34463
      // bytes.
      encrypt.Encrypt(reinterpret_cast<uint8_t*>(pieces.data()) + at, std::min(step, pieces.size() - at));
    }
    EXPECT_EQ(pieces, whole);
    // The code depends only on the bytes, not on where the pieces were cut.
    EXPECT_EQ(encrypt.Finish(), code);
    TEntryCipher decrypt(keys);
    for (size_t at = 0; at < pieces.size(); at += step) {
      decrypt.Decrypt(reinterpret_cast<uint8_t*>(pieces.data()) + at, std::min(step, pieces.size() - at));
    }
    EXPECT_EQ(pieces, plain);
    // Decrypting gives the encrypting run's code. The code is therefore taken over the encrypted
    // bytes in both directions.
    EXPECT_EQ(decrypt.Finish(), code);
  }
  // Salts differ, and so do the keys of one password.
  const TSalt a = NewSalt(), b = NewSalt();
  EXPECT_NE(a, b);
  // Each NewSalt call gives a new salt, so one password yields different AES keys per entry.
  EXPECT_NE(DeriveKeys("pw", a).Aes, DeriveKeys("pw", b).Aes);
}

// Little-endian, as ZIP stores numbers: bytes 50 4b read as 0x4b50.
uint32_t Get16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}
uint32_t Get32(const std::string& bytes, size_t at) {
  return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}

TEST(WinZipAes, DecryptsWhatSevenZipEncryptedAndRefusesAnotherPassword) {
  test::TScratchFolder scratch;
  std::string content;
  // Repeating text with varied numbers, so 7-Zip deflates it rather than storing it.
  for (int i = 0; i < 3000; ++i) content += "line " + std::to_string(i * 7919 % 1000) + " of the mailbox\r\n";
  scratch.Write("in\\Inbox", content);
  const std::string archive = scratch.Path("aes.zip");
#ifdef _WIN32
  ASSERT_TRUE(test::Make7zArchive(scratch.Path("in\\"), archive, "-mem=AES256 -mx5 -pSe7en"));
#else
  const std::string in = scratch.Path("in");
  auto slashes = [](std::string path) {
    for (char& c : path) c = c == '\\' ? '/' : c;
    return path;
  };
  // Changing into the folder makes the stored name just "Inbox".
  ASSERT_EQ(std::system(("cd '" + slashes(in) + "' && 7z a -tzip -mem=AES256 -mx5 -pSe7en '" + slashes(archive) +
                         "' Inbox >/dev/null 2>&1")
                            .c_str()),
            0);
#endif
  const std::optional<std::string> bytes = test::TScratchFolder::Read(archive);
  ASSERT_TRUE(bytes);
  // The first local header: method 99 (AES), then the name and the extra field 0x9901, whose
  // last two bytes name the real method.
  ASSERT_EQ(Get32(*bytes, 0), 0x04034b50u);
  ASSERT_EQ(Get16(*bytes, 8), 99u);
  const uint32_t stored = Get32(*bytes, 18);
  const size_t nameLength = Get16(*bytes, 26), extraLength = Get16(*bytes, 28);
  const size_t extra = 30 + nameLength;
  // The extra field holds its id, size, version at +4, vendor at +6, strength at +8 and real
  // method at +9.
  ASSERT_EQ(Get16(*bytes, extra), 0x9901u);
  EXPECT_EQ(Get16(*bytes, extra + 4), 2u);  // AE-2
  EXPECT_EQ(static_cast<uint8_t>((*bytes)[extra + 8]), kStrengthAes256);
  ASSERT_EQ(Get16(*bytes, extra + 9), 8u);  // deflated
  // The stored size covers the salt, the verifier, the encrypted data and the trailing code.
  std::string data = bytes->substr(extra + extraLength, stored);
  ASSERT_GT(data.size(), kHeaderSize + kAuthSize);

  TSalt salt;
  // The data begins with the salt; the password verifier follows it.
  std::memcpy(salt.data(), data.data(), kSaltSize);
  const TEntryKeys keys = DeriveKeys("Se7en", salt);
  EXPECT_EQ(0, std::memcmp(keys.Verifier.data(), data.data() + kSaltSize, kVerifierSize));
  // The body is only the encrypted part, between the salt and verifier and the trailing code.
  std::string body = data.substr(kHeaderSize, data.size() - kHeaderSize - kAuthSize);
  {
    // Two bytes of verifier let one wrong password in 65536 through; its code never matches.
    std::string copy = body;
    // The verifier is not checked here; the code alone must reject the other password.
    TEntryCipher wrong(DeriveKeys("Seven", salt));
    wrong.Decrypt(reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    EXPECT_FALSE(SameCode(wrong.Finish().data(), Bytes(data) + data.size() - kAuthSize, kAuthSize));
  }
  TEntryCipher cipher(keys);
  cipher.Decrypt(reinterpret_cast<uint8_t*>(body.data()), body.size());
  const auto code = cipher.Finish();
  EXPECT_TRUE(SameCode(code.data(), Bytes(data) + data.size() - kAuthSize, kAuthSize));
  // Method 8 is raw deflate, so the decrypted body is inflated without a zlib header.
  EXPECT_EQ(test::InflateRaw(body), content);
}

#ifndef _WIN32
TEST(WinZipAes, EveryFailingCallOfMbedTlsRaises) {
  // Each call that fails, the first of its kind or one deep inside the thousand rounds; the
  // password is longer than a hash block, so that it is hashed first.
  const struct {
    const char* Function;
    int Passing;
  } cases[] = {
      {"mbedtls_sha1_ret", 0},        {"mbedtls_sha1_starts_ret", 0}, {"mbedtls_sha1_starts_ret", 1},
      {"mbedtls_sha1_update_ret", 0}, {"mbedtls_sha1_update_ret", 2}, {"mbedtls_sha1_update_ret", 1500},
      {"mbedtls_sha1_finish_ret", 0}, {"mbedtls_sha1_finish_ret", 1}, {"mbedtls_sha1_finish_ret", 2999},
      {"mbedtls_aes_setkey_enc", 0},  {"mbedtls_md_setup", 0},        {"mbedtls_md_hmac_starts", 0},
      {"mbedtls_aes_crypt_ecb", 0},   {"mbedtls_aes_crypt_ecb", 5},   {"mbedtls_md_hmac_update", 0},
      {"mbedtls_md_hmac_update", 1},  {"mbedtls_md_hmac_finish", 0},  {"mbedtls_md_hmac_finish", 1},
  };
  // 80 bytes is longer than a 64-byte hash block, so SHA-1 calls run before the HMAC ones.
  const std::string password(80, 'p');
  const TSalt salt = NewSalt();
  std::string plain(1000, 'x');
  // Runs every step that reaches mbed TLS: key derivation, then encrypting and decrypting with
  // their codes.
  const auto run = [&] {
    const TEntryKeys keys = DeriveKeys(password, salt);
    std::string data = plain;
    TEntryCipher encrypt(keys);
    encrypt.Encrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
    const auto code = encrypt.Finish();
    TEntryCipher decrypt(keys);
    decrypt.Decrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
    return data == plain && decrypt.Finish() == code;
  };
  // Without an injected failure the whole path must succeed, so each throw below comes from the
  // failed call.
  ASSERT_TRUE(run());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Function) + " after " + std::to_string(c.Passing));
    // For example {"mbedtls_sha1_finish_ret", 2999} lets 2999 finishes pass and fails the 3000th.
    failing = {c.Function, c.Passing, 0};
    EXPECT_THROW(run(), std::exception);
    // Exactly one failure shows the run got as deep as the case asks.
    EXPECT_EQ(failing.Failed, 1);
    // Resets the state so the next case, and any later test, starts with nothing failing.
    failing = {};
  }
}
#endif

}  // namespace
}  // namespace kestrelle
