// Readers of "profiles.ini" and "registry.dat"; builds natively.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "ansistr.h"
#include "initext.h"
#include "profiles.h"
#include "stringrules.h"

namespace kestrelle {

std::vector<TProfilesIniEntry> ReadProfilesIni(std::string_view text) {
  TIniText ini(text);
  std::vector<TProfilesIniEntry> entries;
  for (int n = 0;; ++n) {
    const std::string section = "Profile" + std::to_string(n);
    if (!ini.SectionExists(section)) break;
    if (!ini.ValueExists(section, "name") || !ini.ValueExists(section, "path")) continue;
    entries.push_back({TPath::FromUtf8(ini.ReadString(section, "name", "")),
                       TPath::FromUtf8(ini.ReadString(section, "path", "")),
                       ini.ReadInteger(section, "IsRelative", 0)});
  }
  return entries;
}

std::vector<Profil> WizardProfilesFromIni(std::string_view text, const TPath& rootDir) {
  std::vector<Profil> nodes;
  for (const auto& entry : ReadProfilesIni(text)) {
    TPath path = entry.Path;
    if ((entry.IsRelative & 0xFF) != 0) path = rootDir + ReplaceAll(path, "/", "\\");
    nodes.push_back({entry.Name, path});
  }
  return nodes;
}

std::vector<TAppProfile> AppProfilesFromIni(std::string_view text, const TPath& iniFile) {
  const TPath folder = ExtractFilePath(iniFile);
  std::vector<TAppProfile> profiles;
  for (const auto& entry : ReadProfilesIni(text)) {
    const TPath& path = entry.Path;
    if (entry.IsRelative == 1) {
      profiles.emplace_back(entry.Name, path, folder + ReplaceAll(path, "/", "\\") + "\\");
    } else {
      profiles.emplace_back(entry.Name, ReplaceFirst(path, folder, ""), path + "\\");
    }
  }
  return profiles;
}

std::string ReadRegistryText(std::string_view data, uint64_t offset, uint64_t count) {
  std::string text;
  if (offset >= data.size()) return text;
  const uint64_t end = std::min<uint64_t>(data.size(), offset + std::min<uint64_t>(count, data.size()));
  for (uint64_t i = offset; i < end; ++i) {
    if (data[i] != '\0') text += data[i];
  }
  return text;
}

namespace {

// Fields of a record, by their distance from its start.
constexpr uint32_t kNameOffset = 4;
constexpr uint32_t kNext = 12;
constexpr uint32_t kFirstChild = 16;
constexpr uint32_t kFirstValue = 20;

class DatFile {
 public:
  explicit DatFile(std::string_view data) : data_(data) {}

  // False when the four bytes do not all lie inside the file.
  bool Number(uint64_t at, uint32_t& value) const {
    if (at + 4 > data_.size()) return false;
    unsigned char b[4];
    std::memcpy(b, data_.data() + at, 4);
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
            (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  // A link that must lead to a record: 0 and links outside the file fail.
  bool Link(uint32_t record, uint32_t field, uint32_t& value) const {
    return record != 0 && Number(static_cast<uint64_t>(record) + field, value) && value != 0;
  }
  size_t Size() const { return data_.size(); }

 private:
  std::string_view data_;
};

}  // namespace

std::vector<TRegistryDatProfile> ReadRegistryDat(std::string_view data) {
  std::vector<TRegistryDatProfile> profiles;
  DatFile file(data);
  uint32_t root = 0, top = 0, users = 0, holder = 0, named = 0, record = 0;
  if (!file.Number(12, root) || !file.Link(root, kFirstChild, top) || !file.Link(top, kNext, users) ||
      !file.Link(users, kFirstChild, holder) || !file.Number(holder, named) || !file.Link(named, kFirstChild, record)) {
    return profiles;
  }
  std::unordered_set<uint32_t> seen;
  // Each profile's name and value text have bytes of their own in a well-formed file, so together
  // they never come to more than the file's size. Damaged links can make thousands of records claim
  // the same far-away bytes, and scanning those again for every record would take hours; a walk
  // whose texts would outgrow the file stops, which keeps the work in proportion to the file.
  uint64_t unclaimed = file.Size();
  while (record != 0) {
    if (!seen.insert(record).second) break;
    uint32_t nameAt = 0, next = 0, valueAt = 0;
    if (!file.Number(uint64_t{record} + kNameOffset, nameAt) || !file.Number(uint64_t{record} + kNext, next) ||
        !file.Number(uint64_t{record} + kFirstValue, valueAt)) {
      break;
    }
    // The name runs up to the record, and the values' text from the record to its first value.
    if (nameAt > record || valueAt <= record || valueAt > file.Size()) break;
    if (record - nameAt > unclaimed) break;
    unclaimed -= record - nameAt;
    const uint64_t lowest = std::max<uint64_t>(record, valueAt > unclaimed ? valueAt - unclaimed : 0);
    uint64_t start = valueAt;
    bool found = false;
    while (start > lowest) {
      --start;
      uint32_t number = 0;
      if (file.Number(start, number) && number == record) {
        found = true;
        break;
      }
    }
    if (!found) break;
    unclaimed -= valueAt - start;
    const std::string name = ReadRegistryText(data, nameAt, record - nameAt);
    const std::string values = ReadRegistryText(data, start, valueAt - start);
    const size_t directory = values.find("directory");
    std::string path = directory != std::string::npos ? values.substr(directory + 9)
                                                      : (values.size() > 11 ? values.substr(11) : std::string());
    profiles.push_back({TPath::FromUtf8(name), TPath::FromUtf8(path)});
    record = next;
  }
  return profiles;
}

std::vector<TAppProfile> AppProfilesFromRegistryDat(std::string_view data, const TPath& datFile) {
  const TPath folder = ExtractFilePath(datFile);
  std::vector<TAppProfile> profiles;
  for (const auto& p : ReadRegistryDat(data)) profiles.emplace_back(p.Name, ReplaceFirst(p.Path, folder, ""), p.Path);
  return profiles;
}

const TAppProfile* TMozApp::FindProfile(std::string_view query, const TNameFold& fold) const {
  if (!Profiles || query.empty()) return nullptr;
  const std::string folded = fold(query);
  const TAppProfile* match = nullptr;
  for (const auto& profile : *Profiles) {
    if (Contains(fold(profile.GetName().Utf8()), folded)) match = &profile;
  }
  return match;
}

TMozApp* TMozManager::FindApp(std::string_view query) const {
  const std::string lowered = tbase::LowerAZ(query);
  TMozApp* match = nullptr;
  for (const auto& app : Apps) {
    if (Contains(app->GetShortName(), lowered)) match = app.get();
  }
  return match;
}

}  // namespace kestrelle
