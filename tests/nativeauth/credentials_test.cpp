/*
 * Tests how credential sources are found and read. ParseCredentialHelper classifies a
 * credential.helper value, DetectCredentialHelper picks the first token-capable helper from git's
 * configuration, and the gh, glab and tea lookups run those tools to get a host's token or user.
 * Each test builds a TempEnv and, where a tool is needed, a FakeTool that answers scripted
 * argument lists and records each call's arguments and chosen environment variables. Tokens and
 * users must come only from a report or login for the exact host asked about, whatever host the
 * environment names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "nativeauth/nativeauth.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"
#include "tools/tools.hpp"

namespace kov::nativeauth {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Args = std::vector<std::string>;

// --- git's credential helpers ---

struct HelperCase {
  // The raw credential.helper value as git would hold it.
  std::string value;
  std::optional<CredentialHelperInfo> withoutGCM;  // Git Credential Manager not installed
  std::optional<bool> tokensWithGCM;               // SupportsTokens once it is (unchanged when absent)
};

TEST(CredentialHelper, Classification) {
  TempEnv env;
  env.set("PATH", env.binDir());  // nothing but what the test puts there
  // The Git Credential Manager entry: its SupportsTokens starts false, and with() fills in the
  // command each case expects.
  const CredentialHelperInfo gcm{CredentialHelperGCM, "Git Credential Manager", "", false};
  auto with = [](CredentialHelperInfo info, std::string command) {
    info.Command = std::move(command);
    return info;
  };
  // Plain helpers keep their first word as both name and command, with blanks and arguments
  // dropped, while a full path stays whole. A "!" command that runs a known manager still counts
  // as GCM, and empty or blank values give no helper.
  const std::vector<HelperCase> cases = {
      {"store", CredentialHelperInfo{CredentialHelperGit, "store", "store", true}, {}},
      {"  cache --timeout=3600 ", CredentialHelperInfo{CredentialHelperGit, "cache", "cache", true}, {}},
      {"/usr/lib/git-core/git-credential-libsecret",
       CredentialHelperInfo{CredentialHelperGit, "/usr/lib/git-core/git-credential-libsecret",
                            "/usr/lib/git-core/git-credential-libsecret", true},
       {}},
      // The keychain helper holds tokens only on macOS.
      {"osxkeychain", CredentialHelperInfo{CredentialHelperOSXKeychain, "macOS Keychain", "osxkeychain", false}, {}},
      {"manager", with(gcm, "manager"), true},
      {"git-credential-manager", with(gcm, "git-credential-manager"), true},
      {"git-credential-manager-core --no-ui", with(gcm, "git-credential-manager-core"), true},
      {"!/usr/local/bin/git-credential-manager-core get", with(gcm, "/usr/local/bin/git-credential-manager-core get"),
       true},
      {"! /sdk/bin/gcloud-gcloud.sh --account=me",
       CredentialHelperInfo{CredentialHelperGCM, "GCM (Google Cloud)", "/sdk/bin/gcloud-gcloud.sh --account=me", false},
       true},
      // Any other shell command cannot be trusted with the program's tokens;
      // its command keeps the text after "!" as written.
      {"!f() { echo password=x; }; f",
       CredentialHelperInfo{CredentialHelperGit, "Git Credential Helper", "f() { echo password=x; }; f", false},
       {}},
      {"! pass-helper", CredentialHelperInfo{CredentialHelperGit, "Git Credential Helper", " pass-helper", false}, {}},
      {"", std::nullopt, {}},
      {"   ", std::nullopt, {}},
  };
  // First pass: no manager is on PATH, so the GCM entries report no token support.
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCredentialHelper(c.value), c.withoutGCM) << c.value;
  }
  // With the fake manager installed, only the entries marked true change; osxkeychain still holds
  // no tokens although its helper now exists.
  env.writeScript("git-credential-manager", "#!/bin/sh\nexit 0\n");
  env.writeScript("git-credential-osxkeychain", "#!/bin/sh\nexit 0\n");
  for (const auto& c : cases) {
    auto info = ParseCredentialHelper(c.value);
    auto want = c.withoutGCM;
    if (want && c.tokensWithGCM) want->SupportsTokens = *c.tokensWithGCM;
    EXPECT_EQ(info, want) << c.value;
  }
  // The older name counts as well.
  std::filesystem::remove(env.binDir() + "/git-credential-manager");
  // With neither name on PATH, the manager cannot hold tokens.
  EXPECT_FALSE(ParseCredentialHelper("manager")->SupportsTokens);
  env.writeScript("git-credential-manager-core", "#!/bin/sh\nexit 0\n");
  EXPECT_TRUE(ParseCredentialHelper("manager")->SupportsTokens);
}

// Moves into a directory for its own lifetime and moves back on destruction, so the working
// directory never outlives the test that set it.
class CurrentDir {
 public:
  explicit CurrentDir(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDir() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

void git(const Args& args) {
  auto out = tools::RunGit(core::Context::Background(), args);
  ASSERT_TRUE(out.ok()) << out.Err.what() << out.Stderr;
}

TEST(CredentialHelper, DetectionReadsGlobalThenLocalConfiguration) {
  TempEnv env;
  // git itself, but no Git Credential Manager from the machine.
  std::filesystem::create_symlink(*process::LookPath("git"), env.binDir() + "/git");
  env.set("PATH", env.binDir());
  std::string repo = env.root() + "/repo";
  std::filesystem::create_directories(repo);
  CurrentDir cd(repo);
  // A repository is needed so that --local configuration has somewhere to go.
  git({"init", "-q", "."});

  EXPECT_EQ(DetectCredentialHelper(), std::nullopt);

  // Helpers that cannot hold tokens are passed over; the local
  // configuration is read after the global one.
  git({"config", "--global", "--add", "credential.helper", "!echo password=x"});
  git({"config", "--global", "--add", "credential.helper", "manager"});
  git({"config", "--local", "--add", "credential.helper", "cache --timeout 60"});
  // The shell command cannot hold tokens and manager has no GCM behind it, so the local cache is
  // the first usable helper.
  EXPECT_EQ(DetectCredentialHelper(), (CredentialHelperInfo{CredentialHelperGit, "cache", "cache", true}));

  git({"config", "--global", "--add", "credential.helper", "store"});
  // store, though added last, is global and so is read before the local cache.
  EXPECT_EQ(DetectCredentialHelper(), (CredentialHelperInfo{CredentialHelperGit, "store", "store", true}));

  env.writeScript("git-credential-manager", "#!/bin/sh\nexit 0\n");
  // Once the manager exists it can hold tokens, and as the earliest usable entry in the global
  // list it wins.
  EXPECT_EQ(DetectCredentialHelper(),
            (CredentialHelperInfo{CredentialHelperGCM, "Git Credential Manager", "manager", true}));
}

// --- gh ---

// Every lookup names its host, the public one included, on the command line
// and as gh's GH_HOST: a GH_HOST the user set for another server never
// decides whose token comes back.
TEST(GH, TokenArgumentsAndOutput) {
  TempEnv env;
  // GH_HOST names another server so the test can see it being overridden.
  env.set("GH_HOST", "ghe.elsewhere.example");
  FakeTool gh(env, "gh");
  gh.recordEnv({"GH_HOST"});
  // The first rule that matches answers.
  gh.on({"auth", "token", "--hostname", "blank.example"}, " \n");
  gh.on({"auth", "token", "--hostname", "none.example"}, "", 1, "no oauth token found\n");
  gh.on({"auth", "token"}, "  gho_secret \n");
  struct Case {
    std::string host, user;
    Args args;
    std::string ghHost;
  };
  // An empty host means github.com, a user adds --user, and a port stays part of the hostname.
  const std::vector<Case> cases = {
      {"", "", {"auth", "token", "--hostname", "github.com"}, "github.com"},
      {"github.com", "", {"auth", "token", "--hostname", "github.com"}, "github.com"},
      {"github.com", "alice", {"auth", "token", "--hostname", "github.com", "--user", "alice"}, "github.com"},
      {"ghe.example.com", "", {"auth", "token", "--hostname", "ghe.example.com"}, "ghe.example.com"},
      {"ghe.example.com:8443", "bob", {"auth", "token", "--hostname", "ghe.example.com:8443", "--user", "bob"},
       "ghe.example.com:8443"},
  };
  for (const auto& c : cases) {
    auto token = GetGHAuthTokenForHost(c.host, c.user);
    ASSERT_TRUE(token) << token.err().what();
    // The blanks around gh's answer are trimmed.
    EXPECT_EQ(*token, "gho_secret");
    EXPECT_EQ(gh.calls().back().args, c.args) << c.host << " " << c.user;
    EXPECT_EQ(gh.calls().back().env, (std::map<std::string, std::string>{{"GH_HOST", c.ghHost}})) << c.host;
  }

  // Output of only blanks gives an empty token, not an error.
  EXPECT_EQ(*GetGHAuthTokenForHost("blank.example", ""), "");
  // A failing gh is reported by its exit status; its standard error text is left out.
  EXPECT_EQ(GetGHAuthTokenForHost("none.example", "").err().what(), "failed to get token from gh CLI: exit status 1");
}

TEST(GH, MissingTool) {
  TempEnv env;
  // With gh nowhere on the search path, the error is exec-style and names the tool.
  EXPECT_EQ(GetGHAuthTokenForHost("", "").err().what(),
            "failed to get token from gh CLI: exec: \"gh\": executable file not found in $PATH");
  EXPECT_EQ(GetGHCurrentUser("").err().what(),
            "failed to get user from gh CLI: exec: \"gh\": executable file not found in $PATH");
}

TEST(GH, CurrentUserFromAuthStatus) {
  TempEnv env;
  env.set("GH_HOST", "ghe.elsewhere.example");
  FakeTool gh(env, "gh");
  gh.recordEnv({"GH_HOST"});
  // gh writes its report to standard error.
  gh.on({"auth", "status", "--hostname", "empty.example"}, "You are not logged into any GitHub hosts.\n");
  gh.on({"auth", "status", "--hostname", "fail.example"}, "", 1);
  // The failed keyring line is passed over, and the logged-in line yields carol despite the
  // doubled blanks around the name.
  gh.on({"auth", "status", "--hostname", "ghe.example.com"}, "",
        0,
        "ghe.example.com\n"
        "  X Failed to log in to ghe.example.com account (keyring)\n"
        "  ✓ Logged in to ghe.example.com account  carol  (/home/c/.config/gh/hosts.yml)\n"
        "  - Active account: true\n");
  // A report about another server is never taken for the host asked about.
  gh.on({"auth", "status", "--hostname", "mixed.example"}, "",
        0, "ghe.elsewhere.example\n  ✓ Logged in to ghe.elsewhere.example account mallory (keyring)\n");
  // The catch-all answers for github.com, which the lookup names explicitly.
  gh.on({"auth", "status"}, "github.com\n  ✓ Logged in to github.com account alice (keyring)\n");
  EXPECT_EQ(*GetGHCurrentUser("github.com"), "alice");
  EXPECT_EQ(gh.calls().back().args, (Args{"auth", "status", "--hostname", "github.com"}));
  EXPECT_EQ(gh.calls().back().env.at("GH_HOST"), "github.com");
  // An empty host is asked about as github.com.
  EXPECT_EQ(*GetGHCurrentUser(""), "alice");
  EXPECT_EQ(*GetGHCurrentUser("ghe.example.com"), "carol");
  EXPECT_EQ(gh.calls().back().args, (Args{"auth", "status", "--hostname", "ghe.example.com"}));
  EXPECT_EQ(gh.calls().back().env.at("GH_HOST"), "ghe.example.com");

  EXPECT_EQ(GetGHCurrentUser("empty.example").err().what(), "no authenticated GitHub user found for host empty.example");
  EXPECT_EQ(GetGHCurrentUser("mixed.example").err().what(), "no authenticated GitHub user found for host mixed.example");
  EXPECT_EQ(GetGHCurrentUser("fail.example").err().what(), "failed to get user from gh CLI: exit status 1");
}

// The users of a gh report: those of the host asked about, in order.
TEST(GH, StatusUsersOfTheHostOnly) {
  // Each line is judged by the host it names, case-insensitively, not by the heading above it. So
  // d counts for github.com although it is listed under ghe.example.com, while the line with "as
  // someone" and the line with no account name give nobody.
  const std::string report =
      "github.com\n  ✓ Logged in to github.com account a (keyring)\n  ✓ Logged in to github.com account b (GH_TOKEN)\n"
      "ghe.example.com\n  ✓ Logged in to ghe.example.com account c (keyring)\n"
      "  ✓ Logged in to GitHub.com account d (keyring)\n  ✓ Logged in to github.com as someone\n"
      "  ✓ Logged in to github.com account (keyring)\n";
  struct Case {
    std::string host;
    Args users;
  };
  const Case cases[] = {
      {"github.com", {"a", "b", "d"}},
      {"", {"a", "b", "d"}},
      {"ghe.example.com", {"c"}},
      {"ghe.example.com:8443", {}},
      {"other.example", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(GHStatusUsers(report, c.host), c.users) << c.host;
  EXPECT_TRUE(GHStatusUsers("", "github.com").empty());
}

// --- glab ---

TEST(Glab, TokenAndUser) {
  TempEnv env;
  // Both of glab's host variables name another server so their replacement can be seen.
  env.set("GITLAB_HOST", "https://gl.corp.test");
  env.set("GL_HOST", "https://gl.corp.test");
  FakeTool glab(env, "glab");
  glab.recordEnv({"GITLAB_HOST", "GL_HOST"});
  // This prefix rule answers every token lookup, whatever host follows -t.
  glab.on({"auth", "status", "-t"}, "glpat-secret\n");
  // The USERNAME form is read too, with blanks trimmed and case kept.
  glab.on({"auth", "status", "--hostname", "caps.example"}, "caps.example\n  USERNAME:  Carol \n");
  glab.on({"auth", "status", "--hostname", "twice.example"},
          "x as y as z\n  ✓ Logged in to twice.example as dave (/home/d/.config/glab-cli/config.yml)\n");
  // A report without any login line gives no user.
  glab.on({"auth", "status", "--hostname", "none.example"}, "✓ API calls made to none.example\n");
  // A login to another server is never taken for the host asked about.
  glab.on({"auth", "status", "--hostname", "mixed.example"}, "✓ Logged in to gl.corp.test as mallory (config.yml)\n");
  glab.on({"auth", "status", "--hostname", "fail.example"}, "", 1, "not logged in\n");
  // The default report arrives on standard error and is still parsed.
  glab.on({"auth", "status"}, "", 0, "gitlab.com\n  ✓ Logged in to gitlab.com as erin (/home/e/config.yml)\n");

  struct Case {
    std::string host, named;
  };
  const Case cases[] = {{"", "gitlab.com"}, {"gitlab.com", "gitlab.com"}, {"gitlab.example.com", "gitlab.example.com"}};
  for (const auto& c : cases) {
    EXPECT_EQ(*GetGlabAuthToken(c.host), "glpat-secret");
    EXPECT_EQ(glab.calls().back().args, (Args{"auth", "status", "-t", "--hostname", c.named})) << c.host;
    EXPECT_EQ(glab.calls().back().env, (std::map<std::string, std::string>{{"GITLAB_HOST", "https://" + c.named},
                                                                           {"GL_HOST", "https://" + c.named}}))
        << c.host;
  }

  EXPECT_EQ(*GetGlabCurrentUser("gitlab.com"), "erin");
  EXPECT_EQ(glab.calls().back().args, (Args{"auth", "status", "--hostname", "gitlab.com"}));
  EXPECT_EQ(glab.calls().back().env.at("GITLAB_HOST"), "https://gitlab.com");
  EXPECT_EQ(*GetGlabCurrentUser("caps.example"), "Carol");
  // A line with " as " twice is no report of a login.
  EXPECT_EQ(*GetGlabCurrentUser("twice.example"), "dave");
  EXPECT_EQ(GetGlabCurrentUser("none.example").err().what(), "no authenticated GitLab user found for host none.example");
  EXPECT_EQ(GetGlabCurrentUser("mixed.example").err().what(),
            "no authenticated GitLab user found for host mixed.example");
  EXPECT_EQ(GetGlabCurrentUser("fail.example").err().what(), "failed to get user from glab CLI: exit status 1");

  // A second fake glab that answers every call with status 2 takes over for the failing token
  // lookup.
  FakeTool failing(env, "glab");
  failing.otherwise("", 2);
  EXPECT_EQ(GetGlabAuthToken("fail.example").err().what(), "failed to get token from glab CLI: exit status 2");
}

// --- tea ---

TEST(Tea, TokenOfTheLoginForExactlyThatHost) {
  TempEnv env;
  FakeTool tea(env, "tea");
  tea.on({"--version"}, "tea version Version: 0.9.2\n");
  // The logins are a default one for another server, one whose URL only starts with the wanted
  // host, one with an empty token, and two for the wanted host; the first of those two is written
  // without a scheme and with a trailing slash.
  tea.on({"logins", "list", "-o", "yaml"}, R"(- name: default-elsewhere
  url: https://other.example
  token: tok-default
  default: true
- name: lookalike
  url: https://gitea.example.com.evil.example
  token: tok-evil
- name: no-token
  url: https://gitea.example.com
  token: ""
- name: first
  url: gitea.example.com/
  token: tok-first
- name: second
  url: https://gitea.example.com
  token: tok-second
)");
  struct Case {
    std::string host, login;
    std::optional<std::string> token;
  };
  // Hosts are compared after reducing a URL to its host, so a repository URL finds the same login.
  // With no login named, the first matching login that has a token answers; a named login must
  // itself match the host and hold a token.
  const std::vector<Case> cases = {
      {"gitea.example.com", "", "tok-first"},
      {"https://gitea.example.com/owner/repo.git", "", "tok-first"},
      {"gitea.example.com", "second", "tok-second"},
      {"gitea.example.com", "no-token", std::nullopt},
      {"other.example", "", "tok-default"},
      // The default login never stands in for another host, and a part of a
      // host is no match.
      {"unknown.example", "", std::nullopt},
      {"example.com", "", std::nullopt},
      {"gitea.example.com", "default-elsewhere", std::nullopt},
      // Nor does an empty host match every login.
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto token = GetTeaAuthTokenForLogin(c.host, c.login);
    if (c.token) {
      ASSERT_TRUE(token) << c.host << " " << c.login << ": " << token.err().what();
      EXPECT_EQ(*token, *c.token) << c.host << " " << c.login;
    } else {
      ASSERT_FALSE(token) << c.host << " " << c.login << " gave " << *token;
      // Every miss gives the same message, naming the host as it was asked.
      EXPECT_EQ(token.err().what(), "no matching tea login found for host " + c.host);
    }
  }
  // With no login named, this picks the first match, as above.
  EXPECT_EQ(*GetTeaAuthToken("gitea.example.com"), "tok-first");

  FakeTool failing(env, "tea");
  failing.otherwise("", 1);
  // A failing login listing is reported by its exit status.
  EXPECT_EQ(GetTeaAuthToken("gitea.example.com").err().what(), "failed to get logins from tea CLI: exit status 1");
}

}  // namespace
}  // namespace kov::nativeauth
