// Binding of "NTDLL.DLL" at program start on Windows NT-family systems, and the names of the
// native thread wait reasons, thread states and object types. Nothing in the programs calls what
// it resolves.
#pragma once

#include <span>

#include "kx_binding.h"

namespace kx {

// Binds the library and its exports on the NT family, and nothing elsewhere; once, however often
// it is called until the next FinalizeNativeApi.
void InitializeNativeApi();
// Frees the library when the binding loaded it (the process always has NTDLL, so in practice
// never), and forgets the binding. Throws fw::Exception "Unload Error: NTDLL.DLL - 0x<handle>"
// when the library cannot be freed.
void FinalizeNativeApi();
// nullptr before InitializeNativeApi, after FinalizeNativeApi and outside the NT family.
const TBLibraryBinding* NativeApiBinding();
// The library and its NtQueryObject export are there.
bool NativeApiBound();

// Indexed by the native value.
std::span<const wchar_t* const> ThreadWaitReasonNames();  // 28 names
std::span<const wchar_t* const> ThreadStateNames();       // 8 names
std::span<const wchar_t* const> ObjectTypeNames();        // 27 names

}  // namespace kx
