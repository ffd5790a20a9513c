// How the readers of "profiles.ini" and "prefs.js" grow with their input: each is timed on n and
// on 4n sections or accounts, and the ratio of the two times is printed (about 4 when the cost
// grows linearly, about 16 when it grows with the square). Not a ctest test.
//   wine build/x64/profile-tool/ListFileBenchmark.exe [n]
//   build/native/profile-tool/ListFileBenchmark [n]   (under the sanitizers, so slower)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "prefs.h"
#include "profiles.h"

namespace {

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ProfilesIni(int sections) {
  std::string text = "[General]\r\nStartWithLastProfile=1\r\n";
  for (int n = 0; n < sections; ++n) {
    text += "[Profile" + std::to_string(n) + "]\r\nName=profile " + std::to_string(n) +
            "\r\nIsRelative=1\r\nPath=Profiles/" + std::to_string(n) + ".default\r\n";
  }
  return text;
}

std::string PrefsJs(int accounts) {
  std::string text = "# Mozilla User Preferences\r\n";
  for (int n = 1; n <= accounts; ++n) {
    const std::string server = "user_pref(\"mail.server.server" + std::to_string(n);
    text += server + ".type\", \"imap\");\r\n";
    text += server + ".directory\", \"C:\\\\Mail\\\\" + std::to_string(n) + "\");\r\n";
  }
  return text;
}

void Report(const char* what, int n, const std::function<double(int)>& run) {
  const double small = run(n);
  const double large = run(4 * n);
  std::printf("%-28s n=%-7d %8.3f s   4n=%-7d %8.3f s   ratio %.1f\n", what, n, small, 4 * n, large,
              small > 0 ? large / small : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  Report("profiles.ini sections", n, [](int count) {
    const std::string text = ProfilesIni(count);
    size_t found = 0;
    const double took = Seconds([&] { found = kestrelle::WizardProfilesFromIni(text, "C:\\Root\\").size(); });
    if (found != static_cast<size_t>(count)) std::printf("  read %zu of %d profiles\n", found, count);
    return took;
  });
  Report("prefs.js accounts", 2 * n, [](int count) {
    const std::string text = PrefsJs(count);
    size_t found = 0;
    const double took =
        Seconds([&] { found = kestrelle::TPrefsParser::FromText("C:\\Profile\\prefs.js", text).GetAccounts().size(); });
    if (found != static_cast<size_t>(count)) std::printf("  read %zu of %d accounts\n", found, count);
    return took;
  });
  return 0;
}
