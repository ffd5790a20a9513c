#include "folderwalk.h"

#include <windows.h>

#include "findfiles.h"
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

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(DiskPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
  if (!IsFolder(FBase)) {
    for (size_t end = FBase.find('\\', 3); end != std::string::npos; end = FBase.find('\\', end + 1)) {
      const std::string level = FBase.substr(0, end);
      if (IsFolder(level) || !CreateDirectoryW(DiskPath(level).c_str(), nullptr)) continue;
      if (made != nullptr) made->Ends.push_back(end);
    }
    if (!IsFolder(FBase)) return false;
  }
  FBaseMade = true;
  return true;
}

TFolderWalk::TStop TFolderWalk::Make(std::string_view relative, TMadeFolders* made) {
  const std::string_view folders = FoldersOf(WithoutLeadingBackslashes(relative));
  if (made != nullptr) *made = {Full(folders, folders.size()), {}};
  if (!FBaseMade && !MakeBase(made)) return {TWhy::NotMade, FBase.substr(0, FBase.size() - 1), {}};
  if (folders.empty() || Holds(FMade, folders)) return {};
  // Once a folder was made here, those below it are new too and need not be looked at.
  bool fresh = false;
  for (size_t end = folders.find('\\'); end != std::string_view::npos; end = folders.find('\\', end + 1)) {
    if (!fresh && Holds(FMade, folders.substr(0, end + 1))) continue;
    const std::string level = Full(folders, end);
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
