/*
 * Binds a system library by name: the constructor takes the module already in the process or loads
 * it from the system folder, then resolves each listed export into a name and address pair. Export
 * looks a name up in those pairs, and Unload frees only a module this binding loaded.
 */
#include "kx_binding.h"

#include <cstdint>
#include <cstring>

#include "sysutils.h"

namespace kx {

namespace {

std::wstring SystemFolderPath(const std::wstring& name) {
  UINT size = GetSystemDirectoryW(nullptr, 0);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  UINT length = GetSystemDirectoryW(folder.data(), size);
  // A length at or above the queried size means the folder did not fit in the buffer.
  if (length == 0 || length >= size) return {};
  folder.resize(length);
  if (folder.back() != L'\\') folder += L'\\';
  return folder + name;
}

std::wstring LowerHex(uintptr_t value) {
  std::wstring digits;
  do {
    // Digits are put in front, least significant first: 0x1a2b gives "1a2b", and the do-while
    // gives "0" for zero.
    digits.insert(digits.begin(), L"0123456789abcdef"[value % 16]);
    value /= 16;
  } while (value != 0);
  return digits;
}

}  // namespace

TBLibraryBinding::TBLibraryBinding(const wchar_t* name, std::span<const char* const> exports) : name_(name) {
  handle_ = GetModuleHandleW(name);
  loadedHere_ = handle_ == nullptr;
  if (loadedHere_) {
    const std::wstring path = SystemFolderPath(name_);
    if (!path.empty()) loaded_.reset(LoadLibraryW(path.c_str()));
    handle_ = loaded_.get();
  }
  // A failed load leaves nothing that this binding could free.
  if (handle_ == nullptr) loadedHere_ = false;
  exports_.reserve(exports.size());
  for (const char* exportName : exports) {
    // The names are kept as the caller's pointers, so their strings must outlive the binding.
    exports_.emplace_back(exportName, handle_ != nullptr ? GetProcAddress(handle_, exportName) : nullptr);
  }
}

FARPROC TBLibraryBinding::Export(const char* name) const {
  for (const auto& [exportName, address] : exports_) {
    // Names are compared by content, not by pointer.
    if (std::strcmp(exportName, name) == 0) return address;
  }
  return nullptr;
}

size_t TBLibraryBinding::ResolvedCount() const {
  size_t count = 0;
  for (const auto& entry : exports_) {
    if (entry.second != nullptr) ++count;
  }
  return count;
}

void TBLibraryBinding::Unload() {
  if (!loaded_) return;
  // Freed here rather than by reset(), which could not tell of a failure. A library that could not
  // be freed stays held, and the binding's end tries once more.
  if (!FreeLibrary(loaded_.get())) {
    const auto handle = reinterpret_cast<uintptr_t>(GetModuleHandleW(name_.c_str()));
    throw fw::Exception(L"Unload Error: " + name_ + L" - 0x" + LowerHex(handle));
  }
  // Released only after a successful free, so that the owner does not free the module a second
  // time.
  loaded_.release();
  handle_ = nullptr;
  for (auto& entry : exports_) entry.second = nullptr;
}

}  // namespace kx
