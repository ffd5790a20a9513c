// The text of the index file; builds natively.
#include <algorithm>

#include "ansistr.h"
#include "codepage.h"
#include "indexfile.h"
#include "stringrules.h"

namespace kestrelle {

namespace {

const std::string kLineEnd = "\r\n";

// Every name outside ASCII is stored in UTF-8 behind this mark, whatever this code page holds: a
// backup is restored on other machines, whose code page may be another, and a marked line names
// the same folder or entry on every one. ASCII lines read the same everywhere and stay as older
// versions wrote them; an unmarked line of an older version is read in this code page, as it
// always was. An older reader finds nothing in a marked line that it would act on: no folder value
// of "prefs.js" begins with "*", so it recreates no external folder from such a line, and it skips
// an entry's name that holds one. It never takes the name for another place.
constexpr std::string_view kUtf8Mark = "*UTF-8*";

bool IsUsableEntryName(const TPath& name) {
  // An empty name or one with a wildcard would, as an extraction pattern, take the whole archive.
  return !name.empty() && name.find('*') == TPath::npos;
}

std::string IndexLine(const TPath& name) {
  return ReadsAlikeOnEveryCodePage(name) ? name.Utf8() : std::string(kUtf8Mark) + name.Utf8();
}

TPath NameOfLine(std::string_view line) {
  if (line.starts_with(kUtf8Mark)) return TPath::FromUtf8(line.substr(kUtf8Mark.size()));
  return TPath::FromAnsi(line);
}

}  // namespace

bool ReadsAlikeOnEveryCodePage(const TPath& name) {
  const std::string& utf8 = name.Utf8();
  return std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ComponentLine(const TWizardState& state) {
  const bool settingsOnly = state.CheckBoxes[kBoxAccountSettingsOnly].Checked;
  std::string line;
  for (int box : kIndexComponentBoxes) {
    line += state.CheckBoxes[static_cast<size_t>(box)].Checked || (box == kBoxMail && settingsOnly) ? 'Y' : 'N';
  }
  if (settingsOnly) line += 'Y';
  return line;
}

std::string FormatIndexFile(const TWizardState& state, const std::vector<TUnknowItem>& unknownItems) {
  const std::string separator(IndexSeparator);
  std::string text = "Kestrelle" + kLineEnd;
  text += "Revize: " + std::to_string(state.AppType) + kLineEnd;
  text += "Verze: " + state.AppVersion + kLineEnd;
  text += separator + kLineEnd;
  text += ComponentLine(state) + kLineEnd;
  text += separator + kLineEnd;
  for (const TPath& dir : state.ExternalDirs) text += IndexLine(dir) + kLineEnd;
  text += separator + kLineEnd;
  for (const TUnknowItem& item : unknownItems) {
    text += (item.IsFolder() ? "dir" : "file") + kLineEnd;
    text += IndexLine(item.GetName()) + kLineEnd;
  }
  text += separator + kLineEnd;
  return text;
}

TIndexContents ParseIndexFile(std::string_view text) {
  const std::vector<std::string> lines = SplitLines(text);
  TIndexContents contents;
  if (lines.size() >= 2) {
    std::string revision = tbase::Trim(lines[1]);
    revision.erase(0, std::min<size_t>(7, revision.size()));
    int32_t type = 0;
    if (tbase::TryStrToInt(tbase::Trim(revision), type) && IsAppType(type))
      contents.AppType = static_cast<uint8_t>(type);
  }
  if (lines.size() >= 5) contents.ComponentLine = lines[4];
  size_t at = 6;
  for (; at < lines.size() && lines[at] != IndexSeparator; ++at) contents.ExternalDirs.push_back(NameOfLine(lines[at]));
  ++at;
  for (; at < lines.size() && lines[at] != IndexSeparator; at += 2) {
    if (at + 1 >= lines.size()) break;
    const TPath name = NameOfLine(lines[at + 1]);
    if (IsUsableEntryName(name)) contents.UnknownItems.emplace_back(name, lines[at].rfind("dir", 0) == 0);
  }
  return contents;
}

bool IsIndexWithinLimits(std::string_view text) {
  if (text.size() > kMaxIndexBytes) return false;
  size_t lines = !text.empty() && text.back() != '\n' ? 1 : 0;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    if (++lines > kMaxIndexLines) return false;
  }
  return lines <= kMaxIndexLines;
}

void ApplyComponentLine(TWizardState& state, std::string_view line) {
  const std::string stripped = tbase::Trim(line);
  for (size_t position = 0; position < kIndexComponentBoxes.size(); ++position) {
    TCheckBoxState& box = state.CheckBoxes[static_cast<size_t>(kIndexComponentBoxes[position])];
    const bool chosen = position < stripped.size() && stripped[position] == 'Y';
    box.Checked = chosen;
    box.Enabled = chosen;
  }
  // The mail component holds the account settings only: the restore offers it as the backup page did.
  if (state.CheckBoxes[kBoxMail].Checked && stripped.size() > kIndexComponentBoxes.size() &&
      stripped[kIndexComponentBoxes.size()] == 'Y') {
    state.CheckBoxes[kBoxMail] = {false, false};
    state.CheckBoxes[kBoxAccountSettingsOnly] = {true, true};
  }
}

void ApplyIndexContents(TWizardState& state, const TIndexContents& contents) {
  state.ExternalDirs = contents.ExternalDirs;
  state.UnknownItems = contents.UnknownItems;
  state.WithheldBoxes.clear();
  ApplyComponentLine(state, contents.ComponentLine);
}

void WithholdComponents(TWizardState& state, const std::vector<int>& withheld) {
  state.WithheldBoxes.clear();
  for (int box : withheld) {
    // The mail of a backup of the account settings only stands in CheckBox7.
    const int shown =
        box == kBoxMail && state.CheckBoxes[kBoxAccountSettingsOnly].Checked ? kBoxAccountSettingsOnly : box;
    TCheckBoxState& offered = state.CheckBoxes[static_cast<size_t>(shown)];
    if (!offered.Checked) continue;
    // Left for the user to choose after all: then it is restored.
    offered = {false, true};
    state.WithheldBoxes.push_back(shown);
  }
}

bool IsLegacyBackupHead(std::string_view head, uint8_t appType) {
  const std::vector<std::string> lines = SplitLines(head);
  if (lines.empty() || tbase::Trim(lines[0]) != "Kestrelle") return false;
  std::string revision = lines.size() > 1 ? tbase::Trim(lines[1]) : std::string();
  revision.erase(0, std::min<size_t>(7, revision.size()));
  int32_t type = 0;
  if (!tbase::TryStrToInt(tbase::Trim(revision), type)) return false;
  return static_cast<uint8_t>(type) == appType;
}

}  // namespace kestrelle
