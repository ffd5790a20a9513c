// Copies a folder tree with nothing but FindFirstFile, CreateFile, ReadFile and WriteFile, for
// tools/bench-backup: the time that Wine's file system alone needs for a restored tree, the floor
// of the restore's time.
//
//   win32copy <source folder> <target folder>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Owns one file handle and closes it when it goes out of scope; copying is deleted so that the
// handle is closed only once. A failed CreateFileW yields INVALID_HANDLE_VALUE, which tests false.
class TFile {
 public:
  explicit TFile(HANDLE handle) : handle_(handle) {}
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  ~TFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Gives a find handle the same ownership, released with FindClose rather than CloseHandle; the
// constructor fills data with the first match.
class TFind {
 public:
  TFind(const std::wstring& pattern, WIN32_FIND_DATAW& data) : handle_(FindFirstFileW(pattern.c_str(), &data)) {}
  TFind(const TFind&) = delete;
  TFind& operator=(const TFind&) = delete;
  ~TFind() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Counts of copied files and bytes and of failures; the exit code of wmain depends only on Errors.
struct TTotals {
  long long Files = 0;
  long long Bytes = 0;
  int Errors = 0;
};

// Reports the last Windows error, so it must be called straight after the call that failed.
void Fail(const std::wstring& path, TTotals& totals) {
  std::fwprintf(stderr, L"cannot copy %ls: error %lu\n", path.c_str(), GetLastError());
  ++totals.Errors;
}

// When an open, a read or a write fails, the target stays partly written and is not counted in
// Files, though bytes already copied remain in Bytes.
void CopyOne(const std::wstring& from, const std::wstring& to, std::vector<char>& buffer, TTotals& totals) {
  TFile in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                       nullptr));
  if (!in) return Fail(from, totals);
  TFile out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return Fail(to, totals);
  while (true) {
    DWORD got = 0;
    if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return Fail(from, totals);
    if (got == 0) break;
    DWORD put = 0;
    // A write that puts fewer bytes than it was given counts as a failure too.
    if (!WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got) return Fail(to, totals);
    totals.Bytes += got;
  }
  ++totals.Files;
}

// An existing target folder is reused. A source folder that cannot be listed is skipped without
// counting as an error.
void CopyTree(const std::wstring& from, const std::wstring& to, std::vector<char>& buffer, TTotals& totals) {
  if (!CreateDirectoryW(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return Fail(to, totals);
  WIN32_FIND_DATAW data = {};
  TFind find(from + L"\\*", data);
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    // Folders are copied depth first, and the one buffer is passed through the whole walk.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CopyTree(from + L"\\" + name, to + L"\\" + name, buffer, totals);
    } else {
      CopyOne(from + L"\\" + name, to + L"\\" + name, buffer, totals);
    }
  } while (FindNextFileW(find.get(), &data));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: win32copy <source folder> <target folder>\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  // One buffer of 1 MiB serves every file, so each read and write moves at most that much.
  std::vector<char> buffer(1 << 20);
  TTotals totals;
  CopyTree(argv[1], argv[2], buffer, totals);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s files=%lld bytes=%lld seconds=%.2f\n", totals.Errors == 0 ? "ok" : "failed", totals.Files,
              totals.Bytes, seconds);
  return totals.Errors == 0 ? 0 : 1;
}
