#pragma once
// The client-side request budget of the GitHub adapter. The adapter holds
// one and reports it (GetRateLimitStats); no request waits on it, and its
// budget is never lowered, so Wait on the adapter's limiter returns at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <utility>

#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/error.hpp"
#include "core/time.hpp"

namespace kov::adapter::github {

class RateLimiter {
 public:
  // One waiting step; the context's error when it ends first.
  using Sleeper = std::function<core::Error(const core::Context&, core::Duration)>;

  // A budget of 5000 requests that renews an hour from now.
  RateLimiter();
  // Waits through sleep (sleepFor when empty).
  RateLimiter(std::int64_t remaining, core::Time resetTime, Sleeper sleep = {});

  // Returns once a request may be sent: at once while more than one request
  // is left or the reset time has passed; otherwise it waits for the reset
  // in steps of 1 to 10 seconds, or fails when the reset is more than five
  // minutes away. Cancellation of ctx ends the wait with its error.
  core::Error Wait(const core::Context& ctx) const;

  std::int64_t getRemaining() const;
  core::Time getResetTime() const;
  std::pair<std::int64_t, core::Time> getStats() const;

  // Replaces the waiting step (a test's, so that waiting takes no time).
  void setSleeper(Sleeper sleep);

 private:
  Sleeper sleep_;
  std::int64_t remaining_;
  core::Time resetTime_;
  mutable std::shared_mutex mu_;
};

std::shared_ptr<RateLimiter> NewRateLimiter();

}  // namespace kov::adapter::github
