// What the process token holds, for tests of code that enables and disables privileges.
#pragma once

namespace tessatest {

// Whether the token holds the privilege at all, enabled or not.
bool PrivilegeHeld(const wchar_t* name);
// Whether the token holds the privilege enabled right now.
bool PrivilegeEnabled(const wchar_t* name);

}  // namespace tessatest
