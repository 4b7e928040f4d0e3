// The platforms' own tools as the built kov runs them: every token or user
// lookup names the host it is made for, whatever GH_HOST or GITLAB_HOST the
// user set, and nothing a tool holds for another server reaches the public
// API or git's store; token variables are tried only on the host they
// serve; a tool that prints without end is stopped at the output limit; a
// tool that never answers is asked once.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/forge_fixture.hpp"
#include "support/fake_tool.hpp"
#include "support/pty.hpp"
#include "support/sanitizers.hpp"

namespace kov::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The most memory kov may take while a tool floods it; 0 where memory is
// not measured.
constexpr long kMaxFloodRSSKiB = kMeasuresMemory ? 100 * 1024 : 0;

// Whether every word of a tool call names the host as it must: the
// lookup's `--hostname <host>` on its command line.
bool namesHost(const ToolCall& call, const std::string& host) {
  for (std::size_t i = 0; i + 1 < call.args.size(); ++i) {
    if (call.args[i] == "--hostname") return call.args[i + 1] == host;
  }
  return false;
}

class PlatformTools : public ForgeE2E {
 protected:
  // A working copy of a public host's repository, that host's API served by
  // the fake through the configuration.
  void usePublicHost(const std::string& publicHost, const std::string& type, const std::string& apiURL,
                     const std::string& path) {
    env.writeFile("config/config.yaml",
                  "platforms:\n  - host: " + publicHost + "\n    type: " + type + "\n    api_url: " + apiURL + "\n");
    (void)Git({"-C", repoDir(), "remote", "add", "origin", "https://" + publicHost + "/" + path + ".git"});
  }
  // git's own store, where the recovery after a refused login writes.
  std::string useGitStore() {
    std::string creds = env.writeFile("git-creds", "", 0600);
    (void)Git({"config", "--global", "credential.helper", "store --file=" + creds});
    return creds;
  }
  std::string authFile() const { return ReadFileOrEmpty(env.dataDir() + "/auth.yml"); }
};

// A github.com working copy while the user's GH_HOST names an enterprise
// server that gh holds a token for: gh is asked about github.com only (on
// its command line and as its GH_HOST), the enterprise token never reaches
// the API, and the recovery after a refused login stores nothing of it.
TEST_F(PlatformTools, GhLookupsNameGitHubAndTakeNoEnterpriseToken) {
  struct Case {
    const char* name;
    bool ghHoldsPublic;  // gh is logged in to github.com too
  };
  const Case cases[] = {{"gh holds both", true}, {"gh holds the enterprise server only", false}};
  FakeGitHub api;
  api.addRepo("o", "r");
  api.addUser({.login = "octocat"});
  api.addToken("gho_publicToken111", "octocat");
  api.addPull("o", "r", {.title = "Public pull", .head = "feature"});
  usePublicHost("github.com", "github", api.apiURL(), "o/r");
  const std::string creds = useGitStore();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTool gh(env, "gh");
    gh.recordEnv({"GH_HOST"});
    gh.on({"--version"}, "", 1);
    if (c.ghHoldsPublic) {
      gh.on({"auth", "token", "--hostname", "github.com"}, "gho_publicToken111\n");
      gh.on({"auth", "status", "--hostname", "github.com"},
            "github.com\n  ✓ Logged in to github.com account octocat (keyring)\n");
    } else {
      gh.on({"auth", "token", "--hostname", "github.com"}, "", 1, "no oauth token found for github.com\n");
      gh.on({"auth", "status", "--hostname", "github.com"}, "", 1,
            "You are not logged into any accounts on github.com\n");
    }
    // What gh answers for the server its inherited GH_HOST names.
    gh.on({"auth", "token"}, "ghe_enterpriseToken999\n");
    gh.on({"auth", "status"}, "ghe.example.com\n  ✓ Logged in to ghe.example.com account entuser (keyring)\n");

    auto from = api.requests().size();
    auto r = kov({"pr", "list"}, "", {"GH_HOST=ghe.example.com"});
    if (c.ghHoldsPublic) {
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(has(r.out, "Public pull")) << r.out;
    } else {
      EXPECT_EQ(r.exitCode, 1) << r.out;
      EXPECT_TRUE(has(r.err, "not authenticated with github.com")) << r.err;
    }
    auto calls = gh.calls();
    ASSERT_FALSE(calls.empty());
    for (const auto& call : calls) {
      if (call.args == Words{"--version"}) continue;
      EXPECT_TRUE(namesHost(call, "github.com")) << core::Join(call.args, " ");
      EXPECT_EQ(call.env.at("GH_HOST"), "github.com") << core::Join(call.args, " ");
    }
    auto reqs = api.requests();
    for (auto i = from; i < reqs.size(); ++i) {
      EXPECT_FALSE(has(reqs[i].header("Authorization"), "ghe_enterpriseToken999")) << reqs[i].path;
      EXPECT_EQ(reqs[i].header("Authorization"), "Bearer gho_publicToken111") << reqs[i].path;
    }
    EXPECT_FALSE(has(ReadFileOrEmpty(creds), "ghe_enterpriseToken999"));
    EXPECT_FALSE(has(authFile(), "ghe_enterpriseToken999"));
    EXPECT_FALSE(has(r.out + r.err, "ghe_enterpriseToken999"));
  }
}

// A gitlab.com login through glab's web login while the user's GITLAB_HOST
// names a company server glab is logged in to: the login, the user and the
// token are glab's for gitlab.com, and the company token is never stored
// nor sent.
TEST_F(PlatformTools, GlabWebLoginNamesGitLabAndTakesItsToken) {
  FakeGitLab api;
  api.addProject("group/proj");
  api.addUser({.username = "gluser"});
  api.addToken("glpat-publicToken1", "gluser");
  usePublicHost("gitlab.com", "gitlab", api.apiURL(), "group/proj");
  FakeTool glab(env, "glab");
  glab.recordEnv({"GITLAB_HOST", "GL_HOST"});
  glab.on({"auth", "login", "--web", "--hostname", "gitlab.com"}, "Opening gitlab.com in your browser.\n")
      .on({"auth", "status", "-t", "--hostname", "gitlab.com"}, "glpat-publicToken1\n")
      .on({"auth", "status", "--hostname", "gitlab.com"}, "✓ Logged in to gitlab.com as gluser (config.yml)\n")
      // What glab answers for the server its inherited GITLAB_HOST names.
      .on({"auth", "login"}, "Opening gl.corp.test in your browser.\n")
      .on({"auth", "status", "-t"}, "glpat-corpToken999\n")
      .on({"auth", "status"}, "✓ Logged in to gl.corp.test as corpuser (config.yml)\n");

  auto saved = fs::current_path();
  fs::current_path(repoDir());
  Pty pty;
  pid_t pid = SpawnOnPty(pty, {KovBinary(), "auth", "login", "--platform", "gitlab", "--oauth"},
                         {"TERM=xterm", "GITLAB_HOST=https://gl.corp.test", "GL_HOST=https://gl.corp.test"});
  fs::current_path(saved);
  pty.readUntil("Successfully authenticated with GitLab", 30s);
  int code = WaitChild(pid, 30s);
  pty.readFor(200ms);
  const std::string screen = pty.output();
  EXPECT_EQ(code, 0) << screen;
  EXPECT_TRUE(has(screen, "User: gluser")) << screen;

  auto calls = glab.calls();
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& call : calls) {
    EXPECT_TRUE(namesHost(call, "gitlab.com")) << core::Join(call.args, " ");
    EXPECT_EQ(call.env, (std::map<std::string, std::string>{{"GITLAB_HOST", "https://gitlab.com"},
                                                            {"GL_HOST", "https://gitlab.com"}}));
  }
  EXPECT_TRUE(has(authFile(), "glpat-publicToken1"));
  EXPECT_FALSE(has(authFile(), "glpat-corpToken999"));
  EXPECT_FALSE(has(authFile(), "corpuser"));
  for (const auto& req : api.requests()) EXPECT_FALSE(has(req.header("PRIVATE-TOKEN") + req.header("Authorization"), "glpat-corpToken999"));
}

// `auth accounts` tries a token variable on the one host it serves (the
// public host, or the one GH_HOST names), never on every configured host of
// its platform.
TEST_F(PlatformTools, AccountsTryATokenVariableOnlyWhereItServes) {
  FakeGitHub publicAPI, second;
  for (auto* fake : {&publicAPI, &second}) {
    fake->addUser({.login = "envuser"});
    fake->addToken("ghp_envToken12345", "envuser");
  }
  const std::string secondHost = second.server().hostPort();
  env.writeFile("config/config.yaml", "platforms:\n  - host: github.com\n    type: github\n    api_url: " +
                                          publicAPI.apiURL() + "\n  - host: " + secondHost +
                                          "\n    type: github\n    api_url: " + second.apiURL() + "\n");
  struct Case {
    const char* name;
    Words vars;
    std::string served;
    FakeGitHub* reached;
    FakeGitHub* untouched;
  };
  const Case cases[] = {
      {"the public host", {"GITHUB_TOKEN=ghp_envToken12345"}, "github.com", &publicAPI, &second},
      {"the host GH_HOST names", {"GH_TOKEN=ghp_envToken12345", "GH_HOST=" + secondHost}, secondHost, &second,
       &publicAPI},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fromReached = c.reached->requests().size(), fromUntouched = c.untouched->requests().size();
    RunOptions o;
    o.cwd = env.root();
    o.extraEnv = c.vars;
    auto r = RunKov({"auth", "accounts", "-v"}, o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string variable = c.vars[0].substr(0, c.vars[0].find('='));
    // Valid: the platform takes the token, whatever login it names.
    EXPECT_EQ(r.out, "Configured Accounts:\n\n  " + c.served + "\n    ★ " + variable + " (active) [env:" + variable +
                         "]\n\n" +
                         "To switch accounts: kov auth switch --host <host> --account <user>\n"
                         "To add an account: kov auth login\n");
    EXPECT_GT(c.reached->requests().size(), fromReached);
    EXPECT_EQ(c.untouched->requests().size(), fromUntouched) << "a token went to a host it does not serve";
  }
}

// A tool that prints without end is stopped at the output limit: a read
// falls back to the API, a command with no other way fails naming the
// tool; kov's memory stays small either way.
TEST_F(PlatformTools, AToolThatPrintsWithoutEndIsStopped) {
  FakeGitea gt;
  useGitea(gt);
  gt.addToken("tok-alice", "alice");
  gt.addPull("alice", "repo", {.title = "From the API", .head = "fix", .author = "alice"});
  env.writeScript("tea", "#!/bin/sh\ncase \"$1\" in\n"
                         "  --version) echo 'tea version Version: 0.9.2'; exit 0 ;;\n"
                         "  logins) printf -- '- name: work\\n  url: http://" + host() +
                         "\\n  token: tok-alice\\n  default: true\\n'; exit 0 ;;\n"
                         "  pulls) exec yes '{\"number\": 1, \"title\": \"flood\"}' ;;\n"
                         "esac\nexit 1\n");
  RunOptions o;
  o.cwd = repoDir();
  o.extraEnv = {"KOV_TOKEN=tok-alice"};
  auto r = RunKov({"pr", "list", "-p=false"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "From the API")) << r.out;
  EXPECT_FALSE(has(r.out + r.err, "flood"));
  if (kMaxFloodRSSKiB) EXPECT_LT(r.maxRSSKiB, kMaxFloodRSSKiB);
}

TEST_F(PlatformTools, AFloodWithoutAnotherWayFailsNamingTheTool) {
  FakeGitHub api;
  useGitHub(api);
  api.addToken("ghp_stored", "octocat");
  storeAccount("octocat", "ghp_stored", "github");
  struct Case {
    const char* name;
    std::string flood;
  };
  const Case cases[] = {{"on standard output", "exec yes '{\"number\": 3}'"},
                        {"on standard error", "exec yes 'warning: slow' >&2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.writeScript("gh", "#!/bin/sh\ncase \"$1\" in\n  --version) echo 'gh version 2.40.0'; exit 0 ;;\n"
                          "  project) " + c.flood + " ;;\nesac\nexit 1\n");
    RunOptions o;
    o.cwd = repoDir();
    auto r = RunKov({"project", "board", "3"}, o);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(has(r.err, "exec: \"gh\": output exceeds 32 MiB")) << r.err.substr(0, 2000);
    EXPECT_LT(r.err.size(), 4096u) << "the flood reached the screen";
    EXPECT_EQ(r.out, "");
    if (kMaxFloodRSSKiB) EXPECT_LT(r.maxRSSKiB, kMaxFloodRSSKiB);
  }
}

// gh, glab and tea that never answer, with several hosts of each platform
// known: `auth accounts` asks each tool once (its first question runs into
// the deadline, nothing more is asked of it) and lists what it can.
TEST_F(PlatformTools, AccountsAskAToolThatNeverAnswersOnce) {
  env.writeFile("config/config.yaml",
                "platforms:\n  - host: ghe.example.test\n    type: github\n  - host: gl.example.test\n    type: gitlab\n"
                "  - host: tea.example.test\n    type: gitea\n");
  std::vector<std::unique_ptr<FakeTool>> tools;
  for (const char* name : {"gh", "glab", "tea"}) {
    tools.push_back(std::make_unique<FakeTool>(env, name));
    tools.back()->sleep(std::chrono::seconds(600));
  }
  RunOptions o;
  o.cwd = env.root();
  o.timeout = 110s;
  auto r = RunKov({"auth", "accounts"}, o);
  EXPECT_FALSE(r.timedOut);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "No accounts configured.\n\nTo add an account, run: kov auth login\n");
  for (const auto& tool : tools) {
    auto calls = tool->calls();
    EXPECT_EQ(calls.size(), 1u) << tool->path();
  }
}

}  // namespace
}  // namespace kov::testing
