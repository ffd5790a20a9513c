// Hand-made "registry.dat" files for the tests; header-only, so that it builds natively as well.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrelle::test {

class TDatBuilder {
 public:
  TDatBuilder();

  // A record of 24 bytes after its name; returns its offset.
  uint32_t AddRecord(const std::string& name);
  // A profile record with a value text "directory" + path, followed by its first value record.
  uint32_t AddProfile(const std::string& name, const std::string& path);
  void Set(uint64_t at, uint32_t value);
  uint32_t Get(uint64_t at) const;
  void SetRoot(uint32_t record) { Set(12, record); }
  const std::string& Bytes() const { return data_; }
  std::string& Bytes() { return data_; }

 private:
  std::string data_;
};

// A well-formed file: the fixed chain from the root to the profiles, then the profiles linked in
// order. Their record offsets are returned in profileRecords.
std::string BuildRegistryDat(const std::vector<std::pair<std::string, std::string>>& profiles,
                             std::vector<uint32_t>* profileRecords = nullptr, TDatBuilder* builder = nullptr);

inline constexpr uint32_t kNameField = 4;
inline constexpr uint32_t kNextField = 12;
inline constexpr uint32_t kChildField = 16;
inline constexpr uint32_t kValueField = 20;

inline TDatBuilder::TDatBuilder() : data_(16, '\0') {
  data_.replace(0, 4, "REGD");
}

inline void TDatBuilder::Set(uint64_t at, uint32_t value) {
  if (data_.size() < at + 4) data_.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline uint32_t TDatBuilder::Get(uint64_t at) const {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(data_[at + i])) << (8 * i);
  return value;
}

inline uint32_t TDatBuilder::AddRecord(const std::string& name) {
  const auto nameAt = static_cast<uint32_t>(data_.size());
  data_ += name;
  data_ += '\0';
  const auto record = static_cast<uint32_t>(data_.size());
  data_.append(24, '\0');
  Set(record, record);
  Set(record + kNameField, nameAt);
  return record;
}

inline uint32_t TDatBuilder::AddProfile(const std::string& name, const std::string& path) {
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

inline std::string BuildRegistryDat(const std::vector<std::pair<std::string, std::string>>& profiles,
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
