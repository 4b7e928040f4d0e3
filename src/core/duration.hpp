#pragma once
// A span of time as a signed 64-bit count of nanoseconds, with Go's text form
// ("1h2m3s", "1.5s", "250ms", "0s").
#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kov::core {

class Duration {
 public:
  constexpr Duration() noexcept = default;
  constexpr explicit Duration(std::int64_t ns) noexcept : ns_(ns) {}
  template <class R, class P>
  constexpr Duration(std::chrono::duration<R, P> d) noexcept
      : ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) {}

  constexpr std::int64_t Nanoseconds() const noexcept { return ns_; }
  constexpr std::int64_t Milliseconds() const noexcept { return ns_ / 1000000; }
  double Seconds() const noexcept { return double(ns_) / 1e9; }
  constexpr std::chrono::nanoseconds chrono() const noexcept { return std::chrono::nanoseconds(ns_); }
  std::string String() const;

  friend constexpr auto operator<=>(Duration, Duration) noexcept = default;
  friend constexpr Duration operator+(Duration a, Duration b) noexcept { return Duration(a.ns_ + b.ns_); }
  friend constexpr Duration operator-(Duration a, Duration b) noexcept { return Duration(a.ns_ - b.ns_); }
  friend constexpr Duration operator*(Duration a, std::int64_t k) noexcept { return Duration(a.ns_ * k); }
  friend constexpr Duration operator*(std::int64_t k, Duration a) noexcept { return Duration(a.ns_ * k); }
  friend constexpr Duration operator/(Duration a, std::int64_t k) noexcept { return Duration(a.ns_ / k); }

 private:
  std::int64_t ns_ = 0;
};

inline constexpr Duration Nanosecond{1};
inline constexpr Duration Microsecond{1000};
inline constexpr Duration Millisecond{1000000};
inline constexpr Duration Second{1000000000};
inline constexpr Duration Minute{60 * 1000000000LL};
inline constexpr Duration Hour{3600 * 1000000000LL};

// Parses Go's duration text: a sequence of decimal numbers with optional
// fraction and a unit ("ns", "us", "µs", "ms", "s", "m", "h"), e.g. "1h30m".
Result<Duration> ParseDuration(std::string_view s);

}  // namespace kov::core
