// Date values as the class library holds them, and the texts of dates, times and numbers in the
// user's formats, which the typed INI operations read and write.
#pragma once

#include <string>

namespace kx {

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
TDateTime Now();

// The user's short date format, long time format and decimal separator.
std::wstring DateToStr(TDateTime value);
std::wstring TimeToStr(TDateTime value);
// The "c" format: the short date, then a blank and the long time unless the time is midnight.
std::wstring DateTimeToStr(TDateTime value);
// General format with 15 significant digits.
std::wstring FloatToStr(double value);
// These throw fw::EConvertError for a text that is not a date, time or number.
TDateTime StrToDate(const std::wstring& text);
TDateTime StrToTime(const std::wstring& text);
TDateTime StrToDateTime(const std::wstring& text);
double StrToFloat(const std::wstring& text);

}  // namespace kx
