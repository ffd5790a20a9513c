// Fixtures of the archive tests: the program folder's "Backup.ini", files with known content,
// and archives made or inspected with the zip engine directly.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "sysfiles.h"
#include "testsupport/wine_host.h"
#include "winzipaes.h"
#include "wizardstate.h"

namespace kestrelle::test {

// The program folder's "Backup.ini", or another file beside the program, for the length of a
// test; the tests that use it hold the program folder's resource lock.
class TProgramSettings {
 public:
  explicit TProgramSettings(const std::string& content, const std::string& name = "Backup.ini")
      : path_(GetProgramFolder().Utf8() + name) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
  }
  TProgramSettings(const TProgramSettings&) = delete;
  TProgramSettings& operator=(const TProgramSettings&) = delete;
  ~TProgramSettings() { DeleteFileA(path_.c_str()); }

 private:
  std::string path_;
};

// The wizard state of a backup of profileDir (ending in a backslash) into backupFile, with no
// component box checked yet; backupFile may be empty for a backup that is never written.
inline TWizardState BackupState(const std::string& profileDir, const std::string& backupFile, uint8_t appType) {
  TWizardState state;
  state.Operation = TOperation::Backup;
  state.AppType = appType;
  state.ProfileDir = P(profileDir);
  state.BackupFile = P(backupFile);
  return state;
}

// The wizard state of a restore of backupFile, of the format given, into the one profile
// "default" at profileDir (ending in a backslash), selected in the profile list, with no
// component box checked yet.
inline TWizardState RestoreState(const std::string& backupFile, TBackupFormat backupFormat,
                                 const std::string& profileDir, uint8_t appType) {
  TWizardState state;
  state.Operation = TOperation::Restore;
  state.AppType = appType;
  state.BackupFile = P(backupFile);
  state.BackupFormat = backupFormat;
  state.ProfileList = {{"default", P(profileDir.substr(0, profileDir.size() - 1))}};
  state.ListBox2.Items = {"default"};
  state.ListBox2.ItemIndex = 0;
  return state;
}

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFileText(const std::string& path, const std::string& content) {
  std::ofstream(FsPath(path), std::ios::binary | std::ios::trunc) << content;
}

// Files whose names the ANSI code page cannot hold, by their UTF-16 paths; the folders on the
// way are made.
inline void WriteWideFile(const std::wstring& path, const std::string& content) {
  const std::filesystem::path file(path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}
inline std::string ReadWideFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
inline std::wstring Wide(const std::string& ansiPath) {
  return std::filesystem::path(ansiPath).wstring();
}

// "Отчёты" (reports), a folder name of a Russian mail store, and a folder with an emoji: code
// page 1252 holds neither, and no code page holds an emoji.
inline const std::wstring kCyrillicFolder = L"\u041E\u0442\u0447\u0451\u0442\u044B";
inline const std::wstring kEmojiFolder = L"Post \U0001F4EC";

// Bytes that deflate cannot shrink, so that an archive holds a file at its full size and every
// piece of it is read on its own.
inline std::string Incompressible(size_t size) {
  std::string data(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

inline bool PathExists(const std::string& path) {
  return GetFileAttributesW(FsPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every name below folder (which ends with a backslash), relative to it, folders with a trailing
// backslash, sorted.
inline void ListTree(const std::string& folder, const std::string& prefix, std::vector<std::string>& names) {
  WIN32_FIND_DATAA data = {};
  HANDLE find = FindFirstFileA((folder + prefix + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      names.push_back(prefix + name + "\\");
      ListTree(folder, prefix + name + "\\", names);
    } else {
      names.push_back(prefix + name);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
}
inline std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> names;
  ListTree(folder, "", names);
  std::sort(names.begin(), names.end());
  return names;
}

struct TZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using TTestZip = std::unique_ptr<zip_t, TZipCloser>;

inline TTestZip OpenZip(const std::string& path, int flags) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_win32a_create(path.c_str(), 0, -1, &error);
  zip_t* archive = source ? zip_open_from_source(source, flags, &error) : nullptr;
  if (archive == nullptr && source != nullptr) zip_source_free(source);
  zip_error_fini(&error);
  return TTestZip(archive);
}

struct TTestEntry {
  std::string Name;  // stored as given, no checks
  std::string Content;
};

// An archive written by the engine itself, with names exactly as given; em and password encrypt
// every entry.
inline void MakeZip(const std::string& path, const std::vector<TTestEntry>& entries, uint16_t em = ZIP_EM_NONE,
                    const std::string& password = "") {
  DeleteFileA(path.c_str());
  TTestZip archive = OpenZip(path, ZIP_CREATE | ZIP_TRUNCATE);
  if (!archive) throw std::runtime_error("cannot create " + path);
  for (const auto& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive.get(), entry.Content.data(), entry.Content.size(), 0);
    zip_int64_t index = zip_file_add(archive.get(), entry.Name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) throw std::runtime_error("cannot add " + entry.Name);
    if (em != ZIP_EM_NONE)
      zip_file_set_encryption(archive.get(), static_cast<zip_uint64_t>(index), em, password.c_str());
  }
  if (zip_close(archive.get()) != 0)
    throw std::runtime_error(std::string("cannot write: ") + zip_strerror(archive.get()));
  archive.release();
}

struct TEntryInfo {
  std::string Name;
  uint64_t Size = 0;
  uint16_t Encryption = 0;
  uint16_t Compression = 0;
  bool operator==(const TEntryInfo&) const = default;
};

inline std::vector<TEntryInfo> Entries(const std::string& path) {
  std::vector<TEntryInfo> result;
  TTestZip archive = OpenZip(path, ZIP_RDONLY);
  if (!archive) return result;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st);
    result.push_back({st.name, st.size, st.encryption_method, st.comp_method});
  }
  return result;
}

inline std::vector<std::string> EntryNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : Entries(path)) names.push_back(entry.Name);
  return names;
}

// The content of one entry read with the engine and a password, or "<error>".
inline std::string EntryContent(const std::string& path, const std::string& name, const char* password = nullptr) {
  TTestZip archive = OpenZip(path, ZIP_RDONLY);
  if (!archive) return "<error>";
  zip_file_t* file = zip_fopen_encrypted(archive.get(), name.c_str(), 0, password);
  if (file == nullptr) return "<error>";
  std::string content;
  char buffer[4096];
  zip_int64_t got = 0;
  while ((got = zip_fread(file, buffer, sizeof(buffer))) > 0) content.append(buffer, static_cast<size_t>(got));
  zip_fclose(file);
  return got < 0 ? "<error>" : content;
}

// A salt and two passwords whose keys share the two-byte verifier: the wrong one passes WinZip
// AES's password check of an entry with that salt and fails only its authentication code. Found
// by trying "wrong 0", "wrong 1", ... against the right one.
inline const winzipaes::TSalt kLuckySalt = {'f', 'i', 'x', 'e', 'd', ' ', 's', 'a',
                                            'l', 't', ',', ' ', 't', 'e', 's', 't'};
inline constexpr const char* kLuckyRight = "correct horse";
inline constexpr const char* kLuckyWrong = "wrong 158179";

// An archive of AE-2 entries (AES-256) written here byte by byte, as other zip tools write them,
// each with the salt given instead of a random one; deflated, or stored.
inline void MakeAesZipWithSalt(const std::string& path, const std::vector<TTestEntry>& entries,
                               const std::string& password, const winzipaes::TSalt& salt, bool deflated) {
  std::string zip, directory;
  auto put16 = [](std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
  };
  auto put32 = [&](std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
  };
  const winzipaes::TEntryKeys keys = winzipaes::DeriveKeys(password, salt);
  for (const TTestEntry& entry : entries) {
    std::string data = entry.Content;
    if (deflated) {
      z_stream stream = {};
      deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
      stream.next_in = reinterpret_cast<Bytef*>(data.data());
      stream.avail_in = static_cast<uInt>(data.size());
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, Z_FINISH);
      out.resize(out.size() - stream.avail_out);
      deflateEnd(&stream);
      data = out;
    }
    winzipaes::TEntryCipher cipher(keys);
    cipher.Encrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
    const auto code = cipher.Finish();
    const std::string body = std::string(salt.begin(), salt.end()) +
                             std::string(keys.Verifier.begin(), keys.Verifier.end()) + data +
                             std::string(code.begin(), code.end());
    std::string extra;
    put16(extra, 0x9901);
    put16(extra, 7);
    put16(extra, 2);  // AE-2: no CRC
    extra += "AE";
    extra += static_cast<char>(winzipaes::kStrengthAes256);
    put16(extra, deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE);
    // Version, flags (encrypted, UTF-8 name), method 99, time, date (1 January 1980), CRC 0, sizes.
    std::string fields;
    put16(fields, 51);
    put16(fields, 0x0801);
    put16(fields, 99);
    put16(fields, 0);
    put16(fields, 0x21);
    put32(fields, 0);
    put32(fields, static_cast<uint32_t>(body.size()));
    put32(fields, static_cast<uint32_t>(entry.Content.size()));
    put16(fields, static_cast<uint32_t>(entry.Name.size()));
    put16(fields, static_cast<uint32_t>(extra.size()));
    const auto offset = static_cast<uint32_t>(zip.size());
    put32(zip, 0x04034b50);
    zip += fields + entry.Name + extra + body;
    put32(directory, 0x02014b50);
    put16(directory, 51);
    directory += fields;
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.Name + extra;
  }
  const auto directoryAt = static_cast<uint32_t>(zip.size());
  zip += directory;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<uint32_t>(entries.size()));
  put16(zip, static_cast<uint32_t>(entries.size()));
  put32(zip, static_cast<uint32_t>(directory.size()));
  put32(zip, directoryAt);
  put16(zip, 0);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << zip;
}

// A process that ran and has ended: the owner of what a killed run left. The handle is closed, as
// the system closes it when a killed process goes.
inline std::pair<uint32_t, uint64_t> EndedProcess() {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  char command[] = "cmd.exe /c exit";
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    throw std::runtime_error("cannot start cmd.exe");
  }
  WaitForSingleObject(process.hProcess, 60000);
  FILETIME created, exited, kernel, user;
  GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {process.dwProcessId, (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime};
}

// An archive that the host's 7-Zip writes of every file below folder (which ends with a
// backslash), with the switches given ("-mem=AES256 -pSecret", "-mx0"). Wine cannot wait for a
// host program, so 7-Zip writes beside the archive and the shell renames its work into place
// when it is done, which the test waits for (bounded). False when the archive did not come.
inline bool Make7zArchive(const std::string& folder, const std::string& archive, const std::string& switches) {
  DeleteFileA(archive.c_str());
  const std::string unixFolder = tessatest::UnixName(folder);
  const std::string unixArchive = tessatest::UnixName(archive);
  if (unixFolder.empty() || unixArchive.empty()) return false;
  const std::string script = "cd '" + unixFolder + "' && /usr/bin/7z a -tzip " + switches + " '" + unixArchive +
                             ".part.zip' . >/dev/null 2>&1 && /bin/mv '" + unixArchive + ".part.zip' '" + unixArchive +
                             "'";
  if (!tessatest::RunUnix("Z:\\bin\\sh -c \"" + script + "\"")) return false;
  return tessatest::WaitFor([&] { return PathExists(archive); }, std::chrono::seconds(60));
}

// A small disk for the length of a test: a tmpfs of the host mounted on a new folder (which ends
// with a backslash), which fills after a few hundred kilobytes. Mounting needs a host user that may
// mount file systems (root, with CAP_SYS_ADMIN); without one the test cannot have a disk, and
// Mounted() is false. Whatever kept the disk away is printed with the test's output. Under CI
// (the variable CI set) a host that may mount must give the disk: there the missing disk fails the
// test, so that a test this machine can run never passes as skipped.
class TSmallDisk {
 public:
  TSmallDisk(const std::string& folder, int kilobytes) : folder_(folder) {
    CreateDirectoryA(folder_.c_str(), nullptr);
    unix_ = tessatest::UnixName(folder_);
    while (!unix_.empty() && unix_.back() == '/') unix_.pop_back();
    if (unix_.empty()) {
      Missing("the folder " + folder_ + " has no name on the host");
      return;
    }
    // CAP_SYS_ADMIN is bit 21 of the host user's effective capabilities.
    const std::string may =
        "c=$(/bin/sed -n 's/^CapEff:[[:space:]]*//p' /proc/self/status); [ $(( 0x$c >> 21 & 1 )) = 1 ]"
        " && /bin/touch '" +
        unix_ + ".may'; ";
    tessatest::RunUnix("Z:\\bin\\sh -c \"" + may + "/bin/mount -t tmpfs -o size=" + std::to_string(kilobytes) +
                       "k tmpfs '" + unix_ + "' 2>'" + unix_ + ".why' && /bin/touch '" + unix_ +
                       "/.mounted' || /bin/touch '" + unix_ + ".failed'\"");
    const bool answered =
        tessatest::WaitFor([&] { return PathExists(folder_ + ".mounted") || PathExists(Beside(".failed")); });
    mounted_ = PathExists(folder_ + ".mounted");
    const bool mayMount = PathExists(Beside(".may"));
    std::string why;
    if (std::ifstream in{Beside(".why"), std::ios::binary}) {
      std::getline(in, why);
    }
    for (const char* name : {".failed", ".may", ".why"}) DeleteFileA(Beside(name).c_str());
    if (mounted_) return;
    if (!answered) why = "the mount did not end in time";
    if (why.empty()) why = "the mount failed without a word";
    if (!mayMount) {
      Missing("the host's user may not mount file systems (" + why + ")");
    } else if (UnderCi()) {
      ADD_FAILURE() << "no small disk at " << unix_ << " under CI, although the host's user may mount one: " << why;
    } else {
      Missing(why);
    }
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  ~TSmallDisk() {
    if (!mounted_) return;
    tessatest::RunUnix("Z:\\bin\\umount -l \"" + unix_ + "\"");
    tessatest::WaitFor([&] { return !PathExists(folder_ + ".mounted"); });
  }
  bool Mounted() const { return mounted_; }

 private:
  static bool UnderCi() {
    char value[16] = {};
    return GetEnvironmentVariableA("CI", value, sizeof(value)) > 0;
  }
  void Missing(const std::string& why) const {
    std::printf("no small disk at %s: %s\n", folder_.c_str(), why.c_str());
    std::fflush(stdout);
  }
  // A file beside the folder, named after it.
  std::string Beside(const char* suffix) const { return folder_.substr(0, folder_.size() - 1) + suffix; }
  std::string folder_, unix_;
  bool mounted_ = false;
};

// The same for the profile tool's paths; the fixtures above work on their text.
inline std::string ReadFileText(const TPath& path) {
  return ReadWideFile(path.Wide());
}
inline void WriteFileText(const TPath& path, const std::string& content) {
  std::ofstream(std::filesystem::path(path.Wide()), std::ios::binary | std::ios::trunc) << content;
}
inline bool PathExists(const TPath& path) {
  return GetFileAttributesW(path.Wide().c_str()) != INVALID_FILE_ATTRIBUTES;
}
inline std::vector<std::string> Tree(const TPath& folder) {
  return Tree(folder.Utf8());
}
inline void MakeZip(const TPath& path, const std::vector<TTestEntry>& entries, uint16_t em = ZIP_EM_NONE,
                    const std::string& password = "") {
  MakeZip(path.Utf8(), entries, em, password);
}
inline std::vector<TEntryInfo> Entries(const TPath& path) {
  return Entries(path.Utf8());
}
inline std::vector<std::string> EntryNames(const TPath& path) {
  return EntryNames(path.Utf8());
}
inline std::string EntryContent(const TPath& path, const std::string& name, const char* password = nullptr) {
  return EntryContent(path.Utf8(), name, password);
}
inline void MakeAesZipWithSalt(const TPath& path, const std::vector<TTestEntry>& entries, const std::string& password,
                               const winzipaes::TSalt& salt, bool deflated) {
  MakeAesZipWithSalt(path.Utf8(), entries, password, salt, deflated);
}

}  // namespace kestrelle::test
