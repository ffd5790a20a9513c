// Hand-made "registry.dat" files for the tests.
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

}  // namespace kestrelle::test
