// Text helpers of the profile tool; builds natively. The code page, the trimming, the integers and
// the ASCII case come from the base (codepage.h, stringrules.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrelle {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to);

// Substring test of the class library: an empty needle is never found.
bool Contains(std::string_view text, std::string_view needle);

// The folder part of a path up to and including its last backslash or colon, and the rest.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);

// A path with "/" made "\\" and, when it is absolute (a drive and a backslash, or
// "\\\\server\\share"), its "." and ".." components and doubled backslashes taken out on the
// text alone, as Windows resolves them, without following links; ".." never leaves the root. No
// trailing backslash but that of a drive's root. Other paths keep their components as they are.
std::string FullPathOf(std::string_view path);

// Splits text into lines at LF and at CR LF; a final line without a line end counts.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace kestrelle
