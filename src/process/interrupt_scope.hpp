#pragma once
// A long-running operation stopped with the interrupt key (the worker of
// `kov worker run` and of the terminal UI): while an InterruptScope is
// alive, SIGINT cancels its context instead of ending the program, so the
// operation stops at its next wait or request and returns. The handler that
// was in place before is put back when the scope ends; an interrupt the
// program was told to ignore stays ignored. One scope at a time.
#include <atomic>
#include <thread>

#include "core/context.hpp"

namespace kov::process {

class InterruptScope {
 public:
  // ctx is cancelled on the first interrupt.
  explicit InterruptScope(core::Context ctx);
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  // Whether the interrupt key was pressed while the scope was alive.
  bool Interrupted() const { return interrupted_.load(); }

 private:
  core::Context ctx_;
  std::atomic<bool> interrupted_{false};
  int pipe_[2] = {-1, -1};
  bool installed_ = false;
  std::thread watcher_;
};

}  // namespace kov::process
