/*
 * Tests the colour switch and the helpers that wrap text in ANSI escape codes. Whether colour is
 * on comes from NO_COLOR and TERM, is read on the first query, and can be overridden by
 * SetColorEnabled. The helpers then either wrap the mark or return plain text.
 */
#include <gtest/gtest.h>

#include <optional>

#include "output/color.hpp"
#include "support/temp_env.hpp"

namespace kov::output {
namespace {

TEST(ColorSwitch, FromEnvironment) {
  struct Case {
    std::optional<std::string> noColor;
    std::optional<std::string> term;
    bool want;
  };
  // A non-empty NO_COLOR turns colour off. A TERM of "dumb" or "xterm-dumb" also turns it off, but
  // "DUMB" does not.
  const std::vector<Case> cases = {
      {std::nullopt, "xterm-256color", true},
      {std::nullopt, std::nullopt, true},
      {"", "xterm", true},  // empty NO_COLOR does not count
      {"1", "xterm-256color", false},
      {"anything", std::nullopt, false},
      {std::nullopt, "dumb", false},
      {std::nullopt, "xterm-dumb", false},
      {std::nullopt, "DUMB", true},  // case-sensitive
  };
  for (const auto& c : cases) {
    testing::TempEnv env;
    env.set("NO_COLOR", c.noColor);
    env.set("TERM", c.term);
    EXPECT_EQ(ColorFromEnvironment(), c.want) << c.noColor.value_or("<unset>") << " " << c.term.value_or("<unset>");
  }
}

TEST(ColorSwitch, FirstReadTakesTheEnvironment) {
  testing::TempEnv env;
  env.set("NO_COLOR", "1");
  // The environment is read only on the first query, so this check holds only in a fresh process.
  EXPECT_FALSE(ColorEnabled());  // this test runs in a process of its own
  EXPECT_EQ(Success("done"), "✓ done");
}

TEST(ColorHelpers, ColourOnlyTheMarkWhenOn) {
  // With colour on, Success and Error colour only the mark; the message and the separating space
  // stay plain.
  SetColorEnabled(true);
  EXPECT_EQ(Red("x"), "\x1b[31mx\x1b[0m");
  EXPECT_EQ(Green("x"), "\x1b[32mx\x1b[0m");
  EXPECT_EQ(Success("done"), "\x1b[32m✓\x1b[0m done");
  EXPECT_EQ(Error("failed"), "\x1b[31m✗\x1b[0m failed");
  EXPECT_EQ(Success(""), "\x1b[32m✓\x1b[0m ");
}

TEST(ColorHelpers, PlainWhenOff) {
  // What the command line does for --no-color.
  SetColorEnabled(false);
  EXPECT_EQ(Red("x"), "x");
  EXPECT_EQ(Green("x"), "x");
  EXPECT_EQ(Success("done"), "✓ done");
  EXPECT_EQ(Error("failed"), "✗ failed");
  EXPECT_EQ(Success(""), "✓ ");
  // Colour is turned back on so later tests in this process see the usual state.
  SetColorEnabled(true);
}

TEST(ColorHelpers, CodeTable) {
  EXPECT_EQ(ColorCode(ColorReset), "\x1b[0m");
  EXPECT_EQ(ColorCode(ColorUnderline), "\x1b[4m");
  EXPECT_EQ(ColorCode(ColorBlack), "\x1b[30m");
  EXPECT_EQ(ColorCode(ColorWhite), "\x1b[37m");
  EXPECT_EQ(ColorCode(ColorBrightBlack), "\x1b[90m");
  EXPECT_EQ(ColorCode(ColorBrightWhite), "\x1b[97m");
  EXPECT_EQ(ColorCode(ColorBgBlack), "\x1b[40m");
  EXPECT_EQ(ColorCode(ColorBgWhite), "\x1b[47m");
  // Codes outside the named constants give an empty string instead of an escape.
  EXPECT_EQ(ColorCode(29), "");
  EXPECT_EQ(ColorCode(-1), "");
}

}  // namespace
}  // namespace kov::output
