/*
 * Creates System Restore points by calling SRSetRestorePointW from SRCLIENT.DLL.
 * LoadRestorePointApi loads the library and resolves its exports into one function-local static
 * state; Begin and End then call the export with BEGIN_SYSTEM_CHANGE and END_SYSTEM_CHANGE and
 * turn its answer into a single error code. Loading, resolving and freeing go through test hooks
 * when any are injected.
 */
#include "RestorePointClient.h"

#include <srrestoreptapi.h>

#include <algorithm>
#include <utility>

namespace kx {

namespace {

using SetRestorePointFn = BOOL(WINAPI*)(PRESTOREPOINTINFOW, PSTATEMGRSTATUS);

struct ClientState {
  HMODULE library = nullptr;
  SetRestorePointFn setRestorePoint = nullptr;
  FARPROC removeRestorePoint = nullptr;
  TRestorePointLibrary injected;
};

// Created on first use and kept for the life of the process.
ClientState& State() {
  static ClientState state;
  return state;
}

// Loaded from the system folder by full path: by bare name the search order would also take a
// planted copy from the program's folder.
std::wstring SystemLibraryPath() {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // A result of MAX_PATH or more is the size that was needed, so the folder was not written; the
  // empty path then makes the real loader return nullptr.
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  return std::wstring(folder, n) + L"\\SRCLIENT.DLL";
}

HMODULE LoadLibraryAt(const std::wstring& path) {
  // An injected Load receives the path as it is, even an empty one.
  if (State().injected.Load) return State().injected.Load(path);
  return path.empty() ? nullptr : LoadLibraryW(path.c_str());
}

FARPROC Resolve(HMODULE module, const char* name) {
  if (State().injected.Resolve) return State().injected.Resolve(module, name);
  return GetProcAddress(module, name);
}

void FreeLibraryAt(HMODULE module) {
  if (State().injected.Free) {
    State().injected.Free(module);
  } else {
    FreeLibrary(module);
  }
}

uint32_t SetRestorePoint(RESTOREPOINTINFOW& info, STATEMGRSTATUS& status) {
  // Cleared first, so that an error left over from an earlier call is not reported for this one.
  SetLastError(ERROR_SUCCESS);
  if (State().setRestorePoint(&info, &status)) return 0;
  // A failed request must never read as success, even from a service that left the status at 0.
  if (status.nStatus != 0) return status.nStatus;
  DWORD lastError = GetLastError();
  // Example: a failed call with status 0 and last error 0 gives ERROR_GEN_FAILURE.
  return lastError != 0 ? lastError : ERROR_GEN_FAILURE;
}

}  // namespace

void SetRestorePointLibraryForTesting(TRestorePointLibrary library) {
  // Each hook that is left empty falls back to its real system call on its own.
  State().injected = std::move(library);
}

bool LoadRestorePointApi() {
  ClientState& state = State();
  state.library = LoadLibraryAt(SystemLibraryPath());
  if (state.library == nullptr) return false;
  state.setRestorePoint =
      reinterpret_cast<SetRestorePointFn>(reinterpret_cast<void (*)()>(Resolve(state.library, "SRSetRestorePointW")));
  if (state.setRestorePoint == nullptr) return false;
  state.removeRestorePoint = Resolve(state.library, "SRRemoveRestorePoint");
  return state.removeRestorePoint != nullptr;
}

void FreeRestorePointApi() {
  ClientState& state = State();
  if (state.library != nullptr) FreeLibraryAt(state.library);
  state.library = nullptr;
  state.setRestorePoint = nullptr;
  state.removeRestorePoint = nullptr;
}

uint32_t BeginRestorePoint(int64_t& sequence, const std::wstring& description) {
  if (State().setRestorePoint == nullptr) return ERROR_PROC_NOT_FOUND;
  RESTOREPOINTINFOW info{};
  info.dwEventType = BEGIN_SYSTEM_CHANGE;
  info.dwRestorePtType = APPLICATION_INSTALL;
  info.llSequenceNumber = 0;
  // At most MAX_DESC_W - 1 characters are copied; the rest of the zeroed array stays zero and
  // terminates the description.
  size_t length = std::min<size_t>(description.size(), MAX_DESC_W - 1);
  std::copy_n(description.data(), length, info.szDescription);
  STATEMGRSTATUS status{};
  uint32_t result = SetRestorePoint(info, status);
  // Copied even on failure, when it is whatever the service left in the status.
  sequence = status.llSequenceNumber;
  return result;
}

uint32_t EndRestorePoint(int64_t sequence) {
  if (State().setRestorePoint == nullptr) return ERROR_PROC_NOT_FOUND;
  RESTOREPOINTINFOW info{};
  info.dwEventType = END_SYSTEM_CHANGE;
  info.dwRestorePtType = APPLICATION_INSTALL;
  info.llSequenceNumber = sequence;
  STATEMGRSTATUS status{};
  return SetRestorePoint(info, status);
}

}  // namespace kx
