// "error.log" in the folder "Kestrelle" of the user's application data: one line per message.
#pragma once

#include <string>

#include "pathname.h"

namespace kestrelle {

// Appends message (UTF-8) and CR LF; every failure is swallowed, since nobody could be told. A
// line that the code page holds is written in it, as the log has always been, so that what reads
// the log today reads it still; a line that names what the code page cannot hold is written in
// UTF-8, where every character keeps its own form instead of becoming "?".
void WriteErrorLog(const std::string& message);
// The bytes that WriteErrorLog appends for message.
std::string ErrorLogLine(const std::string& message);
TPath ErrorLogPath();

}  // namespace kestrelle
