// How the built kov finds the credential it connects with, seen from the
// outside: which credential reaches the platform, which sources were asked
// at all (a recording git in front of the real one, a fake gh, a recording
// git credential helper), what the terminal UI runs before its first menu,
// and tokens that would write into the request.
#include <filesystem>
#include <memory>

#include "e2e/tui_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

namespace fs = std::filesystem;

class CredentialSearch : public TerminalUITest {
 protected:
  void SetUp() override {
    useGitHub(gh);
    // git as kov runs it: each call recorded (when kov runs it), then the
    // real git.
    std::string realGit = fs::exists("/usr/bin/git") ? "/usr/bin/git" : "/bin/git";
    env.writeScript("git", "#!/bin/sh\n"
                           "if [ -n \"$GIT_CALL_LOG\" ]; then printf '%s\\n' \"$*\" >> \"$GIT_CALL_LOG\"; fi\n"
                           "exec " + realGit + " \"$@\"\n");
    // git's credential helper: records each request and answers with one
    // password.
    helper_ = env.writeScript("git-credential-recorder",
                              "#!/bin/sh\n"
                              "{ echo \"$1\"; cat; } >> \"$HOME/helper-calls\"\n"
                              "[ \"$1\" = get ] && printf 'password=%s\\n' \"$(cat \"$HOME/helper-answer\")\"\n"
                              "exit 0\n");
    helperAnswer("ghp_from_git");
    (void)Git({"config", "--global", "credential.helper", helper_});
    ghToken("gho_from_gh");
  }

  // gh answers `auth token` with token (empty: fails) and nothing else, so
  // kov never works through it.
  void ghToken(const std::string& token) {
    tool = std::make_unique<FakeTool>(env, "gh");
    if (token.empty()) {
      tool->on({"auth", "token"}, "", 1, "no oauth token found\n");
    } else {
      tool->on({"auth", "token"}, token + "\n");
    }
    tool->otherwise("", 1, "unknown command\n");
  }

  void helperAnswer(const std::string& password) { env.writeFile("home/helper-answer", password); }

  RunResult run(const Words& args, const Words& extraEnv = {}) {
    Words e = extraEnv;
    e.push_back("GIT_CALL_LOG=" + gitLog());
    return kov(args, "", e);
  }

  std::string gitLog() const { return env.root() + "/git-calls"; }
  Words gitCalls() const {
    std::string text = ReadFileOrEmpty(gitLog());
    return text.empty() ? Words{} : core::Split(std::string(core::TrimRight(text, "\n")), "\n");
  }
  // The calls whose words hold part.
  Words gitCallsWith(const std::string& part) const {
    Words out;
    for (const auto& c : gitCalls()) {
      if (has(c, part)) out.push_back(c);
    }
    return out;
  }
  std::string helperCalls() const { return ReadFileOrEmpty(env.home() + "/helper-calls"); }
  // gh's calls, as "word word ...".
  Words ghCalls() const {
    Words out;
    for (const auto& c : tool->calls()) out.push_back(core::Join(c.args, " "));
    return out;
  }
  // gh's token lookups.
  Words ghTokenAsks() const {
    Words out;
    for (const auto& call : ghCalls()) {
      if (call.starts_with("auth")) out.push_back(call);
    }
    return out;
  }
  // The Authorization header of each request since the mark.
  Words authorizations() const {
    Words out;
    auto all = gh.requests();
    for (std::size_t i = mark_; i < all.size(); ++i) out.push_back(all[i].header("Authorization"));
    return out;
  }
  // Forgets what earlier runs left: requests, calls, the account file.
  void fresh() {
    mark_ = gh.requests().size();
    fs::remove(gitLog());
    fs::remove(env.home() + "/helper-calls");
    fs::remove(env.root() + "/fake-tools/gh/calls");
    fs::remove(env.dataDir() + "/auth.yml");
  }

  FakeGitHub gh;
  std::unique_ptr<FakeTool> tool;
  std::string helper_;
  std::size_t mark_ = 0;
};

TEST_F(CredentialSearch, TheFirstCredentialThatValidatesEndsTheSearch) {
  gh.addUser({.login = "alice"});
  gh.addUser({.login = "mallory"});
  gh.addPull("o", "r", {.title = "Fix the thing", .head = "fix"});
  gh.addToken("ghp_env", "octocat");
  gh.addToken("ghp_stored", "alice");
  gh.addToken("gho_from_gh", "mallory");
  gh.addToken("ghp_from_git", "alice");
  struct Case {
    const char* name;
    Words args;
    Words vars;
    std::string storedToken;  // alice's, the active account; empty: none stored
    Words authorizations;     // what reached the platform, in order
    std::size_t ghTokenAsks;  // each for alice alone
    std::size_t fills;        // git credential fill runs, each for alice alone
  };
  const Case cases[] = {
      {"a valid environment token", {"pr", "list"}, {"GITHUB_TOKEN=ghp_env"}, "",
       {"Bearer ghp_env", "Bearer ghp_env"}, 0, 0},
      {"an environment token that fails and a stored token that validates", {"pr", "list"},
       {"GITHUB_TOKEN=ghp_revoked"}, "ghp_stored", {"Bearer ghp_stored", "Bearer ghp_stored"}, 0, 0},
      {"the selected account matched only by git's helper", {"pr", "list", "--account", "alice"},
       {"GITHUB_TOKEN=ghp_env"}, "ghp_expired",
       // alice's stored token, gh's (mallory's), then git's for alice.
       {"Bearer ghp_expired", "Bearer gho_from_gh", "Bearer ghp_from_git", "Bearer ghp_from_git"}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    if (!c.storedToken.empty()) storeAccount("alice", c.storedToken, "github");
    auto r = run(c.args, c.vars);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Fix the thing")) << r.out;
    EXPECT_EQ(authorizations(), c.authorizations);
    // gh is asked for a token only while nothing before it validated.
    auto asks = ghTokenAsks();
    EXPECT_EQ(asks.size(), c.ghTokenAsks) << core::Join(asks, "\n");
    for (const auto& a : asks) EXPECT_TRUE(has(a, "--user alice")) << a;
    // Git's helpers are neither looked for nor asked before they are needed.
    EXPECT_EQ(gitCallsWith("credential fill").size(), c.fills) << core::Join(gitCalls(), "\n");
    if (c.fills == 0) {
      EXPECT_EQ(gitCallsWith("credential.helper"), Words{});
      EXPECT_EQ(helperCalls(), "");
    } else {
      EXPECT_EQ(helperCalls(), "get\nprotocol=https\nhost=" + host() + "\nusername=alice\n");
    }
    // The remotes were listed once.
    EXPECT_EQ(gitCallsWith("remote -v").size(), 1u) << core::Join(gitCalls(), "\n");
  }
}

TEST_F(CredentialSearch, NothingValidatingEndsWithTheSameError) {
  gh.addToken("ghp_someone_else", "octocat");
  helperAnswer("ghp_bad_git");
  auto r = run({"pr", "list"}, {"GITHUB_TOKEN=ghp_revoked"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(errorText(r.err), "not authenticated with " + host() + ". Use 'kov auth login --host " + host() +
                                        "' or ensure your git credentials are set up"))
      << r.err;
  // Every source was asked: the environment, gh, and git's helper.
  auto sentTokens = authorizations();
  for (const char* token : {"Bearer ghp_revoked", "Bearer gho_from_gh", "Bearer ghp_bad_git"}) {
    EXPECT_NE(std::find(sentTokens.begin(), sentTokens.end(), token), sentTokens.end()) << token;
  }
  for (const auto& a : sentTokens) EXPECT_NE(a, "Bearer ghp_someone_else");
  EXPECT_FALSE(gitCallsWith("credential fill").empty());
}

TEST_F(CredentialSearch, ATokenWithAControlCharacterIsRefusedAndNothingSent) {
  const std::string injected = "tok\r\nX-Injected: yes";
  struct Case {
    const char* name;
    Words vars;
    std::string storedToken;  // as written in the account file
    std::string ghAnswer, gitAnswer;
    std::string source;
  };
  const Case cases[] = {
      {"the environment", {"GITHUB_TOKEN=" + injected}, "", "", "", "GITHUB_TOKEN"},
      {"the account store", {}, "\"tok\\r\\nX-Injected: yes\"", "", "",
       "the account store (account alice on " + host() + ")"},
      {"gh", {}, "", injected, "", "gh"},
      // git itself refuses a line break in a helper's answer; other control
      // characters pass through it.
      {"git's credential helper", {}, "", "", "tok\x01X-Injected: yes", "git's credential helper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    if (!c.storedToken.empty()) storeAccount("alice", c.storedToken, "github");
    ghToken(c.ghAnswer);
    helperAnswer(c.gitAnswer);
    auto r = run({"pr", "list"}, c.vars);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(errorText(r.err), "refusing the token from " + c.source + ": it contains a control character"))
        << r.err;
    EXPECT_FALSE(has(r.err, "X-Injected")) << r.err;
    EXPECT_EQ(authorizations(), Words{}) << core::Join(sent(gh), "\n");
  }
}

TEST_F(CredentialSearch, TheCredentialHelperNeverAnswersATokenWithAControlCharacter) {
  struct Case {
    const char* name;
    std::string auth;
    Words vars;
  };
  const Case cases[] = {
      {"a stored token",
       "hosts:\n  github.com:\n    token: \"ghp_a\\x01b\"\n    user: alice\n    platform: github\n"
       "activeaccounts:\n  github.com: alice\n",
       {}},
      {"an environment token", "hosts: {}\n", {"GITHUB_TOKEN=ghp_b\x1bX"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.writeFile("data/auth.yml", c.auth, 0600);
    RunOptions o;
    o.input = "protocol=https\nhost=github.com\n\n";
    o.extraEnv = c.vars;
    auto r = RunKov({"auth", "git-credential", "get"}, o);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.exitCode, 0);
  }
}

TEST_F(CredentialSearch, TheTerminalUIRunsOnlyItsStartUpBeforeTheFirstMenu) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  gh.addToken("ghp_env", "octocat");
  auto s = start({}, {"GITHUB_TOKEN=ghp_env", "GIT_CALL_LOG=" + gitLog()});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  // Detection read the remotes once and the connection checked the
  // environment's token; no tool, helper or other git run.
  EXPECT_EQ(gitCalls().size(), 1u) << core::Join(gitCalls(), "\n");
  EXPECT_EQ(gitCallsWith("remote -v").size(), 1u);
  EXPECT_EQ(helperCalls(), "");
  for (const auto& call : ghCalls()) EXPECT_FALSE(call.starts_with("auth")) << call;
  EXPECT_EQ(authorizations(), (Words{"Bearer ghp_env"}));
  s->keys({"C-c"});
  expectLeftCleanly(*s, 0);
}

}  // namespace
}  // namespace kov::testing
