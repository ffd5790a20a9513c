/*
 * Implements WinZip AES encryption of zip entries with mbed TLS. DeriveKeys runs PBKDF2-HMAC-SHA1
 * over the password and an entry's salt from NewSalt, then splits the output into an AES key, an
 * HMAC key and the verifier. TEntryCipher takes one entry's data piece by piece. It XORs each
 * piece with an AES-256 counter-mode key stream and feeds the encrypted bytes to an HMAC-SHA1,
 * whose truncated result Finish returns. Keys and intermediate digests are wiped by scope guards
 * and destructors, also when a call throws. SameCode compares the stored and computed codes.
 */
#include "winzipaes.h"

#include <mbedtls/aes.h>
#include <mbedtls/md.h>
#include <mbedtls/sha1.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "scopeguard.h"
#include "secretwipe.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

namespace kestrelle::winzipaes {

namespace {

// PBKDF2 rounds that DeriveKeys passes to Pbkdf2Sha1.
constexpr unsigned kRounds = 1000;
constexpr size_t kSha1Size = 20;
constexpr size_t kSha1Block = 64;
constexpr size_t kAesBlock = 16;

// mbed TLS's code of a call. Its software code fails none of these, but a build of it with
// hardware code of its own may, and what a failed call left in its output is not to be used.
void Check(int code) {
  // mbed TLS error codes are negative, so the text shows the negated value: a code of -0x0020
  // prints as "-0x0020".
  if (code == 0) return;
  char text[80];
  std::snprintf(text, sizeof(text), "The archive's encryption failed in mbed TLS (error -0x%04X).",
                static_cast<unsigned>(-code));
  throw std::runtime_error(text);
}

// One SHA-1 state, wiped when it goes, also when what it is used for fails half-way.
class TSha1 {
 public:
  TSha1() { mbedtls_sha1_init(&context_); }
  TSha1(const TSha1&) = delete;
  TSha1& operator=(const TSha1&) = delete;
  ~TSha1() { mbedtls_sha1_free(&context_); }
  mbedtls_sha1_context* get() { return &context_; }
  const mbedtls_sha1_context* get() const { return &context_; }

 private:
  mbedtls_sha1_context context_;
};

// HMAC-SHA1 with the hash states after the padded key kept, so that each round of PBKDF2 costs two
// compressions instead of four, as the general HMAC code would take.
class THmacSha1 {
 public:
  // A key longer than one SHA-1 block is hashed down to 20 bytes first; any key is then
  // zero-padded to 64 bytes. inner_ and outer_ keep the states after the key XOR 0x36 and the key
  // XOR 0x5c blocks.
  THmacSha1(const uint8_t* key, size_t length) {
    uint8_t block[kSha1Block] = {};
    uint8_t pad[kSha1Block];
    const tbase::ScopeGuard wipe([&] {
      tbase::WipeSecret(block, sizeof(block));
      tbase::WipeSecret(pad, sizeof(pad));
    });
    if (length > kSha1Block) {
      Check(mbedtls_sha1_ret(key, length, block));
    } else {
      std::memcpy(block, key, length);
    }
    for (size_t i = 0; i < kSha1Block; ++i) pad[i] = block[i] ^ 0x36;
    Check(mbedtls_sha1_starts_ret(inner_.get()));
    Check(mbedtls_sha1_update_ret(inner_.get(), pad, kSha1Block));
    for (size_t i = 0; i < kSha1Block; ++i) pad[i] = block[i] ^ 0x5c;
    Check(mbedtls_sha1_starts_ret(outer_.get()));
    Check(mbedtls_sha1_update_ret(outer_.get(), pad, kSha1Block));
  }
  THmacSha1(const THmacSha1&) = delete;
  THmacSha1& operator=(const THmacSha1&) = delete;

  // The code of message, which is given in parts.
  void Mac(const uint8_t* first, size_t firstLength, const uint8_t* second, size_t secondLength,
           uint8_t out[kSha1Size]) const {
    TSha1 work;
    uint8_t digest[kSha1Size];
    const tbase::ScopeGuard wipe([&] { tbase::WipeSecret(digest, sizeof(digest)); });
    // Cloning the kept inner state leaves inner_ untouched, so one const object can MAC any number
    // of messages. out may be the same buffer as first, as Pbkdf2Sha1 passes u for both, because
    // first is fully hashed before out is written.
    mbedtls_sha1_clone(work.get(), inner_.get());
    Check(mbedtls_sha1_update_ret(work.get(), first, firstLength));
    if (secondLength > 0) Check(mbedtls_sha1_update_ret(work.get(), second, secondLength));
    Check(mbedtls_sha1_finish_ret(work.get(), digest));
    mbedtls_sha1_clone(work.get(), outer_.get());
    Check(mbedtls_sha1_update_ret(work.get(), digest, kSha1Size));
    Check(mbedtls_sha1_finish_ret(work.get(), out));
  }

 private:
  TSha1 inner_;
  TSha1 outer_;
};

}  // namespace

TEntryKeys::~TEntryKeys() {
  tbase::WipeSecret(Aes.data(), Aes.size());
  tbase::WipeSecret(Mac.data(), Mac.size());
  tbase::WipeSecret(Verifier.data(), Verifier.size());
}

void Pbkdf2Sha1(std::string_view password, const uint8_t* salt, size_t saltLength, unsigned rounds, uint8_t* out,
                size_t length) {
  const THmacSha1 hmac(reinterpret_cast<const uint8_t*>(password.data()), password.size());
  uint8_t u[kSha1Size];
  uint8_t t[kSha1Size];
  const tbase::ScopeGuard wipe([&] {
    tbase::WipeSecret(u, sizeof(u));
    tbase::WipeSecret(t, sizeof(t));
  });
  // Each output block i is computed from the salt followed by i as a big-endian 32-bit number,
  // starting at 1. DeriveKeys asks for 66 bytes, which takes blocks 1 to 4 and gives 20, 20, 20
  // and 6 bytes.
  for (uint32_t block = 1; length > 0; ++block) {
    const uint8_t index[4] = {static_cast<uint8_t>(block >> 24), static_cast<uint8_t>(block >> 16),
                              static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    hmac.Mac(salt, saltLength, index, sizeof(index), u);
    std::memcpy(t, u, kSha1Size);
    // Rounds of 0 and 1 both yield just the first HMAC, since this loop starts at 1.
    for (unsigned round = 1; round < rounds; ++round) {
      hmac.Mac(u, kSha1Size, nullptr, 0, u);
      for (size_t i = 0; i < kSha1Size; ++i) t[i] ^= u[i];
    }
    const size_t take = std::min(length, kSha1Size);
    std::memcpy(out, t, take);
    out += take;
    length -= take;
  }
}

TEntryKeys DeriveKeys(std::string_view password, const TSalt& salt) {
  // 32 bytes of AES key, 32 of HMAC key and kVerifierSize (2) of verifier: 66 bytes in all.
  uint8_t material[32 + 32 + kVerifierSize];
  const tbase::ScopeGuard wipe([&] { tbase::WipeSecret(material, sizeof(material)); });
  Pbkdf2Sha1(password, salt.data(), salt.size(), kRounds, material, sizeof(material));
  TEntryKeys keys;
  std::memcpy(keys.Aes.data(), material, 32);
  std::memcpy(keys.Mac.data(), material + 32, 32);
  std::memcpy(keys.Verifier.data(), material + 64, kVerifierSize);
  return keys;
}

TSalt NewSalt() {
  TSalt salt;
#ifdef _WIN32
  const bool ok =
      BCryptGenRandom(nullptr, salt.data(), static_cast<ULONG>(salt.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
#else
  const bool ok = getrandom(salt.data(), salt.size(), 0) == static_cast<ssize_t>(salt.size());
#endif
  if (!ok) throw std::runtime_error("The system's random generator gave no salt.");
  return salt;
}

struct TEntryCipher::TState {
  mbedtls_aes_context Aes;
  mbedtls_md_context_t Mac;
  // The counter block of the next key stream block: little-endian, from 1.
  uint8_t Counter[kAesBlock] = {};
  uint8_t Stream[kAesBlock] = {};
  // Starting at kAesBlock marks the stream as used up, so the first byte that Crypt handles makes
  // a fresh block.
  size_t Used = kAesBlock;  // key stream bytes of Stream already used
};

TEntryCipher::TEntryCipher(const TEntryKeys& keys) : state_(std::make_unique<TState>()) {
  mbedtls_aes_init(&state_->Aes);
  mbedtls_md_init(&state_->Mac);
  // Counter mode encrypts in both directions.
  if (mbedtls_aes_setkey_enc(&state_->Aes, keys.Aes.data(), 256) != 0 ||
      mbedtls_md_setup(&state_->Mac, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1) != 0 ||
      mbedtls_md_hmac_starts(&state_->Mac, keys.Mac.data(), keys.Mac.size()) != 0) {
    mbedtls_aes_free(&state_->Aes);
    mbedtls_md_free(&state_->Mac);
    // Any setup failure is reported as std::bad_alloc, after both contexts are freed.
    throw std::bad_alloc();
  }
  // The counter is little-endian, so a 1 in byte 0 makes the first key stream block encrypt
  // counter 1.
  state_->Counter[0] = 1;
}

TEntryCipher::~TEntryCipher() {
  mbedtls_aes_free(&state_->Aes);
  mbedtls_md_free(&state_->Mac);
  // Wipes the whole state after the contexts are freed, including the counter and any unused key
  // stream.
  tbase::WipeSecret(state_.get(), sizeof(TState));
}

void TEntryCipher::Crypt(uint8_t* data, size_t length) {
  TState& s = *state_;
  size_t at = 0;
  while (at < length) {
    if (s.Used == kAesBlock) {
      Check(mbedtls_aes_crypt_ecb(&s.Aes, MBEDTLS_AES_ENCRYPT, s.Counter, s.Stream));
      // Little-endian increment with carry: a byte that wraps from 0xFF to 0 carries into the next
      // byte.
      for (uint8_t& byte : s.Counter) {
        if (++byte != 0) break;
      }
      s.Used = 0;
    }
    // Whole blocks at once where the piece allows.
    if (s.Used == 0 && length - at >= kAesBlock) {
      for (size_t i = 0; i < kAesBlock; ++i) data[at + i] ^= s.Stream[i];
      at += kAesBlock;
      s.Used = kAesBlock;
      continue;
    }
    data[at++] ^= s.Stream[s.Used++];
  }
}

void TEntryCipher::Encrypt(uint8_t* data, size_t length) {
  Crypt(data, length);
  // The MAC covers the ciphertext, so it is updated after encrypting in place.
  Check(mbedtls_md_hmac_update(&state_->Mac, data, length));
}

void TEntryCipher::Decrypt(uint8_t* data, size_t length) {
  // Before decrypting in place, while data still holds the ciphertext that the MAC covers.
  Check(mbedtls_md_hmac_update(&state_->Mac, data, length));
  Crypt(data, length);
}

std::array<uint8_t, kAuthSize> TEntryCipher::Finish() {
  uint8_t full[kSha1Size];
  const tbase::ScopeGuard wipe([&] { tbase::WipeSecret(full, sizeof(full)); });
  // Finishes the HMAC context, so a further call has no valid state to work from.
  Check(mbedtls_md_hmac_finish(&state_->Mac, full));
  std::array<uint8_t, kAuthSize> code;
  // Keeps only the first kAuthSize (10) of the 20 HMAC bytes.
  std::memcpy(code.data(), full, kAuthSize);
  return code;
}

bool SameCode(const uint8_t* a, const uint8_t* b, size_t length) {
  uint8_t difference = 0;
  // Every byte pair is XORed and ORed in with no early exit, so the time depends only on length.
  for (size_t i = 0; i < length; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace kestrelle::winzipaes
