// The line between the sections of an index file and of an older text backup, which both the
// index's reader and the older backups' restore look for.
#pragma once

#include <string_view>

namespace kestrelle {

inline constexpr std::string_view IndexSeparator = "****////\\\\\\\\****";

}  // namespace kestrelle
