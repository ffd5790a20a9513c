// System Restore points through "SRCLIENT.DLL", which exists only on Windows versions that have
// System Restore; a library that cannot be loaded means restore points are not supported.
//
// Every caller pairs one LoadRestorePointApi with one FreeRestorePointApi, whatever the load
// returned. The state is process-wide and has no lock: the callers never overlap.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

// True when the library and both of its exports SRSetRestorePointW and SRRemoveRestorePoint are
// there. Only SRSetRestorePointW is ever called. A library that loaded without its exports stays
// loaded until FreeRestorePointApi.
bool LoadRestorePointApi();

// Frees the library and forgets it and its exports; harmless when nothing is loaded.
void FreeRestorePointApi();

// Begins a restore point described by the first 255 characters of description. Stores the
// service's sequence number in sequence, also on failure. Returns 0 on success, otherwise a
// system error code: the service's status, or, when a failed call left that status at 0, the
// thread's last error or else ERROR_GEN_FAILURE. ERROR_PROC_NOT_FOUND when the library is not
// loaded.
uint32_t BeginRestorePoint(int64_t& sequence, const std::wstring& description);

// Ends the restore point with that sequence number; results as for BeginRestorePoint.
uint32_t EndRestorePoint(int64_t sequence);

// How the client reaches the library. The real one loads it from the system folder; tests
// inject their own, because under Wine every request fails and SRRemoveRestorePoint crashes.
struct TRestorePointLibrary {
  std::function<HMODULE(const std::wstring& path)> Load;
  std::function<FARPROC(HMODULE module, const char* name)> Resolve;
  std::function<void(HMODULE module)> Free;
};
// An empty Load restores the real library.
void SetRestorePointLibraryForTesting(TRestorePointLibrary library);

}  // namespace kx
