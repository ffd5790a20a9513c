// A test's own folder below the user's temporary folder.
#pragma once

#include <string>

namespace tessatest {

// Deletes a test's own folder with everything in it; links are removed, never followed.
void RemoveTree(const std::wstring& folder);
void RemoveTree(const std::string& folder);

// A fresh folder, named after the process and a counter so that test programs running side by
// side never share one, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing backslash: for the W functions, and in the ANSI code page.
  const std::wstring& path() const { return path_; }
  const std::string& Path() const { return ansiPath_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
  std::string operator/(const std::string& name) const { return ansiPath_ + "\\" + name; }
  std::string operator/(const char* name) const { return *this / std::string(name); }
  std::wstring operator/(const wchar_t* name) const { return *this / std::wstring(name); }
  static void RemoveTree(const std::wstring& folder) { tessatest::RemoveTree(folder); }

 private:
  std::wstring path_;
  std::string ansiPath_;
};

}  // namespace tessatest
