// The Linux side of the Wine prefix, for tests that need what Wine's own calls cannot make.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tessatest {

// Whether the tests run under Wine rather than Windows.
bool RunningUnderWine();

// Wine's name of a Windows path on the Linux side (ANSI code page); empty on Windows.
std::string UnixName(const std::string& path);

// Waits, in bounded steps, until done() holds; for tests without a message loop to keep running.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Starts a Linux program of the host (Wine starts it, but does not let us wait for it).
bool RunUnix(const std::string& commandLine);

// Whether the path names a link (a reparse point), not what it points to.
bool IsLinkPath(const std::string& path);

// A symbolic link to a folder. Wine's CreateSymbolicLink does nothing, so there the link is made
// with the host's ln inside the prefix's drive, where Wine shows it as a reparse point.
bool MakeFolderLink(const std::string& link, const std::string& target);

// Removes a link made by MakeFolderLink without touching its target.
void RemoveFolderLink(const std::string& link);

}  // namespace tessatest
