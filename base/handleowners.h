// Owners of the system's kernel objects, files, file searches, registry keys and loaded libraries,
// so that each is closed on every path, exceptions included.
#pragma once

#include <windows.h>

#include "uniquehandle.h"

namespace tbase {

// Processes, threads, tokens, events: the calls that open them report failure as null.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return nullptr; }
  static void Close(Handle handle) { CloseHandle(handle); }
};
using KernelHandle = UniqueHandle<KernelHandleTraits>;

// CreateFile and CreateToolhelp32Snapshot report failure as INVALID_HANDLE_VALUE, not as null.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { CloseHandle(handle); }
};
using FileHandle = UniqueHandle<FileHandleTraits>;

// FindFirstFile reports failure as INVALID_HANDLE_VALUE, and its handle has a closer of its own.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { FindClose(handle); }
};
using FindHandle = UniqueHandle<FindHandleTraits>;

struct RegKeyTraits {
  using Handle = HKEY;
  static Handle Empty() { return nullptr; }
  static void Close(Handle key) { RegCloseKey(key); }
};
using RegKey = UniqueHandle<RegKeyTraits>;

// A library loaded with LoadLibrary; a module that the process already had is not to be freed and
// does not belong in one.
struct ModuleHandleTraits {
  using Handle = HMODULE;
  static Handle Empty() { return nullptr; }
  static void Close(Handle module) { FreeLibrary(module); }
};
using ModuleHandle = UniqueHandle<ModuleHandleTraits>;

}  // namespace tbase
