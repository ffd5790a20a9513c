// The translation service: the language files of one folder, the current language, and the text
// of a word key, read anew from the language file on every lookup.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Brenmoor_INIFiles.h"

namespace kx {

struct TLanguageInfo {
  // The name of the first section of the language file.
  std::wstring Name;
  // Without folder.
  std::wstring FileName;
};

// Every operation holds the object's re-entrant lock from start to end, file reading included, so
// the window thread and worker threads may share one instance. A lookup takes the reader's lock
// inside this one, never the other way round.
class TMultiLang {
 public:
  // Lists the language files of the folder; no language is current yet.
  explicit TMultiLang(const std::wstring& folder);
  ~TMultiLang();
  TMultiLang(const TMultiLang&) = delete;
  TMultiLang& operator=(const TMultiLang&) = delete;

  // "Language Not Found" while no language is current or its file is missing or cannot be
  // opened; "Word Not Found" for a key that the language's section lacks.
  std::wstring Translate(const std::wstring& key);
  // The first language whose display name equals the argument exactly (letter case counts);
  // no match leaves the current language as it was.
  void SelectLanguageByName(const std::wstring& name);
  // The first language whose file name equals the argument or its file-name part (a stored full
  // path from another folder works); letter case counts; no match changes nothing.
  void SelectLanguageByFile(const std::wstring& file);
  // Appends the display names in list order; the list is not cleared.
  void GetLanguageNames(TStrings& list);
  std::wstring GetLanguageName();
  // The folder followed by the current file name; the bare folder while none is current.
  std::wstring GetLanguageFilePath();
  // Appends a backslash when missing; the list is not rescanned.
  void SetFolder(const std::wstring& folder);
  std::wstring GetFolder();
  // Lists the files "*.lng" of the folder (no folders, hidden or system files, no subfolders),
  // in the order the file system returns them.
  void ScanLanguageFiles();
  void Lock();
  void Unlock();

 private:
  CRITICAL_SECTION FLock;
  std::wstring FLanguageFile;
  std::wstring FFolder;
  std::vector<TLanguageInfo> FLanguages;
  std::wstring FLanguageName;
};

// The name of the first section of a language file; empty when the file is missing, has no
// section or cannot be read.
std::wstring ReadFirstSectionName(const std::wstring& path);

// The one instance that serves every window and thread of the program.
extern std::unique_ptr<TMultiLang> MultiLang;

// The text of a word key in MultiLang's current language; empty once the service is freed, so a
// worker thread that reports while the program ends shows nothing instead of failing.
std::wstring Word(const std::wstring& key);

// The text with each "%d" in turn replaced by the next number; a plain replacement, never a
// format, since the text comes from a language file.
std::wstring FillNumbers(std::wstring text, std::initializer_list<size_t> numbers);

}  // namespace kx
