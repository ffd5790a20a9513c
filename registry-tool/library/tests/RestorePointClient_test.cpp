/*
 * Tests the restore point client's loading, freeing and request building by routing its library
 * loader, export lookup and unloader through lambdas that read and record into one FakeLibrary.
 * Each fixture test points the global `fake` at its own FakeLibrary in SetUp, and TearDown frees
 * the API before clearing the hooks, so any loaded handle is released through the fake. The fake
 * exports copy each request, answer with the configured result, status, sequence number and last
 * error, and count removals. Two further tests use the real library and skip themselves unless run
 * under Wine, one of them only in a run where the environment marks the library as switched off.
 */
#include "RestorePointClient.h"

#include <gtest/gtest.h>
#include <srrestoreptapi.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Wine's ntdll exports wine_get_version and ordinary Windows does not, so GetProcAddress returns
// null there.
bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The build runs this program a second time with the library switched off in Wine's DLL
// overrides and TESSA_EXPECT_NO_SRCLIENT set.
bool LibraryDisabled() {
  // With a null buffer the call returns the size the value would need, terminator included, so
  // even a variable set to an empty value gives a nonzero result; 0 means it is not set.
  return GetEnvironmentVariableW(L"TESSA_EXPECT_NO_SRCLIENT", nullptr, 0) != 0;
}

// A recording stand-in for the System Restore library.
struct FakeLibrary {
  // Inputs to the hooks: loads decides whether the loader returns kFakeHandle or null, hasSet and
  // hasRemove whether the lookup yields each export.
  bool loads = true;
  bool hasSet = true;
  bool hasRemove = true;
  // What FakeSetRestorePointW answers: its return value, the status's nStatus and
  // llSequenceNumber, and the thread's last error.
  BOOL setResult = TRUE;
  DWORD status = 0;
  DWORD lastError = 0;
  int64_t sequenceAnswer = 0;

  // Records every path given to the loader, every handle given to the unloader, a copy of each
  // request and the number of removal calls.
  std::vector<std::wstring> loadedPaths;
  std::vector<HMODULE> freed;
  std::vector<RESTOREPOINTINFOW> requests;
  int removeCalls = 0;
};

// Read by the capture-less hook lambdas and fake exports, which cannot carry a pointer of their
// own; valid only between SetUp and TearDown.
FakeLibrary* fake = nullptr;
// Never dereferenced; the lookup hook accepts only this handle, so exports are found only after a
// successful fake load.
HMODULE const kFakeHandle = reinterpret_cast<HMODULE>(0x5150);

// Copies the request so tests can inspect it after the client's own buffer is gone, and sets the
// last error so the client's fallback to it can be checked.
BOOL WINAPI FakeSetRestorePointW(PRESTOREPOINTINFOW info, PSTATEMGRSTATUS status) {
  fake->requests.push_back(*info);
  status->nStatus = fake->status;
  status->llSequenceNumber = fake->sequenceAnswer;
  SetLastError(fake->lastError);
  return fake->setResult;
}

DWORD WINAPI FakeRemoveRestorePoint(DWORD) {
  ++fake->removeCalls;
  return 0;
}

class RestorePointClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &library_;
    kx::SetRestorePointLibraryForTesting({
        [](const std::wstring& path) {
          fake->loadedPaths.push_back(path);
          return fake->loads ? kFakeHandle : nullptr;
        },
        [](HMODULE module, const char* name) -> FARPROC {
          if (module != kFakeHandle) return nullptr;
          if (std::string(name) == "SRSetRestorePointW" && fake->hasSet)
            return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FakeSetRestorePointW));
          if (std::string(name) == "SRRemoveRestorePoint" && fake->hasRemove)
            return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FakeRemoveRestorePoint));
          return nullptr;
        },
        [](HMODULE module) { fake->freed.push_back(module); },
    });
  }
  void TearDown() override {
    // Freed while the hooks are still installed, so the unload goes through the fake and `fake` is
    // still valid when the unloader records it.
    kx::FreeRestorePointApi();
    kx::SetRestorePointLibraryForTesting({});
    fake = nullptr;
  }
  FakeLibrary library_;
};

TEST_F(RestorePointClientTest, LoadsFromTheSystemFolderNotByBareName) {
  ASSERT_TRUE(kx::LoadRestorePointApi());
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_EQ(library_.loadedPaths.size(), 1u);
  // The expected path is the system folder exactly as GetSystemDirectoryW returns it, with no
  // trailing backslash, plus the upper-case name.
  EXPECT_EQ(library_.loadedPaths[0], std::wstring(system, n) + L"\\SRCLIENT.DLL");
}

TEST_F(RestorePointClientTest, SupportedOnlyWithTheLibraryAndBothExports) {
  struct Case {
    bool loads, hasSet, hasRemove, supported;
    size_t frees;  // by one FreeRestorePointApi after the load
  };
  const Case cases[] = {
      {true, true, true, true, 1},
      {true, false, true, false, 1},
      {true, true, false, false, 1},
      {false, true, true, false, 0},
  };
  for (const auto& c : cases) {
    // Resetting the fake keeps one case's records out of the next; the hooks still reach it
    // through `fake`, which points at library_.
    library_ = FakeLibrary{};
    library_.loads = c.loads;
    library_.hasSet = c.hasSet;
    library_.hasRemove = c.hasRemove;
    EXPECT_EQ(kx::LoadRestorePointApi(), c.supported) << c.loads << c.hasSet << c.hasRemove;
    // Loading alone frees nothing, even when an export is missing and the load is reported as
    // unsupported.
    EXPECT_TRUE(library_.freed.empty());
    kx::FreeRestorePointApi();
    // The second free must do nothing: a case whose library loaded expects exactly 1 free, one
    // whose load failed expects 0.
    kx::FreeRestorePointApi();
    EXPECT_EQ(library_.freed.size(), c.frees) << c.loads << c.hasSet << c.hasRemove;
  }
}

TEST_F(RestorePointClientTest, FreeingForgetsTheExports) {
  ASSERT_TRUE(kx::LoadRestorePointApi());
  kx::FreeRestorePointApi();
  int64_t sequence = -5;
  // After freeing, both calls report ERROR_PROC_NOT_FOUND without reaching the fake, so no request
  // is recorded.
  EXPECT_EQ(kx::BeginRestorePoint(sequence, L"x"), static_cast<uint32_t>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(kx::EndRestorePoint(1), static_cast<uint32_t>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(library_.requests.empty());
}

TEST_F(RestorePointClientTest, BeginAndEndDescribeOneApplicationInstall) {
  ASSERT_TRUE(kx::LoadRestorePointApi());
  library_.sequenceAnswer = 4711;
  int64_t sequence = 0;
  // The description is 10 characters long, which is why the zero check below starts at index 10.
  ASSERT_EQ(kx::BeginRestorePoint(sequence, L"BTessaline"), 0u);
  EXPECT_EQ(sequence, 4711);
  EXPECT_EQ(kx::EndRestorePoint(sequence), 0u);

  ASSERT_EQ(library_.requests.size(), 2u);
  const RESTOREPOINTINFOW& begin = library_.requests[0];
  EXPECT_EQ(begin.dwEventType, static_cast<DWORD>(BEGIN_SYSTEM_CHANGE));
  EXPECT_EQ(begin.dwRestorePtType, static_cast<DWORD>(APPLICATION_INSTALL));
  // The begin request carries sequence 0; the end request carries the 4711 that the begin answer
  // returned.
  EXPECT_EQ(begin.llSequenceNumber, 0);
  EXPECT_EQ(std::wstring(begin.szDescription), L"BTessaline");
  // Nothing beyond the caller's text and its terminator.
  for (size_t i = 10; i < MAX_DESC_W; ++i) ASSERT_EQ(begin.szDescription[i], L'\0') << i;

  const RESTOREPOINTINFOW& end = library_.requests[1];
  EXPECT_EQ(end.dwEventType, static_cast<DWORD>(END_SYSTEM_CHANGE));
  EXPECT_EQ(end.dwRestorePtType, static_cast<DWORD>(APPLICATION_INSTALL));
  EXPECT_EQ(end.llSequenceNumber, 4711);
  // The end request has an empty description, and a successful pair never calls the removal
  // export.
  EXPECT_EQ(end.szDescription[0], L'\0');
  EXPECT_EQ(library_.removeCalls, 0);
}

TEST_F(RestorePointClientTest, LongDescriptionIsCutTo255Characters) {
  ASSERT_TRUE(kx::LoadRestorePointApi());
  std::wstring description;
  // 300 letters cycling A to Z, so a cut at any length other than 255 would compare unequal.
  for (int i = 0; i < 300; ++i) description += static_cast<wchar_t>(L'A' + i % 26);
  int64_t sequence = 0;
  kx::BeginRestorePoint(sequence, description);
  ASSERT_EQ(library_.requests.size(), 1u);
  // Only the first 255 characters arrive, leaving room for the terminator.
  EXPECT_EQ(std::wstring(library_.requests[0].szDescription), description.substr(0, 255));
}

TEST_F(RestorePointClientTest, AFailedRequestIsNeverReportedAsSuccess) {
  struct Case {
    BOOL result;
    DWORD status, lastError;
    uint32_t expected;
  };
  // Success gives 0; a failed call reports nStatus when it is nonzero, else the last error, else
  // ERROR_GEN_FAILURE, so a failure never maps to 0.
  const Case cases[] = {
      {TRUE, 0, 0, 0},
      {FALSE, ERROR_SERVICE_DISABLED, 0, ERROR_SERVICE_DISABLED},
      {FALSE, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {FALSE, 0, 0, ERROR_GEN_FAILURE},
  };
  ASSERT_TRUE(kx::LoadRestorePointApi());
  for (const auto& c : cases) {
    library_.setResult = c.result;
    library_.status = c.status;
    library_.lastError = c.lastError;
    library_.sequenceAnswer = 99;
    int64_t sequence = 0;
    EXPECT_EQ(kx::BeginRestorePoint(sequence, L"x"), c.expected) << c.result << " " << c.status;
    EXPECT_EQ(sequence, 99) << "the answer's sequence number arrives also on failure";
    // EndRestorePoint maps each answer the same way as Begin and returns the same code for every
    // case.
    EXPECT_EQ(kx::EndRestorePoint(99), c.expected) << c.result << " " << c.status;
  }
}

// Wine's library loads with both exports, and fails every request with status 0.
TEST(RealRestorePointLibrary, WinesFailingRequestReadsAsFailure) {
  // Skipped on real Windows, where the call would create a restore point on the machine.
  if (!RunningUnderWine()) GTEST_SKIP() << "would set a real restore point";
  if (LibraryDisabled()) GTEST_SKIP() << "the library is switched off";
  ASSERT_TRUE(kx::LoadRestorePointApi());
  int64_t sequence = 0;
  // Checks only for a nonzero code, since which code is chosen depends on the last error the
  // library leaves.
  EXPECT_NE(kx::BeginRestorePoint(sequence, L"BTessaline"), 0u);
  kx::FreeRestorePointApi();
}

TEST(RealRestorePointLibrary, MissingLibraryMeansNotSupported) {
  if (!LibraryDisabled()) GTEST_SKIP() << "runs where the library is switched off";
  // In the run with the library switched off: loading fails, repeated frees are tolerated, and a
  // request reports ERROR_PROC_NOT_FOUND.
  EXPECT_FALSE(kx::LoadRestorePointApi());
  kx::FreeRestorePointApi();
  kx::FreeRestorePointApi();
  int64_t sequence = 0;
  EXPECT_EQ(kx::BeginRestorePoint(sequence, L"x"), static_cast<uint32_t>(ERROR_PROC_NOT_FOUND));
}

}  // namespace
