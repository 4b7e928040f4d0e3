/*
 * Tests the OAuth login flows. The GitHub device flow runs against a FakeServer through FlowSeams,
 * whose deps send every endpoint to that server, record each host asked for and each wait, and
 * move a fake clock only when the flow sleeps. Each test stubs the device-code, token and user
 * endpoints, calls AcquireGitHubOAuthSession, and checks the session or its error text, the
 * recorded sleeps and hosts, and the requests the server saw. GitLab login is tested twice: once
 * through a FakeTool that takes the place of glab, and once through deps whose glab functions are
 * replaced by lambdas.
 */
#include <gtest/gtest.h>

#include "authflow/authflow.hpp"
#include "http/http.hpp"
#include "logger/logger.hpp"
#include "seams.hpp"
#include "support/fake_server.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"
#include "tools/tools.hpp"
#include "url/url.hpp"

namespace kov::authflow {
namespace {

using kov::testing::FakeServer;
using kov::testing::FakeTool;
using kov::testing::JsonReply;
using kov::testing::Reply;
using kov::testing::TempEnv;
using testing::FlowSeams;
using Durations = std::vector<core::Duration>;
using nlohmann::json;

// Builds the 200 JSON reply that carries an OAuth error code. The default code keeps the poll
// going. Other codes such as slow_down, access_denied or expired_token drive the flow's other
// branches with the same reply shape.
Reply pending(const std::string& code = "authorization_pending") {
  return JsonReply(200, {{"error", code}, {"error_description", "details"}});
}

// The device flow against a fake GitHub: the web endpoints and the API.
class DeviceFlow : public ::testing::Test {
 protected:
  // The client identifier is stored with blanks around it, but the request bodies expect
  // client-123, so the flow trims it. seams must stay declared after srv: members are built in
  // declaration order, and FlowSeams reads srv.url() in its constructor.
  DeviceFlow() : seams(srv) { env.set("KOV_GITHUB_OAUTH_CLIENT_ID", " client-123 "); }

  // The default answer gives a 5-second interval and a 900-second lifetime. Tests pass partial
  // objects to reach the defaults and the failure paths. The returned stub lets callers add
  // expectations.
  FakeServer::Stub& deviceCode(json answer = {{"device_code", "dev-code-secret"},
                                              {"user_code", "ABCD-1234"},
                                              {"verification_uri", "https://github.com/login/device"},
                                              {"expires_in", 900},
                                              {"interval", 5}}) {
    return srv.on("POST", "/login/device/code").json(200, answer);
  }
  // The token endpoint gives the replies in order. Tests that pass a single pending reply with
  // times(n) expect that reply on each of n polls.
  FakeServer::Stub& tokens(std::vector<Reply> replies) {
    return srv.on("POST", "/login/oauth/access_token").sequence(std::move(replies));
  }
  static Reply granted() {
    return JsonReply(200, {{"access_token", "gho_granted"}, {"token_type", "bearer"}, {"scope", "repo"}});
  }
  // Gives "<no error>" on success, so an unexpected success shows up as a failed string comparison
  // instead of a call to err() on a good result.
  std::string failure() { return failure(seams); }
  static std::string failure(const FlowSeams& through, const std::string& host = "github.com") {
    auto session = AcquireGitHubOAuthSession(host, through.deps);
    return session ? "<no error>" : session.err().what();
  }

  TempEnv env;
  FakeServer srv;
  FlowSeams seams;
};

TEST_F(DeviceFlow, PollsUntilGrantedAndLooksUpTheUser) {
  deviceCode();
  // Four polls, each one after a wait: 5 seconds before the first, 5 after authorization_pending,
  // then 10 and 15 as each slow_down answer raises the wait.
  tokens({pending(), pending("slow_down"), pending("slow_down"), granted()}).times(4);
  srv.on("GET", "/user").json(200, {{"login", "octocat"}, {"id", 1}});

  // An empty host means the public github.com, as the recorded hosts show.
  auto session = AcquireGitHubOAuthSession("", seams.deps);
  ASSERT_TRUE(session) << session.err().what();
  EXPECT_EQ(session->User, "octocat");
  EXPECT_EQ(session->Token, "gho_granted");
  // slow_down adds five seconds each time.
  EXPECT_EQ(seams.sleeps, (Durations{core::Second * 5, core::Second * 5, core::Second * 10, core::Second * 15}));
  // The web endpoints on the host; the public service's user on its API host.
  EXPECT_EQ(seams.hosts,
            (std::vector<std::string>{"github.com", "github.com", "github.com", "github.com", "github.com",
                                      "api.github.com"}));
  // Only the verification URI and the user code reach the output writer; the device code never
  // does.
  EXPECT_EQ(seams.output->str(),
            "GitHub OAuth login URL: https://github.com/login/device\nGitHub OAuth one-time code: ABCD-1234\n");

  auto reqs = srv.requests();
  // Six requests: one for the device code, four token polls and one user lookup.
  ASSERT_EQ(reqs.size(), 6u);
  // The scope "repo read:org gist" is form-encoded, with spaces as + and colons as %3A.
  EXPECT_EQ(reqs[0].body, "client_id=client-123&scope=repo+read%3Aorg+gist");
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(reqs[0].header("User-Agent"), "kov");
  EXPECT_EQ(reqs[1].body,
            "client_id=client-123&device_code=dev-code-secret&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%"
            "3Adevice_code");
  // The sixth request is the user lookup, and it is the only one that carries the granted token.
  EXPECT_EQ(reqs[5].header("Authorization"), "Bearer gho_granted");
  EXPECT_EQ(reqs[5].header("Accept"), "application/vnd.github+json");
}

// A host given as a URL with a path is cut down to its host name. The user lookup then goes to
// /api/v3/user on that same host, not to an api. subdomain.
TEST_F(DeviceFlow, EnterpriseHostAndDefaults) {
  // No interval and no lifetime: every 5 seconds for up to 900 seconds.
  deviceCode({{"device_code", "d"}, {"verification_uri_complete", "https://ghe.example.com/login/device?code=X"}});
  tokens({pending(), granted()});
  srv.on("GET", "/api/v3/user").json(200, {{"login", "hubber"}});

  auto session = AcquireGitHubOAuthSession("https://ghe.example.com/org/repo", seams.deps);
  ASSERT_TRUE(session) << session.err().what();
  EXPECT_EQ(session->User, "hubber");
  // Two waits at the default 5 seconds: one before the pending poll and one before the granted
  // poll.
  EXPECT_EQ(seams.sleeps, (Durations{core::Second * 5, core::Second * 5}));
  EXPECT_EQ(seams.hosts.back(), "ghe.example.com");
  // Without verification_uri, the login URL is built from the host plus /login/device. The
  // complete URI is printed as a separate direct URL line. No one-time code line appears because
  // user_code is absent.
  EXPECT_EQ(seams.output->str(),
            "GitHub OAuth login URL: https://ghe.example.com/login/device\n"
            "GitHub OAuth direct URL: https://ghe.example.com/login/device?code=X\n");
}

// With the default 900-second lifetime and 5-second interval, there are 900 / 5 = 180 polls, each
// after a wait, all pending, before the flow reports expiry.
TEST_F(DeviceFlow, DefaultLifetimeRunsOut) {
  deviceCode({{"device_code", "d"}});
  tokens({pending()}).times(180);
  EXPECT_EQ(failure(), "GitHub OAuth login failed: device code expired");
  EXPECT_EQ(seams.sleeps.size(), 180u);
}

TEST_F(DeviceFlow, ExpiryIsCheckedBeforeEachWait) {
  deviceCode({{"device_code", "d"}, {"expires_in", 12}, {"interval", 5}});
  // Polls at 5 and 10 seconds, and one last time at 15, after the deadline.
  tokens({pending()}).times(3);
  // After the third pending answer the clock is 15 seconds past the start, which is beyond 12. The
  // check before the fourth wait therefore ends the flow without sleeping again.
  EXPECT_EQ(failure(), "GitHub OAuth login failed: device code expired");
}

TEST_F(DeviceFlow, EndingAnswersOfTheTokenEndpoint) {
  struct Case {
    Reply reply;
    std::string text;
    int status;
  };
  // A status of 0 means the error carries no HTTP status. Only the non-200 answers (400 and 502)
  // keep theirs.
  const std::vector<Case> cases = {
      {pending("access_denied"), "GitHub OAuth login failed: authorization denied", 0},
      {pending("expired_token"), "GitHub OAuth login failed: device code expired", 0},
      {pending("unsupported_grant_type"), "GitHub OAuth login failed: unsupported_grant_type", 0},
      {JsonReply(200, {{"token_type", "bearer"}}), "GitHub OAuth login failed: empty token returned", 0},
      {JsonReply(400, {{"error", "incorrect_client_credentials"}}),
       "GitHub OAuth login failed: incorrect_client_credentials", 400},
      {JsonReply(502, json::object()), "GitHub OAuth login failed: GitHub OAuth endpoint returned an error", 502},
  };
  for (const auto& c : cases) {
    // Each case gets a new server and new seams, so sleeps and request logs from one case do not
    // carry into the next.
    FakeServer each;
    FlowSeams s(each);
    each.on("POST", "/login/device/code").json(200, {{"device_code", "d"}, {"interval", 1}});
    each.on("POST", "/login/oauth/access_token").sequence({pending(), c.reply});
    auto session = AcquireGitHubOAuthSession("github.com", s.deps);
    ASSERT_FALSE(session) << c.text;
    EXPECT_EQ(session.err().what(), c.text);
    EXPECT_EQ(http::StatusOf(session.err()), c.status) << c.text;
    // Two waits: one before the pending poll and one before the answer that ends the flow.
    EXPECT_EQ(s.sleeps.size(), 2u);
  }
  // This test never calls the fixture's own server.
  srv.skipVerify();
}

TEST_F(DeviceFlow, DeviceCodeFailures) {
  struct Case {
    int status;
    std::string body, text;
  };
  // An error field fails the step even under status 200. An error_description is joined to the
  // code with ": ". An interval sent as a string fails decoding.
  const std::vector<Case> cases = {
      {400, R"({"error":"bad_client","error_description":"The client is unknown"})",
       "GitHub OAuth login failed: bad_client: The client is unknown"},
      {200, R"({"error":"device_flow_disabled"})", "GitHub OAuth login failed: device_flow_disabled"},
      {200, R"({"user_code":"X"})", "GitHub OAuth login failed: empty device code returned"},
      {200, R"({"device_code":"d","interval":"5"})",
       "GitHub OAuth login failed: json: cannot unmarshal string into field gitHubDeviceCodeResponse.interval of "
       "type int64"},
  };
  for (const auto& c : cases) {
    FakeServer each;
    FlowSeams s(each);
    each.on("POST", "/login/device/code").reply(c.status, c.body);
    EXPECT_EQ(failure(s), c.text);
    // When the device-code step fails, the flow never waits.
    EXPECT_TRUE(s.sleeps.empty());
  }
  // An HTML page is a decoding failure, whatever its status.
  for (int status : {200, 503}) {
    FakeServer each;
    FlowSeams s(each);
    each.on("POST", "/login/device/code").reply(status, "<html>maintenance</html>").contentType("text/html");
    std::string text = failure(s);
    // rfind with position 0 tests only for the prefix, because the decoder's detail follows it.
    EXPECT_EQ(text.rfind("GitHub OAuth login failed: invalid JSON: ", 0), 0u) << text;
  }
  srv.skipVerify();
}

TEST_F(DeviceFlow, UserLookupFailures) {
  struct Case {
    Reply reply;
    std::string text;
  };
  // The API's message, when present, follows the status line. A 200 answer without a login still
  // fails.
  const std::vector<Case> cases = {
      {JsonReply(401, {{"message", "Bad credentials"}}),
       "failed to determine GitHub user after OAuth login: GitHub API returned 401 Unauthorized: Bad credentials"},
      {JsonReply(500, json::object()),
       "failed to determine GitHub user after OAuth login: GitHub API returned 500 Internal Server Error"},
      {JsonReply(200, {{"id", 1}}), "failed to determine GitHub user after OAuth login: GitHub API returned empty login"},
  };
  for (const auto& c : cases) {
    FakeServer each;
    FlowSeams s(each);
    each.on("POST", "/login/device/code").json(200, {{"device_code", "d"}});
    // The token is granted on the first poll, so each case reaches the user lookup.
    each.on("POST", "/login/oauth/access_token").sequence({granted()});
    each.on("GET", "/user").sequence({c.reply});
    EXPECT_EQ(failure(s), c.text);
  }
  srv.skipVerify();
}

TEST_F(DeviceFlow, ClientIdentifierIsASetting) {
  env.set("KOV_GITHUB_OAUTH_CLIENT_ID", std::nullopt);
  // With the variable unset, this reads the identifier the program was built with, which may be
  // empty.
  std::string builtIn = GitHubOAuthClientID();
  // Blanks only: the one the program was built with.
  env.set("KOV_GITHUB_OAUTH_CLIENT_ID", "   ");
  EXPECT_EQ(GitHubOAuthClientID(), builtIn);
  env.set("KOV_GITHUB_OAUTH_CLIENT_ID", "\tother-client\n");
  // Tabs and newlines around the value are trimmed like spaces.
  EXPECT_EQ(GitHubOAuthClientID(), "other-client");

  env.set("KOV_GITHUB_OAUTH_CLIENT_ID", std::nullopt);
  // With a built-in identifier the flow would not fail here, so the rest of the test only applies
  // to builds without one.
  if (!builtIn.empty()) GTEST_SKIP() << "built with an OAuth client identifier";
  std::string text = failure();
  EXPECT_EQ(text.rfind("GitHub OAuth login failed: no GitHub OAuth client ID configured", 0), 0u) << text;
  EXPECT_NE(text.find("KOV_GITHUB_OAUTH_CLIENT_ID"), std::string::npos);
  // No request is sent when no identifier is configured.
  EXPECT_TRUE(srv.requests().empty());
}

TEST_F(DeviceFlow, NoSecretReachesTheLog) {
  auto log = std::make_shared<core::StringWriter>();
  logger::SetOutput(log);
  // Debug level, so the polling messages are written at all.
  logger::SetLevel(logger::LevelDebug);
  deviceCode();
  tokens({pending(), granted()});
  srv.on("GET", "/user").json(200, {{"login", "octocat"}});
  auto session = AcquireGitHubOAuthSession("github.com", seams.deps);
  // The logger is restored before any ASSERT can return early, so later tests do not write into
  // this writer.
  logger::SetOutput(nullptr);
  logger::SetLevel(logger::LevelInfo);
  ASSERT_TRUE(session) << session.err().what();
  // Proves the log captured the flow, so the absence checks below are not passing on an empty log.
  EXPECT_NE(log->str().find("Polling GitHub OAuth token endpoint"), std::string::npos) << log->str();
  for (const char* secret : {"dev-code-secret", "gho_granted", "client-123"}) {
    EXPECT_EQ(log->str().find(secret), std::string::npos) << secret << " in " << log->str();
  }
}

// --- GitLab through glab's web login ---

// The login and both reads name the host, the public one included, on
// glab's command line and as its GITLAB_HOST and GL_HOST: a GITLAB_HOST the
// user set for another server decides nothing.
TEST(GitLabWebLogin, RunsGlabThenReadsUserAndToken) {
  TempEnv env;
  env.set("GITLAB_HOST", "https://gl.corp.test");
  FakeTool glab(env, "glab");
  glab.recordEnv({"GITLAB_HOST", "GL_HOST"});
  glab.on({"auth", "status", "-t"}, "glpat-imported\n");
  glab.on({"auth", "status", "--hostname", "gitlab.example.com"},
          "✓ Logged in to gitlab.example.com as dana (/home/d/.config/glab-cli/config.yml)\n");
  glab.on({"auth", "status", "--hostname", "gitlab.com"}, "✓ Logged in to gitlab.com as erin (config.yml)\n");
  // The status read without a hostname reports a different user on the GITLAB_HOST server. The
  // expected users dana and erin show that the hostname-specific answers were used instead.
  glab.on({"auth", "status"}, "✓ Logged in to gl.corp.test as mallory (config.yml)\n");
  glab.on({"auth", "login", "--web"}, "");

  struct Case {
    std::string host, named, user;
  };
  // A URL with a path is reduced to its host; an empty host means gitlab.com.
  const Case cases[] = {
      {"https://gitlab.example.com/group/project", "gitlab.example.com", "dana"},
      {"", "gitlab.com", "erin"},
      {"gitlab.com", "gitlab.com", "erin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    // Calls are counted from before each case, so each case checks only its own three calls.
    auto from = glab.calls().size();
    auto session = AcquireOAuth("gitlab", c.host);
    ASSERT_TRUE(session) << session.err().what();
    EXPECT_EQ(session->User, c.user);
    EXPECT_EQ(session->Token, "glpat-imported");
    auto calls = glab.calls();
    ASSERT_EQ(calls.size(), from + 3);
    // The order is login, then the user read, then the token read.
    EXPECT_EQ(calls[from].args, (std::vector<std::string>{"auth", "login", "--web", "--hostname", c.named}));
    EXPECT_EQ(calls[from + 1].args, (std::vector<std::string>{"auth", "status", "--hostname", c.named}));
    EXPECT_EQ(calls[from + 2].args, (std::vector<std::string>{"auth", "status", "-t", "--hostname", c.named}));
    for (auto i = from; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].env, (std::map<std::string, std::string>{{"GITLAB_HOST", "https://" + c.named},
                                                                  {"GL_HOST", "https://" + c.named}}));
    }
  }

  // Within one command, what glab answered before its login is asked again
  // after it.
  tools::AnswerScope scope;
  ASSERT_TRUE(glabCurrentUser("gitlab.com"));
  ASSERT_TRUE(glabCurrentUser("gitlab.com"));
  auto from = glab.calls().size();
  ASSERT_TRUE(AcquireOAuth("gitlab", "gitlab.com"));
  // Still three new calls, the same as without the scope. The user read after the login is not
  // answered from what the two calls before it cached.
  EXPECT_EQ(glab.calls().size(), from + 3);
}

TEST(GitLabWebLogin, Failures) {
  TempEnv env;
  FakeServer srv;
  FlowSeams seams(srv);
  srv.skipVerify();
  std::string ran;
  core::Error loginErr;
  // The lambdas return these by reference, so each later assignment changes what the next run
  // gets.
  core::Result<std::string> user = std::string("dana"), token = std::string("tok");
  seams.deps.RunGitLabWebLogin = [&](const std::string& host) {
    ran = host;
    return loginErr;
  };
  seams.deps.GlabCurrentUser = [&](const std::string&) { return user; };
  seams.deps.GlabAuthToken = [&](const std::string&) { return token; };

  // A host of only blanks counts as gitlab.com.
  ASSERT_TRUE(AcquireGitLabOAuthSession(" ", seams.deps));
  EXPECT_EQ(ran, "gitlab.com");

  token = std::string("");
  EXPECT_EQ(AcquireGitLabOAuthSession("h", seams.deps).err().what(), "failed to import GitLab OAuth token: empty token returned");
  token = core::NewError("failed to get token from glab CLI: exit status 1");
  EXPECT_EQ(AcquireGitLabOAuthSession("h", seams.deps).err().what(),
            "failed to import GitLab OAuth token: failed to get token from glab CLI: exit status 1");
  // The token still fails here, yet the user error is the one reported, so the user is read before
  // the token.
  user = core::NewError("no authenticated GitLab user found for host h");
  EXPECT_EQ(AcquireGitLabOAuthSession("h", seams.deps).err().what(),
            "failed to determine GitLab user after OAuth login: no authenticated GitLab user found for host h");
  // With all three failing, the login error wins because it runs first.
  loginErr = core::NewError("exit status 1");
  EXPECT_EQ(AcquireGitLabOAuthSession("h", seams.deps).err().what(), "GitLab OAuth login failed: exit status 1");
}

TEST(GitLabWebLogin, GlabExitingWithAnError) {
  TempEnv env;
  FakeTool glab(env, "glab");
  glab.otherwise("", 1, "authentication failed\n");
  // Without a deps argument the production deps run the FakeTool glab. Its stderr text does not
  // appear in the message, and the one recorded call shows the flow stopped after the failed
  // login.
  EXPECT_EQ(AcquireGitLabOAuthSession("gitlab.com").err().what(), "GitLab OAuth login failed: exit status 1");
  EXPECT_EQ(glab.calls().size(), 1u);
}

}  // namespace
}  // namespace kov::authflow
