/*
 * Tests how each library binding (psapi, ntdll, netapi32) is loaded, how its exports are resolved
 * and whether it is released at the end, along with the combined start-up object that does all of
 * this and undoes it when it leaves scope. The helper functions read module paths and the system
 * folder, so a test can check where a loaded library came from. The psapi tests skip when
 * psapi.dll is already in the process, because they show that finalizing unloads it. Each psapi
 * test also calls FinalizePsapi in TearDown, so a failed assertion does not carry the binding into
 * the next test.
 */
#include "kx_startup.h"

#include <gtest/gtest.h>

#include <string>

#include "kx_binding.h"
#include "kx_hrd_processor.h"
#include "kx_nativeapi.h"
#include "kx_netapi.h"
#include "kx_psapi.h"
#include "kx_test_support.h"

namespace {

// A null module means the running executable. A path longer than MAX_PATH comes back truncated, so
// the comparisons assume short paths.
std::wstring ModuleFileName(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  return path;
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

// Lower-cases in place so that path comparisons ignore case. For example, "C:\Windows\System32"
// and "C:\windows\system32" become equal.
std::wstring Lower(std::wstring text) {
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// Cuts the path at its last backslash, giving the executable's folder without a trailing
// backslash.
std::wstring TestProgramFolder() {
  std::wstring path = ModuleFileName(nullptr);
  return path.substr(0, path.find_last_of(L'\\'));
}

// The test process does not import psapi.dll; these tests need to see who loads it.
class PsapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unloading at finalize can only be seen when nothing else holds psapi.dll, so a process that
    // already has it cannot run these tests.
    if (GetModuleHandleW(L"psapi.dll") != nullptr) GTEST_SKIP() << "psapi.dll was already loaded";
  }
  // TearDown runs even after a failed ASSERT, so the binding is released between tests.
  void TearDown() override { kx::FinalizePsapi(); }
};

TEST_F(PsapiTest, ALibraryBoundHereComesFromTheSystemFolderAndIsFreedAtTheEnd) {
  kx::InitializePsapi();
  const kx::TBLibraryBinding* binding = kx::PsapiBinding();
  ASSERT_NE(binding, nullptr);
  EXPECT_TRUE(binding->LoadedHere());
  EXPECT_TRUE(kx::PsapiBound());
  ASSERT_NE(binding->Handle(), nullptr);
  // The handle must be the loader's own module, and its path must be the system folder copy rather
  // than one found through the search path.
  EXPECT_EQ(binding->Handle(), GetModuleHandleW(L"psapi.dll"));
  EXPECT_EQ(Lower(ModuleFileName(binding->Handle())), Lower(SystemFolder() + L"\\psapi.dll"));
  EXPECT_EQ(binding->Export("EnumProcesses"), GetProcAddress(binding->Handle(), "EnumProcesses"));
  EXPECT_EQ(binding->Export("GetProcessMemoryInfo"), GetProcAddress(binding->Handle(), "GetProcessMemoryInfo"));
  // Only names the binding was built to resolve are returned; any other name gives null.
  EXPECT_EQ(binding->Export("NotInTheList"), nullptr);

  // A second start-up does nothing: the library is bound once.
  kx::InitializePsapi();
  // The same pointer shows that the second call neither rebuilds nor replaces the binding.
  EXPECT_EQ(kx::PsapiBinding(), binding);

  kx::FinalizePsapi();
  EXPECT_EQ(kx::PsapiBinding(), nullptr);
  EXPECT_FALSE(kx::PsapiBound());
  // The module is gone, so the binding's reference was the only one.
  EXPECT_EQ(GetModuleHandleW(L"psapi.dll"), nullptr);
}

TEST_F(PsapiTest, ALibraryThatAnotherModuleLoadedStaysLoaded) {
  // The test's own reference means the binding finds psapi.dll already loaded and must not take
  // ownership of it.
  HMODULE own = LoadLibraryW((SystemFolder() + L"\\psapi.dll").c_str());
  ASSERT_NE(own, nullptr);
  kx::InitializePsapi();
  ASSERT_NE(kx::PsapiBinding(), nullptr);
  EXPECT_FALSE(kx::PsapiBinding()->LoadedHere());
  EXPECT_EQ(kx::PsapiBinding()->Handle(), own);
  EXPECT_TRUE(kx::PsapiBound());
  kx::FinalizePsapi();
  // The module survives finalize, so the binding did not free it. After the test's FreeLibrary it
  // is gone, which shows the binding added no reference of its own.
  EXPECT_EQ(GetModuleHandleW(L"psapi.dll"), own);
  FreeLibrary(own);
  EXPECT_EQ(GetModuleHandleW(L"psapi.dll"), nullptr);
}

TEST(LibraryBinding, AMissingLibraryLeavesEverythingEmpty) {
  const char* const exports[] = {"Anything"};
  kx::TBLibraryBinding binding(L"kx_no_such_library.dll", exports);
  EXPECT_EQ(binding.Handle(), nullptr);
  EXPECT_FALSE(binding.LoadedHere());
  EXPECT_EQ(binding.Export("Anything"), nullptr);
  EXPECT_EQ(binding.ResolvedCount(), 0u);
  // Unloading a binding that never loaded anything must not throw.
  EXPECT_NO_THROW(binding.Unload());
}

TEST(LibraryBinding, MissingExportsStayEmptyBesideTheFoundOnes) {
  const char* const exports[] = {"GetTickCount", "NoSuchExportAnywhere"};
  kx::TBLibraryBinding binding(L"kernel32.dll", exports);
  EXPECT_FALSE(binding.LoadedHere());
  EXPECT_EQ(binding.Export("GetTickCount"), GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
  EXPECT_EQ(binding.Export("NoSuchExportAnywhere"), nullptr);
  // ResolvedCount counts only the exports found: two names were asked for and one was found,
  // giving 1.
  EXPECT_EQ(binding.ResolvedCount(), 1u);
}

// A library planted beside the program under the bound name is not what gets loaded.
TEST(LibraryBinding, IgnoresACopyBesideTheProgram) {
  // The copy sits in the executable's folder, which is where a bare-name LoadLibrary looks first.
  const std::wstring planted = TestProgramFolder() + L"\\kxplanted.dll";
  // Any loadable library will do as the planted copy.
  ASSERT_TRUE(CopyFileW((SystemFolder() + L"\\psapi.dll").c_str(), planted.c_str(), FALSE));
  HMODULE bare = LoadLibraryW(L"kxplanted.dll");
  // If the copy cannot be loaded by its bare name, the test cannot show that the binding skips it,
  // so the file is removed and the test skipped.
  if (bare == nullptr) {
    DeleteFileW(planted.c_str());
    GTEST_SKIP() << "the copy cannot be loaded here, so the search order cannot be shown";
  }
  FreeLibrary(bare);
  // The module must be unloaded again, so that what the binding finds next is its own doing.
  ASSERT_EQ(GetModuleHandleW(L"kxplanted.dll"), nullptr);
  {
    const char* const exports[] = {"EnumProcesses"};
    kx::TBLibraryBinding binding(L"kxplanted.dll", exports);
    // The binding finds nothing and loads nothing, so it does not search the program folder. The
    // inner scope destroys the binding before the file is deleted.
    EXPECT_EQ(binding.Handle(), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"kxplanted.dll"), nullptr);
  }
  DeleteFileW(planted.c_str());
}

TEST(NativeApi, BindsTheLoadedNtdllAndNeverFreesIt) {
  kx::InitializeNativeApi();
  const kx::TBLibraryBinding* binding = kx::NativeApiBinding();
  ASSERT_NE(binding, nullptr);
  // ntdll.dll is already mapped into the process, so the binding does not own it.
  EXPECT_FALSE(binding->LoadedHere());
  EXPECT_EQ(binding->Handle(), GetModuleHandleW(L"ntdll.dll"));
  EXPECT_TRUE(kx::NativeApiBound());
  EXPECT_EQ(binding->Export("NtQuerySystemInformation"),
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
  kx::FinalizeNativeApi();
  EXPECT_EQ(kx::NativeApiBinding(), nullptr);
  // Finalize clears the binding but leaves ntdll.dll loaded.
  EXPECT_NE(GetModuleHandleW(L"ntdll.dll"), nullptr);
}

TEST(NativeApi, NameTablesAreIndexedByTheNativeValues) {
  // The tables are read by native value with no offset, so their sizes and a few fixed positions
  // are pinned down; the last entry of 28 sits at index 27.
  ASSERT_EQ(kx::ThreadWaitReasonNames().size(), 28u);
  EXPECT_STREQ(kx::ThreadWaitReasonNames()[0], L"Executive");
  EXPECT_STREQ(kx::ThreadWaitReasonNames()[15], L"WrQueue");
  EXPECT_STREQ(kx::ThreadWaitReasonNames()[27], L"MaximumWaitReason");
  ASSERT_EQ(kx::ThreadStateNames().size(), 8u);
  EXPECT_STREQ(kx::ThreadStateNames()[5], L"Wait");
  ASSERT_EQ(kx::ObjectTypeNames().size(), 27u);
  EXPECT_STREQ(kx::ObjectTypeNames()[5], L"Process");
  EXPECT_STREQ(kx::ObjectTypeNames()[25], L"I/O Completion");
  EXPECT_STREQ(kx::ObjectTypeNames()[26], L"File");
}

TEST(NetApi, BindsNetapi32AndKeepsItToTheEnd) {
  kx::InitializeNetApi();
  const kx::TBLibraryBinding* binding = kx::NetApiBinding();
  ASSERT_NE(binding, nullptr);
  EXPECT_TRUE(kx::NetApiBound());
  EXPECT_EQ(binding->Handle(), GetModuleHandleW(L"netapi32.dll"));
  EXPECT_EQ(Lower(ModuleFileName(binding->Handle())), Lower(SystemFolder() + L"\\netapi32.dll"));
  EXPECT_EQ(binding->Export("NetApiBufferFree"), GetProcAddress(binding->Handle(), "NetApiBufferFree"));
  kx::FinalizeNetApi();
  // Unlike the psapi and ntdll bindings, the netapi32 binding is still returned after finalize,
  // and the library stays loaded.
  EXPECT_EQ(kx::NetApiBinding(), binding);
  EXPECT_NE(GetModuleHandleW(L"netapi32.dll"), nullptr);
}

TEST(StartupBindings, DoesAllTheStartUpWorkAndUndoesItAtTheEnd) {
  // Recording the state beforehand makes the final check hold whether or not psapi.dll was already
  // in the process.
  const bool psapiWasLoaded = GetModuleHandleW(L"psapi.dll") != nullptr;
  {
    // The start-up work is undone when this object is destroyed at the end of the inner scope.
    const kx::TStartupBindings startup = kx::RunStartupBindings();
    EXPECT_TRUE(kx::NetApiBound());
    EXPECT_TRUE(kx::NativeApiBound());
    EXPECT_TRUE(kx::PsapiBound());
    // A non-zero signature shows that start-up filled in the processor record.
    EXPECT_NE(kx::ProcessorInfo().Signature, 0u);
    // The check assumes an x64 host.
    EXPECT_EQ(kx::ProcessorSystemInfo().wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  }
  EXPECT_EQ(kx::PsapiBinding(), nullptr);
  EXPECT_EQ(kx::NativeApiBinding(), nullptr);
  // psapi.dll is unloaded only if start-up itself loaded it.
  EXPECT_EQ(GetModuleHandleW(L"psapi.dll") != nullptr, psapiWasLoaded);
}

}  // namespace
