// The reader of a profile's "prefs.js": the mail accounts and their folders, and the line helpers
// with which the restore rewrites preference lines. A tolerant scanner that looks for double
// quotes, the first comma and the first closing parenthesis of a line, and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pathname.h"

namespace kestrelle {

// The preferences "mail.server.server<N>.*" of one account N > 0.
class TPrefsParserAccount {
 public:
  explicit TPrefsParserAccount(int32_t number) : Number(number) {}

  int32_t GetNumber() const { return Number; }
  const std::string& GetServerType() const { return ServerType; }
  const TPath& GetDirectory() const { return Directory; }
  const TPath& GetDirectoryRel() const { return DirectoryRel; }
  const std::string& GetCharset() const { return Charset; }
  const std::string& GetNewsrcFile() const { return NewsrcFile; }
  // The full path of Directory lies outside the folder of the "prefs.js" that was read.
  bool IsExternal() const { return External; }

  // The account's mail folder on this machine, as a full path (FullPathOf): the relative setting
  // with "[ProfD]" standing for profileDir (which ends with a backslash), else the absolute one;
  // empty when neither exists. "[ProfD]../" leads out of the profile.
  TPath GetMailDirectory(const TPath& profileDir) const;
  // The folder that those settings name, whether it exists or not, in the same order and form;
  // empty when the account names none.
  TPath GetNamedMailDirectory(const TPath& profileDir) const;

 private:
  friend class TPrefsParser;
  int32_t Number;
  std::string ServerType;
  TPath Directory;     // single backslashes
  TPath DirectoryRel;  // may begin with "[ProfD]"
  std::string Charset;
  bool External = false;
  std::string NewsrcFile;
};

class TPrefsParser {
 public:
  // Reads fileName at once; a missing file raises LANG_PREFS_JS_NOT_FOUND's text.
  explicit TPrefsParser(TPath fileName, bool parse = true);
  // A parser of text already read, as if it were the content of fileName.
  static TPrefsParser FromText(TPath fileName, std::string_view text);

  // In the order in which each account number first appears.
  const std::vector<TPrefsParserAccount>& GetAccounts() const { return Accounts; }

  void ParsePrefs();
  // The account lines of a "prefs.js" text; lines end with LF or CR LF.
  void ParseText(std::string_view text);

  // The text between the first and the second double quote.
  static std::string GetKey(std::string_view line);
  // The text between the third and the fourth double quote, or else what stands between the
  // first comma and the first ")" after the name, unquoted values keeping their leading blank.
  static std::string GetValue(std::string_view line);
  static std::string AfterQuote(std::string_view s);
  static std::string BeforeQuote(std::string_view s);
  static std::string BetweenCommaAndParen(std::string_view s);

 private:
  struct NoFile {};
  TPrefsParser(TPath fileName, NoFile) : FileName(std::move(fileName)) {}
  TPrefsParserAccount& AccountFor(int32_t number);
  void Process(const std::string& key, const std::string& value);

  TPath FileName;
  std::vector<TPrefsParserAccount> Accounts;
  // Where each number's account stands in Accounts, so that a file with many accounts is not
  // searched through once for every line.
  std::unordered_map<int32_t, size_t> accountAt_;
};

// The line up to and including the opening quote of its value, then value, then `");`. value is
// inserted as it stands: the caller doubles its backslashes.
std::string ReplacePrefValue(std::string_view line, std::string_view value);

// Whether a profile has mail: an identity, or a server line that mentions rss. profileFolder ends
// with a backslash; a missing "prefs.js" raises fw::EInOutError.
bool HasMailAccounts(const TPath& profileFolder);
bool HasMailAccountsText(std::string_view text);

// Inside the profile folder means: starting with it and a backslash (or being it), the letters
// A to Z compared without regard to case.
bool IsInsideFolder(const TPath& path, const TPath& folder);

}  // namespace kestrelle
