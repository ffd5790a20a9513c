// A folder of the test's own with language files and a settings file, the translation service on
// it, and the main window made on demand. Nothing of it reaches the network: update checks go only
// to the address a test gives.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "frmMain.h"

namespace tessatest {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The English test texts are "<key> in English", the second language's "<key> auf Deutsch"; a
  // text that takes a number shows it after the key: English(L"LUPDATESTATUS 404").
  static std::wstring English(const std::wstring& key) { return key + L" in English"; }
  static std::wstring German(const std::wstring& key) { return key + L" auf Deutsch"; }

  void WriteSettings(const std::string& text);
  std::string ReadSettings() const;
  // Creates frm_Main, which refreshes itself and may start an update check.
  tessa::Tfrm_Main& CreateMainWindow();
  // Handles messages until no update check runs any more; false after the bound.
  bool WaitForUpdateChecks();

  std::filesystem::path folder_;
  std::unique_ptr<tessa::Tfrm_Main> main_;
};

}  // namespace tessatest
