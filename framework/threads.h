// Worker threads that free themselves when they end and reach the windows only through
// synchronised calls.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace fw {

class Thread {
 public:
  Thread() = default;
  virtual ~Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `thread`, which from now on owns itself: it is freed after Execute and OnTerminate.
  // The returned pointer is valid until OnTerminate has run.
  template <class T>
  static T* Start(std::unique_ptr<T> thread) {
    T* raw = thread.get();
    Launch(std::unique_ptr<Thread>(std::move(thread)));
    return raw;
  }

  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Runs `call` on the window thread and waits for it.
  void Synchronize(const std::function<void()>& call);
  // An exception that escaped Execute; the thread ends quietly with it.
  std::exception_ptr FatalException() const { return fatal_; }

  // Runs on the window thread after Execute, before the thread frees itself.
  std::function<void(Thread& sender)> OnTerminate;

 protected:
  virtual void Execute() = 0;

 private:
  static void Launch(std::unique_ptr<Thread> thread);
  std::atomic<bool> terminated_{false};
  std::exception_ptr fatal_;
};

}  // namespace fw
