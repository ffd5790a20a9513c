/*
 * Ties the library's start-up and shutdown to the life of one object. The constructor reads the
 * version record and binds the modules in order, and the destructor finalizes them in reverse,
 * sending exceptions to the debugger output.
 */
#include "kx_startup.h"

#include <windows.h>

#include "kx_hrd_processor.h"
#include "kx_nativeapi.h"
#include "kx_netapi.h"
#include "kx_psapi.h"
#include "kx_win.h"
#include "sysutils.h"

namespace kx {

namespace {

template <typename Finalize>
void FinalizeReporting(Finalize finalize) {
  try {
    finalize();
  } catch (const fw::Exception& e) {
    OutputDebugStringW((e.Message() + L"\n").c_str());
  }
}

}  // namespace

TStartupBindings::TStartupBindings() {
  // Called for its effect alone: the cached version record is read before any module needs it.
  WindowsVersion();
  InitializeNetApi();
  InitializeProcessor();
  InitializeNativeApi();
  InitializePsapi();
}

TStartupBindings::~TStartupBindings() {
  FinalizeReporting(FinalizePsapi);
  FinalizeReporting(FinalizeNativeApi);
  FinalizeReporting(FinalizeProcessor);
  FinalizeReporting(FinalizeNetApi);
}

TStartupBindings RunStartupBindings() {
  return TStartupBindings();
}

}  // namespace kx
