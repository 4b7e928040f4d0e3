#include <gtest/gtest.h>

#include "core/gofmt.hpp"
#include "models/types.hpp"

namespace kov::core {
namespace {

TEST(Sprintf, Verbs) {
  struct Case {
    std::string got, want;
  };
  Error boom = NewError("boom");
  const Case cases[] = {
      {Sprintf("%s and %v", "a", 42), "a and 42"},
      {Sprintf("%d items", 7), "7 items"},
      {Sprintf("%q", "he said \"hi\"\n"), "\"he said \\\"hi\\\"\\n\""},
      {Sprintf("%v", true), "true"},
      {Sprintf("%t", false), "false"},
      {Sprintf("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
      {Sprintf("%x %X", 255, 255), "ff FF"},
      {Sprintf("%.1f%%", 25.0), "25.0%"},
      {Sprintf("%.1f", 100.0 / 3), "33.3"},
      {Sprintf("%v", 1.5), "1.5"},
      {Sprintf("%v", 1e6), "1e+06"},
      {Sprintf("%v", 100000.0), "100000"},
      {Sprintf("%v", boom), "boom"},
      {Sprintf("%v", Error()), "<nil>"},
      {Sprintf("%s", models::PlatformGitHub), "github"},
      {Sprintf("%v", Duration(90 * Second)), "1m30s"},
      {Sprintf("%d", Duration(5 * Second)), "5000000000"},
      {Sprintf("%-6s|", "ab"), "ab    |"},
      {Sprintf("%6s|", "äb"), "    äb|"},
      {Sprintf("%.3s", "abcdef"), "abc"},
      {Sprintf("%v", std::vector<std::string>{"a", "b"}), "[a b]"},
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("x", 1), "x%!(EXTRA int=1)"},
      {Sprintf("%d", "s"), "%!d(string=s)"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%c", 'A'), "A"},
      {Sprintf("%v", nullptr), "<nil>"},
      {Sprintf("%v", std::uint64_t(18446744073709551615ULL)), "18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Quote, GoEscapes) {
  EXPECT_EQ(Quote("plain"), "\"plain\"");
  EXPECT_EQ(Quote("tab\there"), "\"tab\\there\"");
  EXPECT_EQ(Quote("bell\a\b\f\v\r"), "\"bell\\a\\b\\f\\v\\r\"");
  EXPECT_EQ(Quote(std::string("nul\0x", 5)), "\"nul\\x00x\"");
  EXPECT_EQ(Quote("\x7f"), "\"\\x7f\"");
  EXPECT_EQ(Quote("bad\xff"), "\"bad\\xff\"");
  EXPECT_EQ(Quote("日本"), "\"日本\"");            // printable, kept
  EXPECT_EQ(Quote("\u00a0"), "\"\\u00a0\"");      // no-break space is not printable for Go
  EXPECT_EQ(Quote("\u2028"), "\"\\u2028\"");
  EXPECT_EQ(Quote("back\\slash"), "\"back\\\\slash\"");
}

TEST(Errorf, WrapKeepsCause) {
  Error cause = NewError("disk full");
  Error err = Errorf("failed to load config: %w", cause);
  EXPECT_EQ(err.what(), "failed to load config: disk full");
  EXPECT_EQ(err.Unwrap(), cause);
  EXPECT_TRUE(Is(err, cause));

  Error outer = Errorf("outer: %w", err);
  EXPECT_TRUE(Is(outer, cause));

  Error plain = Errorf("no cause %v", cause);
  EXPECT_FALSE(Is(plain, cause));
  EXPECT_EQ(plain.what(), "no cause disk full");
  EXPECT_FALSE(plain.Unwrap());
}

TEST(Errorf, WrapOfNonErrorPrintsValue) {
  EXPECT_EQ(Errorf("x %w", 5).what(), "x 5");
}

}  // namespace
}  // namespace kov::core
