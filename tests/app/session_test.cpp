// The session of one command: which output format is in effect and whether
// results are coloured.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/session.hpp"
#include "config/config.hpp"
#include "support/temp_env.hpp"

namespace kov::app {
namespace {

// Precedence: a non-empty flag wins, then a non-empty configured default, then "table". For
// example, flag "" with "yaml" configured gives yaml, and flag "table" with "json" configured
// gives table. A null config and an empty configured value both fall through. A value such as
// "xml" is passed through as given.
TEST(Session, OutputFormatIsTheFlagThenTheConfigurationThenATable) {
  struct Case {
    const char* flag;
    const char* configured;  // nullptr: no configuration at all
    const char* want;
  };
  const Case cases[] = {
      {"", nullptr, "table"}, {"", "", "table"},      {"", "yaml", "yaml"},
      {"csv", "yaml", "csv"}, {"table", "json", "table"}, {"xml", nullptr, "xml"},
  };
  for (const auto& c : cases) {
    Session s;
    s.Output = c.flag;
    config::Config cfg = config::DefaultConfig();
    if (c.configured) cfg.Defaults.Output = c.configured;
    // Cases with no configuration pass a null pointer, so OutputFormat must cope without a config.
    EXPECT_EQ(s.OutputFormat(c.configured ? &cfg : nullptr), c.want)
        << c.flag << " / " << (c.configured ? c.configured : "-");
  }
}

// Colour is on only when the output is a terminal, NoColor is false, the format is table or csv,
// and NO_COLOR is unset or empty. NO_COLOR="1" turns colour off, but NO_COLOR="" leaves it on.
TEST(Session, ColourNeedsATerminalAndAFormatThatShowsIt) {
  testing::TempEnv env;  // NO_COLOR and the like as the test sets them
  struct Case {
    bool noColor;
    const char* format;
    bool terminal;
    const char* noColorVar;  // nullptr: unset
    bool want;
  };
  const Case cases[] = {
      {false, "table", true, nullptr, true},  {false, "table", false, nullptr, false},
      {true, "table", true, nullptr, false},  {false, "json", true, nullptr, false},
      {false, "yaml", true, nullptr, false},  {false, "csv", true, nullptr, true},
      {false, "table", true, "1", false},     {false, "table", true, "", true},
  };
  for (const auto& c : cases) {
    // NO_COLOR is set or cleared for each case so one case's value cannot leak into the next. The
    // final unsetenv clears it after the loop.
    if (c.noColorVar) {
      ::setenv("NO_COLOR", c.noColorVar, 1);
    } else {
      ::unsetenv("NO_COLOR");
    }
    Session s;
    s.NoColor = c.noColor;
    s.IO = core::IOStreams::ForTest();
    s.IO->OutTTY = c.terminal;
    EXPECT_EQ(s.UseColor(c.format), c.want) << c.format << " terminal=" << c.terminal << " noColor=" << c.noColor;
  }
  ::unsetenv("NO_COLOR");
}

// With no IO set, Streams() supplies the process's stdout and stderr, with input 0.
TEST(Session, WithoutStreamsItUsesTheProcesssOwn) {
  Session s;
  const auto& io = s.Streams();
  ASSERT_TRUE(io);
  EXPECT_EQ(io->Out, core::Stdout());
  EXPECT_EQ(io->ErrOut, core::Stderr());
  EXPECT_EQ(io->In, 0);
}

}  // namespace
}  // namespace kov::app
