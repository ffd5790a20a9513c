// Command-line parameters as the class library splits them. This file builds natively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvorin {

// Splits a whole command line, the program name included, into its parameters: characters up to
// the blank separate them, double quotes group blanks into one parameter and are dropped, and a
// backslash is an ordinary character. Quote pairs with nothing between them are skipped, so they
// never make an empty parameter.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace halvorin
