// The typed reads and writes that every INI file shares, and the in-memory INI file. Builds
// natively too (tests under sanitizers); the system's side comes from Brenmoor_INIFiles_Platform.h,
// which Brenmoor_INIFiles.cpp implements for Windows and Brenmoor_INIFiles_Native.cpp for the
// native build.
#include <algorithm>
#include <cstring>

#include "Brenmoor_INIFiles.h"
#include "Brenmoor_INIFiles_Platform.h"
#include "stringrules.h"

namespace kx {

// Typed operations

int32_t TCustomIniFile::ReadInteger(const std::wstring& section, const std::wstring& ident, int32_t def) {
  // The key's text, empty when the key is missing, goes to tbase::StrToIntDef together with def;
  // ReadBool builds on this method.
  return tbase::StrToIntDef(ReadString(section, ident, L""), def);
}

void TCustomIniFile::WriteInteger(const std::wstring& section, const std::wstring& ident, int32_t value) {
  WriteString(section, ident, std::to_wstring(value));
}

bool TCustomIniFile::ReadBool(const std::wstring& section, const std::wstring& ident, bool def) {
  // The default is passed on as 1 or 0, and whatever ReadInteger returns is compared with zero, so
  // a stored "5" reads as true and "0" as false.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::wstring& section, const std::wstring& ident, bool value) {
  // Only "1" or "0" is written, and ReadBool reads either back through ReadInteger.
  WriteString(section, ident, value ? L"1" : L"0");
}

namespace {

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for anything else; ReadBinaryStream
// stops decoding at the first -1.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Shared by the date, time and float readers. An empty text, whether the key is missing or its
// value is empty, returns def without calling the converter, and so does an EConvertError; any
// other exception passes to the caller.
template <typename Read>
TDateTime ReadConverted(TCustomIniFile& ini, const std::wstring& section, const std::wstring& name, TDateTime def,
                        Read read) {
  std::wstring text = ini.ReadString(section, name, L"");
  if (text.empty()) return def;
  try {
    return read(text);
  } catch (const fw::EConvertError&) {
    return def;
  }
}

}  // namespace

// Two characters make one byte, and a trailing odd character is ignored: "A1F" gives n = 1 and the
// byte 0xA1.
int32_t TCustomIniFile::ReadBinaryStream(const std::wstring& section, const std::wstring& name, TStream& value) {
  std::wstring text = ReadString(section, name, L"");
  if (text.empty()) return 0;
  size_t n = text.size() / 2;
  // Bytes after the first pair that is not hexadecimal stay zero.
  std::vector<uint8_t> bytes(n, 0);
  for (size_t i = 0; i < n; ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  // A memory stream grows by n bytes, the decoded bytes are copied in at its current position, and
  // that position is restored, so the caller can read them at once. For an empty stream and
  // "0A0B", the size becomes 2, the position stays 0 and the result is 2.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&value)) {
    int64_t position = memory->GetPosition();
    memory->SetSize(memory->GetSize() + static_cast<int64_t>(n));
    if (n > 0) std::memcpy(memory->Memory() + position, bytes.data(), n);
    memory->SetPosition(position);
    return static_cast<int32_t>(memory->GetSize() - position);
  }
  // Any other stream is written n bytes, and n is returned whatever the stream does with them.
  value.Write(bytes.data(), n);
  return static_cast<int32_t>(n);
}

// Only the bytes from the stream's current position to its end are stored. A memory stream is
// copied without moving its position, while any other stream is read in 4096-byte chunks until
// Read returns 0. Each byte becomes two uppercase hex digits, and an empty stream writes an empty
// value, which ReadBinaryStream reads back as 0 bytes.
void TCustomIniFile::WriteBinaryStream(const std::wstring& section, const std::wstring& name, TStream& value) {
  std::vector<uint8_t> bytes;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&value)) {
    bytes.assign(memory->Bytes().begin() + memory->GetPosition(), memory->Bytes().end());
  } else {
    uint8_t chunk[4096];
    size_t got;
    while ((got = value.Read(chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  }
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // The high nibble comes first, so 0xA1 is written as "A1", the order ReadBinaryStream decodes.
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  WriteString(section, name, text);
}

TDateTime TCustomIniFile::ReadDate(const std::wstring& section, const std::wstring& name, TDateTime def) {
  return ReadConverted(*this, section, name, def, StrToDate);
}

TDateTime TCustomIniFile::ReadDateTime(const std::wstring& section, const std::wstring& name, TDateTime def) {
  return ReadConverted(*this, section, name, def, StrToDateTime);
}

double TCustomIniFile::ReadFloat(const std::wstring& section, const std::wstring& name, double def) {
  return ReadConverted(*this, section, name, def, StrToFloat);
}

TDateTime TCustomIniFile::ReadTime(const std::wstring& section, const std::wstring& name, TDateTime def) {
  return ReadConverted(*this, section, name, def, StrToTime);
}

// The text is in DateToStr's format, the one ReadDate parses back with StrToDate.
void TCustomIniFile::WriteDate(const std::wstring& section, const std::wstring& name, TDateTime value) {
  WriteString(section, name, DateToStr(value));
}

void TCustomIniFile::WriteDateTime(const std::wstring& section, const std::wstring& name, TDateTime value) {
  WriteString(section, name, DateTimeToStr(value));
}

void TCustomIniFile::WriteFloat(const std::wstring& section, const std::wstring& name, double value) {
  WriteString(section, name, FloatToStr(value));
}

void TCustomIniFile::WriteTime(const std::wstring& section, const std::wstring& name, TDateTime value) {
  WriteString(section, name, TimeToStr(value));
}

// The section list is filled by the overload without a prefix, and then every name that does not
// begin with prefix is removed. Letters a to z are compared without case, so "net" keeps "Network"
// and "NET.x" but drops "Ne". An empty prefix keeps every section.
void TCustomIniFile::ReadSections(const std::wstring& prefix, TStrings& strings) {
  ReadSections(strings);
  auto differs = [&prefix](const std::wstring& name) {
    if (name.size() < prefix.size()) return true;
    for (size_t i = 0; i < prefix.size(); ++i) {
      wchar_t a = name[i], b = prefix[i];
      // Only ASCII letters are folded; any other character must match exactly.
      if (a >= L'a' && a <= L'z') a = static_cast<wchar_t>(a - 32);
      if (b >= L'a' && b <= L'z') b = static_cast<wchar_t>(b - 32);
      if (a != b) return true;
    }
    return false;
  };
  strings.erase(std::remove_if(strings.begin(), strings.end(), differs), strings.end());
}

// The keys of the section are listed with ReadSection and compared with ident by SameText. In
// TMemIniFile an unknown section lists no keys, so the answer is false.
bool TCustomIniFile::ValueExists(const std::wstring& section, const std::wstring& ident) {
  TStrings keys;
  ReadSection(section, keys);
  return std::any_of(keys.begin(), keys.end(),
                     [&ident](const std::wstring& key) { return inifile::platform::SameText(key, ident); });
}

// The in-memory INI file

TMemIniFile::TMemIniFile(const std::wstring& fileName, TEncoding encoding, TIniEncodingRule rule)
    : TCustomIniFile(fileName), encoding_(encoding) {
  // A file name that is empty or names no file leaves the sections empty and keeps the given
  // encoding. Otherwise the encoding found while decoding replaces it, so UpdateFile writes back
  // in that encoding.
  if (fileName.empty() || !inifile::platform::FileExists(fileName)) return;
  inifile::DecodedText decoded = inifile::DecodeBytes(inifile::platform::ReadWholeFile(fileName), encoding, rule);
  encoding_ = decoded.encoding;
  SetStrings(inifile::SplitLines(decoded.text));
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::Clear() {
  sections_.Clear();
}

// Appends to list without clearing it. Each section becomes its header, its lines and one empty
// line, so section "A" holding "x=1" gives "[A]", "x=1" and "".
void TMemIniFile::GetStrings(TStrings& list) const {
  for (size_t i = 0; i < sections_.Count(); ++i) {
    list.push_back(L"[" + sections_[i] + L"]");
    const THashedStringList* lines = sections_.Objects(i);
    for (size_t k = 0; k < lines->Count(); ++k) list.push_back((*lines)[k]);
    list.emplace_back();
  }
}

// Lines are trimmed, and empty lines and lines starting with ';' are dropped, as are lines before
// the first header. "[ A ]" opens section "A", "key = value" is stored as "key=value", and a line
// without '=' is kept as it is.
void TMemIniFile::SetStrings(const TStrings& list) {
  Clear();
  THashedStringList* current = nullptr;
  for (const std::wstring& raw : list) {
    std::wstring line = tbase::Trim(raw);
    if (line.empty() || line[0] == L';') continue;
    if (line[0] == L'[' && line.back() == L']') {
      current = AddSection(tbase::Trim(line.substr(1, line.size() - 2)));
    } else if (current) {
      size_t eq = line.find(L'=');
      if (eq != std::wstring::npos) {
        current->Add(tbase::Trim(line.substr(0, eq)) + L"=" + tbase::Trim(line.substr(eq + 1)));
      } else {
        current->Add(line);
      }
    }
  }
}

// Returns nullptr when sections_ has no such name, and WriteString then adds the section.
THashedStringList* TMemIniFile::FindSection(const std::wstring& section) {
  int32_t i = sections_.IndexOf(section);
  return i < 0 ? nullptr : sections_.Objects(static_cast<size_t>(i));
}

// sections_ takes ownership of the new list. The returned pointer stays valid only until Clear or
// EraseSection removes that section.
THashedStringList* TMemIniFile::AddSection(const std::wstring& section) {
  auto lines = std::make_unique<THashedStringList>();
  THashedStringList* raw = lines.get();
  sections_.AddObject(section, std::move(lines));
  return raw;
}

std::wstring TMemIniFile::ReadString(const std::wstring& section, const std::wstring& ident, const std::wstring& def) {
  THashedStringList* lines = FindSection(section);
  if (!lines) return def;
  int32_t i = lines->IndexOfName(ident);
  if (i < 0) return def;
  const std::wstring& line = (*lines)[static_cast<size_t>(i)];
  // Everything after the first '=' is the value, so "k=a=b" reads as "a=b".
  return line.substr(line.find(L'=') + 1);
}

// A missing section is created. An existing key is replaced where it stands, otherwise the line is
// appended, and ident is stored untrimmed.
void TMemIniFile::WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value) {
  THashedStringList* lines = FindSection(section);
  if (!lines) lines = AddSection(section);
  std::wstring line = ident + L"=" + value;
  int32_t i = lines->IndexOfName(ident);
  if (i >= 0) {
    lines->Put(static_cast<size_t>(i), line);
  } else {
    lines->Add(line);
  }
}

// The key names are returned in the order they are stored.
void TMemIniFile::ReadSection(const std::wstring& section, TStrings& strings) {
  strings.clear();
  THashedStringList* lines = FindSection(section);
  if (!lines) return;
  for (size_t i = 0; i < lines->Count(); ++i) strings.push_back(lines->Names(i));
}

void TMemIniFile::ReadSections(TStrings& strings) {
  strings = sections_.Texts();
}

void TMemIniFile::ReadSectionValues(const std::wstring& section, TStrings& strings) {
  strings.clear();
  if (THashedStringList* lines = FindSection(section)) strings = lines->Texts();
}

// The section's owned lines go with it; an unknown section is ignored.
void TMemIniFile::EraseSection(const std::wstring& section) {
  int32_t i = sections_.IndexOf(section);
  if (i >= 0) sections_.Delete(static_cast<size_t>(i));
}

void TMemIniFile::DeleteKey(const std::wstring& section, const std::wstring& ident) {
  THashedStringList* lines = FindSection(section);
  if (!lines) return;
  int32_t i = lines->IndexOfName(ident);
  if (i >= 0) lines->Delete(static_cast<size_t>(i));
}

// Every line, including the blank after each section, ends in CR LF. The whole file is replaced in
// encoding_, and nothing reaches the disk until this is called.
void TMemIniFile::UpdateFile() {
  TStrings list;
  GetStrings(list);
  std::wstring text;
  for (const std::wstring& line : list) {
    text += line;
    text += L"\r\n";
  }
  inifile::platform::ReplaceWholeFile(FileName(), inifile::EncodeText(text, encoding_));
}

}  // namespace kx
