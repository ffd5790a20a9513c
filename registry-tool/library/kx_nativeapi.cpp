/*
 * Keeps one optional NTDLL.DLL binding, created by InitializeNativeApi on the NT platform only and
 * dropped by FinalizeNativeApi. NativeApiBinding and NativeApiBound read it, so they report
 * nothing until initialisation and again after finalisation. A later InitializeNativeApi binds
 * anew. Fixed name tables are handed out as spans over static arrays.
 */
#include "kx_nativeapi.h"

#include <optional>

#include "kx_win.h"

namespace kx {

namespace {

// Export names handed to the binding; NativeApiBound checks only NtQueryObject among them.
const char* const kExports[] = {
    "NtQueryInformationToken",
    "NtOpenProcessToken",
    "NtOpenSection",
    "NtClose",
    "NtOpenProcess",
    "NtCreateProcess",
    "NtQuerySystemInformation",
    "NtCreateSection",
    "NtCreateToken",
    "NtMapViewOfSection",
    "NtUnmapViewOfSection",
    "NtOpenFile",
    "NtCreateFile",
    "NtQueryObject",
    "NtQueryInformationProcess",
    "NtQueryInformationThread",
    "NtQueryInformationFile",
    "NtDuplicateObject",
    "NtDeviceIoControlFile",
    "ZwSystemDebugControl",
};

const wchar_t* const kThreadWaitReasons[] = {
    L"Executive",      L"FreePage",      L"PageIn",           L"PoolAllocation",
    L"DelayExecution", L"Suspended",     L"UserRequest",      L"WrExecutive",
    L"WrFreePage",     L"WrPageIn",      L"WrPoolAllocation", L"WrDelayExecution",
    L"WrSuspended",    L"WrUserRequest", L"WrEventPair",      L"WrQueue",
    L"WrLpcReceive",   L"WrLpcReply",    L"WrVirtualMemory",  L"WrPageOut",
    L"WrRendezvous",   L"Spare2",        L"Spare3",           L"Spare4",
    L"Spare5",         L"Spare6",        L"WrKernel",         L"MaximumWaitReason",
};

const wchar_t* const kThreadStates[] = {
    L"Initialized", L"Ready", L"Running", L"Standby", L"Terminated", L"Wait", L"Transition", L"Unknown",
};

const wchar_t* const kObjectTypes[] = {
    L"Unknown",    L"Type",           L"Directory",     L"Symbolic Link",  L"Token",      L"Process",
    L"Thread",     L"Unknown 7",      L"Event",         L"Event Pair",     L"Mutant",     L"Unknown 11",
    L"Semaphore",  L"Timer",          L"Profile",       L"Window Station", L"Desktop",    L"Section",
    L"Key",        L"Port",           L"Waitable Port", L"Unknown 21",     L"Unknown 22", L"Unknown 23",
    L"Unknown 24", L"I/O Completion", L"File",
};

// These pin the table sizes to the counts given in the header; a name added or removed fails the
// build until both agree.
static_assert(std::size(kThreadWaitReasons) == 28);
static_assert(std::size(kThreadStates) == 8);
static_assert(std::size(kObjectTypes) == 27);

// Function-local static, so the optional is constructed on first call and stays empty until
// InitializeNativeApi emplaces it.
std::optional<TBLibraryBinding>& Binding() {
  static std::optional<TBLibraryBinding> binding;
  return binding;
}

}  // namespace

void InitializeNativeApi() {
  // The emptiness test turns repeated calls into no-ops; on other platforms the binding stays
  // empty and the accessors keep returning nothing.
  if (!Binding() && WindowsVersion().PlatformId == VER_PLATFORM_WIN32_NT) Binding().emplace(L"NTDLL.DLL", kExports);
}

void FinalizeNativeApi() {
  if (!Binding()) return;
  // If Unload throws, the reset below is not reached and the binding remains.
  Binding()->Unload();
  Binding().reset();
}

const TBLibraryBinding* NativeApiBinding() {
  // The pointer points into the static optional and stays valid until FinalizeNativeApi resets it.
  return Binding() ? &*Binding() : nullptr;
}

bool NativeApiBound() {
  // Short-circuits: without a binding or a library handle, the export is never asked for.
  return Binding() && Binding()->Handle() != nullptr && Binding()->Export("NtQueryObject") != nullptr;
}

std::span<const wchar_t* const> ThreadWaitReasonNames() {
  return kThreadWaitReasons;
}

std::span<const wchar_t* const> ThreadStateNames() {
  return kThreadStates;
}

std::span<const wchar_t* const> ObjectTypeNames() {
  return kObjectTypes;
}

}  // namespace kx
