// Connecting against fake GitHub and GitLab servers through the real
// adapters and the real credential check: a credential the server refuses
// moves the search on to the next one, and the executors then work through
// the adapter that was connected.
#include <gtest/gtest.h>

#include "adapter/factory.hpp"
#include "app_support.hpp"
#include "executor/issue.hpp"
#include "executor/pr.hpp"
#include "executor/conventions.hpp"
#include "config/config.hpp"
#include "output/color.hpp"
#include "support/fake_github.hpp"
#include "support/fake_gitlab.hpp"

namespace kov::app {
namespace {

// Fixture for end-to-end connection tests. Its deps use the production credential check and
// adapter factory, so every candidate token really reaches the fake server. The spinner writes
// into spinnerLines, where a test can read exactly what a command printed.
class Servers : public AppTest {
 protected:
  // The real check and the real adapter factory.
  appDeps real() {
    appDeps d;
    // The real check validates each candidate with a request to the fake server's /user endpoint,
    // and the tests count those requests to see which tokens were tried and in what order.
    d.validatePlatformCredential = &defaultValidatePlatformCredential;
    // Every spinner writes into spinnerLines and ignores the writer the caller passes, so its
    // output can still be compared after the command has finished.
    d.newSpinner = [this](const std::string& text, std::shared_ptr<core::Writer>) {
      return std::make_shared<progress::Spinner>(text, true, spinnerLines);
    };
    // Adapters come from the real hybrid factory, so connectPlatform keeps the same adapter a
    // command would use, aimed at the base address from the configuration.
    d.newPlatformAdapter = [](const models::PlatformType& p, const std::string& host, const std::string& base,
                              const std::string& token, const std::string& user) {
      return adapter::NewHybridAdapter(p, host, base, token, user, &nativeauth::TeaLoginForAccount);
    };
    return d;
  }

  config::Config configFor(const std::string& host, const std::string& type, const std::string& apiURL) {
    // The default configuration plus one platform entry that maps the fake server's host:port to
    // its type and API URL. This is how the check and the adapter find the fake server instead of
    // a public host.
    auto cfg = config::DefaultConfig();
    cfg.Platforms.push_back({host, type, apiURL, ""});
    return cfg;
  }

  // The spinner lines (collected by real()'s spinner) without colour.
  void quietSpinner() { output::SetColorEnabled(false); }

  // One writer for the whole test; it is cleared between commands so each command's spinner output
  // can be checked on its own.
  std::shared_ptr<core::StringWriter> spinnerLines = std::make_shared<core::StringWriter>();
};

// The auth file holds an expired token for alice as the active account. Only GITHUB_TOKEN holds a
// token the fake server knows, so the search has to get past the stored entry before it connects.
TEST_F(Servers, GitHubRefusedTokenThenAcceptedOne) {
  testing::FakeGitHub gh;
  gh.addToken("ghp_good456", "octocat");
  gh.addPull("o", "r", {.title = "Fix the thing", .head = "fix"});
  const std::string host = gh.server().hostPort();
  writeAuth("hosts:\n  " + host + ":\n    token: ghp_expired123\n    user: alice\n    platform: github\n" +
            "activeaccounts:\n  " + host + ": alice\n");
  env.set("GITHUB_TOKEN", "ghp_good456");

  auto a = build(configFor(host, "github", gh.apiURL()), real());
  a->SetHost(host);
  a->SetPlatform(models::PlatformGitHub);
  a->SetOwnerRepo("o", "r");
  // connectPlatform returns an error, and an empty one means connected. If it fails, the log is
  // printed to show which candidates were tried.
  ASSERT_FALSE(a->connectPlatform("")) << log->str();

  std::vector<std::string> sent;
  // One Authorization header per /user request, in the order sent, so this vector is the sequence
  // of candidates the check tried.
  for (const auto& r : gh.requests()) {
    if (r.path == "/user") sent.push_back(r.header("Authorization"));
  }
  // The stored token (as the account, then as the host's default entry) is
  // refused; the environment's token is accepted.
  EXPECT_EQ(sent, (std::vector<std::string>{"Bearer ghp_expired123", "Bearer ghp_expired123", "Bearer ghp_good456"}));
  EXPECT_TRUE(logHas("Authentication candidate validation failed"));
  EXPECT_TRUE(logHas("source=environment"));
  ASSERT_TRUE(a->GetAdapter());
  EXPECT_EQ(a->GetAdapter()->Type(), models::PlatformGitHub);
  // Neither the refused token nor the accepted one may appear in the log.
  for (const char* secret : {"ghp_good456", "ghp_expired123"}) {
    EXPECT_EQ(log->str().find(secret), std::string::npos) << secret;
  }

  // With colour off, the spinner's final line is plain text and can be compared exactly.
  quietSpinner();
  auto prs = executor::ExecutePRList(core::Context::Background(), *a, models::PRStateOpen, 30, true);
  ASSERT_TRUE(prs) << prs.err().what();
  ASSERT_EQ(prs->size(), 1u);
  EXPECT_EQ((*prs)[0].Title, "Fix the thing");
  EXPECT_EQ(spinnerLines->str(), "\r✓ Pull requests fetched\n");
  // The last request carries the environment's token, which shows the executor went through the
  // adapter that was connected, not one built from the stored entry.
  EXPECT_EQ(gh.requests().back().header("Authorization"), "Bearer ghp_good456");

  // A refusal of the platform reaches the caller as the command's error.
  spinnerLines->clear();
  // Only the next PATCH that closes PR 1 is refused with 403; requests made before it are
  // unaffected.
  gh.failNext("PATCH", "/repos/o/r/pulls/1", 403, "Resource not accessible by integration");
  auto err = executor::ExecutePRClose(core::Context::Background(), *a, 1, "");
  // core::As finds a KOVError in the returned error. Its command, its suggestion and the server's
  // own message must all survive the trip.
  auto k = core::As<errors::KOVError>(err);
  ASSERT_TRUE(k) << err.what();
  EXPECT_EQ(k->Command, "pr close");
  EXPECT_EQ(k->Suggestion, "Check if PR #1 exists and you have write access");
  EXPECT_NE(k->Message.find("Resource not accessible by integration"), std::string::npos) << k->Message;
  // An rfind from position 0 returns 0 only when the spinner output starts with the failure
  // prefix.
  EXPECT_EQ(spinnerLines->str().rfind("\r✗ Failed to close pull request: ", 0), 0u) << spinnerLines->str();
}

// Two stored GitLab entries keyed user@host: alice's token is unknown to the server and bob's is
// accepted. The check sends tokens in the PRIVATE-TOKEN header, not Authorization.
TEST_F(Servers, GitLabFallsBackToTheNextStoredUser) {
  testing::FakeGitLab gl;
  gl.addUser({.username = "bob"});
  gl.addToken("glpat-bob", "bob");
  gl.addProject("group/proj");
  gl.addIssue("group/proj", {.title = "Crash on start"});
  const std::string host = gl.server().hostPort();
  writeAuth("hosts:\n  alice@" + host + ":\n    token: glpat-old\n    user: alice\n    platform: gitlab\n" +
            "  bob@" + host + ":\n    token: glpat-bob\n    user: bob\n    platform: gitlab\n");

  auto a = build(configFor(host, "gitlab", gl.apiURL()), real());
  a->SetHost(host);
  a->SetPlatform(models::PlatformGitLab);
  a->SetOwnerRepo("group", "proj");
  ASSERT_FALSE(a->connectPlatform("")) << log->str();
  std::vector<std::string> sent;
  for (const auto& r : gl.requests()) {
    if (r.path == "/user") sent.push_back(r.header("PRIVATE-TOKEN"));
  }
  // alice's entry is tried first and bob's second, matching their order in the auth file, and the
  // search stops at the first token accepted.
  EXPECT_EQ(sent, (std::vector<std::string>{"glpat-old", "glpat-bob"}));

  auto issues = executor::ExecuteIssueList(core::Context::Background(), *a, models::IssueStateOpen, 10);
  ASSERT_TRUE(issues) << issues.err().what();
  ASSERT_EQ(issues->size(), 1u);
  EXPECT_EQ((*issues)[0].Title, "Crash on start");
}

// The only candidate is refused. The error names the host twice, once in the message and once in
// the suggested login command.
TEST_F(Servers, EveryCredentialRefused) {
  testing::FakeGitHub gh;
  gh.addToken("ghp_only", "octocat");
  const std::string host = gh.server().hostPort();
  writeAuth("hosts:\n  " + host + ":\n    token: ghp_wrong\n    user: alice\n    platform: github\n");
  auto a = build(configFor(host, "github", gh.apiURL()), real());
  a->SetHost(host);
  a->SetPlatform(models::PlatformGitHub);
  EXPECT_EQ(a->connectPlatform("").what(),
            core::Sprintf("not authenticated with %s. Use 'kov auth login --host %s' or ensure your git credentials "
                          "are set up",
                          host, host));
  // A failed connection leaves no adapter behind.
  EXPECT_FALSE(a->GetAdapter());
}

}  // namespace
}  // namespace kov::app
