// The text rules of the "prefs.js" reader; builds natively.
#include "ansistr.h"
#include "prefs.h"
#include "stringrules.h"

namespace kestrelle {

namespace {

// Account keys start with this text, and the account number runs from its end up to the next dot.
const std::string_view kServerPrefix = "mail.server.server";

}  // namespace

TPrefsParser TPrefsParser::FromText(TPath fileName, std::string_view text) {
  TPrefsParser parser(std::move(fileName), NoFile{});
  parser.ParseText(text);
  return parser;
}

// With no double quote at all this gives an empty text, so a line without quotes yields an empty
// key and ParseText skips it.
std::string TPrefsParser::AfterQuote(std::string_view s) {
  size_t q = s.find('"');
  return q == std::string_view::npos ? std::string() : std::string(s.substr(q + 1));
}

std::string TPrefsParser::BeforeQuote(std::string_view s) {
  size_t q = s.find('"');
  return q == std::string_view::npos ? std::string() : std::string(s.substr(0, q));
}

std::string TPrefsParser::BetweenCommaAndParen(std::string_view s) {
  size_t comma = s.find(',');
  size_t paren = s.find(')');
  // Empty when either sign is missing or when ")" comes before the comma, as in "(a),b".
  if (comma == std::string_view::npos || paren == std::string_view::npos || paren < comma) return {};
  return std::string(s.substr(comma + 1, paren - comma - 1));
}

// For `user_pref("a.b", "x");` AfterQuote gives `a.b", "x");` and BeforeQuote of that gives `a.b`.
std::string TPrefsParser::GetKey(std::string_view line) {
  return BeforeQuote(AfterQuote(line));
}

// For `user_pref("a.b", "x");` rest is `, "x");` and the quoted text is `x`; for `user_pref("a.b",
// 5);` rest `, 5);` has no quote, so the fallback gives " 5".
std::string TPrefsParser::GetValue(std::string_view line) {
  const std::string rest = AfterQuote(AfterQuote(line));
  std::string value = BeforeQuote(AfterQuote(rest));
  if (value.empty()) value = BetweenCommaAndParen(rest);
  return value;
}

bool IsInsideFolder(const TPath& path, const TPath& folder) {
  if (folder.empty()) return false;
  if (!tbase::StartsWithNoCaseAZ(path.Utf8(), folder.Utf8())) return false;
  // Checking the character after the prefix keeps "C:\P\abc.default-old" out of
  // "C:\P\abc.default".
  return path.size() == folder.size() || path[folder.size()] == '\\';
}

TPrefsParserAccount& TPrefsParser::AccountFor(int32_t number) {
  // The index the new account will take is stored before emplace_back, so map and vector stay in
  // step; a repeated number finds its existing entry.
  const auto [at, added] = accountAt_.try_emplace(number, Accounts.size());
  if (!added) return Accounts[at->second];
  return Accounts.emplace_back(number);
}

void TPrefsParser::Process(const std::string& key, const std::string& value) {
  if (key.compare(0, kServerPrefix.size(), kServerPrefix) != 0) return;
  const std::string rest = key.substr(kServerPrefix.size());
  const size_t dot = rest.find('.');
  // "mail.server.server12.type" leaves rest "12.type" and number 12; no dot or a non-numeric part
  // gives 0, which is dropped.
  const int32_t number = dot == std::string::npos ? 0 : tbase::StrToIntDef(rest.substr(0, dot), 0);
  if (number <= 0) return;
  // ".directory-rel" also contains ".directory", so this flag keeps the absolute branch from
  // taking relative settings.
  const bool relative = Contains(rest, ".directory-rel");
  if (Contains(rest, ".type")) AccountFor(number).ServerType = value;
  if (Contains(rest, ".directory") && !relative) {
    TPrefsParserAccount& account = AccountFor(number);
    account.Directory = TPath::FromUtf8(ReplaceAll(value, "\\\\", "\\"));
    // The folder of the prefs file loses its trailing backslash because IsInsideFolder expects a
    // backslash right after the folder.
    TPath folder = ExtractFilePath(FileName);
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    // A sibling such as "abc.default-old" begins with the text of "abc.default" but is not inside it.
    account.External = !IsInsideFolder(FullPathOf(account.Directory), folder);
  }
  if (relative) AccountFor(number).DirectoryRel = TPath::FromUtf8(value);
  if (Contains(rest, ".charset")) AccountFor(number).Charset = value;
  if (Contains(rest, ".newsrc.file")) AccountFor(number).NewsrcFile = value;
}

void TPrefsParser::ParseText(std::string_view text) {
  for (const std::string& line : SplitLines(text)) {
    const std::string key = GetKey(line);
    const std::string value = GetValue(line);
    if (!key.empty() && !value.empty()) Process(key, value);
  }
}

std::string ReplacePrefValue(std::string_view line, std::string_view value) {
  const size_t comma = line.find(',');
  // Trace: `user_pref("k", "old");` keeps `user_pref("k",`, rest ` "old");` loses its last
  // character, the first quote keeps ` "`, and the result is `user_pref("k", "` plus value plus
  // `");`.
  const size_t headLength = comma == std::string_view::npos ? 0 : comma + 1;
  std::string_view rest = line.substr(headLength);
  if (!rest.empty()) rest.remove_suffix(1);
  const size_t quote = rest.find('"');
  const size_t kept = quote == std::string_view::npos ? 0 : quote + 1;
  std::string result(line.substr(0, headLength));
  result.append(rest.substr(0, kept));
  result.append(value);
  result.append("\");");
  return result;
}

bool HasMailAccountsText(std::string_view text) {
  for (const std::string& line : SplitLines(text)) {
    // A single matching line anywhere in the text is enough.
    if (Contains(line, "user_pref(\"mail.identity.")) return true;
    if (Contains(line, "user_pref(\"mail.server.server") && Contains(line, "rss")) return true;
  }
  return false;
}

}  // namespace kestrelle
