// Binding of "netapi32.dll" at program start. Nothing in the programs calls what it resolves.
#pragma once

#include "kx_binding.h"

namespace kx {

// Binds the library and its exports; once, however often it is called.
void InitializeNetApi();
// Releases nothing: the library stays with the process until it ends.
void FinalizeNetApi();
// nullptr before InitializeNetApi.
const TBLibraryBinding* NetApiBinding();
// The library and its NetWkstaGetInfo export are there.
bool NetApiBound();

}  // namespace kx
