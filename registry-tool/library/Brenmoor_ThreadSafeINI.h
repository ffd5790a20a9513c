// An INI reader whose reads are serialised by its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Brenmoor_INIFiles.h"
#include "Brenmoor_ThreadSafeWrapper.h"

namespace kx {

class TBrenmoorSafeINI : public TThreadSafeWrapper {
 public:
  // Mode 0: the direct INI file; mode 1: the in-memory file, encoding detected by its mark, which
  // loads the file at once (its file errors reach the caller). Another mode throws fw::Exception.
  TBrenmoorSafeINI(const std::wstring& fileName, uint8_t mode);

  std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def);

 private:
  std::unique_ptr<TCustomIniFile> FIniFile;
};

}  // namespace kx
