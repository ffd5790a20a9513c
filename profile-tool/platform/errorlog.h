// "error.log" in the folder "Kestrelle" of the user's application data: one line per message.
#pragma once

#include <string>

namespace kestrelle {

// Appends message and CR LF; every failure is swallowed, since nobody could be told.
void WriteErrorLog(const std::string& message);
// Empty when the code page cannot hold the folder's name; the log is written all the same.
std::string ErrorLogPath();

}  // namespace kestrelle
