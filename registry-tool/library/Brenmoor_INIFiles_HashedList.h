// The hashed string lists that hold the sections and lines of the in-memory INI file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// Hash of texts to list positions; among equal keys the one added last is found first.
class TStringHash {
 public:
  explicit TStringHash(size_t size = 256);
  virtual ~TStringHash();
  TStringHash(const TStringHash&) = delete;
  TStringHash& operator=(const TStringHash&) = delete;

  void Add(const std::wstring& key, int32_t value);
  void Clear();
  // -1 when the key is missing.
  int32_t ValueOf(const std::wstring& key) const;
  virtual uint32_t HashOf(const std::wstring& key) const;

 private:
  struct Item {
    std::unique_ptr<Item> next;
    std::wstring key;
    int32_t value;
  };
  std::vector<std::unique_ptr<Item>> buckets_;
};

// A string list whose whole-line and name searches go through hashes that are rebuilt, in full,
// at the first search after any change. Each entry may own a child list (the sections of an INI
// file own their lines that way).
class THashedStringList {
 public:
  THashedStringList() = default;
  THashedStringList(const THashedStringList&) = delete;
  THashedStringList& operator=(const THashedStringList&) = delete;

  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);

  size_t Count() const { return items_.size(); }
  const std::wstring& operator[](size_t index) const { return items_.at(index).text; }
  void Put(size_t index, const std::wstring& text);
  THashedStringList* Objects(size_t index) const { return items_.at(index).object.get(); }
  // The text before the first equals sign; empty for a line without one.
  std::wstring Names(size_t index) const;

  size_t Add(const std::wstring& text);
  size_t AddObject(const std::wstring& text, std::unique_ptr<THashedStringList> object);
  void Insert(size_t index, const std::wstring& text);
  void Delete(size_t index);
  void Clear();
  std::vector<std::wstring> Texts() const;

  // Position of the last line equal to the text (upper-cased by the user's locale unless the
  // list is case-sensitive); -1 when none.
  int32_t IndexOf(const std::wstring& text);
  // Position of the last line whose name equals the text; lines without an equals sign have none.
  int32_t IndexOfName(const std::wstring& name);

 private:
  struct Entry {
    std::wstring text;
    std::unique_ptr<THashedStringList> object;
  };
  void Changed();
  std::wstring HashKey(const std::wstring& text) const;

  std::vector<Entry> items_;
  bool caseSensitive_ = false;
  std::unique_ptr<TStringHash> valueHash_;
  std::unique_ptr<TStringHash> nameHash_;
  bool valueHashValid_ = false;
  bool nameHashValid_ = false;
};

}  // namespace kx
