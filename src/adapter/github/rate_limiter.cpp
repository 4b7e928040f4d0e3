/*
 * Keeps a request budget, the remaining count and its reset time, behind a shared mutex: the
 * getters take shared locks and setSleeper takes the exclusive one. Wait rereads both values on
 * each pass, so a change made between its sleeps is seen. It copies the sleeper under the lock, so
 * no lock is held while it sleeps.
 */
#include "adapter/github/rate_limiter.hpp"

#include <memory>
#include <mutex>

#include "adapter/github/client.hpp"
#include "core/gofmt.hpp"

namespace kov::adapter::github {

// With 5000 left, Wait returns at once, since it waits only when one or no request is left.
RateLimiter::RateLimiter() : RateLimiter(5000, core::Time::Now().Add(core::Hour)) {}

RateLimiter::RateLimiter(std::int64_t remaining, core::Time resetTime, Sleeper sleep)
    : sleep_(sleep ? std::move(sleep) : Sleeper(&sleepFor)), remaining_(remaining), resetTime_(resetTime) {}

void RateLimiter::setSleeper(Sleeper sleep) {
  std::unique_lock lk(mu_);
  sleep_ = sleep ? std::move(sleep) : Sleeper(&sleepFor);
}

std::shared_ptr<RateLimiter> NewRateLimiter() { return std::make_shared<RateLimiter>(); }

std::int64_t RateLimiter::getRemaining() const {
  std::shared_lock lk(mu_);
  return remaining_;
}

core::Time RateLimiter::getResetTime() const {
  std::shared_lock lk(mu_);
  return resetTime_;
}

std::pair<std::int64_t, core::Time> RateLimiter::getStats() const {
  std::shared_lock lk(mu_);
  return {remaining_, resetTime_};
}

core::Error RateLimiter::Wait(const core::Context& ctx) const {
  for (;;) {
    std::int64_t remaining = getRemaining();
    core::Time reset = getResetTime();
    if (remaining > 1) return nullptr;
    core::Time now = core::Time::Now();
    if (reset.Before(now)) return nullptr;
    core::Duration wait = reset.Sub(now);
    if (wait > core::Minute * 5) {
      // Whole seconds, rounded half away from zero like Go's Round.
      std::int64_t ns = wait.Nanoseconds();
      core::Duration rounded((ns + core::Second.Nanoseconds() / 2) / core::Second.Nanoseconds() *
                             core::Second.Nanoseconds());
      return core::Errorf(
          "rate limit exceeded. Reset at %s (in %v). Consider using authentication to increase limits",
          reset.FormatRFC3339(), rounded);
    }
    // The step is a tenth of the wait, rounded up to whole seconds and held within 1 to 10: a
    // 45-second wait sleeps 5, three minutes sleeps 10, and anything under ten seconds sleeps 1.
    std::int64_t secs = (wait.Nanoseconds() / 10 + core::Second.Nanoseconds() - 1) / core::Second.Nanoseconds();
    if (secs < 1) secs = 1;
    if (secs > 10) secs = 10;
    Sleeper sleep;
    {
      std::shared_lock lk(mu_);
      sleep = sleep_;
    }
    if (auto err = sleep(ctx, core::Second * secs)) return err;
    if (auto err = ctx.Err()) return err;
  }
}

}  // namespace kov::adapter::github
