#include "folderwalk.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <winternl.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "findfiles.h"
#include "handleowners.h"
#include "tempfiles.h"
#include "utf8codec.h"

namespace kestrelle {

namespace {

std::string_view WithoutLeadingBackslashes(std::string_view relative) {
  while (!relative.empty() && relative.front() == '\\') relative.remove_prefix(1);
  return relative;
}

// The folders of relative, with the trailing backslash: all but its last name, which is a folder's
// too when relative ends with a backslash.
std::string_view FoldersOf(std::string_view relative) {
  const size_t last = relative.find_last_of('\\');
  return last == std::string_view::npos ? std::string_view() : relative.substr(0, last + 1);
}

// DirectoryExistsUtf8 for the path as written.
bool IsFolderAsWritten(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(DiskPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// More new levels than this below a folder just made are built apart (TFolderWalk::Build).
constexpr size_t kLevelsBuiltApart = 8;

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | SYNCHRONIZE;

tbase::KernelHandle OpenFolder(const std::string& path) {
  return tbase::KernelHandle(CreateFileW(DiskPath(path).c_str(), kFolderAccess,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The folder of the name (one level, as it is written) in the folder of parent, a new one for
// FILE_CREATE, open so that it can be moved and deleted; none when there is no such folder.
tbase::KernelHandle FolderIn(HANDLE parent, const std::wstring& name, ULONG disposition) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io = {};
  HANDLE folder = nullptr;
  const NTSTATUS status = NtCreateFile(&folder, kFolderAccess | DELETE, &attributes, &io, nullptr,
                                       FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       disposition, FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  return tbase::KernelHandle(NT_SUCCESS(status) ? folder : nullptr);
}

// Moves the folder of the handle into the folder of parent under the name; a name that is taken
// there stays as it is, and the move fails.
bool MoveInto(HANDLE folder, HANDLE parent, const std::wstring& name) {
  // Not less than the structure itself, which Wine asks for.
  const size_t size = sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t);
  const auto buffer = std::make_unique<unsigned char[]>(size);
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.get());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = parent;
  rename->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
  IO_STATUS_BLOCK io = {};
  return NT_SUCCESS(NtSetInformationFile(folder, &io, rename, static_cast<ULONG>(size), FileRenameInformation));
}

// The names of the program's own for the folders that Build makes apart, numbered apart from the
// files that writers make beside their targets.
std::string BuildingName() {
  static std::atomic<uint32_t> counter{0x80000000u};
  return TemporaryName("~kst", ThisRun(), counter++);
}

// Removes a chain of new folders: folder, and those that below names, each in the one before it.
// From the top, each folder's one child is moved into the base before the folder goes, so that
// every call names a short path.
void TakeApart(tbase::KernelHandle folder, std::span<const std::string> below, HANDLE base) {
  for (const std::string& name : below) {
    tbase::KernelHandle child = FolderIn(folder.get(), tbase::Utf8ToWide(name), FILE_OPEN);
    // A folder whose child stays cannot go: what is left stays for the sweep of a later run.
    if (!child || !MoveInto(child.get(), base, tbase::Utf8ToWide(BuildingName()))) return;
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(folder.get(), FileDispositionInfo, &gone, sizeof(gone));
    folder = std::move(child);
  }
  FILE_DISPOSITION_INFO gone = {TRUE};
  SetFileInformationByHandle(folder.get(), FileDispositionInfo, &gone, sizeof(gone));
}

}  // namespace

void RemoveMadeFolders(const TMadeFolders& made) {
  for (auto end = made.Ends.rbegin(); end != made.Ends.rend(); ++end) {
    RemoveDirectoryW(DiskPath(made.Path.substr(0, *end)).c_str());
  }
}

TFolderWalk::TFolderWalk(std::string base) : FBase(std::move(base)) {
  if (!FBase.empty() && FBase.back() != '\\') FBase += '\\';
}

bool TFolderWalk::Holds(const std::set<std::string, std::less<>>& known, std::string_view folder) {
  const auto at = known.lower_bound(folder);
  return at != known.end() && std::string_view(*at).starts_with(folder);
}

std::string TFolderWalk::Full(std::string_view relative, size_t length) const {
  return FBase + std::string(relative.substr(0, length));
}

TFolderWalk::TStop TFolderWalk::FindLink(std::string_view relative) {
  const std::string_view folders = FoldersOf(WithoutLeadingBackslashes(relative));
  if (folders.empty() || Holds(FLinkFree, folders)) return {};
  for (size_t end = folders.find('\\'); end != std::string_view::npos; end = folders.find('\\', end + 1)) {
    if (Holds(FLinkFree, folders.substr(0, end + 1))) continue;
    const std::string level = Full(folders, end);
    const DWORD attributes = GetFileAttributesW(DiskPath(level).c_str());
    // Nothing below a missing folder is there to lead anywhere.
    if (attributes == INVALID_FILE_ATTRIBUTES) break;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && IsLink(attributes, 0)) return {TWhy::Link, level, {}};
  }
  FLinkFree.emplace(folders);
  return {};
}

bool TFolderWalk::MakeBase(TMadeFolders* made) {
  // The folder extracted into is the caller's choice: its own parents are made, not judged.
  if (!IsFolderAsWritten(FBase)) {
    for (size_t end = FBase.find('\\', 3); end != std::string::npos; end = FBase.find('\\', end + 1)) {
      const std::string level = FBase.substr(0, end);
      if (IsFolderAsWritten(level) || !CreateDirectoryW(DiskPath(level).c_str(), nullptr)) continue;
      if (made != nullptr) made->Ends.push_back(end);
    }
    if (!IsFolderAsWritten(FBase)) return false;
  }
  FBaseMade = true;
  return true;
}

TFolderWalk::TStop TFolderWalk::Make(std::string_view relative, TMadeFolders* made) {
  const std::string_view folders = FoldersOf(WithoutLeadingBackslashes(relative));
  if (made != nullptr) *made = {Full(folders, folders.size()), {}};
  if (!FBaseMade && !MakeBase(made)) return {TWhy::NotMade, FBase.substr(0, FBase.size() - 1), {}};
  if (folders.empty() || Holds(FMade, folders)) return {};
  // Once a folder was made here, those below it are new too and need not be looked at; they are
  // built apart once at most.
  bool fresh = false, built = false;
  for (size_t end = folders.find('\\'); end != std::string_view::npos; end = folders.find('\\', end + 1)) {
    if (!fresh && Holds(FMade, folders.substr(0, end + 1))) continue;
    const std::string level = Full(folders, end);
    if (fresh && !std::exchange(built, true) && Build(level, folders.substr(end), made)) break;
    if (CreateDirectoryW(DiskPath(level).c_str(), nullptr)) {
      fresh = true;
      if (made != nullptr) made->Ends.push_back(FBase.size() + end);
      continue;
    }
    if (fresh || GetLastError() != ERROR_ALREADY_EXISTS) return {TWhy::NotMade, level, {}};
    const TReach reach = Reach(level);
    switch (reach.Kind) {
      case TReach::TKind::Own:
        if ((reach.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {TWhy::NotMade, level, {}};
        if (IsLink(reach.Attributes, reach.ReparseTag)) return {TWhy::Link, level, {}};
        break;
      case TReach::TKind::Other:
        return {TWhy::OtherName, level, tbase::WideToUtf8(reach.OwnName)};
      case TReach::TKind::Unlisted:
        return {TWhy::Unlisted, level, {}};
      case TReach::TKind::Nothing:
        return {TWhy::NotMade, level, {}};
    }
  }
  FMade.emplace(folders);
  return {};
}

bool TFolderWalk::Build(const std::string& level, std::string_view rest, TMadeFolders* made) {
  const size_t slash = level.find_last_of('\\');
  std::vector<std::string> names = {level.substr(slash + 1)};
  for (size_t start = 1, end = rest.find('\\', 1); end != std::string_view::npos;
       start = end + 1, end = rest.find('\\', start)) {
    names.emplace_back(rest.substr(start, end - start));
  }
  if (names.size() <= kLevelsBuiltApart) return false;
  const tbase::KernelHandle base = OpenFolder(FBase);
  const tbase::KernelHandle parent = OpenFolder(level.substr(0, slash));
  if (!base || !parent) return false;
  // A run killed while it builds leaves folders of its own names, which a later run removes.
  NoteTemporaryFolder(FBase);
  // From the innermost level up: each in a new folder of the base, into which the levels below it
  // are moved, so that every call names one level of a short path.
  tbase::KernelHandle chain;
  size_t below = names.size();  // chain holds names[below] to the last
  bool built = true;
  while (below > 0 && built) {
    const std::wstring name = tbase::Utf8ToWide(BuildingName());
    tbase::KernelHandle next = FolderIn(base.get(), name, FILE_CREATE);
    built = next && (!chain || MoveInto(chain.get(), next.get(), tbase::Utf8ToWide(names[below])));
    if (next && !built) TakeApart(std::move(next), {}, base.get());
    if (!built) break;
    chain = std::move(next);
    --below;
  }
  // The whole chain takes its place at last, where a name taken meanwhile stays as it is. What the
  // file system cannot reach by its path there (Wine's host limits a path to 4096 bytes) is not
  // made, as it would not be one by one.
  built = built && MoveInto(chain.get(), parent.get(), tbase::Utf8ToWide(names.front())) &&
          IsFolderAsWritten(level + std::string(rest.substr(0, rest.size() - 1)));
  if (!built) {
    // The caller makes the levels one by one then.
    if (chain) TakeApart(std::move(chain), std::span(names).subspan(below + 1), base.get());
    return false;
  }
  if (made != nullptr) {
    for (size_t end = made->Path.find('\\', level.size()); end != std::string::npos;
         end = made->Path.find('\\', end + 1)) {
      made->Ends.push_back(end);
    }
  }
  return true;
}

TPath LinkOnTheWay(const TPath& base, const TPath& relative) {
  const TFolderWalk::TStop stop = TFolderWalk(base.Utf8()).FindLink(relative.Utf8());
  return stop.Why == TFolderWalk::TWhy::Link ? TPath::FromUtf8(stop.Level) : TPath();
}

TPath LinkInProfile(const TPath& base, const TPath& relative) {
  TPath link = LinkOnTheWay(base, relative);
  if (!link.empty()) return link;
  TPath path = base + relative;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  TFoundEntry entry;
  if (FindEntry(DiskPath(path.Utf8()), entry) && IsLink(entry)) return path;
  return {};
}

}  // namespace kestrelle
