// Nothing else may live in this file: a test build that defines EntryDataOpening itself must not
// need anything from it, or the linker takes both definitions.
#include "entryseam.h"

namespace kestrelle {

void EntryDataOpening() {}

}  // namespace kestrelle
