// WinZip AES encryption of zip entries (AE-2, AES-256), as other zip tools read and write it: the
// entry's data is a salt and a password verifier, the compressed data encrypted with AES in counter
// mode, and an authentication code of the encrypted data. Each entry has a salt of its own, from
// which the password gives that entry's keys. Separate objects may be used on separate threads at
// once; one object belongs to one thread at a time. A failed call of mbed TLS raises std::bad_alloc
// when a cipher cannot be set up and std::runtime_error otherwise; a cipher that raised is of no
// further use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kestrelle::winzipaes {

constexpr size_t kSaltSize = 16;
constexpr size_t kVerifierSize = 2;
// What comes before the encrypted data: the salt, then the verifier.
constexpr size_t kHeaderSize = kSaltSize + kVerifierSize;
// What comes after it: the authentication code.
constexpr size_t kAuthSize = 10;
// The number the zip format gives the method (in the extra field 0x9901).
constexpr uint16_t kStrengthAes256 = 3;

using TSalt = std::array<uint8_t, kSaltSize>;

// One entry's keys, as the password and its salt give them (PBKDF2 with HMAC-SHA1, 1000 rounds).
// Wiped when it goes.
struct TEntryKeys {
  std::array<uint8_t, 32> Aes{};
  std::array<uint8_t, 32> Mac{};
  std::array<uint8_t, kVerifierSize> Verifier{};
  TEntryKeys() = default;
  TEntryKeys(const TEntryKeys&) = default;
  TEntryKeys& operator=(const TEntryKeys&) = default;
  ~TEntryKeys();
};

// About a millisecond of work: the format makes guessing passwords slow this way.
TEntryKeys DeriveKeys(std::string_view password, const TSalt& salt);

// PBKDF2 with HMAC-SHA1, which DeriveKeys uses; out receives length bytes.
void Pbkdf2Sha1(std::string_view password, const uint8_t* salt, size_t saltLength, unsigned rounds, uint8_t* out,
                size_t length);

// A salt from the system's random generator; raises std::runtime_error when it has none to give.
TSalt NewSalt();

// The counter-mode cipher and the authentication code of one entry's data, in order.
class TEntryCipher {
 public:
  explicit TEntryCipher(const TEntryKeys& keys);
  TEntryCipher(const TEntryCipher&) = delete;
  TEntryCipher& operator=(const TEntryCipher&) = delete;
  ~TEntryCipher();

  // The data of the entry in order, piece after piece, of any lengths; in place.
  void Encrypt(uint8_t* data, size_t length);
  void Decrypt(uint8_t* data, size_t length);
  // The authentication code of all the encrypted data so far; once, after the last piece.
  std::array<uint8_t, kAuthSize> Finish();

 private:
  struct TState;
  void Crypt(uint8_t* data, size_t length);
  std::unique_ptr<TState> state_;
};

// Compares two codes in a time that does not tell where they differ.
bool SameCode(const uint8_t* a, const uint8_t* b, size_t length);

}  // namespace kestrelle::winzipaes
