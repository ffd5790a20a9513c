// Fixtures of the Windows-side tests: registry keys under HKLM and folders, each removed again
// with everything below the first level that the fixture had to create.
#pragma once

#include <string>
#include <vector>

namespace kestrelle::test {

class TRegFixture {
 public:
  TRegFixture() = default;
  TRegFixture(const TRegFixture&) = delete;
  TRegFixture& operator=(const TRegFixture&) = delete;
  ~TRegFixture();

  void SetText(const std::string& key, const std::string& name, const std::string& value);
  void SetDword(const std::string& key, const std::string& name, unsigned long value);
  void SetBinary(const std::string& key, const std::string& name, const std::string& bytes);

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

 private:
  std::vector<std::string> created_;
};

// A fresh folder under the temporary folder, removed with its content; ends with a backslash.
std::string NewTempFolder(TFolderFixture& fixture);

std::string AppData();
// Deletes a folder tree that a test run may have left behind.
void RemoveTree(const std::string& path);

}  // namespace kestrelle::test
