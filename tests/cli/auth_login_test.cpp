// The login's pieces in-process: the credential checks against a fake
// server (shape first, then the host's configured API), the terminal side
// of the dialogue (what is trimmed and what is not), and `auth login
// --oauth` through the device flow against a fake GitHub.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "authflow/authflow.hpp"
#include "authstore/auth_store.hpp"
#include "cli/auth.hpp"
#include "cli/cli.hpp"
#include "core/base64.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "executor/auth.hpp"
#include "logger/logger.hpp"
#include "support/fake_server.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_env.hpp"
#include "../authflow/seams.hpp"

namespace kov::cli {
namespace {

using testing::FakeServer;
using Strings = std::vector<std::string>;

using kov::testing::JsonReply;
using kov::testing::StdoutCapture;

// A configuration naming the fake as the API of host "forge.test".
class Checks : public ::testing::Test {
 protected:
  // Writes a config whose only platform entry points host forge.test at the fake server's URL plus
  // apiPath, so the checks reach srv.
  void configure(const std::string& type, const std::string& apiPath) {
    env.writeFile("config/config.yaml",
                  "platforms:\n  - host: forge.test\n    type: " + type + "\n    api_url: " + srv.url() + apiPath + "\n");
  }
  testing::TempEnv env;
  FakeServer srv;
};

TEST_F(Checks, TokenShapeIsCheckedBeforeAnyRequest) {
  struct Case {
    std::string platform, token, error;
  };
  // An empty error means the token must pass; otherwise the message only has to contain the
  // expected text, so a prefix such as the short GitHub message also matches the longer one. The
  // Bitbucket pair marks a length boundary: nine digits are refused and ten accepted.
  const std::vector<Case> cases = {
      {"github", "", "token is required"},
      {"github", "abc_123456", "invalid GitHub token format. Expected format: ghp_xxx, gho_xxx, ghu_xxx, or github_pat_xxx"},
      {"github", "ghp", "invalid GitHub token format"},
      {"github", "ghp_x", ""},
      {"github", "github_pat_x", ""},
      {"gitlab", "ghp_123456", "invalid GitLab token format. Expected format: glpat-xxx"},
      {"gitlab", "glpat-1", ""},
      {"bitbucket", "123456789", "invalid Bitbucket app password format"},
      {"bitbucket", "1234567890", ""},
      {"gitea", "x", ""},
      {"forgejo", "any shape", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform + " " + c.token);
    auto err = validateTokenFormat(c.platform, c.token);
    if (!c.error.empty()) {
      ASSERT_TRUE(err);
      EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos) << err.what();
      // Each shape error must be a KOVError of type invalid input, not merely any error.
      auto kov = core::As<errors::KOVError>(err);
      ASSERT_TRUE(kov);
      EXPECT_EQ(kov->Type, errors::ErrorTypeInvalidInput);
    } else {
      EXPECT_FALSE(err) << err.what();
    }
  }
  // Format checks are local: the fake must have received no request at all.
  EXPECT_TRUE(srv.requests().empty());
}

TEST_F(Checks, TokenIsAskedOfTheConfiguredAPI) {
  struct Case {
    std::string platform, apiPath, header, headerValue;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"github", "/api/v3", "Authorization", "Bearer ghp_tok", 200, ""},
      {"github", "/api/v3", "Authorization", "Bearer ghp_tok", 401, "invalid token: authentication failed"},
      {"github", "/api/v3", "Authorization", "Bearer ghp_tok", 403, "token lacks required permissions"},
      {"gitlab", "/api/v4", "PRIVATE-TOKEN", "glpat-tok", 403, "token validation failed: unexpected status code 403"},
      {"gitea", "/api/v1", "Authorization", "token anything", 200, ""},
      {"bitbucket", "/2.0", "Authorization", "Bearer 0123456789", 401, "Verify your Bitbucket token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform + " " + std::to_string(c.status));
    // A fresh fake for each case, so the request count and headers belong to this case alone.
    FakeServer each;
    env.writeFile("config/config.yaml", "platforms:\n  - host: forge.test\n    type: " + c.platform +
                                            "\n    api_url: " + each.url() + c.apiPath + "\n");
    // The user endpoint under the case's API path answers with the case's status: 200 passes, and
    // other statuses map to the platform's own message.
    each.on("GET", c.apiPath + "/user").reply(c.status, "{}");
    // Only the token is passed, taken as the last space-separated word of the expected header,
    // e.g. "Bearer ghp_tok" gives "ghp_tok"; the check must rebuild the same header for its
    // platform.
    auto err = validateTokenAPI(c.platform, "forge.test", core::Split(c.headerValue, " ").back());
    if (c.error.empty()) {
      EXPECT_FALSE(err) << err.what();
    } else {
      ASSERT_TRUE(err);
      EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos) << err.what();
    }
    ASSERT_EQ(each.requests().size(), 1u);
    // GitLab sends the token in PRIVATE-TOKEN, Gitea with a token prefix in Authorization, and
    // GitHub and Bitbucket as a Bearer value.
    EXPECT_EQ(each.requests()[0].header(c.header), c.headerValue);
  }
  // An unknown platform is refused with an exact message.
  auto unsupported = validateTokenAPI("svn", "forge.test", "t");
  ASSERT_TRUE(unsupported);
  EXPECT_EQ(std::string(unsupported.what()), "platform svn is not supported");
}

// A Gitea or Forgejo server configured by its own address (as its adapter
// accepts) is checked through its API all the same.
TEST_F(Checks, GiteaConfiguredByItsServerAddressIsCheckedThroughItsAPI) {
  for (const char* platform : {"gitea", "forgejo"}) {
    // The configured URL may be the bare server address, with or without a trailing slash, or the
    // API path itself; in every case the checks must land on /api/v1/user.
    for (const char* configured : {"", "/", "/api/v1", "/api/v1/"}) {
      SCOPED_TRACE(std::string(platform) + " '" + configured + "'");
      FakeServer each;
      env.writeFile("config/config.yaml", "platforms:\n  - host: forge.test\n    type: " + std::string(platform) +
                                              "\n    api_url: " + each.url() + configured + "\n");
      // Expected twice: once for the token check and once for the password check.
      each.on("GET", "/api/v1/user").reply(200, "{}").times(2);
      EXPECT_FALSE(validateTokenAPI(platform, "forge.test", "tok"));
      EXPECT_FALSE(validatePassword(platform, "forge.test", "dana", "pw"));
    }
  }
}

TEST_F(Checks, PasswordIsCheckedOnlyForGiteaAndForgejo) {
  configure("forgejo", "/api/v1");
  // The replies go in call order: the first check gets 200 and the second gets 401.
  srv.on("GET", "/api/v1/user").sequence({JsonReply(200, nlohmann::json::object()), JsonReply(401, nlohmann::json::object())});
  EXPECT_FALSE(validatePassword("forgejo", "forge.test", "dana", " secret "));
  // The password is sent Basic-encoded with its leading and trailing blanks kept, and the header
  // is compared exactly against a fixed encoded value.
  EXPECT_EQ(srv.requests()[0].header("Authorization"), "Basic " + std::string("ZGFuYTogc2VjcmV0IA=="));
  auto refused = validatePassword("forgejo", "forge.test", "dana", "wrong");
  ASSERT_TRUE(refused);
  EXPECT_NE(std::string(refused.what()).find("invalid username or password"), std::string::npos);

  // Platforms other than Gitea and Forgejo refuse the password path with an exact message.
  auto gitlab = validatePassword("gitlab", "forge.test", "dana", "pw");
  ASSERT_TRUE(gitlab);
  EXPECT_EQ(std::string(gitlab.what()), "username/password authentication for gitlab is not supported");
  // An empty password is reported as missing input rather than as an unsupported platform, so the
  // emptiness check comes before the platform check.
  auto empty = validatePassword("gitlab", "forge.test", "dana", "");
  ASSERT_TRUE(empty);
  EXPECT_NE(std::string(empty.what()).find("username and password are required"), std::string::npos);
}

// --- the terminal side of the dialogue ---

class LoginUI : public ::testing::Test {
 protected:
  LoginUI() {
    // Each prompt records its variant index and answers with reply, so the test can see which
    // prompt type asked.
    factory.askOne = [this](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions&) {
      asked.push_back(p.index());
      a.Text = reply;
      return core::Error();
    };
  }
  Factory factory;
  std::string reply;
  std::vector<std::size_t> asked;
};

TEST_F(LoginUI, PasswordKeepsItsBlanksTokenAndUserAreTrimmed) {
  auto root = NewRootCommand(factory);
  cliAuthUI ui(factory, *root);
  reply = "  pass word \n";
  // The password keeps its surrounding spaces and loses only the trailing newline.
  EXPECT_EQ(*ui.PromptPassword(), "  pass word ");
  reply = " ghp_tok \n";
  // The token loses its blanks and the newline.
  EXPECT_EQ(*ui.PromptToken(), "ghp_tok");
  reply = " dana ";
  EXPECT_EQ(*ui.PromptUser("", false), "dana");
  // Secrets are asked masked.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], 1u);  // prompt::Password
  EXPECT_EQ(asked[1], 1u);
  EXPECT_EQ(asked[2], 0u);  // prompt::Input
}

// --- OAuth through the command line ---

class OAuthLogin : public ::testing::Test {
 protected:
  // seams is built from srv, so srv must be declared before seams; the flows in seams.deps talk to
  // the fake.
  OAuthLogin() : seams(srv) {
    env.set("KOV_GITHUB_OAUTH_CLIENT_ID", "client-123");
    factory.loginFlows = seams.deps;
    // Standard streams count as a terminal, which the OAuth path requires, as
    // RefusedBeforeAnyRequest shows.
    factory.isTerminal = [](int) { return true; };
    // Repository detection always fails, so results do not depend on the directory the tests run
    // in.
    factory.detectCurrentRepository = [] { return core::Result<detect::CurrentRepository>(core::NewError("not a repo")); };
    // Records user@host for each credential sync instead of running it; the other arguments are
    // ignored.
    factory.accounts.syncGitCredential = [this](const std::string& host, const std::string& user, const std::string&,
                                                bool) {
      synced.push_back(user + "@" + host);
      return core::Error();
    };
    // Logs go to a throwaway writer, and the destructor resets the output afterwards.
    logger::SetOutput(std::make_shared<core::StringWriter>());
  }
  ~OAuthLogin() override { logger::SetOutput(nullptr); }
  core::Error run(Strings words) {
    words.insert(words.begin(), "kov");
    // Standard output is redirected to a file under the temp root while Execute runs, then read
    // back into out.
    StdoutCapture capture(env.root() + "/stdout");
    auto err = Execute(words, factory);
    out = capture.text();
    return err;
  }

  testing::TempEnv env;
  FakeServer srv;
  authflow::testing::FlowSeams seams;
  Factory factory;
  Strings synced;
  std::string out;
};

TEST_F(OAuthLogin, DeviceFlowStoresTheGrantedToken) {
  // The device code reply carries the user code that the test later looks for in the flow's
  // output.
  srv.on("POST", "/login/device/code")
      .json(200, {{"device_code", "dev-code"},
                  {"user_code", "ABCD-1234"},
                  {"verification_uri", "https://github.com/login/device"},
                  {"expires_in", 900},
                  {"interval", 5}});
  // The first poll is still pending and the second grants the token, so the flow must keep polling
  // past authorization_pending.
  srv.on("POST", "/login/oauth/access_token")
      .sequence({JsonReply(200, {{"error", "authorization_pending"}}),
                 JsonReply(200, {{"access_token", "gho_granted_token"}, {"token_type", "bearer"}})});
  srv.on("GET", "/user").json(200, {{"login", "octocat"}, {"id", 1}});

  auto err = run({"auth", "login", "--oauth"});
  ASSERT_FALSE(err) << err.what();
  // The user code is written to the seams' output, not to standard output.
  EXPECT_NE(seams.output->str().find("ABCD-1234"), std::string::npos);
  EXPECT_NE(out.find("✓ Successfully authenticated with GitHub\n  Host: github.com\n  User: octocat\n"),
            std::string::npos)
      << out;
  // The granted token itself must never be printed.
  EXPECT_EQ(out.find("gho_granted_token"), std::string::npos);
  auto store = authstore::LoadAuth();
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->GetTokenForUser("github.com", "octocat").value, "gho_granted_token");
  // Exactly one credential sync, for the login and host that /user reported.
  EXPECT_EQ(synced, Strings{"octocat@github.com"});
}

TEST_F(OAuthLogin, RefusedBeforeAnyRequest) {
  // Refused for a platform other than GitHub and GitLab.
  auto gitea = run({"auth", "login", "--oauth", "--platform", "gitea"});
  ASSERT_TRUE(gitea);
  EXPECT_NE(std::string(gitea.what()).find("--oauth is only supported for GitHub and GitLab"), std::string::npos);
  factory.isTerminal = [](int) { return false; };
  auto piped = run({"auth", "login", "--oauth"});
  ASSERT_TRUE(piped);
  EXPECT_NE(std::string(piped.what()).find("OAuth login requires an interactive terminal"), std::string::npos);
  // Neither refusal sent any request to the fake.
  EXPECT_TRUE(srv.requests().empty());
}

}  // namespace
}  // namespace kov::cli

namespace kov::cli {
namespace {

// The guided login for a Gitea server with a user name and password: the
// password is checked against the configured API with its blanks kept,
// exchanged for a token, and only the token is stored.
TEST_F(OAuthLogin, GuidedGiteaLoginExchangesThePasswordForAToken) {
  env.writeFile("config/config.yaml",
                "platforms:\n  - host: forge.test\n    type: gitea\n    api_url: " + srv.url() + "/api/v1\n");
  srv.on("GET", "/api/v1/user").json(200, {{"login", "dana"}, {"id", 7}});
  srv.on("POST", "/api/v1/users/dana/tokens").json(201, {{"name", "kov"}, {"sha1", "gitea-created-token"}});
  // Answers in order: platform, host, method, user name, password with blanks, confirmation; any
  // further question gets an EOF error.
  std::vector<std::string> answers = {"gitea", "forge.test", "username/password", "dana", " s3cret ", "y"};
  std::size_t next = 0;
  factory.askOne = [&](const prompt::Prompt&, prompt::Answer& a, const prompt::AskOptions&) {
    if (next >= answers.size()) return core::NewError("EOF");
    a.Text = answers[next++];
    // Yes is set only for the literal y, which answers the confirmation.
    a.Yes = a.Text == "y";
    return core::Error();
  };
  auto err = run({"auth", "login"});
  ASSERT_FALSE(err) << err.what();
  // All six answers were used, so no question was skipped.
  EXPECT_EQ(next, answers.size());
  auto checks = srv.requestsTo("GET", "/api/v1/user");
  // The password is checked once, with its blanks kept inside the Basic credential.
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].header("Authorization"), "Basic " + core::Base64Encode("dana: s3cret "));
  EXPECT_NE(out.find("Confirm authentication:\n  Platform: Gitea\n  Host: forge.test\n  Auth Method: username/password\n"
                     "  Username: dana\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("✓ Logged in as dana on forge.test"), std::string::npos) << out;
  auto store = authstore::LoadAuth();
  ASSERT_TRUE(store);
  // The stored secret is the token the server created, not the password.
  EXPECT_EQ((*store)->GetTokenForUser("forge.test", "dana").value, "gitea-created-token");
  // The password never appears in the output.
  EXPECT_EQ(out.find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace kov::cli

namespace kov::cli {
namespace {

// The users gh reports for a host, read from `gh auth status`.
TEST(OutsideAccounts, GhStatusLinesGiveTheUsers) {
  struct Case {
    std::string output;
    Strings users;
  };
  const std::vector<Case> cases = {
      {"github.com\n  ✓ Logged in to github.com account octocat (keyring)\n  - Active account: true\n", {"octocat"}},
      {"  ✓ Logged in to github.com account a (keyring)\n  ✓ Logged in to github.com account b (GH_TOKEN)\n",
       {"a", "b"}},
      {"  ✓ Logged in to github.com as someone\n", {}},
      {"  ✓ Logged in to github.com account (keyring)\n", {}},
      {"", {}},
  };
  Factory f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    f.ghAuthStatus = [&](const std::string&) { return core::Result<std::string>(c.output); };
    // Only lines of the form "Logged in to HOST account NAME (" give a user; other phrasings, a
    // missing name and empty output give none.
    EXPECT_EQ(detectGHUsersForHost(f, "github.com"), c.users);
  }
  // A failing gh yields no users rather than an error.
  f.ghAuthStatus = [](const std::string&) { return core::Result<std::string>(core::NewError("exit status 1")); };
  EXPECT_TRUE(detectGHUsersForHost(f, "github.com").empty());
}

// The hosts asked about are canonical: a host variable given as an address
// is its host, asked about once.
TEST(OutsideAccounts, CandidateHostsAreCanonical) {
  testing::TempEnv env;
  env.set("GITLAB_HOST", "https://gl.corp.test/");
  env.set("GL_HOST", "gl.corp.test");
  env.set("GH_HOST", "https://GHE.example.com:8443/x");
  // gitlab.com comes first; both variables name the same host once scheme and slash are stripped,
  // so it is listed only once.
  EXPECT_EQ(candidateHostsForPlatform("gitlab", ""), (Strings{"gitlab.com", "gl.corp.test"}));
  // The host keeps its case and port but loses its scheme and path.
  EXPECT_EQ(candidateHostsForPlatform("github", ""), (Strings{"github.com", "GHE.example.com:8443"}));
  // A given host narrows the candidates to that host alone.
  EXPECT_EQ(candidateHostsForPlatform("github", "GHE.example.com:8443"), (Strings{"GHE.example.com:8443"}));
}

// Token variables: one account per variable and the host it serves, the
// first active; never the other hosts of the platform.
TEST(OutsideAccounts, EnvironmentAccounts) {
  testing::TempEnv env;
  env.set("GITHUB_TOKEN", "ghp_one_token");
  env.set("GH_TOKEN", "ghp_two_token");
  AccountTable table;
  detectEnvAccounts(table, "github.com");
  ASSERT_EQ(table.size(), 1u);
  const auto& list = table.at("github.com");
  ASSERT_EQ(list.size(), 2u);
  // The account's user is the variable's name, and the source records the variable too.
  EXPECT_EQ(list[0].user, "GITHUB_TOKEN");
  // GITHUB_TOKEN is listed first and is the only active account.
  EXPECT_TRUE(list[0].active);
  EXPECT_EQ(list[0].source, "env:GITHUB_TOKEN");
  EXPECT_EQ(list[1].user, "GH_TOKEN");
  EXPECT_FALSE(list[1].active);
  // Run again: nothing is added twice.
  detectEnvAccounts(table, "github.com");
  EXPECT_EQ(table.at("github.com").size(), 2u);
  // A filter outside the candidates admits nothing.
  AccountTable other;
  // A host outside the candidates receives nothing, so the table stays empty.
  detectEnvAccounts(other, "elsewhere.example");
  EXPECT_TRUE(other.empty());

  // GH_HOST moves the variables to its host; a configured host of the
  // platform gets none of them.
  env.writeFile("config/config.yaml", "platforms:\n  - host: ghe.configured.example\n    type: github\n");
  env.set("GH_HOST", "ghe.example.com");
  AccountTable moved;
  detectEnvAccounts(moved, "");
  // Only ghe.example.com receives entries: once GH_HOST is set, github.com and the configured host
  // get none.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved.at("ghe.example.com").size(), 2u);
}

}  // namespace
}  // namespace kov::cli

namespace kov::cli {
namespace {

// `--oauth` for GitLab runs glab's web login and stores what glab then holds.
TEST_F(OAuthLogin, GitLabWebLoginThroughGlab) {
  std::vector<std::string> webLogins;
  // glab's web login is replaced by a recorder; the current user and token are then read from the
  // glab stubs.
  factory.loginFlows.RunGitLabWebLogin = [&](const std::string& host) {
    webLogins.push_back(host);
    return core::Error();
  };
  factory.loginFlows.GlabCurrentUser = [](const std::string&) { return core::Result<std::string>("dana"); };
  factory.loginFlows.GlabAuthToken = [](const std::string&) { return core::Result<std::string>("glpat-web-token"); };
  auto err = run({"auth", "login", "--oauth", "--platform", "gitlab"});
  ASSERT_FALSE(err) << err.what();
  // The web login runs exactly once.
  ASSERT_EQ(webLogins.size(), 1u);
  EXPECT_NE(out.find("✓ Successfully authenticated with GitLab\n  Host: gitlab.com\n  User: dana\n"), std::string::npos)
      << out;
  auto store = authstore::LoadAuth();
  ASSERT_TRUE(store);
  // The stored token is the one glab reported after the web login.
  EXPECT_EQ((*store)->GetTokenForUser("gitlab.com", "dana").value, "glpat-web-token");
  EXPECT_EQ(synced, Strings{"dana@gitlab.com"});
}

}  // namespace
}  // namespace kov::cli
