// The global git configuration file the program makes git write: which file
// it is, and that a new one is made private before git fills it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/fs.hpp"
#include "gitcred/gitcred.hpp"
#include "support/temp_env.hpp"

namespace kov::gitcred {
namespace {

using testing::TempEnv;

unsigned modeOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The umask for the life of the scope.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST(GlobalConfig, WhichFileGitWrites) {
  TempEnv env;
  std::string home = env.home(), xdg = env.root() + "/xdg";
  struct Case {
    const char* name;
    std::optional<std::string> globalVar;
    bool userFile, xdgFile;
    std::string want;
  } cases[] = {
      {"GIT_CONFIG_GLOBAL wins", env.root() + "/g.cfg", true, true, env.root() + "/g.cfg"},
      {"~/.gitconfig when it exists", std::nullopt, true, true, home + "/.gitconfig"},
      {"the XDG file when only it exists", std::nullopt, false, true, xdg + "/git/config"},
      {"~/.gitconfig when neither exists", std::nullopt, false, false, home + "/.gitconfig"},
  };
  env.set("XDG_CONFIG_HOME", xdg);
  for (const auto& c : cases) {
    env.set("GIT_CONFIG_GLOBAL", c.globalVar);
    ::unlink((home + "/.gitconfig").c_str());
    ::unlink((xdg + "/git/config").c_str());
    if (c.userFile) env.writeFile("home/.gitconfig", "");
    if (c.xdgFile) env.writeFile("xdg/git/config", "");
    EXPECT_EQ(GlobalConfigPath(), c.want) << c.name;
  }
}

TEST(GlobalConfig, MadePrivateWhateverTheUmask) {
  TempEnv env;
  Umask open(0);
  ::unlink(env.gitConfig().c_str());
  ASSERT_FALSE(EnsurePrivateGlobalConfig());
  EXPECT_EQ(modeOf(env.gitConfig()), 0600u);
  EXPECT_EQ(*core::ReadFile(env.gitConfig()), "");

  // An existing file is left as it is, content and mode.
  env.writeFile("home/.gitconfig", "[user]\n\tname = Kept\n", 0644);
  ASSERT_FALSE(EnsurePrivateGlobalConfig());
  EXPECT_EQ(modeOf(env.gitConfig()), 0644u);
  EXPECT_EQ(*core::ReadFile(env.gitConfig()), "[user]\n\tname = Kept\n");

  // A directory that is not there is git's to report.
  env.set("GIT_CONFIG_GLOBAL", env.root() + "/missing/dir/config");
  EXPECT_FALSE(EnsurePrivateGlobalConfig());
  EXPECT_FALSE(core::FileExists(env.root() + "/missing"));
}

}  // namespace
}  // namespace kov::gitcred
