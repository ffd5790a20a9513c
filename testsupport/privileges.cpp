/*
 * Answers privilege questions by reading this process token's privilege list and matching its
 * entries by LUID.
 */
#include "testsupport/privileges.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "handleowners.h"

namespace tessatest {

namespace {

// The attributes of the privilege in this process's token; none when the token lacks it.
std::optional<DWORD> PrivilegeAttributes(const wchar_t* name) {
  LUID luid{};
  // A name the system does not know counts as not held.
  if (!LookupPrivilegeValueW(nullptr, name, &luid)) return std::nullopt;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  tbase::KernelHandle token(raw);
  DWORD size = 0;
  // This first call only reports the buffer size needed; a size of zero means it failed, and the
  // privilege then counts as not held.
  GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size)) return std::nullopt;
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
    // LUIDs are compared by both halves; the matching entry's attributes carry
    // SE_PRIVILEGE_ENABLED when it is on.
    if (entry.Luid.LowPart == luid.LowPart && entry.Luid.HighPart == luid.HighPart) return entry.Attributes;
  }
  return std::nullopt;
}

}  // namespace

bool PrivilegeHeld(const wchar_t* name) {
  return PrivilegeAttributes(name).has_value();
}

bool PrivilegeEnabled(const wchar_t* name) {
  const auto attributes = PrivilegeAttributes(name);
  return attributes && (*attributes & SE_PRIVILEGE_ENABLED) != 0;
}

}  // namespace tessatest
