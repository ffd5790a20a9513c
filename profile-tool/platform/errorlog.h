// "error.log" in the folder "Kestrelle" of the user's application data: one line per message.
#pragma once

#include <string>

namespace kestrelle {

// Appends the reason that message gives (ReasonAlone) and CR LF; every failure is swallowed,
// since nobody could be told.
void WriteErrorLog(const std::string& message);
// The message without the sentences at its end with which a window turns to its reader ("You can
// read the report below:", "The program will exit."): the log is read later, by someone who wants
// to know what went wrong. A message of such sentences alone stays as it is.
std::string ReasonAlone(const std::string& message);
// Empty when the code page cannot hold the folder's name; the log is written all the same.
std::string ErrorLogPath();

}  // namespace kestrelle
