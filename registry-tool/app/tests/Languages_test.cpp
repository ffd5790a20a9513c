// The English language file that the build puts beside the program: every word key the program
// looks up has a text.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "Brenmoor_Multilanguage.h"
#include "utf8codec.h"

namespace {

// Every word key of the registry defragmenter.
const wchar_t* const kWordKeys[] = {
    L"LABOUTTITLE",
    L"LANALYZEBUTTON",
    L"LAUTOREGFILES",
    L"LAUTORESTOREPOINT",
    L"LBACKREGFILES",
    L"LBACKRESTORE",
    L"LBACKUPS",
    L"LBENEFITS",
    L"LCANCELBUTTON",
    L"LCHECKNOW",
    L"LCHKCHECKUPDATE",
    L"LCHKDEFRAGMYCOMPUTER",
    L"LCHKREGINFOMYCOMPUTER",
    L"LCLOSEBUTTON",
    L"LCOLUMNAFTER",
    L"LCOLUMNDIFFERENCE",
    L"LCOLUMNPATH",
    L"LCOLUMNREGBEFORE",
    L"LCOLUMNREGFILE",
    L"LCOLUMNSIZE",
    L"LCOMPARATION",
    L"LCREATEDBY",
    L"LCREATINGRESTORE",
    L"LCURRENTSIZE",
    L"LDATE",
    L"LDEFRAGBUTTON",
    L"LDEFRAGCOMPLETED",
    L"LDEFRAGDESCRIPTION",
    L"LDEFRAGMENT",
    L"LDEFRAGMSGBOX1",
    L"LDEFRAGMSGBOX2",
    L"LDEFRAGMSGBOX3",
    L"LDEFRAGMSGBOX4",
    L"LDEFRAGNOW",
    L"LDEFRAGTITLE",
    L"LDIAGTITLE",
    L"LDISABLED",
    L"LENABLED",
    L"LERROR",
    L"LFINISHED",
    L"LH1",
    L"LHIVENAME",
    L"LHIVESIZE",
    L"LHTMLREPORT",
    L"LINFORMATIONS",
    L"LKEY",
    L"LLANGUAGE",
    L"LLASTDEFRAG",
    L"LLATERBUTTON",
    L"LLOGICALPATH",
    L"LMAINTEXT",
    L"LMAPPATH",
    L"LMENUABOUT",
    L"LMENUHELP",
    L"LMENUOPTIONS",
    L"LMOREINFO",
    L"LNAMEREPORT",
    L"LNEVERUSED",
    L"LNEWSIZE",
    L"LNOFRAGMENTS",
    L"LNOTSUPPORTED",
    L"LNOTVALIDFILE",
    L"LNUMBERFILES",
    L"LOKBUTTON",
    L"LOPTIONS",
    L"LOPTIONSDESCRIPTION",
    L"LOVERVIEW",
    L"LPERCENT",
    L"LPROGRESS",
    L"LREADING",
    L"LREDEFRAGRESTART",
    L"LREGANAFINISHED",
    L"LREGANASTART",
    L"LREGFILESSUMMARY",
    L"LREGINFODESCRIPTION",
    L"LREGINFOTITLE",
    L"LREGISTRYFILES",
    L"LREGISTRYFRAGMENTATION",
    L"LREGPROCESSED",
    L"LREGSIZE",
    L"LREGSIZEAFTER",
    L"LREGSIZEBEFORE",
    L"LREGSIZEDIFFERENCE",
    L"LREGTOTALFINISHED",
    L"LREPORTBUTTON",
    L"LRESTARTBUTTON",
    L"LRESTARTMSGBOX",
    L"LRESTARTREQUIRED",
    L"LRESTOREPOINTNOT",
    L"LRESULTS",
    L"LSAVEASBUTTON",
    L"LSETTINGS",
    L"LSIZEDIFFERENCE",
    L"LSIZERECOVERED",
    L"LSO",
    L"LSTATUSANALYZING",
    L"LSTEP1",
    L"LSTEP2",
    L"LSTEP3",
    L"LSTOPBUTTON",
    L"LSTOPPROCESS",
    L"LSUMMARY",
    L"LTEMPPATH",
    L"LTIME",
    L"LTITLEANALYZE",
    L"LTITLEPROBLEM",
    L"LTITLESTEPS",
    L"LTOOFRAGMENTS",
    L"LUPDATEDISABLED",
    L"LUPDATENEW",
    L"LUPDATEOK",
    L"LUPDATES",
    L"LUPDATEWAIT",
    L"LUSER",
    L"LVALIDFILE",
    L"LWOULDLIKE",
};

// The keys of what the windows tell when they cannot do as asked: the restore point that could
// not be made, hives that could not be scheduled, the restart that Windows refused, and the
// update check that got no answer from the server, an answer with another status than 200, or
// one that it could not read.
const wchar_t* const kFailureWordKeys[] = {
    L"LNOTHINGSCHEDULED", L"LPARTIALSCHEDULE", L"LRESTARTREFUSED",   L"LRESTOREPOINTFAILED",
    L"LUPDATEFAILED",     L"LUPDATESTATUS",    L"LUPDATEUNREADABLE",
};

std::wstring LanguagesBesideTheProgram() {
  std::wstring folder = L"Z:" TESSA_BIN_DIR_W L"/Languages/";
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  return folder;
}

TEST(EnglishLanguageFile, IsCopiedBesideTheProgramAndHoldsEveryWordKey) {
  kx::TMultiLang lang(LanguagesBesideTheProgram());
  kx::TStrings names;
  lang.GetLanguageNames(names);
  ASSERT_EQ(names, (kx::TStrings{L"English"}));
  lang.SelectLanguageByName(L"English");
  EXPECT_EQ(std::size(kWordKeys), 116u);
  for (const auto& keys :
       {std::span<const wchar_t* const>(kWordKeys), std::span<const wchar_t* const>(kFailureWordKeys)}) {
    for (const wchar_t* key : keys) {
      std::wstring text = lang.Translate(key);
      EXPECT_NE(text, L"Word Not Found") << tbase::WideToUtf8(key);
      EXPECT_FALSE(text.empty()) << tbase::WideToUtf8(key);
    }
  }
  // The counts of a partial schedule go into the text's two places, in this order.
  const std::wstring partial = lang.Translate(L"LPARTIALSCHEDULE");
  const size_t first = partial.find(L"%d");
  EXPECT_NE(first, std::wstring::npos);
  EXPECT_NE(partial.find(L"%d", first + 2), std::wstring::npos);
  // The server's status goes into one place.
  const std::wstring status = lang.Translate(L"LUPDATESTATUS");
  const size_t at = status.find(L"%d");
  EXPECT_NE(at, std::wstring::npos);
  EXPECT_EQ(status.find(L"%d", at + 2), std::wstring::npos);
}

TEST(EnglishLanguageFile, HoldsNoKeyTheProgramDoesNotUse) {
  kx::TMemIniFile file(LanguagesBesideTheProgram() + L"English.lng", kx::TEncoding::Unicode,
                       kx::TIniEncodingRule::DetectByMark);
  EXPECT_EQ(file.Encoding(), kx::TEncoding::UTF8);
  kx::TStrings keys;
  file.ReadSection(L"English", keys);
  EXPECT_EQ(keys.size(), std::size(kWordKeys) + std::size(kFailureWordKeys));
  for (const std::wstring& key : keys) {
    bool used = false;
    for (const wchar_t* known : kWordKeys) used = used || key == known;
    for (const wchar_t* known : kFailureWordKeys) used = used || key == known;
    EXPECT_TRUE(used) << tbase::WideToUtf8(key);
  }
}

}  // namespace
