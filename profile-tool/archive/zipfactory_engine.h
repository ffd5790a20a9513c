// What the zip factory's own source files share about the engine: owners of its objects, the
// archive opened through the ANSI file functions, and the piece size of reads and pumps. No other
// module includes this.
#pragma once

#include <windows.h>
#include <zip.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace kestrelle {

struct TZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TZipPtr = std::unique_ptr<zip_t, TZipDiscard>;

struct TZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using TZipFilePtr = std::unique_ptr<zip_file_t, TZipFileClose>;

// A zip_error_t that frees its text.
class TZipError {
 public:
  TZipError() { zip_error_init(&error_); }
  TZipError(const TZipError&) = delete;
  TZipError& operator=(const TZipError&) = delete;
  ~TZipError() { zip_error_fini(&error_); }
  zip_error_t* get() { return &error_; }
  int Code() const { return zip_error_code_zip(&error_); }
  std::string Text() { return zip_error_strerror(&error_); }

 private:
  zip_error_t error_;
};

// Files are read and written in pieces of this size; the window gets its messages after each.
inline constexpr DWORD kChunk = 1 << 20;

inline constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

inline time_t ToTimeT(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<time_t>((static_cast<int64_t>(value.QuadPart) - kUnixEpochAsFileTime) / 10000000LL);
}

inline FILETIME ToFileTime(time_t time) {
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<uint64_t>(static_cast<int64_t>(time) * 10000000LL + kUnixEpochAsFileTime);
  FILETIME result;
  result.dwLowDateTime = value.LowPart;
  result.dwHighDateTime = value.HighPart;
  return result;
}

inline std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The archive on disk through the wide file functions; the engine writes a new file beside it
// and renames it over the old one when the archive is complete.
inline TZipPtr OpenArchive(const TPath& fileName, int flags, TZipError& error) {
  zip_source_t* file = zip_source_win32w_create(fileName.Wide().c_str(), 0, -1, error.get());
  if (file == nullptr) return nullptr;
  TZipPtr archive(zip_open_from_source(file, flags, error.get()));
  if (!archive) zip_source_free(file);
  return archive;
}

}  // namespace kestrelle
