// Derives the keys of the AES entries that an extraction or a read-back is about to read, on
// worker threads a little ahead of the window thread, which then only compares each entry's
// verifier: a thousand rounds of HMAC per entry, one entry after the other, would cost the window
// thread more than reading the whole archive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sync.h"
#include "winzipaes.h"

namespace kestrelle {

class TKeyDerivation {
 public:
  // The entries by their numbers, in rising order, which is the order the window thread asks for
  // them in; password in the form the keys are derived from (UTF-8).
  using TEntries = std::vector<std::pair<uint64_t, winzipaes::TSalt>>;
  TKeyDerivation(TEntries entries, std::string password, unsigned workers);
  TKeyDerivation(const TKeyDerivation&) = delete;
  TKeyDerivation& operator=(const TKeyDerivation&) = delete;
  // Stops the workers and waits for them; wipes what they derived.
  ~TKeyDerivation();

  // The window thread's calls. Whether the entry is one of those given.
  bool Holds(uint64_t entry) const;
  // The keys of an entry it holds, from password. Entries are asked for in rising order; one
  // passed over is not derived. Another password than the last one starts the workers over with
  // it from this entry on. wait runs while the workers are not done with the entry, at least every
  // few hundredths of a second: the window's message pump.
  winzipaes::TEntryKeys Get(uint64_t entry, const std::string& password, const std::function<void()>& wait);

 private:
  void Stop();
  void Work();
  size_t SlotOf(uint64_t entry) const;

  const TEntries FEntries;
  size_t FAhead;  // slots derived at most beyond the one asked for last

  // FLock guards what follows.
  tbase::Mutex FLock;
  tbase::ConditionVariable FWanted;   // a slot to derive, or stop
  tbase::ConditionVariable FDerived;  // keys of a slot are there
  std::string FPassword;
  uint64_t FGeneration = 0;  // counts the passwords; keys of an earlier one are dropped
  size_t FNext = 0;          // the next slot to derive
  size_t FAsked = 0;         // the slot the window thread asked for last, and waits for while FWindowWaits
  enum class TSlot : uint8_t { Waiting, Taken, Derived, Failed };
  std::vector<TSlot> FStates;
  std::vector<std::unique_ptr<winzipaes::TEntryKeys>> FKeys;  // of the slots derived
  bool FStop = false;
  unsigned FSleeping = 0;     // workers waiting for a slot to derive
  bool FWindowWaits = false;  // for the keys of FAsked
  std::vector<std::thread> FWorkers;
};

}  // namespace kestrelle
