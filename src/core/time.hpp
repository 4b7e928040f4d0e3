#pragma once
// A point in time that keeps the UTC offset it was given in, like Go's
// time.Time. The zero value is 0001-01-01T00:00:00Z.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/duration.hpp"
#include "core/result.hpp"

namespace kov::core {

struct Civil {
  std::int64_t year;
  int month;    // 1..12
  int day;      // 1..31
  int hour, minute, second;
  int nanosecond;
  int weekday;  // 0 = Sunday
};

class Time {
 public:
  constexpr Time() noexcept = default;

  // The current time in the local zone.
  static Time Now();
  // A time from seconds and nanoseconds since 1970-01-01 UTC, in UTC.
  static Time Unix(std::int64_t sec, std::int64_t nsec = 0);
  // A time from its civil fields read in the zone with the given offset
  // (seconds east of UTC). Out-of-range fields carry over as in Go.
  static Time Date(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                   int nsec = 0, int offsetSeconds = 0);

  bool IsZero() const noexcept { return sec_ == kZeroUnix && nsec_ == 0; }
  std::int64_t Unix() const noexcept { return sec_; }
  std::int64_t UnixNano() const noexcept { return sec_ * 1000000000 + nsec_; }
  int Nanosecond() const noexcept { return nsec_; }
  // Seconds east of UTC.
  int Offset() const noexcept { return offset_; }

  Time UTC() const noexcept { return In(0); }
  Time In(int offsetSeconds) const noexcept;
  // The same instant with the local zone's offset for that instant.
  Time Local() const;

  Time Add(Duration d) const noexcept;
  Duration Sub(const Time& earlier) const noexcept;
  bool Before(const Time& o) const noexcept { return compare(o) < 0; }
  bool After(const Time& o) const noexcept { return compare(o) > 0; }
  // Same instant, whatever the offsets.
  bool Equal(const Time& o) const noexcept { return compare(o) == 0; }
  // Same instant and same offset.
  friend bool operator==(const Time&, const Time&) noexcept = default;

  Civil civil() const noexcept;

  // RFC 3339 with whole seconds: 2006-01-02T15:04:05Z07:00.
  std::string FormatRFC3339() const;
  // RFC 3339 with the fraction only as long as needed.
  std::string FormatRFC3339Nano() const;
  // As FormatRFC3339Nano, but fails for years outside 0..9999 (JSON, XML).
  Result<std::string> MarshalText() const;
  // Go's default text: "2006-01-02 15:04:05.999999999 -0700 MST".
  std::string String() const;
  // A layout of our own: strftime-like %Y %m %d %H %M %S %b %e and %%.
  std::string Format(std::string_view layout) const;

  static Result<Time> ParseRFC3339(std::string_view s);

 private:
  static constexpr std::int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z
  int compare(const Time& o) const noexcept {
    if (sec_ != o.sec_) return sec_ < o.sec_ ? -1 : 1;
    if (nsec_ != o.nsec_) return nsec_ < o.nsec_ ? -1 : 1;
    return 0;
  }

  std::int64_t sec_ = kZeroUnix;  // seconds since 1970-01-01 UTC
  std::int32_t nsec_ = 0;
  std::int32_t offset_ = 0;
};

}  // namespace kov::core
