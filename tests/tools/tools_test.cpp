#include <gtest/gtest.h>

#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"
#include "tools/tools.hpp"

namespace kov::tools {
namespace {

using testing::FakeTool;
using testing::TempEnv;

TEST(Git, RunsWithArgsEnvironmentAndDeadline) {
  TempEnv env;
  auto out = RunGit(core::Context::Background(), {"--version"});
  ASSERT_TRUE(out.ok()) << out.Err.what();
  EXPECT_EQ(out.Stdout.rfind("git version ", 0), 0u);

  FakeTool git(env, "git");
  git.recordEnv({"GIT_TERMINAL_PROMPT", "GCM_INTERACTIVE", "GIT_ASKPASS"}).readStdin();
  git.on({"credential", "fill"}, "username=u\npassword=p\n");
  RunOptions opts;
  opts.env = GitNoPromptEnv();
  opts.stdinData = "protocol=https\nhost=example.com\n\n";
  out = RunGit(core::Context::Background(), {"credential", "fill"}, opts);
  EXPECT_EQ(out.Stdout, "username=u\npassword=p\n");
  auto calls = git.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"credential", "fill"}));
  EXPECT_EQ(calls[0].env, (std::map<std::string, std::string>{
                              {"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "never"}, {"GIT_ASKPASS", "true"}}));
  EXPECT_EQ(calls[0].stdinData, "protocol=https\nhost=example.com\n\n");

  auto args = SafeDirectoryArgs();
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], "-c");
  EXPECT_EQ(args[1].rfind("safe.directory=/", 0), 0u);
}

TEST(Deadline, DefaultOnlyWhereTheCallerGivesNone) {
  auto none = WithDefaultDeadline(core::Context::Background());
  ASSERT_TRUE(none.Remaining());
  EXPECT_GT(*none.Remaining(), core::Second * 9);
  EXPECT_LE(*none.Remaining(), DefaultTimeout);
  auto longer = WithDefaultDeadline(core::Context::Background().WithTimeout(core::Second * 30));
  EXPECT_GT(*longer.Remaining(), core::Second * 25);
  auto shorter = WithDefaultDeadline(core::Context::Background().WithTimeout(core::Second * 2));
  EXPECT_LE(*shorter.Remaining(), core::Second * 2);
}

TEST(Tools, LookupOrderAndAvailability) {
  TempEnv env;
  // The test seam: only the fixture's bin/ counts.
  EXPECT_EQ(FindTool("gh"), "");
  EXPECT_FALSE(IsToolAvailable("gh"));
  auto out = RunTool(core::Context::Background(), "gh", {"auth", "token"});
  ASSERT_TRUE(out.Err);
  EXPECT_EQ(out.Err.what(), "exec: \"gh\": executable file not found in $PATH");

  FakeTool gh(env, "gh");
  gh.on({"--version"}, "gh version 2.40.0\n");
  gh.otherwise("", 1, "unknown\n");
  EXPECT_EQ(FindTool("gh"), env.binDir() + "/gh");
  EXPECT_TRUE(IsToolAvailable("gh"));
  FakeTool glab(env, "glab");
  glab.on({"--version"}, "", 2);
  EXPECT_FALSE(IsToolAvailable("glab"));

  // The system lookup: PATH first, then /usr/local/bin and /usr/bin.
  env.set("PATH", env.binDir());
  EXPECT_EQ(FindToolOnSystem("gh"), env.binDir() + "/gh");
  env.set("PATH", env.root());
  EXPECT_EQ(FindToolOnSystem("sh"), "/usr/bin/sh");
  EXPECT_EQ(FindToolOnSystem("kov-no-such-tool"), "");
}

TEST(FakeTool, RecordsArgumentsExactly) {
  TempEnv env;
  FakeTool tea(env, "tea");
  tea.recordEnv({"GH_HOST", "UNSET_ONE"});
  tea.on({"logins", "list"}, "- name: x\n");
  env.set("GH_HOST", "a b\nc");
  auto out = RunTool(core::Context::Background(), "tea", {"logins", "list", "-o", "yaml"});
  EXPECT_EQ(out.Stdout, "- name: x\n");
  out = RunTool(core::Context::Background(), "tea", {"with space", "new\nline", "", "it's"});
  EXPECT_TRUE(out.ok());
  auto calls = tea.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"logins", "list", "-o", "yaml"}));
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"with space", "new\nline", "", "it's"}));
  EXPECT_EQ(calls[1].env, (std::map<std::string, std::string>{{"GH_HOST", "a b\nc"}}));
}

}  // namespace
}  // namespace kov::tools
