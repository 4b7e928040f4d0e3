/*
 * Checks the colour decision and the standard-output test behind it. ShouldUseColor turns colour
 * off for the flag, for output exactly "json" or "yaml", for a non-empty NO_COLOR, or off a
 * terminal. The second test points descriptor 1 at a file, at /dev/null and at nothing, then
 * restores it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "flags/flags.hpp"
#include "support/temp_env.hpp"

namespace kov::flags {
namespace {

class ColorDecision : public ::testing::Test {};

TEST_F(ColorDecision, EachRuleInOrder) {
  struct Case {
    const char* name;
    bool noColor;
    std::string output;
    std::optional<std::string> noColorEnv;
    bool terminal;
    bool want;
  };
  // A nullopt NO_COLOR means the variable is absent; the empty-string case shows an empty value
  // leaves colour on.
  const std::vector<Case> cases = {
      {"all clear on a terminal", false, "table", std::nullopt, true, true},
      {"--no-color", true, "table", std::nullopt, true, false},
      {"json", false, "json", std::nullopt, true, false},
      {"yaml", false, "yaml", std::nullopt, true, false},
      {"JSON is not json", false, "JSON", std::nullopt, true, true},
      {"csv keeps colour", false, "csv", std::nullopt, true, true},
      {"NO_COLOR=1", false, "table", "1", true, false},
      {"empty NO_COLOR", false, "table", "", true, true},
      {"not a terminal", false, "table", std::nullopt, false, false},
      {"JSON to a file", false, "JSON", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    testing::TempEnv env;
    env.set("NO_COLOR", c.noColorEnv);
    EXPECT_EQ(ShouldUseColor(c.noColor, c.output, c.terminal), c.want) << c.name;
  }
}

// The real terminal test looks at file descriptor 1: a character device
// counts, a regular file does not.
TEST_F(ColorDecision, StandardOutputStatus) {
  testing::TempEnv env;
  // Keeps the real stdout so it can be restored; otherwise later test output would go to /dev/null
  // or a closed descriptor.
  int saved = ::dup(1);
  ASSERT_GE(saved, 0);
  auto redirect = [](const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A fatal assertion here returns only from the lambda, so a failed open skips the dup2 and
    // leaves stdout as it was.
    ASSERT_GE(fd, 0);
    ::dup2(fd, 1);
    ::close(fd);
  };
  redirect(env.root() + "/out.txt");
  bool toFile = StdoutIsCharDevice();
  redirect("/dev/null");
  bool toCharDevice = StdoutIsCharDevice();
  ::close(1);
  // With descriptor 1 closed the check must report false rather than fail.
  bool closed = StdoutIsCharDevice();
  ::dup2(saved, 1);
  ::close(saved);
  // The expectations run after stdout is restored so their failure messages reach the real output.
  EXPECT_FALSE(toFile);
  EXPECT_TRUE(toCharDevice);
  EXPECT_FALSE(closed);
}

}  // namespace
}  // namespace kov::flags
