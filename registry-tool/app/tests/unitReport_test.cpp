/*
 * Tests the registry defragmentation report from end to end: the HTML text built from fixed report
 * texts and a hive list, the escaping of outside values, the date, time and duration formatting,
 * the conversion to ANSI bytes, and GenerateReport, which asks for a file, writes it and offers to
 * open it. The pure functions are checked against literal expected lines, while the
 * GenerateReportTest fixture replaces the file dialog, message box and shell open with recording
 * hooks. Those hooks drive the flow through chosen_ and answer_, and the fixture shares the global
 * Hives list and a per-process language folder with the code under test.
 */
#include "unitReport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "components.h"
#include "kx_process.h"
#include "kx_win.h"
#include "sysutils.h"
#include "unitRegistryFunc.h"
#include "utf8codec.h"

namespace {

namespace fs = std::filesystem;
using tessa::Hives;
using tessa::THive;

// Builds a hive record; sizes are in bytes, and only hives with compacted set to true are expected
// to get a table row.
THive Hive(const std::wstring& name, int64_t before, int64_t after, bool compacted) {
  THive hive;
  hive.HiveName = name;
  hive.HiveSize = before;
  hive.NewSize = after;
  hive.Compacted = compacted;
  return hive;
}

// Zero-initialises the whole SYSTEMTIME first, so fields not set here, such as the day of week,
// are 0 rather than garbage.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms = 0) {
  SYSTEMTIME time = {};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = ms;
  return time;
}

// Ends every line, including the last, with CRLF, matching how the report terminates each of its
// lines.
std::wstring Lines(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\r\n";
  return text;
}

const std::map<std::wstring, std::wstring> Words = {
    {L"LH1", L"Registry Defragmentation Report"},
    {L"LCREATEDBY", L"Created by"},
    {L"LDATE", L"Date:"},
    {L"LTIME", L"Time:"},
    {L"LUSER", L"User:"},
    {L"LSO", L"Operating system:"},
    {L"LSUMMARY", L"Summary & totals"},
    {L"LREGPROCESSED", L"Registry files processed:"},
    {L"LREGANASTART", L"Analysis started:"},
    {L"LREGANAFINISHED", L"Analysis finished:"},
    {L"LREGTOTALFINISHED", L"Total time:"},
    {L"LREGSIZEBEFORE", L"Size before"},
    {L"LREGSIZEAFTER", L"Size after"},
    {L"LREGSIZEDIFFERENCE", L"Difference"},
    {L"LREGFILESSUMMARY", L"Registry files"},
    {L"LCOLUMNREGFILE", L"Registry file"},
    {L"LCOLUMNREGBEFORE", L"Before"},
    {L"LCOLUMNAFTER", L"After"},
    {L"LCOLUMNDIFFERENCE", L"Difference"},
};

// Stands in for the language lookup passed to ReportText; an unknown key fails the test but still
// returns text, so the rest of the report can be compared.
std::wstring Word(const std::wstring& key) {
  auto found = Words.find(key);
  if (found == Words.end()) {
    ADD_FAILURE() << "unexpected word key " << tbase::WideToUtf8(key);
    return L"Word Not Found";
  }
  return found->second;
}

// The report's lines up to the per-hive rows, for the texts below and a table of `count` hives.
std::vector<std::wstring> Head(const std::wstring& count, const std::wstring& user) {
  // The fixed values here, such as the date, times and sizes, are the same ones Texts returns, so
  // the two must be changed together.
  return {
      L"<html><head>",
      L"<title>Registry Defragmentation Report - Brenmoor Tessaline</title>",
      L"<style type=\"text/css\"> <!-- body { margin-left: 0px; margin-top: 0px; margin-right: 0px; margin-bottom: "
      L"0px; font-family: Arial;}",
      L".title { color: #FFFFFF; font-size: 18px; font-weight: bold; } .bold{ font-weight: bold; font-size: 12px;}",
      L".normal{ font-size: 12px; } .min { font-size: 10px; color:#B1B1B1;} .spaced{ padding-left: 5px;} -->",
      L"</style></head><body>",
      L"<table width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"15\" bgcolor=\"#0575CF\"><tr><td "
      L"height=\"36\" class=\"title\"> Registry Defragmentation Report</td></tr></table>",
      L"<table width=\"100%\" border=\"0\" cellspacing=\"10\" cellpadding=\"0\">",
      L"<tr><td height=\"19\" colspan=\"2\" class=\"bold\"><div align=\"right\" class=\"min\">Created by <a "
      L"href=\"http://www.tessaline.example\">Brenmoor Tessaline</a> 2.7</div></td></tr>",
      L"<tr><td width=\"30%\" height=\"15\" valign=\"middle\" class=\"bold\">Date:</td>",
      L"<td valign=\"middle\" class=\"normal\">Wednesday 16 December 2026</td></tr>",
      L"<tr><td width=\"30%\" height=\"19\" valign=\"middle\" class=\"bold\">Time:<br /></td>",
      L"<td width=\"79%\" valign=\"middle\" class=\"normal\"> 9:05:07 AM</td></tr>",
      L"<tr><td width=\"30%\" valign=\"middle\" class=\"bold\">User:</td>",
      L"<td valign=\"middle\" class=\"normal\">" + user + L"</td></tr>",
      L"<tr><td width=\"30%\" height=\"15\" valign=\"middle\" class=\"bold\">Operating system:</td>",
      L"<td valign=\"middle\" class=\"normal\">Windows 7 Ultimate Service Pack 1 (build 7601)</td></tr></table><br />",
      L"<table width=\"100%\" border=\"0\" cellspacing=\"10\" cellpadding=\"0\"><tr valign=\"middle\">",
      L"<td height=\"35\" colspan=\"2\" bgcolor=\"#F0F0F0\"><strong class=\"spaced\">Summary &amp; "
      L"totals</strong></td></tr>",
      L"<tr><td width=\"30%\" height=\"15\" valign=\"middle\" class=\"bold\">Registry files processed:<br /></td>",
      L"<td width=\"79%\" class=\"normal\">" + count + L"</td></tr>",
      L"<tr><td width=\"30%\" valign=\"middle\" class=\"bold\">Analysis started:</td>",
      L"<td class=\"normal\">9:05:07 AM</td></tr>",
      L"<tr><td width=\"30%\" valign=\"middle\" class=\"bold\">Analysis finished:</td>",
      L"<td class=\"normal\">9:06:22 AM</td></tr><tr>",
      L"<td width=\"30%\" valign=\"middle\" class=\"bold\">Total time:</td>",
      L"<td class=\"normal\">00:01:15</td></tr><tr>",
      L"<td width=\"30%\" valign=\"middle\" class=\"bold\">Size before</td>",
      L"<td class=\"normal\">40,960 KB</td></tr><tr>",
      L"<td width=\"30%\" valign=\"middle\" class=\"bold\">Size after</td>",
      L"<td class=\"normal\">36,864 KB (90%)</td></tr><tr>",
      L"<td width=\"30%\" height=\"15\" valign=\"middle\" class=\"bold\">Difference</td>",
      L"<td class=\"normal\">4,096 KB</td></tr></table><br />",
      L"<table width=\"100%\" border=\"0\" cellspacing=\"10\" cellpadding=\"0\"><tr>",
      L"<td height=\"35\" colspan=\"4\" bgcolor=\"#F0F0F0\"><strong class=\"spaced\">Registry files</strong></td>",
      L"</tr><tr><td width=\"55%\" valign=\"middle\" bgcolor=\"#EAF2FF\" class=\"bold\">Registry file</td>",
      L"<td width=\"15%\" height=\"15\" valign=\"middle\" bgcolor=\"#EAF2FF\" class=\"bold\">Before<br /></td>",
      L"<td width=\"15%\" valign=\"middle\" bgcolor=\"#EAF2FF\" class=\"bold\">After</td>",
      L"<td width=\"15%\" valign=\"middle\" bgcolor=\"#EAF2FF\" class=\"bold\">Difference</td></tr>",
  };
}

// Supplies already formatted strings, so ReportText is tested apart from the locale-dependent
// formatting covered in ReportTimes.
tessa::TReportTexts Texts(const std::wstring& user) {
  tessa::TReportTexts texts;
  texts.Date = L"Wednesday 16 December 2026";
  texts.StartTime = L"9:05:07 AM";
  texts.EndTime = L"9:06:22 AM";
  texts.Duration = L"00:01:15";
  texts.UserName = user;
  texts.WindowsDescription = L"Windows 7 Ultimate Service Pack 1 (build 7601)";
  texts.CurrentSize = L"40,960 KB";
  texts.NewSize = L"36,864 KB (90%)";
  texts.SizeSaved = L"4,096 KB";
  return texts;
}

// The second hive is not compacted, so it gets no row, yet the processed count below is 3, the
// whole list.
TEST(ReportText, ListsTheCompactedHivesAfterTheSummaryWithEveryValueEscaped) {
  // A hive name and a user name from outside that try to close the cell and open a script.
  const std::vector<THive> hives = {
      Hive(L"\\REGISTRY\\MACHINE\\SOFTWARE", 41943040, 37748736, true),
      Hive(L"\\REGISTRY\\MACHINE\\SECURITY", 262144, 0, false),
      Hive(L"\\REGISTRY\\USER\\S-1-5-21\"></td><script>alert('x')</script>", 5242880, 4194304, true),
  };
  // The user name passed to Texts is expected back with the quote, ampersand and angle brackets
  // turned into entities.
  std::vector<std::wstring> expected = Head(L"3", L"O&#39;Brien &amp; &lt;Sons&gt;");
  // Rows show sizes in KB with thousands separators: 41943040 bytes is 40,960 KB, 37748736 is
  // 36,864 KB, and their difference 4194304 is 4,096 KB; the last hive gives 5,120, 4,096 and
  // 1,024 KB.
  for (const wchar_t* row : {
           L"<tr>",
           L"<td valign=\"middle\" class=\"normal\">\\REGISTRY\\MACHINE\\SOFTWARE</td>",
           L"<td valign=\"middle\" class=\"normal\">40,960 KB</td>",
           L"<td valign=\"middle\" class=\"normal\">36,864 KB</td>",
           L"<td valign=\"middle\" class=\"normal\">4,096 KB</td>",
           L"</tr>",
           L"<tr>",
           L"<td valign=\"middle\" class=\"normal\">\\REGISTRY\\USER\\S-1-5-21&quot;&gt;&lt;/td&gt;&lt;script&gt;alert("
           L"&#39;x&#39;)&lt;/script&gt;</td>",
           L"<td valign=\"middle\" class=\"normal\">5,120 KB</td>",
           L"<td valign=\"middle\" class=\"normal\">4,096 KB</td>",
           L"<td valign=\"middle\" class=\"normal\">1,024 KB</td>",
           L"</tr>",
           L"</table><br /></body></html>",
       }) {
    expected.push_back(row);
  }
  const std::wstring report = tessa::ReportText(Texts(L"O'Brien & <Sons>"), hives, Word);
  EXPECT_EQ(report, Lines(expected));
  // A second guard beyond the full comparison: no raw script tag may appear anywhere in the
  // output.
  EXPECT_EQ(report.find(L"<script"), std::wstring::npos);
}

TEST(ReportText, AnEmptyTableHasNoRowsAndCountsNothing) {
  std::vector<std::wstring> expected = Head(L"0", L"root");
  expected.push_back(L"</table><br /></body></html>");
  EXPECT_EQ(tessa::ReportText(Texts(L"root"), {}, Word), Lines(expected));
}

// Each case pairs an input with its escaped form; an existing entity is escaped again, and
// non-ASCII letters pass through unchanged.
TEST(ReportText, HtmlTextEscapesWhatCouldEndATextOrAnAttribute) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"", L""},
      {L"plain \\REGISTRY\\USER\\.DEFAULT", L"plain \\REGISTRY\\USER\\.DEFAULT"},
      {L"a&b<c>d\"e'f", L"a&amp;b&lt;c&gt;d&quot;e&#39;f"},
      {L"&amp;", L"&amp;amp;"},
      {L"J\u00fcrgen \u0141ukasz", L"J\u00fcrgen \u0141ukasz"},
  };
  for (const auto& [value, html] : cases) EXPECT_EQ(tessa::HtmlText(value), html) << tbase::WideToUtf8(value);
}

// Milliseconds are dropped, so 9:05:07.100 to 9:05:09.099 is 1.999 s and shows as one second;
// whole days are dropped too, so 25 h 1 min shows as 01:01:00.
TEST(ReportTimes, DurationShowsHoursMinutesAndSecondsWithinOneDay) {
  struct Case {
    SYSTEMTIME start, end;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {Time(2026, 12, 16, 9, 5, 7), Time(2026, 12, 16, 9, 6, 22), L"00:01:15"},
      {Time(2026, 12, 16, 9, 5, 7), Time(2026, 12, 16, 9, 5, 7), L"00:00:00"},
      // Parts of a second do not count.
      {Time(2026, 12, 16, 9, 5, 7, 100), Time(2026, 12, 16, 9, 5, 9, 99), L"00:00:01"},
      {Time(2026, 12, 16, 23, 59, 30), Time(2026, 12, 17, 0, 0, 45), L"00:01:15"},
      {Time(2026, 12, 16, 8, 0, 0), Time(2026, 12, 17, 9, 1, 0), L"01:01:00"},
      {Time(2026, 12, 16, 8, 0, 0), Time(2026, 12, 16, 20, 34, 56), L"12:34:56"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tessa::ReportDuration(c.start, c.end), c.expected) << tbase::WideToUtf8(c.expected);
}

// Date and time strings come from the user's locale, so exact expectations only hold under that
// locale and the test is skipped elsewhere.
TEST(ReportTimes, DateAndTimeFollowTheUsersLocale) {
  // The test prefix runs with the United States locale.
  if (GetUserDefaultLCID() != 0x0409) GTEST_SKIP() << "needs the United States locale";
  EXPECT_EQ(tessa::ReportDate(Time(2026, 12, 16, 9, 5, 7)), L"Wednesday 16 December 2026");
  EXPECT_EQ(tessa::ReportDate(Time(2027, 3, 1, 0, 0, 0)), L"Monday 1 March 2027");
  EXPECT_EQ(tessa::ReportTime(Time(2026, 12, 16, 9, 5, 7)), L"9:05:07 AM");
  EXPECT_EQ(tessa::ReportTime(Time(2026, 12, 16, 21, 5, 7)), L"9:05:07 PM");

  tessa::TReportValues values;
  values.AnalysisStart = Time(2026, 12, 16, 9, 5, 7);
  values.AnalysisEnd = Time(2026, 12, 16, 9, 6, 22);
  values.CurrentSize = L"40,960 KB";
  values.NewSize = L"36,864 KB (90%)";
  values.SizeSaved = L"4,096 KB";
  // ReportTexts formats the two analysis times and the duration itself and copies the three size
  // strings unchanged.
  const tessa::TReportTexts texts = tessa::ReportTexts(values);
  EXPECT_EQ(texts.Date, L"Wednesday 16 December 2026");
  EXPECT_EQ(texts.StartTime, L"9:05:07 AM");
  EXPECT_EQ(texts.EndTime, L"9:06:22 AM");
  EXPECT_EQ(texts.Duration, L"00:01:15");
  // User name and Windows description are read from the running system, so they are compared with
  // the same queries rather than with fixed text.
  EXPECT_EQ(texts.UserName, kx::TBWindowsUser::GetUserName());
  EXPECT_EQ(texts.WindowsDescription, kx::TBWindowsInfo::GetWindowsDescription());
  EXPECT_EQ(texts.NewSize, L"36,864 KB (90%)");
}

// Characters that code page 1252 holds become single bytes, and all others become decimal
// character references; a character outside the basic plane, such as U+1F600, becomes one
// reference (128512), not two surrogate halves.
TEST(ReportBytes, AnsiWithoutByteOrderMarkAndReferencesForWhatTheCodePageLacks) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252";
  const std::pair<std::wstring, std::string> cases[] = {
      {L"<td>root</td>\r\n", "<td>root</td>\r\n"},
      {L"J\u00fcrgen \u20ac", "J\xfcrgen \x80"},
      // No look-alike: the L with stroke is not written as a plain L.
      {L"\u0141ukasz", "&#321;ukasz"},
      {L"\u0418\u0432\u0430\u043d", "&#1048;&#1074;&#1072;&#1085;"},
      {L"\U0001F600!", "&#128512;!"},
  };
  for (const auto& [html, bytes] : cases) EXPECT_EQ(tessa::ReportBytes(html), bytes) << tbase::WideToUtf8(html);
}

// ---- writing and opening the report ----

class TOwnerForm : public fw::Form {
 public:
  // Gives the owner form a fixed client size; it only serves as the owner window passed to
  // GenerateReport.
  TOwnerForm() { SetClientSize(200, 100); }
};

class GenerateReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder after the process id keeps parallel test processes from sharing or
    // deleting each other's language file.
    folder_ = fs::current_path() / (L"report_" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(folder_);
    // Writes a language file holding every entry of Words, so GenerateReport, which reads through
    // MultiLang, sees the same texts the Word lookup returns in ExpectedBytes.
    std::ofstream language(folder_ / L"English.lng");
    language << "[English]\r\n";
    for (const auto& [key, text] : Words)
      language << tbase::WideToUtf8(key) << "=" << tbase::WideToUtf8(text) << "\r\n";
    language.close();
    kx::MultiLang = std::make_unique<kx::TMultiLang>(folder_.wstring());
    kx::MultiLang->SelectLanguageByName(L"English");
    owner_ = fw::CreateForm(ownerVariable_);

    // Records each dialog's settings; an empty chosen_ makes the dialog report a cancel, otherwise
    // chosen_ becomes the picked file name.
    fw::FileDialog::SetFunction([this](fw::FileDialog& dialog, bool save) {
      dialogs_.push_back({dialog.Title, dialog.Filter, dialog.InitialDir, dialog.DefaultExt, dialog.OverwritePrompt,
                          dialog.FileMustExist, save});
      if (chosen_.empty()) return false;
      dialog.FileName = chosen_;
      return true;
    });
    // Records every message box and answers with answer_, which defaults to IDNO.
    fw::App().SetMessageBoxFunction([this](HWND, const std::wstring& text, const std::wstring& caption, UINT flags) {
      messages_.push_back({text, caption, flags});
      return answer_;
    });
    // Records each shell open as verb, target and show value joined by spaces instead of starting
    // a program.
    kx::TBProcess::SetShellExecuteForTesting(
        [this](HWND, const std::wstring& verb, const std::wstring& target, int32_t show) {
          opened_.push_back(verb + L" " + target + L" " + std::to_wstring(show));
        });

    // GenerateReport reads the global Hives list, so the fixture fills it here and clears it in
    // TearDown.
    Hives = {
        Hive(L"\\REGISTRY\\MACHINE\\SOFTWARE", 41943040, 37748736, true),
        Hive(L"\\REGISTRY\\MACHINE\\SECURITY", 262144, 0, false),
    };
    values_.AnalysisStart = Time(2026, 12, 16, 9, 5, 7);
    values_.AnalysisEnd = Time(2026, 12, 16, 9, 6, 22);
    // 41,216 KB is the 40,960 KB of SOFTWARE plus the 256 KB of SECURITY; these strings are copied
    // into the report, not computed from the hives.
    values_.CurrentSize = L"41,216 KB";
    values_.NewSize = L"36,864 KB (89%)";
    values_.SizeSaved = L"4,352 KB";
  }
  void TearDown() override {
    // Nothing after the test may open a real dialog or start a program.
    fw::FileDialog::SetFunction([](fw::FileDialog&, bool) {
      ADD_FAILURE() << "file dialog outside a test";
      return false;
    });
    fw::App().SetMessageBoxFunction([](HWND, const std::wstring& text, const std::wstring&, UINT) {
      ADD_FAILURE() << "message box outside a test: " << tbase::WideToUtf8(text);
      return IDCANCEL;
    });
    kx::TBProcess::SetShellExecuteForTesting([](HWND, const std::wstring&, const std::wstring& target, int32_t) {
      ADD_FAILURE() << "shell open outside a test: " << tbase::WideToUtf8(target);
    });
    // The owner form is released before the language object and the folder are removed.
    owner_.reset();
    kx::MultiLang.reset();
    Hives.clear();
    // Removal errors are ignored so that a locked file cannot turn a passing test into an
    // exception in TearDown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Reads in binary mode so CR bytes and any byte-order mark are kept for comparison.
  std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs the same pipeline expected of GenerateReport, from values to texts, then to HTML and
  // bytes, using the current Hives and the test word table.
  std::string ExpectedBytes() {
    return tessa::ReportBytes(tessa::ReportText(tessa::ReportTexts(values_), Hives, Word));
  }

  // One recorded file dialog; save tells a save dialog from an open dialog.
  struct TDialog {
    std::wstring title, filter, initialDir, defaultExt;
    bool overwritePrompt, fileMustExist, save;
  };
  struct TMessage {
    std::wstring text, caption;
    UINT flags;
  };

  fs::path folder_;
  TOwnerForm* ownerVariable_ = nullptr;
  std::unique_ptr<TOwnerForm> owner_;
  tessa::TReportValues values_;
  // The file name the dialog hook returns; left empty, every dialog counts as cancelled.
  std::wstring chosen_;
  int answer_ = IDNO;
  std::vector<TDialog> dialogs_;
  std::vector<TMessage> messages_;
  std::vector<std::wstring> opened_;
};

// chosen_ is empty here, so the dialog is cancelled and nothing else may happen.
TEST_F(GenerateReportTest, ACancelledDialogWritesAndShowsNothing) {
  tessa::GenerateReport(*owner_, values_);
  ASSERT_EQ(dialogs_.size(), 1u);
  const TDialog& dialog = dialogs_[0];
  EXPECT_TRUE(dialog.save);
  EXPECT_EQ(dialog.title, L"Brenmoor Tessaline");
  EXPECT_EQ(dialog.filter, L"HTML file|*.html");
  // A name typed without an extension gets ".html" from the dialog.
  EXPECT_EQ(dialog.defaultExt, L"html");
  EXPECT_FALSE(dialog.overwritePrompt);
  EXPECT_FALSE(dialog.fileMustExist);
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  // The dialog starts in the folder of the running executable, with a trailing backslash.
  EXPECT_EQ(dialog.initialDir, fs::path(program).parent_path().wstring() + L"\\");
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(opened_.empty());
  // The directory holds one entry, the language file written in SetUp, so no report file was
  // created.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << "only the language file";
}

// Runs first with No, then with Yes, each time over a fresh file of 100000 bytes, larger than the
// report, so an exact match shows the old content was fully replaced.
TEST_F(GenerateReportTest, WritesTheReportOverAnExistingFileAndOpensItOnlyOnYes) {
  const fs::path report = folder_ / L"report.html";
  chosen_ = report.wstring();
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    std::ofstream(report, std::ios::binary) << std::string(100000, 'x');
    messages_.clear();
    opened_.clear();
    answer_ = answer;
    tessa::GenerateReport(*owner_, values_);

    const std::string bytes = FileBytes(report);
    EXPECT_EQ(bytes, ExpectedBytes());
    // The file must begin directly with the first HTML line, with no byte-order mark before it.
    EXPECT_EQ(bytes.rfind("<html><head>\r\n<title>Registry Defragmentation Report - Brenmoor Tessaline</title>\r\n", 0),
              0u)
        << "no byte-order mark";
    EXPECT_NE(bytes.find("<td valign=\"middle\" class=\"normal\">" +
                         tbase::WideToUtf8(tessa::HtmlText(kx::TBWindowsUser::GetUserName())) + "</td></tr>\r\n"),
              std::string::npos);
    // Two hives are in Hives but only SOFTWARE is compacted; the count still reads 2.
    EXPECT_NE(bytes.find("<td width=\"79%\" class=\"normal\">2</td></tr>\r\n"), std::string::npos)
        << "the whole table counts";
    EXPECT_NE(bytes.find("<td class=\"normal\">36,864 KB (89%)</td></tr><tr>\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("SECURITY"), std::string::npos) << "no row for a hive without a copy";
    // The last 30 bytes are the closing line: 28 characters of closing tags plus CRLF.
    EXPECT_EQ(bytes.substr(bytes.size() - 30), "</table><br /></body></html>\r\n");

    ASSERT_EQ(messages_.size(), 1u);
    // The two sentences are separated by a bare CR, and the same caption as the file dialog is
    // used.
    EXPECT_EQ(messages_[0].text, L"HTML report created successfully.\rOpen now?");
    EXPECT_EQ(messages_[0].caption, L"Brenmoor Tessaline");
    EXPECT_EQ(messages_[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
    if (answer == IDYES) {
      // The report is opened with the open verb and show value 5, SW_SHOW, only when the user
      // answers Yes.
      EXPECT_EQ(opened_, (std::vector<std::wstring>{L"open " + report.wstring() + L" 5"}));
    } else {
      EXPECT_TRUE(opened_.empty());
    }
  }
}

// The chosen path lies in a folder that does not exist, so creating the file fails.
TEST_F(GenerateReportTest, AFileThatCannotBeCreatedRaisesTheFileErrorAndShowsNoReportMessage) {
  chosen_ = (folder_ / L"missing folder" / L"report.html").wstring();
  try {
    tessa::GenerateReport(*owner_, values_);
    // Reached only if GenerateReport returns normally instead of throwing.
    ADD_FAILURE() << "no error";
  } catch (const fw::EInOutError& e) {
    // Only the start of the message is fixed: the quoted path of the file that could not be
    // created.
    EXPECT_EQ(e.Message().rfind(L"Cannot create file \"" + chosen_ + L"\"", 0), 0u) << e.what();
  }
  // The error escapes before the success message or the open step, so neither hook was called.
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
