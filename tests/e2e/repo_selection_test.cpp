// Which host and repository a command reaches, run against the fake GitHub:
// --repo outside any working copy, and ssh:// remotes whose port is the SSH
// server's.
#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

class RepoSelection : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitHub(gh);
    gh.addToken("ghp_token1", "octocat");
    gh.addPull("o", "r", {.title = "Fix the thing", .head = "fix"});
    gh.addRepo("team", "tool");
    gh.addPull("team", "tool", {.title = "Tool work", .head = "work"});
  }

  // kov run in a directory that is no working copy.
  RunResult kovOutside(const Words& args, const Words& extraEnv = {}) {
    RunOptions o;
    o.cwd = env.home();
    o.extraEnv = extraEnv;
    o.inputFromDevNull = true;
    return RunKov(args, o);
  }

  void configure(const std::string& platformHost) {
    env.writeFile("config/config.yaml", "platforms:\n  - host: " + platformHost + "\n    type: github\n    api_url: " +
                                            gh.apiURL() + "\n");
  }

  FakeGitHub gh;
};

TEST_F(RepoSelection, RepoFlagOutsideAWorkingCopy) {
  struct Case {
    const char* name;
    Words args;
    Words env;
    bool storeAccount;
  };
  const Case cases[] = {
      {"with --host", {"pr", "list", "--repo", "team/tool", "--host", host(), "-p=false"}, {"GITHUB_TOKEN=ghp_token1"},
       false},
      {"with the one stored host", {"pr", "list", "--repo", "team/tool", "-p=false"}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.storeAccount) storeAccount("octocat", "ghp_token1", "github");
    auto before = gh.requests().size();
    auto r = kovOutside(c.args, c.env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(has(r.out, "1\tTool work")) << r.out;
    EXPECT_FALSE(has(r.out, "Fix the thing")) << r.out;
    auto all = sent(gh);
    EXPECT_EQ(Words(all.begin() + static_cast<long>(before), all.end()),
              (Words{"GET /user", "GET /repos/team/tool/pulls"}));
  }
}

TEST_F(RepoSelection, NoRepositoryOutsideAWorkingCopyIsAClearError) {
  const Words commands[] = {{"pr", "list", "-p=false"},   {"label", "list"},
                            {"label", "create", "--name", "bug", "--color", "d73a4a"}, {"label", "delete", "bug"},
                            {"release", "list"},          {"ci", "list"}};
  for (const Words& command : commands) {
  for (const Words& repoFlag : {Words{}, Words{"--repo", "single"}, Words{"--repo", "a/b/c"}}) {
    Words args = command;
    args.insert(args.end(), {"--host", host()});
    args.insert(args.end(), repoFlag.begin(), repoFlag.end());
    SCOPED_TRACE(core::Join(args, " "));
    auto before = gh.requests().size();
    auto r = kovOutside(args, {"GITHUB_TOKEN=ghp_token1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(errorText(r.err),
                    "no repository: run kov in a git working copy or name one with --repo owner/name"))
        << r.err;
    auto all = sent(gh);
    EXPECT_EQ(Words(all.begin() + static_cast<long>(before), all.end()), (Words{"GET /user"}));
  }
  }
}

TEST_F(RepoSelection, AnSSHRemotesPortIsNotThePlatformsPort) {
  alwaysSet("KOV_TOKEN=ghp_token1");
  struct Case {
    const char* name;
    std::string platformHost;  // the configured platform entry
    std::string remote;
  };
  const Case cases[] = {
      {"the host without the SSH port", "ghe.example", "ssh://git@ghe.example:2222/o/r.git"},
      {"a platform entry naming the host with that port", host(), "ssh://git@" + host() + "/o/r.git"},
      {"no port at all", "ghe.example", "ssh://git@ghe.example/o/r.git"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    configure(c.platformHost);
    (void)Git({"-C", repoDir(), "remote", "set-url", "origin", c.remote});
    auto before = gh.requests().size();
    auto r = kov({"pr", "list", "-p=false"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(has(r.out, "1\tFix the thing")) << r.out;
    auto all = sent(gh);
    EXPECT_EQ(Words(all.begin() + static_cast<long>(before), all.end()), (Words{"GET /user", "GET /repos/o/r/pulls"}));
  }
}

}  // namespace
}  // namespace kov::testing
