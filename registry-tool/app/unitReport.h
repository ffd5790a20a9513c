// The HTML report of an analysis and the defragmentation that followed it, which the reboot page of
// the defragmentation window offers. The report is built as text from the values it shows, then
// written in the ANSI code page where the user chooses, and opened on request.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "forms.h"
#include "unitRegistryFunc.h"

namespace tessa {

// What the report takes from the defragmentation window on its reboot page.
struct TReportValues {
  SYSTEMTIME AnalysisStart = {};  // local time
  SYSTEMTIME AnalysisEnd = {};
  // The texts of the results page's size labels (lblCurrentSize, lblNewSize, lblSizeSaved).
  std::wstring CurrentSize;
  std::wstring NewSize;
  std::wstring SizeSaved;
};

// The report's values as the report shows them.
struct TReportTexts {
  std::wstring Date;       // the analysis's start as "dddd d mmmm yyyy" with the locale's names
  std::wstring StartTime;  // in the user's long time format
  std::wstring EndTime;
  std::wstring Duration;  // "hh:nn:ss", the hours within one day
  std::wstring UserName;
  std::wstring WindowsDescription;
  std::wstring CurrentSize;
  std::wstring NewSize;
  std::wstring SizeSaved;
};

// The translated text of a word key.
using TWordLookup = std::function<std::wstring(const std::wstring& key)>;

// Asks for the file with a save dialog owned by owner, writes the report of the hive table into it
// and offers to open it. A cancelled dialog does nothing. A file that cannot be written throws
// fw::EInOutError "Cannot create file ...", and an existing file of that name is then kept.
void GenerateReport(fw::Form& owner, const TReportValues& values);

// The values' texts, with the user's name and the Windows description of this system.
TReportTexts ReportTexts(const TReportValues& values);
std::wstring ReportDate(const SYSTEMTIME& time);
std::wstring ReportTime(const SYSTEMTIME& time);
std::wstring ReportDuration(const SYSTEMTIME& start, const SYSTEMTIME& end);

// The report's HTML: one line per entry, each ended by CR LF, the last one too. Only compacted
// hives get a row; the count of processed hives is the whole table's. Every inserted value,
// translations included, passes through HtmlText, so that no hive name, path or user name can
// change the document's structure.
std::wstring ReportText(const TReportTexts& texts, const std::vector<THive>& hives, const TWordLookup& word);

// The value with & < > " ' as character references: safe as element text and as a quoted
// attribute value.
std::wstring HtmlText(const std::wstring& value);

// The report's bytes in the ANSI code page, without a byte-order mark. A character that the code
// page cannot hold becomes a numeric character reference instead of a question mark or a look-alike,
// so a browser still shows a user's name as it is.
std::string ReportBytes(const std::wstring& html);

}  // namespace tessa
