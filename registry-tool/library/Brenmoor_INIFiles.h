// INI files: an abstract class with typed reads and writes over two text operations, a direct
// class that goes to the file through the Windows profile functions on every call, and an
// in-memory class that loads the whole file into hashed string lists and writes it back on request.
//
// Texts are UTF-16 code units held in std::wstring (also in the native build, where wchar_t is
// wider: one element is still one UTF-16 code unit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sysutils.h"

namespace kx {

// The string lists that the INI operations fill.
using TStrings = std::vector<std::wstring>;

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
TDateTime Now();

// The user's short date format, long time format and decimal separator.
std::wstring DateToStr(TDateTime value);
std::wstring TimeToStr(TDateTime value);
// The "c" format: the short date, then a blank and the long time unless the time is midnight.
std::wstring DateTimeToStr(TDateTime value);
// General format with 15 significant digits.
std::wstring FloatToStr(double value);
// These throw fw::EConvertError for a text that is not a date, time or number.
TDateTime StrToDate(const std::wstring& text);
TDateTime StrToTime(const std::wstring& text);
TDateTime StrToDateTime(const std::wstring& text);
double StrToFloat(const std::wstring& text);

// Minimal byte streams for the hexadecimal byte values.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  virtual int64_t GetPosition() const = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t GetSize() const = 0;
};

class TMemoryStream : public TStream {
 public:
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t GetPosition() const override { return position_; }
  void SetPosition(int64_t position) override;
  int64_t GetSize() const override { return static_cast<int64_t>(data_.size()); }
  // Grows with zero bytes or cuts; the position stays unless it lies beyond the new end.
  void SetSize(int64_t size);
  uint8_t* Memory() { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

// Raised when the direct INI file cannot write.
class EIniFileException : public fw::Exception {
 public:
  using fw::Exception::Exception;
};

class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::wstring fileName) : fileName_(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const std::wstring& FileName() const { return fileName_; }

  virtual std::wstring ReadString(const std::wstring& section, const std::wstring& ident, const std::wstring& def) = 0;
  virtual void WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value) = 0;
  // "0x1F" and "$1F" are hexadecimal; a text that is not an integer gives the default.
  virtual int32_t ReadInteger(const std::wstring& section, const std::wstring& ident, int32_t def);
  virtual void WriteInteger(const std::wstring& section, const std::wstring& ident, int32_t value);
  // Any integer other than 0 is true; a text that is not an integer gives the default.
  virtual bool ReadBool(const std::wstring& section, const std::wstring& ident, bool def);
  virtual void WriteBool(const std::wstring& section, const std::wstring& ident, bool value);
  // Decodes pairs of hexadecimal digits into the stream at its position; the number of bytes
  // placed (for a memory stream: its size minus the position, which is kept).
  virtual int32_t ReadBinaryStream(const std::wstring& section, const std::wstring& name, TStream& value);
  virtual TDateTime ReadDate(const std::wstring& section, const std::wstring& name, TDateTime def);
  virtual TDateTime ReadDateTime(const std::wstring& section, const std::wstring& name, TDateTime def);
  virtual double ReadFloat(const std::wstring& section, const std::wstring& name, double def);
  virtual TDateTime ReadTime(const std::wstring& section, const std::wstring& name, TDateTime def);
  // Every byte from the stream's position on, as upper-case hexadecimal digit pairs.
  virtual void WriteBinaryStream(const std::wstring& section, const std::wstring& name, TStream& value);
  virtual void WriteDate(const std::wstring& section, const std::wstring& name, TDateTime value);
  virtual void WriteDateTime(const std::wstring& section, const std::wstring& name, TDateTime value);
  virtual void WriteFloat(const std::wstring& section, const std::wstring& name, double value);
  virtual void WriteTime(const std::wstring& section, const std::wstring& name, TDateTime value);
  // Each of these clears the list first.
  virtual void ReadSection(const std::wstring& section, TStrings& strings) = 0;
  virtual void ReadSections(TStrings& strings) = 0;
  // Keeps the names that begin with the prefix (A-Z compared without regard to case).
  virtual void ReadSections(const std::wstring& prefix, TStrings& strings);
  virtual void ReadSectionValues(const std::wstring& section, TStrings& strings) = 0;
  virtual void EraseSection(const std::wstring& section) = 0;
  virtual void DeleteKey(const std::wstring& section, const std::wstring& ident) = 0;
  virtual void UpdateFile() = 0;
  virtual bool ValueExists(const std::wstring& section, const std::wstring& ident);

 private:
  std::wstring fileName_;
};

// Goes to the file through GetPrivateProfileStringW and WritePrivateProfileStringW on every call;
// a value longer than 2047 characters reads back cut to its first 2047.
class TIniFile : public TCustomIniFile {
 public:
  using TCustomIniFile::TCustomIniFile;
  // Flushes the system's cached copy of the file.
  ~TIniFile() override;

  using TCustomIniFile::ReadSections;
  std::wstring ReadString(const std::wstring& section, const std::wstring& ident, const std::wstring& def) override;
  void WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value) override;
  void ReadSection(const std::wstring& section, TStrings& strings) override;
  void ReadSections(TStrings& strings) override;
  void ReadSectionValues(const std::wstring& section, TStrings& strings) override;
  void EraseSection(const std::wstring& section) override;
  void DeleteKey(const std::wstring& section, const std::wstring& ident) override;
  void UpdateFile() override;
};

// Hash of texts to list positions; among equal keys the one added last is found first.
class TStringHash {
 public:
  explicit TStringHash(size_t size = 256);
  virtual ~TStringHash();
  TStringHash(const TStringHash&) = delete;
  TStringHash& operator=(const TStringHash&) = delete;

  void Add(const std::wstring& key, int32_t value);
  void Clear();
  // -1 when the key is missing.
  int32_t ValueOf(const std::wstring& key) const;
  virtual uint32_t HashOf(const std::wstring& key) const;

 private:
  struct Item {
    std::unique_ptr<Item> next;
    std::wstring key;
    int32_t value;
  };
  std::vector<std::unique_ptr<Item>> buckets_;
};

// A string list whose whole-line and name searches go through hashes that are rebuilt, in full,
// at the first search after any change. Each entry may own a child list (the sections of an INI
// file own their lines that way).
class THashedStringList {
 public:
  THashedStringList() = default;
  THashedStringList(const THashedStringList&) = delete;
  THashedStringList& operator=(const THashedStringList&) = delete;

  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);

  size_t Count() const { return items_.size(); }
  const std::wstring& operator[](size_t index) const { return items_.at(index).text; }
  void Put(size_t index, const std::wstring& text);
  THashedStringList* Objects(size_t index) const { return items_.at(index).object.get(); }
  // The text before the first equals sign; empty for a line without one.
  std::wstring Names(size_t index) const;

  size_t Add(const std::wstring& text);
  size_t AddObject(const std::wstring& text, std::unique_ptr<THashedStringList> object);
  void Insert(size_t index, const std::wstring& text);
  void Delete(size_t index);
  void Clear();
  std::vector<std::wstring> Texts() const;

  // Position of the last line equal to the text (upper-cased by the user's locale unless the
  // list is case-sensitive); -1 when none.
  int32_t IndexOf(const std::wstring& text);
  // Position of the last line whose name equals the text; lines without an equals sign have none.
  int32_t IndexOfName(const std::wstring& name);

 private:
  struct Entry {
    std::wstring text;
    std::unique_ptr<THashedStringList> object;
  };
  void Changed();
  std::wstring HashKey(const std::wstring& text) const;

  std::vector<Entry> items_;
  bool caseSensitive_ = false;
  std::unique_ptr<TStringHash> valueHash_;
  std::unique_ptr<TStringHash> nameHash_;
  bool valueHashValid_ = false;
  bool nameHashValid_ = false;
};

// Text encodings of the in-memory INI file. None (no encoding given) is written as Ansi.
enum class TEncoding { None, Ansi, Unicode, BigEndianUnicode, UTF8 };

// How the in-memory INI file decides the encoding of an existing file.
enum class TIniEncodingRule {
  // Decoded and written back in the encoding its byte-order mark names (none: the ANSI code
  // page), whatever encoding was given.
  DetectByMark,
  // Decoded with the encoding given, unless the file starts with a byte-order mark, which is
  // then obeyed; written back in the encoding given.
  Given,
};

// Loads the whole file at creation; changes stay in memory until UpdateFile, and destroying the
// object never writes. Section and key names match without regard to case; of several equal
// names the last one is found.
class TMemIniFile : public TCustomIniFile {
 public:
  // A file that exists but cannot be opened throws fw::EInOutError "Cannot open file ...".
  TMemIniFile(const std::wstring& fileName, TEncoding encoding, TIniEncodingRule rule = TIniEncodingRule::Given);
  ~TMemIniFile() override;

  TEncoding Encoding() const { return encoding_; }
  void Clear();
  // Each section as its bracketed name, its lines and one empty line, appended to the list.
  void GetStrings(TStrings& list) const;
  // Clears, then parses the lines as a loaded file is parsed.
  void SetStrings(const TStrings& list);

  using TCustomIniFile::ReadSections;
  std::wstring ReadString(const std::wstring& section, const std::wstring& ident, const std::wstring& def) override;
  void WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value) override;
  void ReadSection(const std::wstring& section, TStrings& strings) override;
  void ReadSections(TStrings& strings) override;
  void ReadSectionValues(const std::wstring& section, TStrings& strings) override;
  void EraseSection(const std::wstring& section) override;
  void DeleteKey(const std::wstring& section, const std::wstring& ident) override;
  // Writes the whole file in the object's encoding, with its byte-order mark, through a new file
  // beside it that then replaces it; a failure throws fw::EInOutError "Cannot create file ...".
  void UpdateFile() override;

 private:
  THashedStringList* FindSection(const std::wstring& section);
  THashedStringList* AddSection(const std::wstring& section);

  THashedStringList sections_;
  TEncoding encoding_;
};

// The parsing and encoding steps of the in-memory INI file, for callers that have text or bytes.
namespace inifile {

struct DecodedText {
  std::wstring text;
  // The encoding the file is written back with.
  TEncoding encoding;
};

// Decodes a whole file's bytes by the rule (see TIniEncodingRule); the byte-order mark is skipped.
DecodedText DecodeBytes(const std::vector<uint8_t>& bytes, TEncoding given, TIniEncodingRule rule);
// The encoding's byte-order mark (none for the ANSI code page), then the text.
std::vector<uint8_t> EncodeText(const std::wstring& text, TEncoding encoding);
// Lines end at CR LF, CR or LF; the first zero character ends the text.
TStrings SplitLines(const std::wstring& text);

}  // namespace inifile

}  // namespace kx
