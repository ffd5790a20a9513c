/*
 * SetUp writes two language files with the same keys, starts the translation service on them with
 * English selected, points the settings at the fixture folder and sends update checks to a
 * loopback address. TearDown undoes this: it stops running checks, destroys the window, clears the
 * globals and removes the folder. WaitForUpdateChecks pumps messages until no check is listed as
 * running.
 */
#include "main_window_fixture.h"

#include <fstream>
#include <sstream>

#include "Brenmoor_Multilanguage.h"
#include "forms.h"
#include "testsupport/window_wait.h"
#include "threadHTTP.h"
#include "unitSettings.h"

namespace tessatest {

namespace fs = std::filesystem;

namespace {

const char* const kKeys[] = {"LMENUOPTIONS",   "LMENUHELP",       "LMENUABOUT",        "LOVERVIEW",    "LLASTDEFRAG",
                             "LSIZERECOVERED", "LPERCENT",        "LWOULDLIKE",        "LDEFRAGTITLE", "LREGINFOTITLE",
                             "LUPDATES",       "LUPDATEDISABLED", "LUPDATEWAIT",       "LUPDATEOK",    "LUPDATENEW",
                             "LUPDATEFAILED",  "LUPDATESTATUS",   "LUPDATEUNREADABLE", "LMOREINFO",    "LNEVERUSED"};

// The texts that take a number hold its place, so that a test sees the number as "<key> <n>".
const char* const kNumberKeys[] = {"LUPDATESTATUS"};

// For English, "LOVERVIEW" becomes "LOVERVIEW=LOVERVIEW in English" and "LUPDATESTATUS" becomes
// "LUPDATESTATUS=LUPDATESTATUS %d in English", so a status of 404 shows as "LUPDATESTATUS 404 in
// English".
void WriteLanguage(const fs::path& file, const std::string& name, const std::string& suffix) {
  std::ofstream out(file, std::ios::binary);
  out << "[" << name << "]\r\n";
  for (const char* key : kKeys) {
    bool number = false;
    // Once a match sets number, it stays true for the rest of the scan.
    for (const char* numbered : kNumberKeys) number = number || std::string(numbered) == key;
    out << key << "=" << key << (number ? " %d" : "") << suffix << "\r\n";
  }
}

}  // namespace

void MainWindowTest::SetUp() {
  folder_ = fs::current_path() / (L"main_window_" + std::to_wstring(GetCurrentProcessId()));
  fs::create_directories(folder_ / L"Languages");
  WriteLanguage(folder_ / L"Languages" / L"English.lng", "English", " in English");
  WriteLanguage(folder_ / L"Languages" / L"Deutsch.lng", "Deutsch", " auf Deutsch");
  kx::MultiLang = std::make_unique<kx::TMultiLang>((folder_ / L"Languages").wstring() + L"\\");
  kx::MultiLang->SelectLanguageByName(L"English");
  tessa::SetSettingsFile((folder_ / L"info.ini").wstring());
  // Nothing of the tests may ask the real update server.
  tessa::THTTPUpdate::SetAddress(L"http://127.0.0.1:1/version/");
  tessa::THTTPUpdate::SetTimeout(std::chrono::seconds(5));
}

void MainWindowTest::TearDown() {
  tessa::StopUpdateChecks();
  main_.reset();
  // main_ owned the window that CreateForm stored in frm_Main, so the global would point at a
  // destroyed window if left.
  tessa::frm_Main = nullptr;
  kx::MultiLang.reset();
  tessa::SetSettingsFile(L"");
  tessa::THTTPUpdate::SetAddress(L"");
  // Tests raise the timeout to 60 or 120 seconds; it goes back to SetUp's 5 so the next test
  // starts from the same value.
  tessa::THTTPUpdate::SetTimeout(std::chrono::seconds(5));
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void MainWindowTest::WriteSettings(const std::string& text) {
  std::ofstream(folder_ / L"info.ini", std::ios::binary) << text;
}

std::string MainWindowTest::ReadSettings() const {
  std::ifstream in(folder_ / L"info.ini", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

tessa::Tfrm_Main& MainWindowTest::CreateMainWindow() {
  main_ = fw::CreateForm(tessa::frm_Main);
  return *main_;
}

bool MainWindowTest::WaitForUpdateChecks() {
  // The 15-second bound is three times the default 5-second timeout, so a check that runs into its
  // timeout still ends in time.
  return tessatest::PumpUntil([] { return tessa::THTTPUpdate::Running().empty(); }, std::chrono::seconds(15));
}

}  // namespace tessatest
