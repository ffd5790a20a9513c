/*
 * Builds an HTML report of an analysis and the defragmentation that followed it, and writes it to
 * a file the user picks. GenerateReport asks for the file name. ReportTexts then turns the
 * window's TReportValues into display texts: date, times and duration in the user's locale, plus
 * the current user name and Windows description. ReportText lays those texts out with the shared
 * Hives list and kx::Word translations, escaping every inserted value through HtmlText.
 * ReportBytes encodes the markup in the ANSI code page, the bytes replace the file, and whether
 * the file exists afterwards decides which message box appears.
 */
#include "unitReport.h"

#include <cstdint>
#include <cstdlib>

#include "Brenmoor_INIFiles_Platform.h"
#include "Brenmoor_Multilanguage.h"
#include "application.h"
#include "codepage.h"
#include "components.h"
#include "kx_fad.h"
#include "kx_paths.h"
#include "kx_process.h"
#include "kx_win.h"
#include "unitConsts.h"
#include "utf8codec.h"

namespace tessa {

namespace {

// Shown with Yes and No buttons at the end of GenerateReport; only Yes opens the written file.
const wchar_t* const CreatedText = L"HTML report created successfully.\rOpen now?";
const wchar_t* const NotCreatedText = L"Error! HTML report was NOT created successfully.";

// 100-nanosecond units since 1601, or 0 for a time that is no date.
int64_t Ticks(const SYSTEMTIME& time) {
  // SystemTimeToFileTime rejects a SYSTEMTIME with invalid fields, such as a value-initialised one
  // with month 0, and that case yields 0 ticks.
  FILETIME file;
  if (!SystemTimeToFileTime(&time, &file)) return 0;
  // FILETIME splits the 64-bit tick count into two 32-bit halves, so the high half is shifted up
  // 32 bits and joined with the low half.
  return static_cast<int64_t>((static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime);
}

std::wstring TwoDigits(int64_t value) {
  // Pads a single digit with a leading zero: 7 gives "07" and 12 stays "12".
  return value < 10 ? L"0" + std::to_wstring(value) : std::to_wstring(value);
}

}  // namespace

std::wstring ReportDate(const SYSTEMTIME& time) {
  wchar_t text[128] = {};
  // The picture spells out weekday and month names in the user's locale; if the call fails, an
  // empty text is returned instead of a partial buffer.
  if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, L"dddd d MMMM yyyy", text, 128) == 0) return {};
  return text;
}

std::wstring ReportTime(const SYSTEMTIME& time) {
  wchar_t text[128] = {};
  // Without a picture the call takes the user's long time format.
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, text, 128) == 0) return {};
  return text;
}

std::wstring ReportDuration(const SYSTEMTIME& start, const SYSTEMTIME& end) {
  // Ticks are 100 ns, so dividing by 10,000,000 gives whole seconds, truncated. llabs makes the
  // order of start and end irrelevant. Example: 10:00:00 to 11:02:05 is 3725 seconds.
  const int64_t seconds = std::llabs(Ticks(end) - Ticks(start)) / 10000000;
  // For 3725 seconds: 3725/3600%24 = 1, 3725/60%60 = 2 and 3725%60 = 5, giving "01:02:05". A run
  // of 25 hours shows "01" hours because of the % 24.
  return TwoDigits(seconds / 3600 % 24) + L":" + TwoDigits(seconds / 60 % 60) + L":" + TwoDigits(seconds % 60);
}

TReportTexts ReportTexts(const TReportValues& values) {
  TReportTexts texts;
  // The date comes from the start only, so an analysis that runs past midnight shows the day it
  // began.
  texts.Date = ReportDate(values.AnalysisStart);
  texts.StartTime = ReportTime(values.AnalysisStart);
  texts.EndTime = ReportTime(values.AnalysisEnd);
  texts.Duration = ReportDuration(values.AnalysisStart, values.AnalysisEnd);
  // User name and Windows description are read from the running system when the report is made,
  // not taken from values.
  texts.UserName = kx::TBWindowsUser::GetUserName();
  texts.WindowsDescription = kx::TBWindowsInfo::GetWindowsDescription();
  texts.CurrentSize = values.CurrentSize;
  texts.NewSize = values.NewSize;
  texts.SizeSaved = values.SizeSaved;
  return texts;
}

std::wstring HtmlText(const std::wstring& value) {
  std::wstring html;
  // The output is at least as long as the input, and each escaped character adds a few more units.
  html.reserve(value.size());
  // Single pass over the input, so the & of a produced reference is never escaped again. Example:
  // Tom & "Jerry" becomes Tom &amp; &quot;Jerry&quot;.
  for (wchar_t c : value) {
    switch (c) {
      case L'&':
        html += L"&amp;";
        break;
      case L'<':
        html += L"&lt;";
        break;
      case L'>':
        html += L"&gt;";
        break;
      case L'"':
        html += L"&quot;";
        break;
      case L'\'':
        html += L"&#39;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

std::wstring ReportText(const TReportTexts& texts, const std::vector<THive>& hives, const TWordLookup& word) {
  std::wstring html;
  // Every entry gets CR LF after it, including the last, so the document ends with CR LF.
  auto line = [&](const std::wstring& text) { html += text + L"\r\n"; };
  // T looks up a translation by key and escapes it; V escapes a text that is already final.
  auto T = [&](const wchar_t* key) { return HtmlText(word(key)); };
  auto V = [](const std::wstring& value) { return HtmlText(value); };
  const std::wstring title = V(ProgramTitle);
  // The site goes into a double-quoted href, where HtmlText's &quot; keeps the value from closing
  // the attribute.
  const std::wstring site = V(std::wstring(L"http://") + ProductSite);

  line(L"<html><head>");
  // LH1 is used twice: in the window title here and in the blue banner below.
  line(L"<title>" + T(L"LH1") + L" - " + title + L"</title>");
  line(
      L"<style type=\"text/css\"> <!-- body { margin-left: 0px; margin-top: 0px; margin-right: 0px; "
      L"margin-bottom: 0px; font-family: Arial;}");
  line(L".title { color: #FFFFFF; font-size: 18px; font-weight: bold; } .bold{ font-weight: bold; font-size: 12px;}");
  line(L".normal{ font-size: 12px; } .min { font-size: 10px; color:#B1B1B1;} .spaced{ padding-left: 5px;} -->");
  line(L"</style></head><body>");
  line(
      L"<table width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"15\" bgcolor=\"#0575CF\"><tr><td "
      L"height=\"36\" class=\"title\"> " +
      T(L"LH1") + L"</td></tr></table>");
  line(L"<table width=\"100%\" border=\"0\" cellspacing=\"10\" cellpadding=\"0\">");
  line(L"<tr><td height=\"19\" colspan=\"2\" class=\"bold\"><div align=\"right\" class=\"min\">" + T(L"LCREATEDBY") +
       L" <a href=\"" + site + L"\">" + title + L"</a> " + V(VersionText) + L"</div></td></tr>");
  line(L"<tr><td width=\"30%\" height=\"15\" valign=\"middle\" class=\"bold\">" + T(L"LDATE") + L"</td>");
  line(L"<td valign=\"middle\" class=\"normal\">" + V(texts.Date) + L"</td></tr>");
  line(L"<tr><td width=\"30%\" height=\"19\" valign=\"middle\" class=\"bold\">" + T(L"LTIME") + L"<br /></td>");
  // StartTime appears twice: in this general time row and again as the analysis start in the
  // summary.
  line(L"<td width=\"79%\" valign=\"middle\" class=\"normal\"> " + V(texts.StartTime) + L"</td></tr>");
  line(L"<tr><td width=\"30%\" valign=\"middle\" class=\"bold\">" + T(L"LUSER") + L"</td>");
  line(L"<td valign=\"middle\" class=\"normal\">" + V(texts.UserName) + L"</td></tr>");
  line(L"<tr><td width=\"30%\" height=\"15\" valign=\"middle\" class=\"bold\">" + T(L"LSO") + L"</td>");
  line(L"<td valign=\"middle\" class=\"normal\">" + V(texts.WindowsDescription) + L"</td></tr></table><br />");
  line(L"<table width=\"100%\" border=\"0\" cellspacing=\"10\" cellpadding=\"0\"><tr valign=\"middle\">");
  line(L"<td height=\"35\" colspan=\"2\" bgcolor=\"#F0F0F0\"><strong class=\"spaced\">" + T(L"LSUMMARY") +
       L"</strong></td></tr>");
  line(L"<tr><td width=\"30%\" height=\"15\" valign=\"middle\" class=\"bold\">" + T(L"LREGPROCESSED") + L"<br /></td>");
  // The count covers the whole hives vector, compacted or not, while the file table below lists
  // only compacted hives; a number needs no escaping.
  line(L"<td width=\"79%\" class=\"normal\">" + std::to_wstring(hives.size()) + L"</td></tr>");
  line(L"<tr><td width=\"30%\" valign=\"middle\" class=\"bold\">" + T(L"LREGANASTART") + L"</td>");
  line(L"<td class=\"normal\">" + V(texts.StartTime) + L"</td></tr>");
  line(L"<tr><td width=\"30%\" valign=\"middle\" class=\"bold\">" + T(L"LREGANAFINISHED") + L"</td>");
  line(L"<td class=\"normal\">" + V(texts.EndTime) + L"</td></tr><tr>");
  line(L"<td width=\"30%\" valign=\"middle\" class=\"bold\">" + T(L"LREGTOTALFINISHED") + L"</td>");
  line(L"<td class=\"normal\">" + V(texts.Duration) + L"</td></tr><tr>");
  line(L"<td width=\"30%\" valign=\"middle\" class=\"bold\">" + T(L"LREGSIZEBEFORE") + L"</td>");
  line(L"<td class=\"normal\">" + V(texts.CurrentSize) + L"</td></tr><tr>");
  line(L"<td width=\"30%\" valign=\"middle\" class=\"bold\">" + T(L"LREGSIZEAFTER") + L"</td>");
  line(L"<td class=\"normal\">" + V(texts.NewSize) + L"</td></tr><tr>");
  line(L"<td width=\"30%\" height=\"15\" valign=\"middle\" class=\"bold\">" + T(L"LREGSIZEDIFFERENCE") + L"</td>");
  line(L"<td class=\"normal\">" + V(texts.SizeSaved) + L"</td></tr></table><br />");
  line(L"<table width=\"100%\" border=\"0\" cellspacing=\"10\" cellpadding=\"0\"><tr>");
  line(L"<td height=\"35\" colspan=\"4\" bgcolor=\"#F0F0F0\"><strong class=\"spaced\">" + T(L"LREGFILESSUMMARY") +
       L"</strong></td>");
  line(L"</tr><tr><td width=\"55%\" valign=\"middle\" bgcolor=\"#EAF2FF\" class=\"bold\">" + T(L"LCOLUMNREGFILE") +
       L"</td>");
  line(L"<td width=\"15%\" height=\"15\" valign=\"middle\" bgcolor=\"#EAF2FF\" class=\"bold\">" +
       T(L"LCOLUMNREGBEFORE") + L"<br /></td>");
  line(L"<td width=\"15%\" valign=\"middle\" bgcolor=\"#EAF2FF\" class=\"bold\">" + T(L"LCOLUMNAFTER") + L"</td>");
  line(L"<td width=\"15%\" valign=\"middle\" bgcolor=\"#EAF2FF\" class=\"bold\">" + T(L"LCOLUMNDIFFERENCE") +
       L"</td></tr>");
  // Opening tag shared by the four cells of each hive row.
  const std::wstring cell = L"<td valign=\"middle\" class=\"normal\">";
  for (const THive& hive : hives) {
    // Hives that were not compacted get no row.
    if (!hive.Compacted) continue;
    line(L"<tr>");
    line(cell + V(hive.HiveName) + L"</td>");
    line(cell + V(kx::TBConversionSize::BytesToKB(hive.HiveSize)) + L"</td>");
    line(cell + V(kx::TBConversionSize::BytesToKB(hive.NewSize)) + L"</td>");
    // The difference column is the before size minus the after size, converted to kilobytes the
    // same way as the other two.
    line(cell + V(kx::TBConversionSize::BytesToKB(hive.HiveSize - hive.NewSize)) + L"</td>");
    line(L"</tr>");
  }
  line(L"</table><br /></body></html>");
  return html;
}

std::string ReportBytes(const std::wstring& html) {
  std::string bytes;
  // ASCII-only markup maps one byte per unit, so the input length is a good first capacity.
  bytes.reserve(html.size());
  // Works per code point, not per UTF-16 unit, so a surrogate pair becomes one reference such as
  // &#128512; rather than two.
  for (char32_t codePoint : tbase::WideToCodePoints(html)) {
    // A code point below 0x80 is copied as a single byte without a conversion call.
    if (codePoint < 0x80) {
      bytes += static_cast<char>(codePoint);
      continue;
    }
    std::wstring units;
    // The code point is turned back into one or two UTF-16 units so that ConvertToAnsi sees
    // exactly this character.
    tbase::AppendWide(units, codePoint);
    const tbase::AnsiText converted = tbase::ConvertToAnsi(units);
    // Only an exact conversion is used. Otherwise a decimal reference, which is plain ASCII, keeps
    // the character for the browser: U+0142 becomes &#322;.
    if (converted.exact) {
      bytes += converted.text;
    } else {
      bytes += "&#" + std::to_string(static_cast<uint32_t>(codePoint)) + ";";
    }
  }
  return bytes;
}

void GenerateReport(fw::Form& owner, const TReportValues& values) {
  std::wstring fileName;
  {
    // The dialog lives in its own scope, so it is destroyed before the report is built and
    // written.
    fw::SaveDialog dialog;
    dialog.Title = ProgramTitle;
    dialog.InitialDir = kx::TBApplicationPaths::GetApplicationFolder();
    dialog.Filter = L"HTML file|*.html";
    dialog.DefaultExt = L"html";
    // Only a confirmed dialog sets fileName; a cancelled one leaves it empty and the next line
    // returns.
    if (dialog.Execute(owner.Handle())) fileName = dialog.FileName;
  }
  if (fileName.empty()) return;
  // Values become texts, texts and the shared Hives list become HTML, and HTML becomes ANSI bytes.
  const std::string bytes = ReportBytes(ReportText(ReportTexts(values), Hives, kx::Word));
  // The bytes go to a temporary file in the target's folder, which is then moved over the target.
  // A failure throws and leaves any existing file of that name in place.
  kx::inifile::platform::ReplaceWholeFile(fileName, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The existence check after the write chooses between the error message and the offer to open
  // the file.
  if (!kx::TBFilesX64::FileExists(fileName)) {
    fw::App().ShowMessageBox(NotCreatedText, ProgramTitle, MB_OK);
    return;
  }
  if (fw::App().ShowMessageBox(CreatedText, ProgramTitle, MB_YESNO | MB_ICONINFORMATION) == IDYES) {
    kx::TBProcess::ShellOpen(fileName, SW_SHOW);
  }
}

}  // namespace tessa
