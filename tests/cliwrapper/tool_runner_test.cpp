// The runner that the board service and the project commands use for gh:
// the tool is found through the lookup seam only, the variables it must
// not inherit are removed, the entries it is given are set, and a run is
// stopped at its limit.
#include <gtest/gtest.h>

#include "cliwrapper/tool_runner.hpp"
#include "core/context.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::cliwrapper {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Strings = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

const core::Context bg = core::Context::Background();

TEST(ToolRunner, RunsTheToolFoundByTheLookupWithItsOwnEnvironment) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.on({"--version"}, "gh version 2.40.0\n").on({"project", "list"}, "[]\n");
  gh.recordEnv({"GH_HOST", "GH_TOKEN", "GH_ENTERPRISE_TOKEN"});
  // The user's own settings for some other server.
  env.set("GH_HOST", "ghe.elsewhere.example");
  env.set("GH_TOKEN", "users_own_token");

  struct Case {
    const char* name;
    Strings setEnv;
    Env seen;
  };
  const Case cases[] = {
      {"nothing given: GH_HOST is dropped, the rest inherited", {}, {{"GH_TOKEN", "users_own_token"}}},
      {"github.com with a token", {"GH_TOKEN=ghp_kov"}, {{"GH_TOKEN", "ghp_kov"}}},
      {"an enterprise host",
       {"GH_HOST=ghe.example.com", "GH_TOKEN=ghp_kov", "GH_ENTERPRISE_TOKEN=ghp_kov"},
       {{"GH_HOST", "ghe.example.com"}, {"GH_TOKEN", "ghp_kov"}, {"GH_ENTERPRISE_TOKEN", "ghp_kov"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto runner = NewToolRunner("gh", core::Second * 30, {"GH_HOST"});
    ASSERT_TRUE(runner->IsAvailable());
    if (!c.setEnv.empty()) runner->SetEnv(c.setEnv);
    auto before = gh.calls().size();
    auto out = runner->Execute(bg, {"project", "list", "--owner", "@me"});
    ASSERT_TRUE(out) << out.err().what();
    EXPECT_EQ(*out, "[]\n");
    auto calls = gh.calls();
    ASSERT_GT(calls.size(), before);
    EXPECT_EQ(calls.back().args, (Strings{"project", "list", "--owner", "@me"}));
    EXPECT_EQ(calls.back().env, c.seen);
  }
}

TEST(ToolRunner, AToolFoundNowhereIsNeverRun) {
  TempEnv env;
  auto runner = NewToolRunner("gh", core::Second * 30);
  EXPECT_FALSE(runner->IsAvailable());
  auto out = runner->Execute(bg, {"project", "list"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.err().what(),
            std::string("CLI execution failed: exec: \"gh\": executable file not found in $PATH (stderr: )"));
}

TEST(ToolRunner, ARunPastItsLimitIsStopped) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.sleep(std::chrono::seconds(30));
  auto runner = NewToolRunner("gh", core::Millisecond * 300);
  auto started = std::chrono::steady_clock::now();
  auto out = runner->Execute(bg, {"project", "view", "1"});
  ASSERT_FALSE(out);
  EXPECT_TRUE(core::Is(out.err(), core::DeadlineExceeded())) << out.err().what();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kov::cliwrapper
