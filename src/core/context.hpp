#pragma once
// Cancellation and deadlines handed down a call chain (Go's context).
// A Context is a cheap value; children see their parents' cancellation and
// never outlive a parent's deadline.
#include <chrono>
#include <memory>
#include <optional>

#include "core/duration.hpp"
#include "core/error.hpp"

namespace kov::core {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // The root context: never cancelled, no deadline.
  Context() = default;
  static Context Background() { return Context(); }

  // A child that is cancelled by Cancel() (or with its parent).
  Context WithCancel() const;
  // A child whose deadline is at most d from now.
  Context WithTimeout(Duration d) const;
  Context WithDeadline(Clock::time_point deadline) const;

  // Cancels this context and every context derived from it. Does nothing on
  // the background context.
  void Cancel() const;

  // No error while the context is live; Canceled() or DeadlineExceeded()
  // once it is done.
  Error Err() const;
  bool Done() const { return static_cast<bool>(Err()); }
  std::optional<Clock::time_point> Deadline() const;
  // Time left before the deadline (none when there is no deadline; zero or
  // negative when it has passed).
  std::optional<Duration> Remaining() const;

  // Blocks for up to d or until the context is done; true when it is done.
  bool WaitFor(Duration d) const;
  // Blocks until the context is done. Never returns for the background.
  void Wait() const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
};

}  // namespace kov::core
