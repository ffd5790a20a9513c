// The system's side of the INI files for the native build, where the tests run under sanitizers:
// the United States locale and POSIX files. The Windows build compiles nothing of it.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "Brenmoor_INIFiles.h"
#include "Brenmoor_INIFiles_Platform.h"
#include "utf8codec.h"

namespace kx::inifile::platform {

namespace {

// Each wide character is taken as one UTF-16 unit, so the path handed to the POSIX calls is in
// UTF-8.
std::string NativePath(const std::wstring& path) {
  return tbase::Utf16ToUtf8(std::u16string(path.begin(), path.end()));
}

[[noreturn]] void FileError(const wchar_t* what, const std::wstring& path, int error) {
  std::string reason = std::strerror(error);
  // The system's reason text is widened byte by byte, and the errno value becomes the error's
  // code.
  throw fw::EInOutError(std::wstring(what) + L" \"" + path + L"\". " + std::wstring(reason.begin(), reason.end()),
                        static_cast<uint32_t>(error));
}

}  // namespace

std::wstring UpperCase(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) {
    // Only ASCII letters and the Latin-1 range U+00E0 to U+00FE, except U+00F7, are raised by 32;
    // every other character is kept as it is.
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<wchar_t>(c - 32);
  }
  return out;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return UpperCase(a) == UpperCase(b);
}

LocaleFormats UserFormats() {
  // Fixed United States formats, which match the month-first date and the AM/PM words that
  // FormatShortDate and FormatLongTime produce below.
  return {L"M/d/yyyy", L'/', L':', L'.', L"AM", L"PM"};
}

std::wstring FormatShortDate(int year, int month, int day) {
  wchar_t buf[32];
  // Month first, with the year padded to four digits: month 3, day 7 and year 987 give "3/7/0987".
  std::swprintf(buf, 32, L"%d/%d/%04d", month, day, year);
  return buf;
}

std::wstring FormatLongTime(int hour, int minute, int second) {
  wchar_t buf[32];
  // Twelve-hour clock: hour 0 shows as 12 AM, hour 12 as 12 PM and hour 13 as 1 PM.
  int h12 = hour % 12 == 0 ? 12 : hour % 12;
  std::swprintf(buf, 32, L"%d:%02d:%02d %ls", h12, minute, second, hour < 12 ? L"AM" : L"PM");
  return buf;
}

void LocalNow(int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  year = tm.tm_year + 1900, month = tm.tm_mon + 1, day = tm.tm_mday;
  // std::time has whole-second resolution, so the milliseconds are set to zero.
  hour = tm.tm_hour, minute = tm.tm_min, second = tm.tm_sec, msec = 0;
}

bool FileExists(const std::wstring& path) {
  struct stat st {};
  // stat follows symbolic links, and S_ISREG turns away folders and other files that are not
  // regular.
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
  std::FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) FileError(L"Cannot open file", path, errno);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  return bytes;
}

void ReplaceWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::string target = NativePath(path);
  // The temporary file is made in the target's own folder so that rename can replace the target in
  // one step; mkstemp turns the trailing X's into a unique suffix.
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) FileError(L"Cannot create file", path, errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A failed write removes the temporary file before throwing, so the old file is left as it
    // was.
    if (n <= 0) {
      int error = errno;
      close(fd);
      unlink(temp.c_str());
      FileError(L"Cannot create file", path, error);
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  // POSIX rename replaces an existing target; if it fails, the temporary file is removed and the
  // old file stays.
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    unlink(temp.c_str());
    FileError(L"Cannot create file", path, error);
  }
}

}  // namespace kx::inifile::platform
#endif
