/*
 * Keeps one optional netapi32.dll binding, created on the first InitializeNetApi call without any
 * platform test. FinalizeNetApi leaves it in place, so once bound it stays for the rest of the
 * process. NetApiBinding and NetApiBound read it.
 */
#include "kx_netapi.h"

#include <optional>

namespace kx {

namespace {

// Export names handed to the binding; NetApiBound checks only NetWkstaGetInfo among them.
const char* const kExports[] = {
    "NetQueryDisplayInformation",
    "NetStatisticsGet",
    "NetWkstaGetInfo",
    "NetWkstaUserGetInfo",
    "NetUserEnum",
    "NetWkstaUserEnum",
    "NetWkstaTransportEnum",
    "NetServerTransportEnum",
    "NetUserGetInfo",
    "NetUserAdd",
    "NetUserDel",
    "NetUserGetGroups",
    "NetUserGetLocalGroups",
    "NetGroupEnum",
    "NetLocalGroupEnum",
    "NetGroupGetUsers",
    "NetLocalGroupGetMembers",
    "NetLocalGroupAddMembers",
    "NetLocalGroupDelMembers",
    "NetServerEnum",
    "NetShareEnum",
    "NetShareDel",
    "NetSessionEnum",
    "NetSessionDel",
    "NetConnectionEnum",
    "NetFileEnum",
    "NetFileClose",
    "NetApiBufferFree",
    "NetApiBufferReallocate",
    "NetApiBufferSize",
    "NetScheduleJobEnum",
    "NetScheduleJobDel",
    "NetScheduleJobAdd",
    "NetScheduleJobGetInfo",
    "NetUseAdd",
    "NetUseDel",
    "NetUseEnum",
    "NetUseGetInfo",
    "NetServerGetInfo",
    "NetGetDCName",
    "NetGetAnyDCName",
    "NetRemoteTOD",
    "NetShareGetInfo",
    "NetShareCheck",
    "DsGetDcNameA",
    "DsGetSiteNameA",
    "DsGetDcOpenA",
    "DsGetDcNextA",
    "DsGetDcCloseW",
};

std::optional<TBLibraryBinding>& Binding() {
  static std::optional<TBLibraryBinding> binding;
  return binding;
}

}  // namespace

void InitializeNetApi() {
  // The emptiness test makes repeated calls no-ops.
  if (!Binding()) Binding().emplace(L"netapi32.dll", kExports);
}

// Deliberately empty: the binding is not reset, so NetApiBinding keeps returning it after this
// call.
void FinalizeNetApi() {}

const TBLibraryBinding* NetApiBinding() {
  // Nothing resets the optional, so the pointer stays valid until the process ends.
  return Binding() ? &*Binding() : nullptr;
}

bool NetApiBound() {
  return Binding() && Binding()->Handle() != nullptr && Binding()->Export("NetWkstaGetInfo") != nullptr;
}

}  // namespace kx
