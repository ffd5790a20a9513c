// Test support that builds natively: hand-made "registry.dat" files.
#include "datbuilder.h"

namespace kestrelle::test {

// The buffer starts as 16 zero bytes with the four-byte tag at offset 0, and SetRoot writes the
// root's offset at byte 12 of this header, so no record can sit at offset 0.
TDatBuilder::TDatBuilder() : data_(16, '\0') {
  data_.replace(0, 4, "REGD");
}

// Stores value little-endian and first grows the buffer with zeros if the four bytes run past its
// end; e.g. Set(20, 0x01020304) on a 16-byte buffer grows it to 24 bytes and puts 04 03 02 01 at
// 20..23.
void TDatBuilder::Set(uint64_t at, uint32_t value) {
  if (data_.size() < at + 4) data_.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads back the little-endian word that Set stores; unlike Set it never grows the buffer, so at +
// 4 must stay within it.
uint32_t TDatBuilder::Get(uint64_t at) const {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(data_[at + i])) << (8 * i);
  return value;
}

// The zero-terminated name comes first and the 24-byte record right after it; the record's first
// word is its own offset and kNameField points back at the name.
uint32_t TDatBuilder::AddRecord(const std::string& name) {
  const auto nameAt = static_cast<uint32_t>(data_.size());
  data_ += name;
  data_ += '\0';
  const auto record = static_cast<uint32_t>(data_.size());
  data_.append(24, '\0');
  Set(record, record);
  Set(record + kNameField, nameAt);
  return record;
}

uint32_t TDatBuilder::AddProfile(const std::string& name, const std::string& path) {
  const uint32_t record = AddRecord(name);
  data_ += "directory";
  data_ += '\0';
  data_ += path;
  data_ += '\0';
  const auto value = static_cast<uint32_t>(data_.size());
  data_.append(24, '\0');
  Set(value, value);
  Set(record + kValueField, value);
  return record;
}

// When builder is given the records go into it, so a test can patch the file with Get and Set
// afterwards; otherwise a local builder is used.
std::string BuildRegistryDat(const std::vector<std::pair<std::string, std::string>>& profiles,
                             std::vector<uint32_t>* profileRecords, TDatBuilder* builder) {
  TDatBuilder local;
  TDatBuilder& b = builder != nullptr ? *builder : local;
  const uint32_t root = b.AddRecord("");
  const uint32_t common = b.AddRecord("Common");
  const uint32_t users = b.AddRecord("Users");
  const uint32_t holder = b.AddRecord("CurrentProfile");
  b.SetRoot(root);
  b.Set(root + kChildField, common);
  b.Set(common + kNextField, users);
  b.Set(users + kChildField, holder);
  // 0 means no profile has been linked yet, which works because no record starts at offset 0; the
  // first profile hangs under the holder's child field and each later one from the previous one's
  // next field.
  uint32_t previous = 0;
  for (const auto& [name, path] : profiles) {
    const uint32_t record = b.AddProfile(name, path);
    if (previous == 0) {
      b.Set(holder + kChildField, record);
    } else {
      b.Set(previous + kNextField, record);
    }
    if (profileRecords != nullptr) profileRecords->push_back(record);
    previous = record;
  }
  return b.Bytes();
}

}  // namespace kestrelle::test
