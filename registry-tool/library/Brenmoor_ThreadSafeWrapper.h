// An object guarded by a re-entrant lock of its own.
#pragma once

#include <windows.h>

namespace kx {

// A Windows critical section: re-entrant for the thread that holds it.
class TCriticalSection {
 public:
  TCriticalSection() { InitializeCriticalSection(&section_); }
  ~TCriticalSection() { DeleteCriticalSection(&section_); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  void Acquire() { EnterCriticalSection(&section_); }
  void Release() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

// Holds a lock for one scope, also when the scope is left by an exception.
template <typename T>
class TScopedLock {
 public:
  explicit TScopedLock(T& lock) : lock_(lock) { lock_.Lock(); }
  ~TScopedLock() { lock_.Unlock(); }
  TScopedLock(const TScopedLock&) = delete;
  TScopedLock& operator=(const TScopedLock&) = delete;

 private:
  T& lock_;
};

class TThreadSafeWrapper {
 public:
  TThreadSafeWrapper() = default;
  virtual ~TThreadSafeWrapper() = default;
  TThreadSafeWrapper(const TThreadSafeWrapper&) = delete;
  TThreadSafeWrapper& operator=(const TThreadSafeWrapper&) = delete;

  void Lock() { FLock.Acquire(); }
  void Unlock() { FLock.Release(); }

 protected:
  TCriticalSection FLock;
};

}  // namespace kx
