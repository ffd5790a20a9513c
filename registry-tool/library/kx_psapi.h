// Binding of "psapi.dll" at program start. Nothing in the programs calls what it resolves.
#pragma once

#include "kx_binding.h"

namespace kx {

// Binds the library and its exports; once, however often it is called until the next
// FinalizePsapi.
void InitializePsapi();
// Frees the library when the binding loaded it, and forgets the binding. Throws fw::Exception
// "Unload Error: psapi.dll - 0x<handle>" when the library cannot be freed.
void FinalizePsapi();
// nullptr before InitializePsapi and after FinalizePsapi.
const TBLibraryBinding* PsapiBinding();
// The library and its EnumProcesses export are there.
bool PsapiBound();

}  // namespace kx
