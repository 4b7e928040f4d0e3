/*
 * Checks the core time types against fixed texts: how a Duration is written and parsed, and how a
 * Time is parsed from RFC 3339, written back, compared, shifted and marshalled. Values are built
 * through Duration unit constants, Time::Date, Time::Unix and Time::ParseRFC3339, then compared
 * with expected strings or numbers. Case tables are walked in loops that stream the input on
 * failure, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/duration.hpp"
#include "core/gofmt.hpp"
#include "core/time.hpp"

namespace kov::core {
namespace {

// Zero is written as 0s rather than an empty string, and once a duration reaches an hour the
// minutes and seconds always follow, so eight hours is 8h0m0s.
TEST(Duration, GoText) {
  struct Case {
    Duration d;
    const char* want;
  };
  // The extremes show that the magnitude is formatted without overflow: INT64_MAX nanoseconds is
  // 2562047h47m16.854775807s, and INT64_MIN, one nanosecond further, ends in 808 after its minus
  // sign.
  const Case cases[] = {
      {Duration(0), "0s"},
      {Duration(1), "1ns"},
      {Duration(1500), "1.5\xC2\xB5s"},
      {250 * Millisecond, "250ms"},
      {1500 * Millisecond, "1.5s"},
      {45 * Second, "45s"},
      {90 * Second, "1m30s"},
      {8 * Hour, "8h0m0s"},
      {Hour + 2 * Minute + 3 * Second, "1h2m3s"},
      {Duration(-5 * Second.Nanoseconds()), "-5s"},
      {Duration(INT64_MIN), "-2562047h47m16.854775808s"},
      {Duration(INT64_MAX), "2562047h47m16.854775807s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.d.String(), c.want) << c.d.Nanoseconds();
}

TEST(Duration, Parse) {
  EXPECT_EQ(ParseDuration("1h30m").value(), Hour + 30 * Minute);
  EXPECT_EQ(ParseDuration("1.5s").value(), 1500 * Millisecond);
  EXPECT_EQ(ParseDuration("300ms").value(), 300 * Millisecond);
  EXPECT_EQ(ParseDuration("-2m").value(), Duration(-2 * Minute.Nanoseconds()));
  EXPECT_EQ(ParseDuration("0").value(), Duration(0));
  EXPECT_EQ(ParseDuration("10us").value(), 10 * Microsecond);
  for (const char* bad : {"", "abc", "5", "1x", "1h-", "."}) {
    EXPECT_FALSE(ParseDuration(bad).ok()) << bad;
  }
  // An error quotes the whole input, and for an unknown unit it also quotes the unit.
  EXPECT_EQ(ParseDuration("5").err().what(), "time: missing unit in duration \"5\"");
  EXPECT_EQ(ParseDuration("1x").err().what(), "time: unknown unit \"x\" in duration \"1x\"");
}

// The accepted range is symmetric: -INT64_MAX parses, but INT64_MIN is refused whether it is
// written in nanoseconds or as hours, minutes and seconds. A total is also refused when a later
// unit group pushes it past the range, as in -9223372036854775807ns1ns.
TEST(Duration, ParseRefusesTotalsBeyondTheSignedRange) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;  // nothing: refused as an invalid duration
  };
  const Case cases[] = {
      {"9223372036854775807ns", INT64_MAX},
      {"-9223372036854775807ns", -INT64_MAX},
      {"2562047h47m16.854775807s", INT64_MAX},
      {"-2562047h47m16.854775807s", -INT64_MAX},
      {"9223372036854775808ns", std::nullopt},
      {"-9223372036854775808ns", std::nullopt},
      {"+9223372036854775808ns", std::nullopt},
      {"-2562047h47m16.854775808s", std::nullopt},
      {"-9223372036854775807ns1ns", std::nullopt},
      {"-2562048h", std::nullopt},
      {"18446744073709551616ns", std::nullopt},
      {"-99999999999999999999999h", std::nullopt},
      {"-9223372036.854775808s", std::nullopt},
  };
  for (const auto& c : cases) {
    auto d = ParseDuration(c.text);
    if (c.want) {
      ASSERT_TRUE(d.ok()) << c.text << ": " << d.err().what();
      EXPECT_EQ(d->Nanoseconds(), *c.want) << c.text;
    } else {
      // The streamed count is evaluated only when the assertion fails, which is exactly when d did
      // parse.
      ASSERT_FALSE(d.ok()) << c.text << " gave " << d->Nanoseconds();
      EXPECT_EQ(d.err().what(), "time: invalid duration " + Quote(c.text));
    }
  }
}

TEST(Time, ZeroValue) {
  Time t;
  EXPECT_TRUE(t.IsZero());
  EXPECT_EQ(t.FormatRFC3339Nano(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(t.MarshalText().value(), "0001-01-01T00:00:00Z");
}

TEST(Time, RFC3339RoundTrips) {
  const char* cases[] = {
      "2024-03-09T14:05:07Z",
      "2024-03-09T14:05:07.5+01:00",
      "2024-03-09T14:05:07.123456789-07:30",
      "1999-12-31T23:59:59.000001Z",
      "2024-02-29T00:00:00+14:00",
  };
  for (const char* c : cases) {
    auto t = Time::ParseRFC3339(c);
    ASSERT_TRUE(t.ok()) << c << ": " << t.err().what();
    EXPECT_EQ(t->FormatRFC3339Nano(), c);
  }
}

TEST(Time, ParseNormalises) {
  // A zero offset is written as Z; trailing zeros of the fraction go.
  EXPECT_EQ(Time::ParseRFC3339("2024-03-09T14:05:07.500+00:00")->FormatRFC3339Nano(), "2024-03-09T14:05:07.5Z");
  EXPECT_EQ(Time::ParseRFC3339("2024-03-09T14:05:07.000Z")->FormatRFC3339Nano(), "2024-03-09T14:05:07Z");
  EXPECT_EQ(Time::ParseRFC3339("2024-03-09T14:05:07.5+01:00")->FormatRFC3339(), "2024-03-09T14:05:07+01:00");
  auto a = Time::ParseRFC3339("2024-03-09T14:05:07+01:00").value();
  auto b = Time::ParseRFC3339("2024-03-09T13:05:07Z").value();
  // Equal compares instants, while == also compares the stored offset: 14:05:07 at +01:00 and
  // 13:05:07 Z are the same instant, Unix 1709989507, yet not ==.
  EXPECT_TRUE(a.Equal(b));
  EXPECT_FALSE(a == b);  // different offsets
  EXPECT_EQ(a.Unix(), 1709989507);
  EXPECT_EQ(a.civil().hour, 14);
  EXPECT_EQ(b.civil().weekday, 6);  // a Saturday
}

TEST(Time, ParseRejects) {
  for (const char* bad : {"", "2024-03-09", "2024-03-09T14:05:07", "2024-13-01T00:00:00Z",
                          "2023-02-29T00:00:00Z", "2024-03-09T14:05:07+0100", "2024-03-09T14:05:07Zjunk",
                          "2024-03-09 14:05:07Z", "2024-03-09T24:00:00Z"}) {
    EXPECT_FALSE(Time::ParseRFC3339(bad).ok()) << bad;
  }
}

TEST(Time, Arithmetic) {
  Time t = Time::Date(2024, 1, 31, 23, 0, 0, 0, 0);
  EXPECT_EQ(t.Add(2 * Hour).FormatRFC3339(), "2024-02-01T01:00:00Z");
  EXPECT_EQ(t.Add(2 * Hour).Sub(t), 2 * Hour);
  // Out-of-range fields are normalised rather than refused, so month 13 of 2024 becomes January
  // 2025.
  EXPECT_EQ(Time::Date(2024, 13, 1).FormatRFC3339(), "2025-01-01T00:00:00Z");
  EXPECT_EQ(Time::Unix(0, -1).FormatRFC3339Nano(), "1969-12-31T23:59:59.999999999Z");
  EXPECT_TRUE(Time::Unix(1).After(Time::Unix(0)));
}

TEST(Time, MarshalFailsOutsideFourDigitYears) {
  EXPECT_FALSE(Time::Date(10000, 1, 1).MarshalText().ok());
  EXPECT_TRUE(Time::Date(9999, 12, 31).MarshalText().ok());
}

// A non-zero offset without a zone name repeats its numeric form as the name, while a zero offset
// is named UTC.
TEST(Time, GoDefaultText) {
  EXPECT_EQ(Time::Date(2024, 3, 9, 14, 5, 7, 500000000, 3600).String(), "2024-03-09 14:05:07.5 +0100 +0100");
  EXPECT_EQ(Time::Date(2024, 3, 9, 14, 5, 7).String(), "2024-03-09 14:05:07 +0000 UTC");
}

}  // namespace
}  // namespace kov::core

namespace kov::core {
namespace {
// Sub clamps to the Duration range instead of wrapping. The gap between year 1 and 2024 exceeds
// the roughly 292 years that int64 nanoseconds can hold, so Sub yields INT64_MAX in one direction
// and INT64_MIN in the other.
TEST(Time, SubSaturatesLikeGo) {
  Time zero;
  Time now = Time::Date(2024, 1, 1);
  EXPECT_EQ(now.Sub(zero), Duration(INT64_MAX));
  EXPECT_EQ(zero.Sub(now), Duration(INT64_MIN));
}
}  // namespace
}  // namespace kov::core
