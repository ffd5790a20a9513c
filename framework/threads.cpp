// Self-freeing worker threads.
#include "threads.h"

#include <thread>

#include "application.h"

namespace fw {

void Thread::Synchronize(const std::function<void()>& call) {
  App().Synchronize(call);
}

void Thread::Launch(std::unique_ptr<Thread> thread) {
  App();  // the application object must exist before a worker can synchronise with it
  std::thread([self = std::move(thread)]() {
    try {
      self->Execute();
    } catch (...) {
      self->fatal_ = std::current_exception();
    }
    if (self->OnTerminate) {
      App().Synchronize([&] {
        try {
          self->OnTerminate(*self);
        } catch (...) {
          App().HandleException(std::current_exception());
        }
      });
    }
  }).detach();
}

}  // namespace fw
