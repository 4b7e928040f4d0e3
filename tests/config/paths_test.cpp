/*
 * Checks where the config and data directories resolve. A non-empty KOV_ variable wins. Otherwise
 * the config directory is an absolute XDG_CONFIG_HOME plus kov, and failing that ~/.config/kov. An
 * empty or unset override, and a relative XDG path, both fall back.
 */
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "support/temp_env.hpp"

namespace kov::config {
namespace {

TEST(Paths, EnvironmentThenPlatformDirectory) {
  testing::TempEnv env;
  EXPECT_EQ(*ConfigDir(), env.configDir());
  EXPECT_EQ(*DataDir(), env.dataDir());

  env.set("KOV_CONFIG_DIR", "");
  env.set("KOV_DATA_DIR", std::nullopt);
  EXPECT_EQ(*ConfigDir(), env.home() + "/.config/kov");
  // With no override, both directories resolve to the same place.
  EXPECT_EQ(*DataDir(), env.home() + "/.config/kov");

  env.set("XDG_CONFIG_HOME", env.root() + "/xdg");
  EXPECT_EQ(*ConfigDir(), env.root() + "/xdg/kov");
  env.set("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(*ConfigDir(), env.home() + "/.config/kov");

  // The data directory does not follow KOV_CONFIG_DIR.
  env.set("KOV_CONFIG_DIR", "/somewhere/config");
  EXPECT_EQ(*ConfigDir(), "/somewhere/config");
  EXPECT_EQ(*DataDir(), env.home() + "/.config/kov");
}

}  // namespace
}  // namespace kov::config
