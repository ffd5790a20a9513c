// The in-memory INI file. This file builds natively.
#include "MemIniFile.h"

#include <gtest/gtest.h>

namespace {

using halvorin::TMemIniFile;

bool AsciiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

TEST(TMemIniFile, FindsSectionsAndKeysWithoutRegardToCase) {
  const TMemIniFile ini(
      "DateFormat=before any section\r\n"
      "; [KORLU]\r\n"
      "[Other]\r\nDateFormat=other\r\n"
      "  [ korlu ]  \n"
      "  dateformat  =  yyyy-mm-dd  \r"
      "DateSeparator=\r\n"
      "NoValueLine\r\n"
      "Equation=a=b\r\n"
      "DateFormat=second\r\n"
      "[KORLU]\r\nExtra=from a later section",
      AsciiSameText);
  EXPECT_EQ(ini.ReadString("KORLU", "DateFormat", "default"), "yyyy-mm-dd");
  EXPECT_EQ(ini.ReadString("Korlu", "DATESEPARATOR", "default"), "");
  EXPECT_EQ(ini.ReadString("KORLU", "Equation", ""), "a=b");
  EXPECT_EQ(ini.ReadString("KORLU", "NoValueLine", "default"), "default");
  EXPECT_EQ(ini.ReadString("KORLU", "Extra", "default"), "default");
  EXPECT_EQ(ini.ReadString("Other", "DateFormat", "default"), "other");
  EXPECT_EQ(ini.ReadString("Missing", "DateFormat", "default"), "default");
}

TEST(TMemIniFile, EmptyTextHasNoValues) {
  const TMemIniFile ini("", AsciiSameText);
  EXPECT_EQ(ini.ReadString("KORLU", "DateFormat", "m/d/yyyy"), "m/d/yyyy");
}

}  // namespace
