// Brenmoor_INIFiles: the direct INI file over the Windows profile functions, and the system's side
// of the in-memory INI file (code page, locale, whole-file reading and replacing).
#include "Brenmoor_INIFiles.h"

#include <windows.h>

#include <algorithm>

#include "Brenmoor_INIFiles_Platform.h"
#include "handleowners.h"

namespace kx {

namespace {

std::wstring FullPath(const std::wstring& path) {
  // A call with size 0 returns the needed length, terminator included; if it fails, the path is
  // used unchanged.
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  // The second call returns the length without the terminator, so the resize drops the trailing
  // zero.
  full.resize(n);
  return full;
}

[[noreturn]] void FileError(const wchar_t* what, const std::wstring& path, DWORD error) {
  // The message holds the action, the full path in quotes and the system's text for the error; the
  // error code also travels with the exception.
  throw fw::EInOutError(std::wstring(what) + L" \"" + FullPath(path) + L"\". " + fw::SysErrorMessage(error), error);
}

std::wstring LocaleText(LCTYPE type, const wchar_t* fallback) {
  wchar_t buffer[128] = {};
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 128);
  // n counts the terminator, so only n > 1 is a non-empty value; otherwise the fallback is used.
  return n > 1 ? std::wstring(buffer, static_cast<size_t>(n - 1)) : std::wstring(fallback);
}

// The zero-separated names that the profile functions return, ended by an empty name.
void AddZeroSeparated(const std::vector<wchar_t>& buffer, DWORD count, TStrings& strings) {
  size_t i = 0;
  // Stops at the first empty name or at count, whichever comes first.
  while (i < count && buffer[i] != L'\0') {
    std::wstring name(buffer.data() + i);
    i += name.size() + 1;
    strings.push_back(std::move(name));
  }
}

// A list of names from GetPrivateProfileStringW with a null key; the buffer grows while the
// system reports that the list did not fit.
void ReadNameList(const wchar_t* section, const std::wstring& fileName, DWORD initialSize, TStrings& strings) {
  DWORD size = initialSize;
  std::vector<wchar_t> buffer;
  DWORD count;
  for (;;) {
    buffer.assign(size, L'\0');
    count = GetPrivateProfileStringW(section, nullptr, nullptr, buffer.data(), size, fileName.c_str());
    // When a name list is cut off, the profile function returns size - 2, so a lower count means
    // everything fit. Otherwise the buffer grows fourfold, 1024, 4096, 16384 and so on, until it
    // passes 2^28 units.
    if (count < size - 2 || size > (1u << 28)) break;
    size *= 4;
  }
  AddZeroSeparated(buffer, count, strings);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The system's side of the in-memory INI file

namespace inifile::platform {

std::wstring UpperCase(const std::wstring& text) {
  std::wstring out = text;
  // Uppercases in place with an explicit length; an empty text skips the call.
  if (!out.empty()) CharUpperBuffW(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  // Compares with explicit lengths under the user's locale, ignoring case; only CSTR_EQUAL counts
  // as the same.
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

LocaleFormats UserFormats() {
  LocaleFormats f;
  f.shortDate = LocaleText(LOCALE_SSHORTDATE, L"M/d/yyyy");
  // Only the first character of each separator is kept. Both the locale text and its fallback are
  // non-empty here, so [0] always exists.
  f.dateSeparator = LocaleText(LOCALE_SDATE, L"/")[0];
  f.timeSeparator = LocaleText(LOCALE_STIME, L":")[0];
  f.decimalSeparator = LocaleText(LOCALE_SDECIMAL, L".")[0];
  f.am = LocaleText(LOCALE_S1159, L"AM");
  f.pm = LocaleText(LOCALE_S2359, L"PM");
  return f;
}

std::wstring FormatShortDate(int year, int month, int day) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  // Years outside 1601 to 9999 give an empty text without calling the system.
  if (year < 1601 || year > 9999) return {};
  wchar_t buffer[128];
  int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, 128);
  return n > 1 ? std::wstring(buffer, static_cast<size_t>(n - 1)) : std::wstring();
}

std::wstring FormatLongTime(int hour, int minute, int second) {
  SYSTEMTIME st{};
  // A fixed valid date fills the date fields, so only the time part affects the formatting.
  st.wYear = 2000;
  st.wMonth = 1;
  st.wDay = 1;
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  wchar_t buffer[128];
  int n = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, 128);
  return n > 1 ? std::wstring(buffer, static_cast<size_t>(n - 1)) : std::wstring();
}

void LocalNow(int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  year = st.wYear, month = st.wMonth, day = st.wDay;
  hour = st.wHour, minute = st.wMinute, second = st.wSecond, msec = st.wMilliseconds;
}

bool FileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // A directory of that name does not count as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
  tbase::FileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) FileError(L"Cannot open file", path, GetLastError());
  std::vector<uint8_t> bytes;
  // Reads 64 KiB at a time and appends each piece until ReadFile reports zero bytes, which is the
  // end of the file.
  uint8_t chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) FileError(L"Cannot open file", path, GetLastError());
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

void ReplaceWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::wstring target = FullPath(path);
  // The folder keeps its trailing separator. A path without a separator gives npos + 1 = 0 and an
  // empty folder, which the next check rejects.
  std::wstring folder = target.substr(0, target.find_last_of(L"\\/") + 1);
  wchar_t temp[MAX_PATH + 16] = {};
  // With 0 as the unique number, GetTempFileNameW creates an empty uniquely named file in the
  // target's own folder, so the final move stays within one folder.
  if (folder.empty() || !GetTempFileNameW(folder.c_str(), L"ini", 0, temp)) {
    FileError(L"Cannot create file", path, GetLastError());
  }
  // Removes the temporary file before throwing, so a failure leaves no stray file and the target
  // untouched.
  auto fail = [&](DWORD error) {
    DeleteFileW(temp);
    FileError(L"Cannot create file", path, error);
  };
  tbase::FileHandle file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) fail(GetLastError());
  size_t done = 0;
  while (done < bytes.size()) {
    // At most 1 MiB per WriteFile, so each part fits in a DWORD.
    DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    // A write of zero bytes is treated as a failure so the loop cannot spin forever.
    if (!WriteFile(file.get(), bytes.data() + done, part, &written, nullptr) || written == 0) fail(GetLastError());
    done += written;
  }
  // Closed now, not at the end of the scope, so that the file can be renamed; a failed close means
  // the data may not have reached the disk.
  if (!FlushFileBuffers(file.get()) || !CloseHandle(file.release())) fail(GetLastError());
  // The target changes only here. It is replaced in one move, and MOVEFILE_WRITE_THROUGH returns
  // only after the move has been flushed to disk.
  if (!MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) fail(GetLastError());
}

}  // namespace inifile::platform

// ---------------------------------------------------------------------------------------------
// Direct INI file

TIniFile::~TIniFile() {
  // With all three arguments null, the profile function flushes the system's cached copy of this
  // file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, FileName().c_str());
}

std::wstring TIniFile::ReadString(const std::wstring& section, const std::wstring& ident, const std::wstring& def) {
  wchar_t buffer[2048];
  DWORD n = GetPrivateProfileStringW(section.c_str(), ident.c_str(), def.c_str(), buffer, 2048, FileName().c_str());
  return std::wstring(buffer, n);
}

void TIniFile::WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value) {
  if (!WritePrivateProfileStringW(section.c_str(), ident.c_str(), value.c_str(), FileName().c_str())) {
    throw EIniFileException(L"Unable to write to " + FileName());
  }
}

void TIniFile::ReadSection(const std::wstring& section, TStrings& strings) {
  strings.clear();
  // Key lists start with 1024 units and section lists with 16384; both grow as ReadNameList needs.
  ReadNameList(section.c_str(), FileName(), 1024, strings);
}

void TIniFile::ReadSections(TStrings& strings) {
  strings.clear();
  ReadNameList(nullptr, FileName(), 16384, strings);
}

void TIniFile::ReadSectionValues(const std::wstring& section, TStrings& strings) {
  TStrings keys;
  ReadSection(section, keys);
  strings.clear();
  // Each key is read again to build "key=value" lines.
  for (const std::wstring& key : keys) strings.push_back(key + L"=" + ReadString(section, key, L""));
}

void TIniFile::EraseSection(const std::wstring& section) {
  // A null key removes the whole section with all its keys.
  if (!WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, FileName().c_str())) {
    throw EIniFileException(L"Unable to write to " + FileName());
  }
}

void TIniFile::DeleteKey(const std::wstring& section, const std::wstring& ident) {
  // A null value removes the key; the result is not checked, so nothing is thrown here.
  WritePrivateProfileStringW(section.c_str(), ident.c_str(), nullptr, FileName().c_str());
}

void TIniFile::UpdateFile() {
  // The same all-null flush that the destructor performs.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, FileName().c_str());
}

}  // namespace kx
