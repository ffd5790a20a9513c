#include "keyderivation.h"

#include <algorithm>
#include <stdexcept>

#include "scopeguard.h"
#include "secretwipe.h"

namespace kestrelle {

TKeyDerivation::TKeyDerivation(TEntries entries, std::string password, unsigned workers)
    : FEntries(std::move(entries)), FPassword(std::move(password)), FStates(FEntries.size()), FKeys(FEntries.size()) {
  workers = std::max(workers, 1u);
  // Enough for every worker to have one at hand while the window thread reads the entries of
  // small files, which go faster than one derivation.
  FAhead = 8 * static_cast<size_t>(workers);
  // The workers started so far must end before the object goes, if starting one fails.
  tbase::ScopeGuard stopStarted([this] { Stop(); });
  for (unsigned i = 0; i < workers && !FEntries.empty(); ++i) FWorkers.emplace_back([this] { Work(); });
  stopStarted.Dismiss();
}

TKeyDerivation::~TKeyDerivation() {
  Stop();
}

void TKeyDerivation::Stop() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FWanted.notify_all();
  for (std::thread& worker : FWorkers) worker.join();
  FWorkers.clear();
  FKeys.clear();
  tbase::WipeText(FPassword);
}

void TKeyDerivation::Work() {
  while (true) {
    size_t slot = 0;
    uint64_t generation = 0;
    std::string password;
    {
      std::unique_lock lock(FLock);
      while (!FStop && !(FNext < FEntries.size() && FNext < FAsked + FAhead)) {
        ++FSleeping;
        FWanted.wait(lock);
        --FSleeping;
      }
      if (FStop) return;
      slot = FNext++;
      FStates[slot] = TSlot::Taken;
      generation = FGeneration;
      password = FPassword;
    }
    std::unique_ptr<winzipaes::TEntryKeys> keys;
    try {
      keys = std::make_unique<winzipaes::TEntryKeys>(winzipaes::DeriveKeys(password, FEntries[slot].second));
    } catch (...) {
      // Without memory for the keys the window thread derives them itself when it asks.
    }
    tbase::WipeText(password);
    bool awaited = false;
    {
      std::lock_guard lock(FLock);
      if (generation == FGeneration) {
        FStates[slot] = keys ? TSlot::Derived : TSlot::Failed;
        FKeys[slot] = std::move(keys);
      }
      awaited = FWindowWaits && FAsked == slot;
    }
    if (awaited) FDerived.notify_all();
  }
}

size_t TKeyDerivation::SlotOf(uint64_t entry) const {
  const auto at = std::lower_bound(FEntries.begin(), FEntries.end(), entry,
                                   [](const auto& held, uint64_t number) { return held.first < number; });
  return at != FEntries.end() && at->first == entry ? static_cast<size_t>(at - FEntries.begin()) : FEntries.size();
}

bool TKeyDerivation::Holds(uint64_t entry) const {
  return SlotOf(entry) < FEntries.size();
}

winzipaes::TEntryKeys TKeyDerivation::Get(uint64_t entry, const std::string& password,
                                          const std::function<void()>& wait) {
  const size_t slot = SlotOf(entry);
  if (slot == FEntries.size()) throw std::logic_error("no salt for this entry");
  std::unique_lock lock(FLock);
  if (password != FPassword) {
    tbase::WipeText(FPassword);
    FPassword = password;
    ++FGeneration;
    for (size_t i = slot; i < FKeys.size(); ++i) {
      FKeys[i].reset();
      FStates[i] = TSlot::Waiting;
    }
    FNext = slot;
  }
  FAsked = slot;
  FNext = std::max(FNext, slot);
  // Under Wine every wake-up is a round trip to the server: the workers sleep until half of the
  // slots ahead are free, unless this one is not even begun.
  if (FSleeping > 0 && FNext < FEntries.size() && (FNext == slot || FNext + FAhead / 2 <= FAsked + FAhead)) {
    FWanted.notify_all();
  }
  tbase::WaitAndPump(
      lock, FDerived, FWindowWaits, [&] { return FStates[slot] != TSlot::Waiting && FStates[slot] != TSlot::Taken; },
      wait, tbase::kPumpInterval);
  if (FStates[slot] == TSlot::Failed || !FKeys[slot]) {
    // The worker had no memory for it, or the keys went to an earlier request of the entry with
    // this password, which the user typed again: this thread derives them.
    lock.unlock();
    return winzipaes::DeriveKeys(password, FEntries[slot].second);
  }
  winzipaes::TEntryKeys keys = *FKeys[slot];
  FKeys[slot].reset();
  return keys;
}

}  // namespace kestrelle
