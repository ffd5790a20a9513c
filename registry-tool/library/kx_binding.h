// A system library bound by name, with the addresses of a list of its exports.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "handleowners.h"

namespace kx {

class TBLibraryBinding {
 public:
  // Takes the process's copy of the library when it has one; otherwise loads the library from
  // the system folder, never from the program's or the current folder, where a planted copy
  // could lie. A missing library or export leaves its handle or address empty.
  TBLibraryBinding(const wchar_t* name, std::span<const char* const> exports);
  TBLibraryBinding(const TBLibraryBinding&) = delete;
  TBLibraryBinding& operator=(const TBLibraryBinding&) = delete;

  const std::wstring& Name() const { return name_; }
  HMODULE Handle() const { return handle_; }
  // The process did not have the library, and this binding loaded it.
  bool LoadedHere() const { return loadedHere_; }
  // The address of an export of the list; nullptr when missing or not in the list.
  FARPROC Export(const char* name) const;
  size_t ResolvedCount() const;

  // Frees the library when this binding loaded it and clears the handle. Throws fw::Exception
  // "Unload Error: <name> - 0x<handle>" when it cannot be freed; the handle is the one that the
  // process reports for the name at that moment.
  void Unload();

 private:
  std::wstring name_;
  // The process's copy or the one loaded here.
  HMODULE handle_ = nullptr;
  bool loadedHere_ = false;
  // Holds handle_ while this binding has loaded it and not unloaded it, so that the binding's end
  // frees it; a failure to free it there is ignored.
  tbase::ModuleHandle loaded_;
  std::vector<std::pair<const char*, FARPROC>> exports_;
};

}  // namespace kx
