// The moment an archive is surely half-written, for a test build of the program to stop at: the
// engine has begun the new archive's file beside the one it replaces and asks for the data of an
// entry. The program links the empty definition of entryseam.cpp; a test build brings its own
// definition in place of that file.
#pragma once

namespace kestrelle {

// On the window thread, before each entry's data is read.
void EntryDataOpening();

}  // namespace kestrelle
