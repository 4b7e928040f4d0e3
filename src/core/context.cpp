/*
 * Cancellation and deadlines are kept as a chain of shared states, each pointing to its parent. A
 * child copies the nearest deadline when it is made, while Cancel marks only its own state, so Err
 * walks up the chain under one process-wide lock to find a cancelled ancestor or a passed
 * deadline. WaitFor and Wait sleep on the shared condition variable and recheck the chain whenever
 * Cancel notifies or a deadline arrives.
 */
#include "core/context.hpp"

#include <condition_variable>
#include <mutex>

namespace kov::core {

// All contexts share one lock and one condition variable: cancellation is
// rare, and waking every waiter to recheck its own chain is cheap.
namespace {
std::mutex& mu() {
  static std::mutex m;
  return m;
}
std::condition_variable& cv() {
  static std::condition_variable c;
  return c;
}
}  // namespace

struct Context::State {
  std::shared_ptr<State> parent;
  std::optional<Clock::time_point> deadline;  // effective: the nearest of the chain
  bool canceled = false;                      // guarded by mu()
};

Context Context::WithCancel() const {
  auto s = std::make_shared<State>();
  s->parent = s_;
  // The child takes over the parent's effective deadline, so Deadline and the waits see it without
  // walking the chain.
  if (s_) s->deadline = s_->deadline;
  return Context(std::move(s));
}

Context Context::WithDeadline(Clock::time_point deadline) const {
  auto s = std::make_shared<State>();
  s->parent = s_;
  s->deadline = deadline;
  // The earlier deadline is kept: a parent due in 1s and a requested 5s leave the child due in 1s.
  if (s_ && s_->deadline && *s_->deadline < deadline) s->deadline = s_->deadline;
  return Context(std::move(s));
}

Context Context::WithTimeout(Duration d) const { return WithDeadline(Clock::now() + d.chrono()); }

void Context::Cancel() const {
  if (!s_) return;
  {
    std::lock_guard<std::mutex> lk(mu());
    s_->canceled = true;
  }
  cv().notify_all();
}

namespace {
Error errLocked(const Context::State* s, Context::Clock::time_point now) {
  bool deadlinePassed = false;
  for (const Context::State* p = s; p; p = p->parent.get()) {
    // A cancelled link wins over a passed deadline, so a context that is both cancelled and
    // expired reports Canceled.
    if (p->canceled) return Canceled();
    if (p->deadline && now >= *p->deadline) deadlinePassed = true;
  }
  return deadlinePassed ? DeadlineExceeded() : Error();
}
}  // namespace

Error Context::Err() const {
  if (!s_) return {};
  std::lock_guard<std::mutex> lk(mu());
  return errLocked(s_.get(), Clock::now());
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  if (!s_) return std::nullopt;
  return s_->deadline;
}

std::optional<Duration> Context::Remaining() const {
  auto d = Deadline();
  if (!d) return std::nullopt;
  return Duration(std::chrono::duration_cast<std::chrono::nanoseconds>(*d - Clock::now()));
}

bool Context::WaitFor(Duration d) const {
  auto until = Clock::now() + d.chrono();
  std::unique_lock<std::mutex> lk(mu());
  for (;;) {
    auto now = Clock::now();
    if (s_ && errLocked(s_.get(), now)) return true;
    if (now >= until) return false;
    auto wake = until;
    // The sleep ends no later than the context's own deadline, so expiry is noticed even when no
    // Cancel ever notifies.
    if (s_ && s_->deadline && *s_->deadline < wake) wake = *s_->deadline;
    cv().wait_until(lk, wake);
  }
}

void Context::Wait() const {
  std::unique_lock<std::mutex> lk(mu());
  for (;;) {
    auto now = Clock::now();
    if (s_ && errLocked(s_.get(), now)) return;
    if (s_ && s_->deadline) {
      cv().wait_until(lk, *s_->deadline);
    } else {
      // With no deadline, only a notification or a spurious wakeup ends the sleep; on the
      // background context (no state), the loop never returns.
      cv().wait(lk);
    }
  }
}

}  // namespace kov::core
