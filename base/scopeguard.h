// Runs a cleanup when a scope ends, on every path out of it, exceptions included.
#pragma once

#include <type_traits>
#include <utility>

namespace tbase {

// The cleanup runs once, at the end of the guard's scope, unless Dismiss() was called first; a
// cleanup that throws while an exception is already on its way would end the program, so it must
// not throw.
template <class Cleanup>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(Cleanup cleanup) noexcept(std::is_nothrow_move_constructible_v<Cleanup>)
      : cleanup_(std::move(cleanup)) {}
  ~ScopeGuard() {
    if (active_) cleanup_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ScopeGuard(ScopeGuard&&) = delete;
  ScopeGuard& operator=(ScopeGuard&&) = delete;

  // For the path on which the work succeeded and nothing is to be undone.
  void Dismiss() noexcept { active_ = false; }

 private:
  Cleanup cleanup_;
  bool active_ = true;
};

}  // namespace tbase
