// Command-line parameters as the class library splits them, for the programs that read their
// command line as ANSI text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tbase {

// Splits a whole command line, the program name included, into its parameters: characters up to
// the blank separate them, double quotes group blanks into one parameter and are dropped, and a
// backslash is an ordinary character. Quote pairs with nothing between them are skipped. The line
// ends at a NUL character, and the list at the first parameter that comes out empty (a lone quote
// at the end), as the class library's parameter count does.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace tbase
