// Kestrelle.exe's test build: when it comes to the data of the first entry of an archive, it
// leaves the file "held" beside itself and stops there for good. A test waits for that file and
// then kills the program, which is certain to be in the middle of writing the archive however fast
// or slow the machine runs.
#include <windows.h>

#include <string>

#include "ansistr.h"
#include "entryseam.h"
#include "handleowners.h"

namespace kestrelle {

namespace {

void LeaveMarker() {
  char program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  const std::string marker = ExtractFilePath(std::string_view(program, length)) + "held";
  const tbase::FileHandle file(
      CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

void EntryDataOpening() {
  LeaveMarker();
  Sleep(INFINITE);
}

}  // namespace kestrelle
