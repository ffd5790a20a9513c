// "error.log" in the folder "Kestrelle" of the user's application data: one line per message.
#pragma once

#include <string>

#include "pathname.h"

namespace kestrelle {

// Appends the reason that message (UTF-8) gives (ReasonAlone) and CR LF; every failure is
// swallowed, since nobody could be told. A line that the code page holds is written in it, as
// the log has always been, so that what reads the log today reads it still; a line that names
// what the code page cannot hold is written in UTF-8, where every character keeps its own form
// instead of becoming "?".
void WriteErrorLog(const std::string& message);
// The bytes that WriteErrorLog appends for message.
std::string ErrorLogLine(const std::string& message);
// The message without the sentences at its end with which a window turns to its reader ("You can
// read the report below:", "The program will exit."): the log is read later, by someone who wants
// to know what went wrong. A message of such sentences alone stays as it is.
std::string ReasonAlone(const std::string& message);
TPath ErrorLogPath();

}  // namespace kestrelle
