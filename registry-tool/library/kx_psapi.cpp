/*
 * Keeps one process-wide, optional binding of psapi.dll and its named exports. InitializePsapi
 * creates it once, FinalizePsapi unloads it and clears it, and the two queries only report on it.
 */
#include "kx_psapi.h"

#include <optional>

namespace kx {

namespace {

const char* const kExports[] = {
    "EnumProcesses",
    "EnumProcessModules",
    "GetModuleBaseNameA",
    "GetModuleFileNameExA",
    "GetModuleInformation",
    "EmptyWorkingSet",
    "QueryWorkingSet",
    "InitializeProcessForWsWatch",
    "GetWsChanges",
    "GetMappedFileNameA",
    "EnumDeviceDrivers",
    "GetDeviceDriverBaseNameA",
    "GetDeviceDriverFileNameA",
    "GetProcessMemoryInfo",
};

// A function-local static, so the binding starts out empty on first use and lives until the
// process ends.
std::optional<TBLibraryBinding>& Binding() {
  static std::optional<TBLibraryBinding> binding;
  return binding;
}

}  // namespace

void InitializePsapi() {
  if (!Binding()) Binding().emplace(L"psapi.dll", kExports);
}

void FinalizePsapi() {
  if (!Binding()) return;
  Binding()->Unload();
  // Cleared only after Unload returns. If Unload throws, the binding stays, and a later
  // FinalizePsapi tries again.
  Binding().reset();
}

const TBLibraryBinding* PsapiBinding() {
  return Binding() ? &*Binding() : nullptr;
}

bool PsapiBound() {
  return Binding() && Binding()->Handle() != nullptr && Binding()->Export("EnumProcesses") != nullptr;
}

}  // namespace kx
