/*
 * Wraps one INI object behind the lock of TThreadSafeWrapper, so that each ReadString runs alone;
 * the mode picks a file-backed or an in-memory INI object.
 */
#include "Brenmoor_ThreadSafeINI.h"

namespace kx {

namespace {

std::unique_ptr<TCustomIniFile> CreateIniFile(const std::wstring& fileName, TIniReaderMode mode) {
  switch (mode) {
    case TIniReaderMode::Direct:
      return std::make_unique<TIniFile>(fileName);
    case TIniReaderMode::InMemory:
      return std::make_unique<TMemIniFile>(fileName, TEncoding::Unicode, TIniEncodingRule::DetectByMark);
  }
  // Reached only for a value that no case names, such as static_cast<TIniReaderMode>(2); the
  // message carries its number.
  throw fw::Exception(L"Error: unknown INI reader mode " + std::to_wstring(static_cast<int>(mode)));
}

}  // namespace

// Errors from creating the INI object, such as an unreadable file in memory mode, leave this
// constructor.
TBrenmoorSafeINI::TBrenmoorSafeINI(const std::wstring& fileName, TIniReaderMode mode)
    : FIniFile(CreateIniFile(fileName, mode)) {}

std::wstring TBrenmoorSafeINI::ReadString(const std::wstring& section, const std::wstring& key,
                                          const std::wstring& def) {
  // Even a read changes the in-memory file: its hashes are rebuilt lazily.
  TScopedLock<TBrenmoorSafeINI> guard(*this);
  return FIniFile->ReadString(section, key, def);
}

}  // namespace kx
