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

#include "Brenmoor_INIFiles_DateTexts.h"
#include "Brenmoor_INIFiles_Encoding.h"
#include "Brenmoor_INIFiles_HashedList.h"
#include "Brenmoor_INIFiles_Stream.h"
#include "sysutils.h"

namespace kx {

// The string lists that the INI operations fill.
using TStrings = std::vector<std::wstring>;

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

}  // namespace kx
