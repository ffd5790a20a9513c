/*
 * Restores a text backup into the profile folder. RestoreLegacySections skips the head lines and
 * then reads section names. Each name in kSections whose box is checked is followed by a stored
 * file name, one unused line, and content lines up to the separator. TLegacyFile reads the lines
 * through a growing buffer bounded by maxLine. IsSafeLegacyName refuses names that would land
 * outside the profile. CopyLegacySection streams the content through a TSectionFile, which moves
 * its temporary file over the target only after the separator was read. Every error ends the
 * program through Fatal, which first deletes a pending section file.
 */
#include "legacy.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "ansistr.h"
#include "codepage.h"
#include "componenttable.h"
#include "folderwalk.h"
#include "l10n.h"
#include "prefs.h"
#include "separator.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "tempfiles.h"

namespace kestrelle {

namespace {

// CreateFoldersFirst makes RestoreLegacySections create the folders of the stored name before the
// section is copied.
struct TLegacySection {
  const char* Name;
  int Box;
  const char* TaskKey;
  bool CreateFoldersFirst;
};

// FindSection matches these names exactly against the trimmed line, so case and inner blanks must
// agree.
constexpr std::array<TLegacySection, 11> kSections = {{
    {"Nastaveni", kBoxGeneral, "LANG_AKCE_OBECNE1", false},
    {"Mail", kBoxMail, "LANG_AKCE_MAIL1", true},
    {"Kontakty", kBoxAddressBooks, "LANG_KONTATKY1", false},
    {"Oblibene polozky", kBoxBookmarks, "LANG_FAVORITES1", false},
    {"Historie", kBoxHistory, "LANG_HISTORIE1", false},
    {"Postranni panely", kBoxSidebars, "LANG_PANELY1", false},
    {"Uzivatelske styly", kBoxUserStyles, "LANG_STYLY1", true},
    {"Ulozena hesla", kBoxPasswords, "LANG_HESLA1", false},
    {"Cookies", kBoxCookies, "LANG_COOKIES1", false},
    {"Doplnene formulare", kBoxFormData, "LANG_FORMULAR1", false},
    {"Download manager", kBoxDownloads, "LANG_DOWNLOAD1", false},
}};

// The names of the running-application messages, by application type.
constexpr std::array<const char*, 10> kDisplayNames = {
    "",      "SeaMonkey",          "Mozilla Firefox",    "Mozilla Thunderbird", "Mozilla Sunbird",
    "Flock", "Netscape Navigator", "Netscape Messenger", "Spicebird",           "Songbird"};

// Bytes asked of each ReadFile call.
constexpr size_t kReadChunk = 1 << 16;
// Pending output is written once it reaches this size, so small lines cost one WriteFile per
// megabyte.
constexpr size_t kWriteChunk = 1 << 20;
// Every this many copied lines, the window is pumped and the running-application check is made
// again.
constexpr int kLinesPerCheck = 100;
// The head of a legacy backup: the name, the type, two lines, the component line and one more.
constexpr int kHeadLines = 6;

// Linear search; null for a name that is not in the table.
const TLegacySection* FindSection(const std::string& name) {
  for (const TLegacySection& section : kSections) {
    if (name == section.Name) return &section;
  }
  return nullptr;
}

// An application type beyond the table gives an empty name, as type 0 does.
std::string DisplayName(uint8_t appType) {
  return appType < kDisplayNames.size() ? kDisplayNames[appType] : "";
}

// A section's new content waits in a file beside its target; it is dropped unless committed, and
// before the program ends on a fatal error, which runs no destructors.
class TSectionFile {
 public:
  // The temporary file is created in the target's own folder, so Commit's move stays within one
  // folder.
  explicit TSectionFile(TPath target) : target_(std::move(target)) {}
  TSectionFile(const TSectionFile&) = delete;
  TSectionFile& operator=(const TSectionFile&) = delete;
  // After Commit temp_ is empty, so a committed target is never deleted here.
  ~TSectionFile() { Drop(); }

  bool Open() {
    file_ = CreateTemporaryFile(ExtractFilePath(target_), "~kst", temp_);
    return static_cast<bool>(file_);
  }
  // Every line is written with CR LF, whatever end it had in the backup.
  bool Write(const std::string& line) {
    pending_ += line;
    pending_ += "\r\n";
    return pending_.size() < kWriteChunk || Flush();
  }
  // On any failure temp_ stays set, so Drop or the destructor deletes the temporary file and the
  // target keeps its old content.
  bool Commit() {
    if (!Flush() || !FlushFileBuffers(file_.get())) return false;
    file_.reset();
    if (!MoveFileExW(temp_.Wide().c_str(), target_.Wide().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return false;
    temp_.clear();
    return true;
  }
  // Can be called repeatedly: the second call finds temp_ empty and deletes nothing.
  void Drop() {
    file_.reset();
    if (!temp_.empty()) DeleteFileW(temp_.Wide().c_str());
    temp_.clear();
  }

 private:
  // An empty buffer counts as written; a short write counts as a failure. The buffer is cleared
  // either way, so a failed chunk is never retried.
  bool Flush() {
    DWORD written = 0;
    const bool ok = pending_.empty() ||
                    (WriteFile(file_.get(), pending_.data(), static_cast<DWORD>(pending_.size()), &written, nullptr) &&
                     written == pending_.size());
    pending_.clear();
    return ok;
  }

  TPath target_;
  TPath temp_;
  tbase::FileHandle file_;
  std::string pending_;
};

// The section is dropped before the warning because halting skips its destructor. The throw
// guarantees that no caller continues even if Halt returns.
[[noreturn]] void Fatal(TRestoreUi& ui, const std::string& text, TSectionFile* section = nullptr) {
  if (section != nullptr) section->Drop();
  ui.ShowWarning(L10n().GetText("TForm1", "LANG_WARNING"), text);
  ui.Halt(1);
  throw TProgramHalted(1);
}

[[noreturn]] void Fatal(TRestoreUi& ui, const char* textKey, TSectionFile* section = nullptr) {
  Fatal(ui, L10n().GetText("TForm1", textKey), section);
}

// Retry repeats the check; any other answer ends the program with the section dropped.
void CheckApplicationClosed(TRestoreUi& ui, const TWizardState& state, TSectionFile& section) {
  const std::string name = DisplayName(state.AppType);
  while (ui.IsApplicationRunning()) {
    const int answer =
        ui.ShowMessageBox(L10n().GetText("TForm1", "LANG_WARNING"), L10n().GetTextFmt("TForm1", "LANG_DETEKCE", name),
                          MB_RETRYCANCEL | MB_ICONSTOP);
    if (answer != IDRETRY) Fatal(ui, L10n().GetTextFmt("TForm1", "LANG_DETEKCE2", name), &section);
  }
}

// Example: "\\\\prefs.js" gives "prefs.js". An all-backslash name makes find_first_not_of return
// npos, and min turns that into size, giving an empty path.
TPath WithoutLeadingBackslashes(const TPath& name) {
  return name.substr(std::min(name.find_first_not_of('\\'), name.size()));
}

}  // namespace

TLegacyFile::TLegacyFile(const TPath& path, size_t maxLine)
    : path_(path),
      maxLine_(maxLine),
      file_(CreateFileW(path.Wide().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
  if (!file_) {
    const DWORD code = GetLastError();
    throw fw::EInOutError(L"Cannot open file \"" + path.Wide() + L"\". " + fw::SysErrorMessage(code), code);
  }
}

// Bytes before at_ are discarded first, so the buffer holds only the unread part plus up to one
// chunk. Example: 70000 bytes with at_ at 65000 keep 5000 bytes and grow by up to 65536. ended_
// stops any read after one that returned nothing.
bool TLegacyFile::Fill() {
  if (ended_) return false;
  buffer_.erase(0, at_);
  at_ = 0;
  const size_t had = buffer_.size();
  buffer_.resize(had + kReadChunk);
  DWORD got = 0;
  if (!ReadFile(file_.get(), buffer_.data() + had, static_cast<DWORD>(kReadChunk), &got, nullptr)) {
    const DWORD code = GetLastError();
    throw fw::EInOutError(L"Cannot read file \"" + path_.Wide() + L"\". " + fw::SysErrorMessage(code), code);
  }
  buffer_.resize(had + got);
  if (got == 0) ended_ = true;
  return got != 0;
}

// The unended part is measured before every fill. A line without LF is therefore refused once it
// exceeds maxLine + 1 bytes, before the next chunk is read.
bool TLegacyFile::ReadLine(std::string& line) {
  size_t end;
  size_t from = at_;
  while ((end = buffer_.find('\n', from)) == std::string::npos) {
    // After a fill the line starts the buffer; what was searched already is not searched again.
    const size_t searched = buffer_.size() - at_;
    // One byte more for the CR of a line end.
    if (searched > maxLine_ + 1) throw ELegacyLineTooLong(path_);
    // At end of file the loop leaves with end still npos.
    if (!Fill()) break;
    from = searched;
  }
  if (end == std::string::npos) {
    // The last line may lack its line end.
    if (at_ >= buffer_.size()) return false;
    end = buffer_.size();
  }
  size_t stop = end;
  // Only one CR directly before the LF is removed; a CR elsewhere stays part of the line.
  if (stop > at_ && buffer_[stop - 1] == '\r') --stop;
  // This check catches lines whose LF was already in the buffer, which the loop never measured.
  if (stop - at_ > maxLine_) throw ELegacyLineTooLong(path_);
  line.assign(buffer_, at_, stop - at_);
  // The min covers a last line without LF, where end equals the buffer size.
  at_ = std::min(end + 1, buffer_.size());
  return true;
}

// The raw name is checked first: a leading double backslash, any ':' (drive or stream) and any '/'
// refuse it.
bool IsSafeLegacyName(const TPath& profileDir, const TPath& storedName) {
  const TPath relative = WithoutLeadingBackslashes(storedName);
  if (relative.empty() || storedName.starts_with("\\\\")) return false;
  if (storedName.find_last_of(":/") != TPath::npos) return false;
  // Because start may reach size, a trailing backslash gives an empty last component. That refuses
  // "mail\\", as "a\\\\b" and "x\\..\\y" are refused too.
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('\\', start);
    if (end == TPath::npos) end = relative.size();
    const TPath component = relative.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  // What Windows makes of the name decides: trailing dots and blanks, device names.
  const TPath joined = profileDir + relative;
  wchar_t full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameW(joined.Wide().c_str(), MAX_PATH, full, nullptr);
  // A full path of MAX_PATH characters or more is refused rather than truncated.
  if (length == 0 || length >= MAX_PATH) return false;
  const TPath fullPath = TPath::FromWide(std::wstring_view(full, length));
  TPath folder = profileDir;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  // The full path must lie below the folder and be longer than the folder plus one separator, so a
  // name that resolves to the profile folder itself is refused.
  if (!IsInsideFolder(fullPath, folder) || fullPath.size() <= folder.size() + 1) return false;
  return LinkOnTheWay(profileDir, relative).empty();
}

// Each backslash ends one folder prefix. "Mail\\Local\\Inbox" creates "Mail" and then
// "Mail\\Local" inside ProfileDir; the last part is the file.
void CreateLegacyFolders(TRestoreUi& ui, const TWizardState& state, const TPath& storedName) {
  for (size_t pos = storedName.find('\\'); pos != TPath::npos; pos = storedName.find('\\', pos + 1)) {
    const TPath folder = state.ProfileDir + storedName.substr(0, pos);
    if (!DirectoryExists(folder) && !CreateDirectoryW(folder.Wide().c_str(), nullptr)) Fatal(ui, "LANG_DIR_ERROR");
  }
}

void CopyLegacySection(TRestoreUi& ui, const TWizardState& state, TLegacyFile& file, const TPath& storedName) {
  TSectionFile section(state.ProfileDir + WithoutLeadingBackslashes(storedName));
  if (!section.Open()) Fatal(ui, "LANG_WRITE_ERROR2", &section);
  std::string line;
  for (int count = 1;; ++count) {
    bool read = false;
    try {
      read = file.ReadLine(line);
    } catch (const fw::EInOutError&) {
      section.Drop();
      throw;
    } catch (const ELegacyLineTooLong&) {
      Fatal(ui, "LANG_END_FILE", &section);
    }
    // End of file before the separator means the backup was cut off.
    if (!read) Fatal(ui, "LANG_END_FILE", &section);
    // The separator closes the section and is not written into it.
    const bool separator = line == IndexSeparator;
    if (!separator && !section.Write(line)) Fatal(ui, "LANG_WRITE_ERROR2", &section);
    if (count % kLinesPerCheck == 0) {
      ui.ProcessMessages();
      CheckApplicationClosed(ui, state, section);
    }
    if (separator) break;
  }
  if (!section.Commit()) Fatal(ui, "LANG_WRITE_ERROR2", &section);
}

namespace {

// A backup shorter than the head just ends both loops without restoring anything.
void RestoreLegacySections(TRestoreUi& ui, TWizardState& state, TRestoreRun& run) {
  TLegacyFile file(state.BackupFile);
  std::string line;
  for (int i = 0; i < kHeadLines && file.ReadLine(line); ++i) {
  }
  while (file.ReadLine(line)) {
    const TLegacySection* section = FindSection(tbase::Trim(line));
    // For an unknown or unchecked section, each following line is tried as a section name in turn.
    if (section == nullptr || !state.CheckBoxes[static_cast<size_t>(section->Box)].Checked) continue;
    ui.SetActionText(L10n().GetText("TForm1", section->TaskKey));
    std::string storedLine;
    // A section name must be followed by the stored name; a missing one is an early end.
    if (!file.ReadLine(storedLine)) Fatal(ui, "LANG_END_FILE");
    // The text backups stored their names in the code page.
    const TPath storedName = TPath::FromAnsi(storedLine);
    // A refused name is passed over like an unchecked section: its lines are only compared.
    if (!IsSafeLegacyName(state.ProfileDir, storedName)) {
      ui.AddProgressLine(L10n().GetText("Kestrelle14", "LANG_NOT_RESTORED") + storedName.Utf8());
      run.Incomplete = true;
      continue;
    }
    if (section->CreateFoldersFirst) CreateLegacyFolders(ui, state, storedName);
    std::string ignored;
    // The line after the stored name is read and not used.
    if (!file.ReadLine(ignored)) Fatal(ui, "LANG_END_FILE");
    CopyLegacySection(ui, state, file, storedName);
    // "prefs.js." and "PREFS.JS" are the same file to Windows.
    if (IsProfilePrefsPath(state.ProfileDir, state.ProfileDir + WithoutLeadingBackslashes(storedName))) {
      run.PrefsRestored = true;
    }
    // Each restored section moves the bar by 10.
    ui.SetProgressPosition(ui.ProgressPosition() + 10);
    ui.AddProgressLine(L10n().GetText("TForm1", "LANG_SOUBOR") + storedName.Utf8());
  }
}

}  // namespace

// ELegacyLineTooLong from the head or from a section-name line ends here as an early end;
// fw::EInOutError passes on to the caller.
void RestoreLegacyBackup(TRestoreUi& ui, TWizardState& state, TRestoreRun& run) {
  try {
    RestoreLegacySections(ui, state, run);
  } catch (const ELegacyLineTooLong&) {
    Fatal(ui, "LANG_END_FILE");
  }
}

}  // namespace kestrelle
