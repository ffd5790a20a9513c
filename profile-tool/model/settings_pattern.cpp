// The file-name pattern and the command-line rules of the settings module; builds natively.
#include <string>

#include "ansistr.h"
#include "commandline.h"
#include "settings.h"

namespace kestrelle {

std::string SafeFileNamePart(std::string_view value) {
  std::string out(value);
  // A value of nothing but dots and blanks, such as "..", would be a folder of its own between two
  // backslashes of the pattern: one that leads out of the archive folder, or one Windows refuses.
  if (out.find_first_not_of(". ") == std::string::npos) return std::string(out.size(), '-');
  for (char& c : out) {
    // Control characters are not allowed in file names.
    if (static_cast<unsigned char>(c) < 0x20) {
      c = '-';
      continue;
    }
    switch (c) {
      case '\\':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        c = '-';
        break;
      default:
        break;
    }
  }
  return out;
}

std::string TwoDigits(uint16_t n) {
  std::string text = std::to_string(n);
  return text.size() == 1 ? "0" + text : text;
}

std::string ExpandPattern(std::string_view pattern, const TPatternValues& values, const TPatternClock& clock) {
  auto fill = [](const std::string& text, std::string_view token, std::string_view value) {
    return ReplaceAll(text, token, SafeFileNamePart(value));
  };
  std::string text(pattern);
  text = fill(text, "<application>", values.Application);
  text = fill(text, "<version>", values.Version);
  if (values.Profile) text = fill(text, "<profile>", *values.Profile);
  if (values.Restore) text = ReplaceAll(text, "<profile>", "");
  text = fill(text, "<year>", std::to_string(clock.Year));
  text = fill(text, "<month>", TwoDigits(clock.Month));
  text = fill(text, "<day>", TwoDigits(clock.Day));
  text = fill(text, "<hour>", TwoDigits(clock.Hour));
  text = fill(text, "<minute>", TwoDigits(clock.Minute));
  text = fill(text, "<second>", TwoDigits(clock.Second));
  text = fill(text, "<millisecond>", TwoDigits(clock.Millisecond));
  text = fill(text, "<dayOfWeek>", clock.DayOfWeek);
  return ReplaceAll(text, "/", "-");
}

int ParamCountOf(std::string_view commandLine) {
  auto params = tbase::SplitCommandLine(commandLine);
  return params.empty() ? 0 : static_cast<int>(params.size()) - 1;
}

}  // namespace kestrelle
