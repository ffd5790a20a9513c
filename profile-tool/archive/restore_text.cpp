// The restore's text rules: folder values of "prefs.js", external folder paths, "chrome.rdf" lines
// and the prefs filter; builds natively.
#include <cstdio>

#include "ansistr.h"
#include "diskname.h"
#include "restore.h"
#include "storednames.h"

namespace kestrelle {

TPath PrefValueToPath(std::string_view value) {
  return TPath::FromUtf8(ReplaceAll(value, "\\\\", "\\"));
}

std::string PathToPrefValue(const TPath& path) {
  return ReplaceAll(path.Utf8(), "\\", "\\\\");
}

bool IsExternalDir(const TPath& path, const std::vector<TPath>& externalDirs) {
  for (const TPath& dir : externalDirs) {
    if (dir == path) return true;
  }
  return false;
}

TPath SplitPath(const TPath& path, TPathPart part) {
  const size_t last = path.rfind('\\');
  if (last == TPath::npos) return path;
  return part == TPathPart::Parent ? path.substr(0, last) : path.substr(last + 1);
}

bool IsSafeExternalDir(const TPath& externalDir) {
  const std::string_view path = externalDir.Utf8();
  if (path.size() < 4) return false;
  const char drive = path[0];
  if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) || path[1] != ':' || path[2] != '\\') {
    return false;
  }
  const std::string_view below = path.substr(3);
  if (below.back() == '\\') return false;
  // The names below the drive follow the rules of the archive's own entry names, so that "."
  // and "..", streams and devices are refused alike. The folder is made and named in prefs.js in
  // the usual form, which would drop a trailing dot or blank: such a name is refused too.
  std::string relative;
  return SafeEntryPath(below, relative) && relative == below && AsWrittenPath(externalDir.Utf8()) == externalDir.Utf8();
}

std::string FixChromeRdfLine(std::string_view line, const TPath& profileDir) {
  const size_t extensions = line.find("/extensions/");
  if (line.find("c:baseURL") == std::string_view::npos || extensions == std::string_view::npos) {
    return std::string(line);
  }
  std::string_view tail = line.substr(extensions + std::string_view("/extensions").size());
  const size_t quote = tail.find('"');
  if (quote == std::string_view::npos) return std::string(line);
  tail = tail.substr(0, quote);
  std::string_view folder = profileDir.Utf8();
  if (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
  std::string rebuilt = "c:baseURL=\"jar:file:///" + ReplaceAll(folder, "\\", "/") + "/extensions";
  rebuilt.append(tail);
  rebuilt += '"';
  // An element the line closed stays closed.
  const std::string_view after = line.substr(extensions + std::string_view("/extensions").size() + quote + 1);
  if (after.find("/>") != std::string_view::npos) {
    rebuilt += "/>";
  } else if (line.find('>') != std::string_view::npos) {
    rebuilt += '>';
  }
  std::string escaped;
  for (char c : rebuilt) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", byte);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return std::string(19, ' ') + ReplaceAll(escaped, " ", "%20");
}

bool DropsPrefLine(std::string_view line, uint8_t appType, const std::array<TCheckBoxState, 17>& boxes) {
  auto begins = [&](std::string_view text) { return line.starts_with(text); };
  auto contains = [&](std::string_view text) { return Contains(line, text); };
  if (line.empty()) return true;
  if (appType == kAppFirefox &&
      (begins("user_pref(\"mail.") || begins("user_pref(\"mailnews") || begins("user_pref(\"ldap"))) {
    return true;
  }
  if (appType == kAppThunderbird && begins("user_pref(\"browser.")) return true;
  // An "Accounts settings only" backup brings the mail settings as well.
  const bool mail = boxes[kBoxMail].Checked || boxes[kBoxAccountSettingsOnly].Checked;
  if (!mail && (contains("user_pref(\"mail.") || contains("user_pref(\"mailnews."))) return true;
  if (!boxes[kBoxAddressBooks].Checked && contains("user_pref(\"ldap_2")) return true;
  if (!boxes[kBoxPasswords].Checked && contains("user_pref(\"signon.SignonFileName\",")) return true;
  if (!boxes[kBoxFormData].Checked &&
      (contains("user_pref(\"wallet.SchemaValueFileName\"") || contains("user_pref(\"wallet.caveat\","))) {
    return true;
  }
  return contains("user_pref(\"browser.cache.disk.parent_directory\"");
}

std::string JoinLines(const std::vector<std::string>& lines, bool skipEmpty) {
  std::string text;
  for (const std::string& line : lines) {
    if (skipEmpty && line.empty()) continue;
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace kestrelle
