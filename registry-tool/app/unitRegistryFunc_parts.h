// What the hive engine's two files share: the security descriptors that they make, and the
// folder path rule. Not for use outside unitRegistryFunc.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <string>

#include "sysutils.h"

namespace tessa::detail {

// A security descriptor made from its text form, freed with the object.
class TDescriptor {
 public:
  explicit TDescriptor(const wchar_t* text) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor_, nullptr)) {
      DWORD error = GetLastError();
      throw fw::EOSError(L"Error: " + fw::SysErrorMessage(error), error);
    }
  }
  ~TDescriptor() { LocalFree(descriptor_); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Tells the descriptor observer of the tests what a file or folder is being created with.
void Observe(const std::wstring& path, const TDescriptor& descriptor);

std::wstring WithoutTrailingBackslash(std::wstring path);

}  // namespace tessa::detail
