/*
 * Translates word keys through the language files of one folder, each file naming its language by
 * its first section. The constructor scans the folder into a list of name and file pairs. The
 * Select methods pick the current pair from that list. Translate opens the current file anew on
 * each call and reads the key from the section of that name. Every member runs under the object's
 * critical section, which nested guards on the same thread enter again; Word and FillNumbers are
 * the free helpers around the shared MultiLang instance.
 */
#include "Brenmoor_Multilanguage.h"

#include "Brenmoor_ThreadSafeINI.h"
#include "Brenmoor_ThreadSafeWrapper.h"
#include "handleowners.h"
#include "stringrules.h"

namespace kx {

std::unique_ptr<TMultiLang> MultiLang;

std::wstring Word(const std::wstring& key) {
  // With no instance the answer is an empty string, not one of the "Not Found" texts.
  return MultiLang ? MultiLang->Translate(key) : std::wstring();
}

std::wstring FillNumbers(std::wstring text, std::initializer_list<size_t> numbers) {
  size_t at = 0;
  // Each number fills the next "%d" from left to right: "%d of %d" with {3, 12} gives "3 of 12".
  // Numbers beyond the last "%d" are dropped, and a "%d" with no number left stays in the text.
  for (size_t number : numbers) {
    at = text.find(L"%d", at);
    if (at == std::wstring::npos) break;
    const std::wstring digits = std::to_wstring(number);
    text.replace(at, 2, digits);
    // The search resumes after the inserted digits, so they are never scanned again.
    at += digits.size();
  }
  return text;
}

namespace {

const wchar_t kLanguageNotFound[] = L"Language Not Found";
const wchar_t kWordNotFound[] = L"Word Not Found";

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The pattern "*.lng" also matches the 8.3 short name of a file such as "x.lngx", so the long
// name is tested again.
bool HasLanguageExtension(const std::wstring& name) {
  // A name shorter than ".lng" itself cannot end with it.
  if (name.size() < 4) return false;
  return tbase::EqualsNoCaseAZ(std::wstring_view(name).substr(name.size() - 4), L".lng");
}

std::wstring FileNamePart(const std::wstring& path) {
  // The cut falls after the last backslash or colon: "C:\lang\de.lng" and "C:de.lng" both give
  // "de.lng".
  size_t cut = path.find_last_of(L"\\:");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::wstring ReadFirstSectionName(const std::wstring& path) {
  if (!IsFile(path)) return {};
  TStrings sections;
  try {
    // The file is read whole into memory, as Unicode unless a byte-order mark says otherwise.
    TMemIniFile(path, TEncoding::Unicode, TIniEncodingRule::DetectByMark).ReadSections(sections);
  } catch (const std::exception&) {
    // A file that cannot be read at start (locked by another program, say) must not keep the
    // program from starting; it is simply not offered.
    return {};
  }
  return sections.empty() ? std::wstring() : sections.front();
}

TMultiLang::TMultiLang(const std::wstring& folder) {
  // The critical section must be initialised before the first guard enters it.
  InitializeCriticalSection(&FLock);
  TScopedLock<TMultiLang> guard(*this);
  SetFolder(folder);
  ScanLanguageFiles();
}

TMultiLang::~TMultiLang() {
  {
    // The list is cleared in an inner scope so that the guard has left the critical section before
    // it is deleted.
    TScopedLock<TMultiLang> guard(*this);
    FLanguages.clear();
  }
  DeleteCriticalSection(&FLock);
}

void TMultiLang::Lock() {
  EnterCriticalSection(&FLock);
}

void TMultiLang::Unlock() {
  LeaveCriticalSection(&FLock);
}

std::wstring TMultiLang::Translate(const std::wstring& key) {
  TScopedLock<TMultiLang> guard(*this);
  // GetLanguageFilePath takes the same lock again, which the critical section allows on one
  // thread. While no language is current the path is the bare folder, which IsFile rejects.
  std::wstring path = GetLanguageFilePath();
  if (!IsFile(path)) return kLanguageNotFound;
  std::unique_ptr<TBrenmoorSafeINI> reader;
  try {
    reader = std::make_unique<TBrenmoorSafeINI>(path, TIniReaderMode::InMemory);
  } catch (const std::exception&) {
    // A file that exists but cannot be opened is as good as missing for the windows.
    return kLanguageNotFound;
  }
  try {
    // The section is the current language's name, so a key missing there yields the default text.
    return reader->ReadString(FLanguageName, key, kWordNotFound);
  } catch (const std::exception&) {
    return kWordNotFound;
  }
}

void TMultiLang::SelectLanguageByName(const std::wstring& name) {
  TScopedLock<TMultiLang> guard(*this);
  for (const TLanguageInfo& language : FLanguages) {
    if (language.Name == name) {
      // File and name are set together, so that Translate reads the section belonging to that
      // file.
      FLanguageFile = language.FileName;
      FLanguageName = language.Name;
      return;
    }
  }
}

void TMultiLang::SelectLanguageByFile(const std::wstring& file) {
  TScopedLock<TMultiLang> guard(*this);
  std::wstring namePart = FileNamePart(file);
  for (const TLanguageInfo& language : FLanguages) {
    if (language.FileName == file || language.FileName == namePart) {
      FLanguageFile = language.FileName;
      FLanguageName = language.Name;
      return;
    }
  }
}

void TMultiLang::GetLanguageNames(TStrings& list) {
  TScopedLock<TMultiLang> guard(*this);
  for (const TLanguageInfo& language : FLanguages) list.push_back(language.Name);
}

std::wstring TMultiLang::GetLanguageName() {
  TScopedLock<TMultiLang> guard(*this);
  return FLanguageName;
}

std::wstring TMultiLang::GetLanguageFilePath() {
  TScopedLock<TMultiLang> guard(*this);
  return FFolder + FLanguageFile;
}

void TMultiLang::SetFolder(const std::wstring& folder) {
  TScopedLock<TMultiLang> guard(*this);
  FFolder = folder;
  // An empty folder becomes a lone backslash.
  if (FFolder.empty() || FFolder.back() != L'\\') FFolder += L'\\';
}

std::wstring TMultiLang::GetFolder() {
  TScopedLock<TMultiLang> guard(*this);
  return FFolder;
}

void TMultiLang::ScanLanguageFiles() {
  TScopedLock<TMultiLang> guard(*this);
  std::vector<TLanguageInfo> found;
  WIN32_FIND_DATAW data;
  tbase::FindHandle search(FindFirstFileW((FFolder + L"*.lng").c_str(), &data));
  if (search.valid()) {
    do {
      const DWORD excluded = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
      // A continue inside the do-while still runs FindNextFileW, so a skipped entry does not end
      // the search.
      if ((data.dwFileAttributes & excluded) != 0 || !HasLanguageExtension(data.cFileName)) continue;
      // A file without a first section has no name to offer or to select.
      std::wstring name = ReadFirstSectionName(FFolder + data.cFileName);
      if (!name.empty()) found.push_back({name, data.cFileName});
    } while (FindNextFileW(search.get(), &data));
  }
  // The old list is replaced only once the search is over; the current language is kept even when
  // its file no longer appears.
  FLanguages = std::move(found);
}

}  // namespace kx
