/*
 * Gives a test a uniquely named folder under the temporary path and deletes it with its contents
 * when TempFolder is destroyed; RemoveTree walks it depth first, deleting files, recursing into
 * subfolders and handing reparse points to RemoveFolderLink.
 */
#include "testsupport/temp_folder.h"

#include <windows.h>

#include <atomic>

#include "codepage.h"
#include "handleowners.h"
#include "testsupport/wine_host.h"

namespace tessatest {

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry{};
  tbase::FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (search) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + name;
      // The reparse test comes before the folder test because a folder link carries both bits, and
      // recursing into it would delete the target's contents.
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveFolderLink(tbase::WideToAnsi(child));
      } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // Clearing the attributes first lets read-only files be deleted.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search.get(), &entry));
  }
  SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(folder.c_str());
}

void RemoveTree(const std::string& folder) {
  RemoveTree(tbase::AnsiToWide(folder));
}

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  static std::atomic<int> counter{0};
  // The process id keeps programs apart, the counter keeps folders of one process apart, and the
  // tick count varies names across runs.
  path_ = std::wstring(base) + L"tessatest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(++counter) + L"-" + std::to_wstring(GetTickCount64());
  ansiPath_ = tbase::WideToAnsi(path_);
  CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
  RemoveTree(path_);
}

}  // namespace tessatest
