#pragma once
// A long-running action (the board worker) stopped with the interrupt key:
// while an InterruptScope is alive, SIGINT cancels its context instead of
// ending the program, so the action returns and the menu comes back. The
// handler that was in place before is put back when the scope ends. One
// scope at a time.
#include <atomic>
#include <thread>

#include "core/context.hpp"

namespace kov::tui {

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

}  // namespace kov::tui
