// Fixtures of the Windows-side tests: registry keys under HKLM and folders, each removed again
// with everything below the first level that the fixture had to create. Paths are UTF-8 text, as
// the profile tool's TPath holds them; P() makes one of them a TPath.
#pragma once

#include <windows.h>
// windows.h first: it needs its types.
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "codepage.h"
#include "errorlog.h"
#include "findfiles.h"
#include "handleowners.h"
#include "okna.h"
#include "pathname.h"
#include "utf8codec.h"

namespace kestrelle {
// How a failed expectation shows a path.
inline void PrintTo(const TPath& path, std::ostream* out) {
  *out << '"' << path.Utf8() << '"';
}
}  // namespace kestrelle

namespace kestrelle::test {

inline TPath P(std::string_view utf8) {
  return TPath::FromUtf8(utf8);
}
inline TPath P(const char* utf8) {
  return TPath::FromUtf8(utf8);
}
inline TPath P(const TPath& path) {
  return path;
}
inline std::vector<TPath> Ps(const std::vector<std::string>& utf8) {
  std::vector<TPath> paths;
  for (const std::string& path : utf8) paths.push_back(TPath::FromUtf8(path));
  return paths;
}
// The path as std::filesystem takes it: from UTF-16, never from the code page.
inline std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(tbase::Utf8ToWide(utf8));
}

class TRegFixture {
 public:
  TRegFixture() = default;
  TRegFixture(const TRegFixture&) = delete;
  TRegFixture& operator=(const TRegFixture&) = delete;
  ~TRegFixture();

  void SetText(const std::string& key, const std::string& name, const std::string& value);
  void SetDword(const std::string& key, const std::string& name, unsigned long value);
  void SetBinary(const std::string& key, const std::string& name, const std::string& bytes);
  // A text that need not fit the code page.
  void SetWideText(const std::string& key, const std::string& name, const std::wstring& value);

 private:
  void Create(const std::string& key);
  std::vector<std::string> created_;  // topmost keys that did not exist
};

class TFolderFixture {
 public:
  TFolderFixture() = default;
  TFolderFixture(const TFolderFixture&) = delete;
  TFolderFixture& operator=(const TFolderFixture&) = delete;
  ~TFolderFixture();

  // Creates the folder and its missing parents; returns path.
  std::string Folder(const std::string& path);
  void File(const std::string& path, const std::string& content);
  TPath Folder(const TPath& path) { return TPath::FromUtf8(Folder(path.Utf8())); }
  void File(const TPath& path, const std::string& content) { File(path.Utf8(), content); }

 private:
  std::vector<std::string> created_;
};

// A fresh folder under the temporary folder, removed with its content; ends with a backslash.
inline std::string NewTempFolder(TFolderFixture& fixture);

inline std::string AppData();
// Deletes a folder tree that a test run may have left behind.
inline void RemoveTree(const std::string& path);

namespace detail {

inline bool KeyExists(const std::string& key) {
  tbase::RegKey opened;
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, opened.out()) == ERROR_SUCCESS;
}

inline tbase::RegKey CreatedKey(const std::string& path) {
  tbase::RegKey key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot create HKLM\\" + path);
  }
  return key;
}

}  // namespace detail

inline void TRegFixture::Create(const std::string& key) {
  // Remember the first missing level, so that teardown removes only what the test made.
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = key.find('\\', pos + 1);
    const std::string level = key.substr(0, pos);
    if (!detail::KeyExists(level)) {
      created_.push_back(level);
      break;
    }
  }
  detail::CreatedKey(key);
}

inline void TRegFixture::SetText(const std::string& key, const std::string& name, const std::string& value) {
  Create(key);
  const tbase::RegKey k = detail::CreatedKey(key);
  RegSetValueExA(k.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

inline void TRegFixture::SetWideText(const std::string& key, const std::string& name, const std::wstring& value) {
  Create(key);
  const tbase::RegKey k = detail::CreatedKey(key);
  const std::wstring wideName(name.begin(), name.end());
  RegSetValueExW(k.get(), wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

inline void TRegFixture::SetDword(const std::string& key, const std::string& name, unsigned long value) {
  Create(key);
  const tbase::RegKey k = detail::CreatedKey(key);
  DWORD v = value;
  RegSetValueExA(k.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
}

inline void TRegFixture::SetBinary(const std::string& key, const std::string& name, const std::string& bytes) {
  Create(key);
  const tbase::RegKey k = detail::CreatedKey(key);
  RegSetValueExA(k.get(), name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
}

inline TRegFixture::~TRegFixture() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) RegDeleteTreeA(HKEY_LOCAL_MACHINE, it->c_str());
}

inline std::string TFolderFixture::Folder(const std::string& path) {
  std::filesystem::path p = FsPath(path);
  std::filesystem::path top;
  for (std::filesystem::path level = p; !level.empty() && !std::filesystem::exists(level);
       level = level.parent_path()) {
    top = level;
    if (level == level.parent_path()) break;
  }
  if (!top.empty()) created_.push_back(tbase::WideToUtf8(top.wstring()));
  std::filesystem::create_directories(p);
  return path;
}

inline void TFolderFixture::File(const std::string& path, const std::string& content) {
  Folder(tbase::WideToUtf8(FsPath(path).parent_path().wstring()));
  const bool existed = std::filesystem::exists(FsPath(path));
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out << content;
  if (!existed) created_.push_back(path);
}

inline TFolderFixture::~TFolderFixture() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) RemoveTree(*it);
}

inline std::string NewTempFolder(TFolderFixture& fixture) {
  static std::atomic<int> counter{0};
  const std::string path =
      GetTempDir().Utf8() + "kestrelle-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
  return fixture.Folder(path) + "\\";
}

inline std::string AppData() {
  return GetSpecialFolder(kFolderAppData).Utf8();
}

namespace detail {

// What the folder (a path in the form as written) holds, and the folder. A link is removed, never
// followed.
inline void RemoveWrittenTree(const std::wstring& path) {
  WIN32_FIND_DATAW data = {};
  const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring inner = path + L"\\" + name;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(inner.c_str());
      } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        RemoveDirectoryW(inner.c_str());
      } else {
        RemoveWrittenTree(inner);
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  if (!RemoveDirectoryW(path.c_str())) DeleteFileW(path.c_str());
}

}  // namespace detail

inline void RemoveTree(const std::string& path) {
  // Through the form as written, which also reaches names that end with a dot or a blank; in the
  // usual form they lead to other names.
  const std::filesystem::path tree = FsPath(path);
  if (tree.is_absolute() && !tree.native().starts_with(L"\\\\")) {
    std::wstring normal = tree.lexically_normal().native();
    while (normal.size() > 3 && normal.back() == L'\\') normal.pop_back();
    detail::RemoveWrittenTree(L"\\\\?\\" + normal);
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(tree, ignored);
}

// The host's name of a path inside the prefix; empty on Windows.
inline std::string HostPath(const std::string& path) {
  using ToHost = char*(CDECL*)(const WCHAR*);
  auto toHost = reinterpret_cast<ToHost>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (toHost == nullptr) return {};
  const std::wstring wide = FsPath(path).wstring();
  char* name = toHost(wide.c_str());
  if (name == nullptr) return {};
  std::string host = name;
  HeapFree(GetProcessHeap(), 0, name);
  return host;
}

// Starts a host program through Wine, which cannot wait for it, and polls (bounded) for done.
template <class Done>
bool RunOnHost(const std::string& commandLine, Done done) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(10);
  }
  return true;
}

// A link to a folder, as Windows makes it with CreateSymbolicLink; that call is a stub under
// Wine, where the host's ln makes the link and Wine shows it as a reparse point.
inline bool MakeFolderLink(const std::string& link, const std::string& target) {
  const auto made = [&] {
    const DWORD attributes = GetFileAttributesW(FsPath(link).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  };
  if (CreateSymbolicLinkW(FsPath(link).c_str(), FsPath(target).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && made())
    return true;
  const std::string hostLink = HostPath(link), hostTarget = HostPath(target);
  if (hostLink.empty() || hostTarget.empty()) return false;
  return RunOnHost("Z:\\bin\\ln -s \"" + hostTarget + "\" \"" + hostLink + "\"", made);
}

// Removes the link itself, never what it points to.
inline void RemoveFolderLink(const std::string& link) {
  const std::string hostLink = HostPath(link);
  if (hostLink.empty()) {
    RemoveDirectoryW(FsPath(link).c_str());
    return;
  }
  RunOnHost("Z:\\bin\\rm -f \"" + hostLink + "\"",
            [&] { return GetFileAttributesW(FsPath(link).c_str()) == INVALID_FILE_ATTRIBUTES; });
}

// The user's "error.log" set aside for one scope: the scope starts without a log, and what was
// there before comes back at its end.
class TErrorLogScope {
 public:
  TErrorLogScope() : path_(ErrorLogPath().Wide()), had_(std::filesystem::exists(path_)) {
    if (had_) {
      std::ifstream in(path_, std::ios::binary);
      saved_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    DeleteFileW(path_.c_str());
  }
  ~TErrorLogScope() {
    DeleteFileW(path_.c_str());
    if (had_) std::ofstream(path_, std::ios::binary) << saved_;
  }
  TErrorLogScope(const TErrorLogScope&) = delete;
  TErrorLogScope& operator=(const TErrorLogScope&) = delete;

  // What was logged since the scope began.
  std::string Text() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
  bool had_;
  std::string saved_;
};

// A file whose name is given in UTF-16, for names that the ANSI code page cannot hold.
inline void WideNamedFile(const std::wstring& path, const std::string& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a file with a wide name");
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

// "\u0141\u00F3d\u017A": code page 1252 lacks two of its letters, and the system's own conversion
// makes "L\u00F3dz" of it, the name of another folder.
inline const std::wstring kOutsideCodePage = L"\u0141\u00F3d\u017A";
inline const std::wstring kLookAlike = L"L\u00F3dz";

// An environment variable of this process set for one scope, and what it was restored afterwards.
class TEnvironmentScope {
 public:
  TEnvironmentScope(const wchar_t* name, const std::wstring& value) : name_(name) {
    std::wstring old(32767, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
    had_ = n > 0;
    old.resize(n);
    old_ = old;
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~TEnvironmentScope() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  TEnvironmentScope(const TEnvironmentScope&) = delete;
  TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;

 private:
  const wchar_t* name_;
  bool had_ = false;
  std::wstring old_;
};

// For this process and one scope, a Windows user whose name the code page cannot hold: Wine makes
// the user's folders from the user name in the environment. The look-alike user's folders, the
// ones that the system's own conversion names, exist as well, so that a test can show that
// nothing is taken from them. Active() is false where the system makes the folders otherwise.
class TUserOutsideCodePage {
 public:
  TUserOutsideCodePage() {
    std::wstring profile(MAX_PATH, L'\0');
    profile.resize(GetEnvironmentVariableW(L"USERPROFILE", profile.data(), MAX_PATH));
    const std::wstring users = std::filesystem::path(profile).parent_path().wstring();
    const std::wstring suffix = L"-" + std::to_wstring(GetCurrentProcessId());
    home_ = users + L"\\" + kOutsideCodePage + suffix;
    lookAlikeHome_ = users + L"\\" + kLookAlike + suffix;
    // The folders that every user of Windows has. Without the desktop folder Wine's shell cannot
    // make its item lists, so the first look-up of a process that asks for this user through one
    // (SHGetSpecialFolderLocation) would fail, and only a process whose shell had started with an
    // existing user would pass.
    for (const std::wstring& home : {home_, lookAlikeHome_}) {
      for (const wchar_t* folder : {L"\\AppData\\Roaming", L"\\Documents", L"\\Desktop"}) {
        std::filesystem::create_directories(home + folder);
      }
    }
    name_.emplace(L"WINEUSERNAME", kOutsideCodePage + suffix);
    wchar_t appData[MAX_PATH] = {};
    active_ = SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData)) && appData == AppDataWide();
  }
  ~TUserOutsideCodePage() {
    name_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
    std::filesystem::remove_all(lookAlikeHome_, ignored);
  }
  TUserOutsideCodePage(const TUserOutsideCodePage&) = delete;
  TUserOutsideCodePage& operator=(const TUserOutsideCodePage&) = delete;

  bool Active() const { return active_; }
  std::wstring AppDataWide() const { return home_ + L"\\AppData\\Roaming"; }
  // The application data as the code page shows it, with "?" for what it lacks.
  std::string AppDataShown() const { return tbase::WideToAnsi(AppDataWide()); }
  // The application data as the profile tool carries it.
  std::string AppDataUtf8() const { return tbase::WideToUtf8(AppDataWide()); }
  // The look-alike user's application data, which the code page holds.
  std::string LookAlikeAppData() const { return tbase::WideToAnsi(lookAlikeHome_ + L"\\AppData\\Roaming"); }

 private:
  std::wstring home_, lookAlikeHome_;
  std::optional<TEnvironmentScope> name_;
  bool active_ = false;
};

}  // namespace kestrelle::test
