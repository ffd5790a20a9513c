// The rights each built program asks Windows for, read back from the manifest in its file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "utf8codec.h"

namespace {

std::wstring BuiltProgram(const wchar_t* name) {
  std::wstring path = L"Z:" TESSA_BIN_DIR_W L"/";
  path += name;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// The level of the manifest's requestedExecutionLevel; empty when the file, its manifest or the
// entry is missing.
std::string ExecutionLevel(const std::wstring& program) {
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return {};
  std::string manifest;
  if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL loaded = LoadResource(module, resource)) {
      manifest.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, resource));
    }
  }
  FreeLibrary(module);
  const std::string entry = "<requestedExecutionLevel level=\"";
  const size_t start = manifest.find(entry);
  if (start == std::string::npos) return {};
  const size_t from = start + entry.size();
  return manifest.substr(from, manifest.find('"', from) - from);
}

TEST(ExecutionLevels, TheRegistryProgramsAskForAdministratorRightsAndTheProfileToolDoesNot) {
  // Every hive operation and the registry backup need those rights; the profile tool works on the
  // user's own files.
  const std::pair<const wchar_t*, const char*> programs[] = {
      {L"BTessaline.exe", "requireAdministrator"},
      {L"Halvorin.exe", "requireAdministrator"},
      {L"Kestrelle.exe", "asInvoker"},
  };
  for (const auto& [program, level] : programs) {
    EXPECT_EQ(ExecutionLevel(BuiltProgram(program)), level) << tbase::WideToUtf8(program);
  }
}

TEST(ExecutionLevels, TestsRunWithTheRightsTheyWereStartedWith) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(ExecutionLevel(self), "asInvoker");
}

}  // namespace
