#pragma once
// A long-running operation stopped with the interrupt key (the worker of
// `kov worker run`, and each action of the terminal UI): while an
// InterruptScope is alive, SIGINT cancels its context instead of ending the
// program, so the operation stops at its next wait or request and returns.
// The handler that was in place before is put back when the scope ends; an
// interrupt the program was told to ignore stays ignored. Scopes nest: an
// inner scope takes the interrupt while it lives, and the outer one has it
// again afterwards.
#include <atomic>
#include <csignal>
#include <mutex>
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

  // From now on the interrupt cancels ctx instead, and Interrupted() starts
  // again from false: one scope serves one operation after another.
  void Rearm(core::Context ctx);

  // Whether the interrupt key was pressed since the scope began (or was
  // last rearmed).
  bool Interrupted() const { return interrupted_.load(); }

 private:
  std::mutex mu_;
  core::Context ctx_;
  std::atomic<bool> interrupted_{false};
  int pipe_[2] = {-1, -1};
  bool installed_ = false;
  int previousWriteEnd_ = -1;
  struct sigaction previous_{};
  std::thread watcher_;
};

}  // namespace kov::process
