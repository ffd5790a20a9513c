// The in-memory INI file. This file builds natively.
#include "MemIniFile.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "stringrules.h"

namespace {

using halvorin::TMemIniFile;

// The program passes the code page's case-blind comparison; these tests need only A to Z.
constexpr halvorin::TSameText AsciiSameText = tbase::EqualsNoCaseAZ;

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

TEST(TMemIniFile, TextWithTheUtf8MarkIsReadInTheAnsiCodePage) {
#ifdef _WIN32
  if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of Windows-1252";
#endif
  // As Notepad saves "UTF-8": the mark, then the first section on the first line.
  const TMemIniFile ini(
      "\xEF\xBB\xBF[KORLU]\r\nDateFormat='Gr\xC3\xBC\xC3\x9F"
      "e' yyyy-mm-dd\r\n"
      "Euro=\xE2\x82\xAC \xC5\x92 \xC2\xA0|\r\n"
      // "\u0141\u00F3d\u017A" and a Chinese character: the code page has only the "\u00F3".
      "Lacking=\xC5\x81\xC3\xB3"
      "d\xC5\xBA \xE4\xB8\xAD\r\n"
      "Broken=a\x80"
      "b\r\n",
      AsciiSameText);
  EXPECT_EQ(ini.ReadString("KORLU", "DateFormat", "default"),
            "'Gr\xFC\xDF"
            "e' yyyy-mm-dd");
  EXPECT_EQ(ini.ReadString("KORLU", "Euro", ""), "\x80 \x8C \xA0|");
  // No best fit: "L" or "z" would name a different folder than the one meant.
  EXPECT_EQ(ini.ReadString("KORLU", "Lacking", ""),
            "?\xF3"
            "d? ?");
  EXPECT_EQ(ini.ReadString("KORLU", "Broken", ""), "a?b");
}

TEST(TMemIniFile, TextWithoutTheMarkIsAlreadyAnsi) {
  const TMemIniFile ini(
      "[KORLU]\r\nDateFormat='Gr\xFC\xDF"
      "e' \xC3\xBC yyyy\r\n",
      AsciiSameText);
  EXPECT_EQ(ini.ReadString("KORLU", "DateFormat", "default"),
            "'Gr\xFC\xDF"
            "e' \xC3\xBC yyyy");
  // Only a mark at the very start counts; one after a blank is part of a line before any section.
  const TMemIniFile late(" \xEF\xBB\xBF[KORLU]\r\nDateFormat=x\r\n", AsciiSameText);
  EXPECT_EQ(late.ReadString("KORLU", "DateFormat", "default"), "default");
  const TMemIniFile markOnly("\xEF\xBB\xBF", AsciiSameText);
  EXPECT_EQ(markOnly.ReadString("KORLU", "DateFormat", "default"), "default");
}

}  // namespace
