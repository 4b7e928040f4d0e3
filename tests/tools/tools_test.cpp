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

  // The system lookup without KOV_TOOL_DIRS: PATH first, then
  // /usr/local/bin and /usr/bin.
  env.set("KOV_TOOL_DIRS", std::nullopt);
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

// A test that waits for a call reads the log while the tool may still be
// writing it (its file exists before its line is in it): a record is read
// only once it is whole, whatever it holds, and never half.
TEST(FakeTool, ReadsOnlyWholeRecords) {
  TempEnv env;
  FakeTool tea(env, "tea");
  tea.recordEnv({"GH_HOST"}).readStdin();
  env.set("GH_HOST", "h:1");
  ASSERT_TRUE(RunTool(core::Context::Background(), "tea", {"one"}).ok());
  ASSERT_TRUE(RunTool(core::Context::Background(), "tea", {"two words", "line\nbreak", "12:34"}, {.stdinData = "in\n"}).ok());
  const std::string path = env.root() + "/fake-tools/tea/calls";
  const std::string log = testing::ReadFileOrEmpty(path);
  const std::size_t first = log.find("\nA") + 1;  // where the second record starts
  ASSERT_GT(first, 0u);
  for (std::size_t cut = first; cut <= log.size(); ++cut) {
    SCOPED_TRACE(cut);
    env.writeFile(path, log.substr(0, cut));
    auto calls = tea.calls();
    ASSERT_EQ(calls.size(), cut == log.size() ? 2u : 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"one"}));
    if (calls.size() == 2) {
      EXPECT_EQ(calls[1].args, (std::vector<std::string>{"two words", "line\nbreak", "12:34"}));
      EXPECT_EQ(calls[1].env, (std::map<std::string, std::string>{{"GH_HOST", "h:1"}}));
      EXPECT_EQ(calls[1].stdinData, "in\n");
    }
  }
}

}  // namespace
}  // namespace kov::tools

namespace kov::tools {
namespace {
TEST(FindToolOnSystem, ToolDirsReplaceTheSearch) {
  testing::TempEnv env;
  env.writeScript("gh", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(FindToolOnSystem("gh"), env.binDir() + "/gh");
  EXPECT_EQ(FindToolOnSystem("glab"), "");  // not in KOV_TOOL_DIRS, and nowhere else is searched
  env.set("KOV_TOOL_DIRS", env.root() + "/nothing:" + env.binDir());
  EXPECT_EQ(FindToolOnSystem("gh"), env.binDir() + "/gh");
}
}  // namespace
}  // namespace kov::tools

namespace kov::tools {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Args = std::vector<std::string>;

// A tool stopped at a deadline is not started again in this process, for
// any question and any host; the failure says so and is no time-out of its
// own (nothing ran that could have done anything). Another tool still runs,
// and a context that was over before the start marks nothing.
TEST(HungTools, AToolStoppedAtItsDeadlineIsNotStartedAgain) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.sleep(std::chrono::seconds(120));
  FakeTool glab(env, "glab");
  glab.otherwise("answer\n");

  auto first = RunTool(core::Context::Background().WithTimeout(core::Second), "gh", {"auth", "token"});
  ASSERT_TRUE(core::Is(first.Err, core::DeadlineExceeded())) << first.Err.what();
  EXPECT_TRUE(HasHung(gh.path()));

  const core::Error later[] = {
      RunTool(core::Context::Background(), "gh", {"auth", "token", "--hostname", "other.example"}).Err,
      AskTool(core::Context::Background(), "gh", {"auth", "status"}).Err,
      RunExecutable(core::Context::Background(), process::Command({gh.path(), "pr", "list"})).Err,
      ProbeVersion(gh.path()).err,
  };
  for (const auto& err : later) {
    ASSERT_TRUE(core::As<HungToolError>(err)) << err.what();
    EXPECT_EQ(err.what(), "\"gh\" did not answer in time earlier; not asked again");
    EXPECT_FALSE(core::Is(err, core::DeadlineExceeded()));
  }
  EXPECT_EQ(gh.calls().size(), 1u);

  auto over = core::Context::Background().WithTimeout(core::Millisecond);
  while (!over.Err()) over.WaitFor(core::Millisecond);
  EXPECT_TRUE(core::Is(RunTool(over, "glab", {"auth"}).Err, core::DeadlineExceeded()));
  EXPECT_FALSE(HasHung(glab.path()));
  EXPECT_EQ(RunTool(core::Context::Background(), "glab", {"auth"}).Stdout, "answer\n");
}

// Inside a scope a question is put to the tool once; the key is the whole
// question (arguments, extra environment, options). Outside any scope every
// question runs; an inner scope starts empty and gives the outer one back.
TEST(AnswerScope, EachQuestionIsPutOncePerScope) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.on({"auth", "token"}, "gho_tok\n");
  gh.otherwise("", 1, "not logged in\n");
  auto calls = [&] { return gh.calls().size(); };
  auto ask = [](const Args& args, const std::vector<std::string>& extraEnv = {}) {
    RunOptions opts;
    opts.env = extraEnv;
    return AskTool(core::Context::Background(), "gh", args, opts);
  };

  ask({"auth", "token"});
  ask({"auth", "token"});
  EXPECT_EQ(calls(), 2u);
  {
    AnswerScope scope;
    EXPECT_EQ(ask({"auth", "token"}).Stdout, "gho_tok\n");
    EXPECT_EQ(ask({"auth", "token"}).Stdout, "gho_tok\n");
    EXPECT_EQ(calls(), 3u);
    ask({"auth", "token", "--user", "a"});
    ask({"auth", "token"}, {"GH_HOST=ghe.example.com"});
    EXPECT_EQ(calls(), 5u);
    // A failure is an answer too.
    EXPECT_EQ(ask({"auth", "status"}).Err.what(), "exit status 1");
    EXPECT_EQ(ask({"auth", "status"}).Err.what(), "exit status 1");
    EXPECT_EQ(calls(), 6u);
    {
      AnswerScope inner;
      ask({"auth", "token"});
      EXPECT_EQ(calls(), 7u);
    }
    ask({"auth", "token"});
    EXPECT_EQ(calls(), 7u);
    ForgetAnswers();
    ask({"auth", "token"});
    EXPECT_EQ(calls(), 8u);
  }
  ask({"auth", "token"});
  EXPECT_EQ(calls(), 9u);
}

// The version probe runs once per executable and process, whoever asks.
TEST(Tools, VersionProbeRunsOncePerExecutable) {
  TempEnv env;
  FakeTool tea(env, "tea");
  tea.on({"--version"}, "tea version 0.9.2\n\n");
  EXPECT_EQ(ProbeVersion(tea.path()).text, "tea version 0.9.2");
  EXPECT_TRUE(IsToolAvailable("tea"));
  EXPECT_FALSE(ProbeVersion(tea.path()).err);
  EXPECT_EQ(tea.calls().size(), 1u);
}

}  // namespace
}  // namespace kov::tools
