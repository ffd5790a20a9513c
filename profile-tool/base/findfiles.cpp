#include "findfiles.h"

#include "ansistr.h"

namespace kestrelle {

namespace {

class TFindHandle {
 public:
  explicit TFindHandle(HANDLE handle) : handle_(handle) {}
  TFindHandle(const TFindHandle&) = delete;
  TFindHandle& operator=(const TFindHandle&) = delete;
  ~TFindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

bool WideToAnsiExact(const std::wstring& text, std::string& ansi) {
  ansi.clear();
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, "?", &usedDefault);
  if (n <= 0) return false;
  ansi.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, ansi.data(), n, "?", &usedDefault);
  // The flag alone does not catch every look-alike of every code page: the way back must give
  // the same name.
  return !usedDefault && AnsiToWide(ansi) == text;
}

TFolderListing ListFolder(const std::string& pattern) {
  TFolderListing listing;
  WIN32_FIND_DATAW data = {};
  TFindHandle find(FindFirstFileW(AnsiToWide(pattern).c_str(), &data));
  if (!find) return listing;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::string ansi;
    const bool exact = WideToAnsiExact(name, ansi);
    (exact ? listing.Entries : listing.Unrepresentable).push_back({ansi, data.dwFileAttributes});
  } while (FindNextFileW(find.get(), &data));
  return listing;
}

}  // namespace kestrelle
