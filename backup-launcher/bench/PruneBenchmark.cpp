// How long the pruning takes when its date loop runs down to 1 January of year 1: a parent folder
// with 1,000 subfolders whose names match no date. Prints the time; not a ctest test.
//   wine build/x64/backup-launcher/PruneBenchmark.exe [folders]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Halvorin.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string parent = std::string(temp) + "halvorin-bench-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(parent.c_str(), nullptr);
  for (int i = 0; i < count; ++i) {
    CreateDirectoryA((parent + "\\project " + std::to_string(i)).c_str(), nullptr);
  }

  halvorin::TLauncherContext context;
  context.Params = {parent + "\\Halvorin.exe"};
  halvorin::THalvorin launcher(context);
  launcher.DateFormat = "yyyy-mm-dd";
  launcher.Today = halvorin::EncodeDate(2026, 12, 16);
  launcher.DestinationFolder = parent + "\\";
  launcher.Days = 30;

  const auto start = std::chrono::steady_clock::now();
  launcher.PruneDateFolders();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("pruning %d undated folders, date loop from 2026-12-16 to 0001-01-01: %.3f s\n", count, took.count());

  for (int i = 0; i < count; ++i) RemoveDirectoryA((parent + "\\project " + std::to_string(i)).c_str());
  RemoveDirectoryA(parent.c_str());
  return 0;
}
