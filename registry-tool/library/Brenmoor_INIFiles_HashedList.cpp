// The hashed string lists that hold the sections and lines of the in-memory INI file. Builds natively.
#include "Brenmoor_INIFiles_HashedList.h"

#include <algorithm>

#include "Brenmoor_INIFiles_Encoding.h"
#include "Brenmoor_INIFiles_Platform.h"

namespace kx {

// A size of zero becomes one bucket, so the modulo in Add and ValueOf never divides by zero.
TStringHash::TStringHash(size_t size) : buckets_(size == 0 ? 1 : size) {}

TStringHash::~TStringHash() {
  Clear();
}

// Rotates left by two bits, then XORs the code unit. For "AB": 0x41, rotated to 0x104, XOR 0x42
// gives 0x146. CodeUnit keeps the hash equal on both wchar_t widths.
uint32_t TStringHash::HashOf(const std::wstring& key) const {
  uint32_t hash = 0;
  for (wchar_t c : key) hash = ((hash << 2) | (hash >> 30)) ^ inifile::CodeUnit(c);
  return hash;
}

// A new item goes to the head of its chain, so of several equal keys ValueOf finds the one added
// last.
void TStringHash::Add(const std::wstring& key, int32_t value) {
  auto& head = buckets_[HashOf(key) % buckets_.size()];
  auto item = std::make_unique<Item>();
  item->key = key;
  item->value = value;
  item->next = std::move(head);
  head = std::move(item);
}

void TStringHash::Clear() {
  // Unlinked one by one: a chain of many equal keys would otherwise be freed recursively.
  for (auto& head : buckets_) {
    while (head) head = std::move(head->next);
  }
}

int32_t TStringHash::ValueOf(const std::wstring& key) const {
  for (const Item* item = buckets_[HashOf(key) % buckets_.size()].get(); item; item = item->next.get()) {
    if (item->key == key) return item->value;
  }
  // -1 marks a key that is absent.
  return -1;
}

// Any change drops both hashes; the next lookup rebuilds them.
void THashedStringList::Changed() {
  valueHashValid_ = false;
  nameHashValid_ = false;
}

// The case rule changes every hash key, so both hashes go stale.
void THashedStringList::SetCaseSensitive(bool value) {
  caseSensitive_ = value;
  Changed();
}

void THashedStringList::Put(size_t index, const std::wstring& text) {
  // at throws std::out_of_range for a bad index.
  items_.at(index).text = text;
  Changed();
}

std::wstring THashedStringList::Names(size_t index) const {
  const std::wstring& text = items_.at(index).text;
  size_t eq = text.find(L'=');
  return eq == std::wstring::npos ? std::wstring() : text.substr(0, eq);
}

size_t THashedStringList::Add(const std::wstring& text) {
  return AddObject(text, nullptr);
}

size_t THashedStringList::AddObject(const std::wstring& text, std::unique_ptr<THashedStringList> object) {
  items_.push_back({text, std::move(object)});
  Changed();
  return items_.size() - 1;
}

// An index past the end appends.
void THashedStringList::Insert(size_t index, const std::wstring& text) {
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), Entry{text, nullptr});
  Changed();
}

void THashedStringList::Delete(size_t index) {
  // An index out of range is ignored.
  if (index >= items_.size()) return;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  Changed();
}

void THashedStringList::Clear() {
  items_.clear();
  Changed();
}

std::vector<std::wstring> THashedStringList::Texts() const {
  std::vector<std::wstring> out;
  out.reserve(items_.size());
  for (const auto& e : items_) out.push_back(e.text);
  return out;
}

namespace {

// The hash is kept once made: a rebuild reuses its buckets.
void EmptyHash(std::unique_ptr<TStringHash>& hash) {
  if (hash) {
    hash->Clear();
  } else {
    hash = std::make_unique<TStringHash>(256);
  }
}

}  // namespace

std::wstring THashedStringList::HashKey(const std::wstring& text) const {
  return caseSensitive_ ? text : inifile::platform::UpperCase(text);
}

// Rebuilds over every item in index order. Since later items sit at the chain heads, the highest
// index among equal texts is returned. Without case sensitivity, keys are upper-cased first.
int32_t THashedStringList::IndexOf(const std::wstring& text) {
  if (!valueHashValid_) {
    EmptyHash(valueHash_);
    for (size_t i = 0; i < items_.size(); ++i) valueHash_->Add(HashKey(items_[i].text), static_cast<int32_t>(i));
    valueHashValid_ = true;
  }
  return valueHash_->ValueOf(HashKey(text));
}

int32_t THashedStringList::IndexOfName(const std::wstring& name) {
  if (!nameHashValid_) {
    EmptyHash(nameHash_);
    for (size_t i = 0; i < items_.size(); ++i) {
      size_t eq = items_[i].text.find(L'=');
      // Only lines with '=' are indexed, by the text before the first '='.
      if (eq != std::wstring::npos) nameHash_->Add(HashKey(items_[i].text.substr(0, eq)), static_cast<int32_t>(i));
    }
    nameHashValid_ = true;
  }
  return nameHash_->ValueOf(HashKey(name));
}

}  // namespace kx
