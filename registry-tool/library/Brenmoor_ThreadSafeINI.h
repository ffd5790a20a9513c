// An INI reader whose reads are serialised by its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Brenmoor_INIFiles.h"
#include "Brenmoor_ThreadSafeWrapper.h"

namespace kx {

// The INI object a reader is made on, by its fixed number.
enum class TIniReaderMode : uint8_t {
  // TIniFile: every read goes to the file.
  Direct = 0,
  // TMemIniFile, encoding detected by its mark: the file is loaded at once, and its file errors
  // reach the creator.
  InMemory = 1,
};

class TBrenmoorSafeINI : public TThreadSafeWrapper {
 public:
  // A mode of another number throws fw::Exception.
  TBrenmoorSafeINI(const std::wstring& fileName, TIniReaderMode mode);

  std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def);

 private:
  std::unique_ptr<TCustomIniFile> FIniFile;
};

}  // namespace kx
