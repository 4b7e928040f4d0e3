// The common runner's one recovery, run as a user meets it: a platform that
// refuses the credential with 401, or a tool's error whose words say so,
// makes kov write the stored account into git's credentials once and try
// again once; any other failure is reported as it is, whatever the words
// of the platform's answer.
#include <algorithm>
#include <memory>

#include "core/fs.hpp"
#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

class AuthRecovery : public ForgeE2E {
 protected:
  std::string helperKey() { return "credential.https://" + host() + ".helper"; }
  std::string userKey() { return "credential.https://" + host() + ".username"; }

  // Makes git hand every credential operation (get, store, erase) to a
  // helper that writes its name into a log, beside whatever kov sets up.
  void recordCredentialOperations() {
    opsLog_ = env.root() + "/credential-operations.log";
    auto r = testing::Run({"git", "config", "--global", "credential.helper",
                           "!f() { echo \"$1\" >> '" + opsLog_ + "'; cat >/dev/null; }; f"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The operations recorded so far, one a line.
  std::string credentialOperations() const {
    auto text = core::ReadFile(opsLog_);
    return text ? *text : "";
  }

  // Expects a run that reported its one failure without any recovery: no
  // sync, nothing handed to git, nothing written into its configuration.
  void expectNoRecovery(const RunResult& r) {
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(has(r.err, "attempting recovery")) << r.err;
    EXPECT_FALSE(has(r.err, "automatic auth sync")) << r.err;
    EXPECT_FALSE(has(credentialOperations(), "store")) << credentialOperations();
    EXPECT_EQ(gitConfigValue(helperKey()), "");
    EXPECT_EQ(gitConfigValue(userKey()), "");
  }

  // Expects a run that recovered once: the stored account of "octocat"
  // handed to git once, and git's configuration naming it.
  void expectRecoveredOnce(const RunResult& r) {
    EXPECT_TRUE(has(r.err, "Authentication failed, attempting recovery")) << r.err;
    EXPECT_EQ(credentialOperations(), "store\n");
    EXPECT_EQ(gitConfigValue(userKey()), "octocat");
  }

 private:
  std::string opsLog_;
};

TEST_F(AuthRecovery, A401SyncsTheStoredAccountIntoGitOnceAndRetries) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_stored", "octocat");
  gh.addPull("o", "r", {.title = "Fix the thing", .head = "fix"});
  storeAccount("octocat", "ghp_stored", "github");
  gh.failNext("GET", "/repos/o/r/pulls", 401, "Bad credentials");
  recordCredentialOperations();

  auto r = kov({"pr", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(sent(gh), (Words{"GET /user", "GET /repos/o/r/pulls", "GET /user", "GET /repos/o/r/pulls"}));
  // The account was handed to git once.
  EXPECT_EQ(credentialOperations(), "store\n");
  // The list is printed once, by the attempt that succeeded.
  EXPECT_TRUE(has(r.out, "1\tFix the thing")) << r.out;
  EXPECT_EQ(r.out.find("Showing"), r.out.rfind("Showing"));
  EXPECT_TRUE(has(r.err, "Authentication failed, attempting recovery")) << r.err;
  EXPECT_TRUE(has(r.err, "Syncing Git credentials after authentication failure")) << r.err;
  EXPECT_TRUE(has(r.err, "Auth sync completed, retrying command")) << r.err;
  EXPECT_FALSE(has(r.err, "Error:")) << r.err;
  EXPECT_FALSE(has(r.err, "ghp_stored")) << r.err;

  // git now asks kov for the host and knows the account's user name.
  std::string helper = gitConfigValue(helperKey());
  EXPECT_TRUE(has(helper, "auth git-credential")) << helper;
  EXPECT_TRUE(has(helper, KovBinary())) << helper;
  EXPECT_EQ(gitConfigValue(userKey()), "octocat");
}

// An answer of the platform's API counts by its status alone: a 403 whose
// message says "HTTP 401" or "Unauthorized" is reported once, as it is,
// without a sync or a second request.
TEST_F(AuthRecovery, TheWordsOfAnAPIAnswerAreNoRefusal) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_stored", "octocat");
  gh.addPull("o", "r", {.title = "Fix the thing", .head = "fix"});
  storeAccount("octocat", "ghp_stored", "github");
  recordCredentialOperations();
  for (const char* message : {"Token refused by the proxy (HTTP 401)", "Unauthorized for this organisation"}) {
    SCOPED_TRACE(message);
    gh.failNext("GET", "/repos/o/r/pulls", 403, message);
    const auto before = gh.requests().size();
    auto r = kov({"pr", "list"});
    expectNoRecovery(r);
    auto all = sent(gh);
    EXPECT_EQ(Words(all.begin() + long(before), all.end()), (Words{"GET /user", "GET /repos/o/r/pulls"}));
    EXPECT_TRUE(has(errorText(r.err), std::string("403 ") + message)) << r.err;
  }
}

// A creation refused with 422 because its title, which quotes "HTTP 401",
// is taken: one POST, and the user's git configuration stays as it was.
// Beside it a creation refused with 401 is recovered once, and made once.
TEST_F(AuthRecovery, ARefusedCreationIsRecoveredByItsStatusNotByTheTitleItQuotes) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_stored", "octocat");
  storeAccount("octocat", "ghp_stored", "github");
  recordCredentialOperations();
  const std::string title = "Handle HTTP 401 from the proxy";
  const auto gitConfig = core::ReadFile(env.gitConfig());
  ASSERT_TRUE(gitConfig);

  gh.failNext("POST", "/repos/o/r/issues", 422, "Validation Failed: title '" + title + "' already used");
  auto taken = kov({"issue", "create", "-t", title});
  expectNoRecovery(taken);
  EXPECT_EQ(sent(gh), (Words{"GET /user", "POST /repos/o/r/issues"}));
  EXPECT_TRUE(has(errorText(taken.err), "422 Validation Failed: title '" + title + "' already used")) << taken.err;
  auto untouched = core::ReadFile(env.gitConfig());
  ASSERT_TRUE(untouched);
  EXPECT_EQ(*untouched, *gitConfig);

  gh.failNext("POST", "/repos/o/r/issues", 401, "Bad credentials");
  const auto before = gh.requests().size();
  auto refused = kov({"issue", "create", "-t", title});
  ASSERT_EQ(refused.exitCode, 0) << refused.err;
  expectRecoveredOnce(refused);
  EXPECT_TRUE(has(refused.out, "✓ Issue created: ")) << refused.out;
  EXPECT_EQ(sentAfterCheck(gh, before), (Words{"POST /repos/o/r/issues", "POST /repos/o/r/issues"}));
  EXPECT_EQ(gh.issue("o", "r", 1)["title"], title);
}

// A tool's error text counts by its words: gh refusing the project command
// with "HTTP 401: Bad credentials" makes kov sync the stored account into
// git once and run gh once more.
TEST_F(AuthRecovery, AToolsRefusalInItsWordsIsRecoveredOnce) {
  FakeGitHub api;
  useGitHub(api);
  api.addToken("ghp_stored", "octocat");
  storeAccount("octocat", "ghp_stored", "github");
  recordCredentialOperations();
  FakeTool gh(env, "gh");
  gh.on({"--version"}, "gh version 2.40.0 (2023-12-14)\n");
  gh.on({"project", "view"}, "", 1, "HTTP 401: Bad credentials (https://api.github.com/graphql)\n");

  auto r = kov({"project", "board", "3"});
  EXPECT_EQ(r.exitCode, 1);
  expectRecoveredOnce(r);
  EXPECT_TRUE(has(errorText(r.err), "; automatic auth sync completed for " + host() + " but retry failed: ")) << r.err;
  std::size_t views = 0;
  for (const auto& call : gh.calls()) views += call.args.size() > 1 && call.args[0] == "project" && call.args[1] == "view";
  EXPECT_EQ(views, 2u);
}

// "401" counts only as the status of an answer, never as a number the
// request names: a missing pull request or issue 401 is reported once, as
// it is, without a sync or a second request; the status 401 of an answer
// on that pull request is recovered.
TEST_F(AuthRecovery, A404OnItem401IsReportedOnceWithoutRecovery) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_stored", "octocat");
  storeAccount("octocat", "ghp_stored", "github");
  recordCredentialOperations();

  auto view = kov({"pr", "view", "401"});
  expectNoRecovery(view);
  EXPECT_EQ(sent(gh), (Words{"GET /user", "GET /repos/o/r/pulls/401"}));
  EXPECT_TRUE(has(errorText(view.err), "/repos/o/r/pulls/401: 404 Not Found")) << view.err;
  EXPECT_TRUE(has(errorText(view.err), "Suggestion: Check if PR #401 exists in o/r")) << view.err;

  const auto before = gh.requests().size();
  auto close = kov({"issue", "close", "401", "--yes"});
  expectNoRecovery(close);
  auto all = sent(gh);
  Words closing(all.begin() + long(before), all.end());
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(closing.back(), "PATCH /repos/o/r/issues/401");
  EXPECT_EQ(std::count(closing.begin(), closing.end(), "PATCH /repos/o/r/issues/401"), 1);
  EXPECT_TRUE(has(errorText(close.err), "404")) << close.err;

  // Its neighbour: the answer's status 401.
  const auto again = gh.requests().size();
  gh.failNext("GET", "/repos/o/r/pulls/401", 401, "Token refused by the proxy");
  auto refused = kov({"pr", "view", "401"});
  EXPECT_TRUE(has(refused.err, "attempting recovery")) << refused.err;
  all = sent(gh);
  EXPECT_EQ(Words(all.begin() + long(again), all.end()),
            (Words{"GET /user", "GET /repos/o/r/pulls/401", "GET /user", "GET /repos/o/r/pulls/401"}));
  EXPECT_EQ(credentialOperations(), "store\n");
}

// A server whose port holds "401" is no refusal: a missing pull request on
// it is reported once; a real 401 there is still recovered, once.
TEST_F(AuthRecovery, APortHolding401IsNoRefusal) {
  std::unique_ptr<FakeGitHub> gh;
  for (int port : {14010, 24010, 34010, 44010, 54010, 40100, 40101, 40102}) {
    try {
      gh = std::make_unique<FakeGitHub>(port);
      break;
    } catch (const std::runtime_error&) {
    }
  }
  if (!gh) GTEST_SKIP() << "no free port holding 401 (AuthRecoveryError.A401CountsOnlyAsAStatus covers the rule)";
  useGitHub(*gh);
  ASSERT_TRUE(has(host(), "401")) << host();
  gh->addToken("ghp_stored", "octocat");
  gh->addPull("o", "r", {.title = "Fix the thing", .head = "fix"});
  storeAccount("octocat", "ghp_stored", "github");
  recordCredentialOperations();

  auto missing = kov({"pr", "view", "7"});
  expectNoRecovery(missing);
  EXPECT_EQ(sent(*gh), (Words{"GET /user", "GET /repos/o/r/pulls/7"}));
  EXPECT_TRUE(has(errorText(missing.err), host() + "/api/v3/repos/o/r/pulls/7: 404 Not Found")) << missing.err;

  gh->failNext("GET", "/repos/o/r/pulls", 401, "Bad credentials");
  const auto before = gh->requests().size();
  auto r = kov({"pr", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto all = sent(*gh);
  EXPECT_EQ(Words(all.begin() + long(before), all.end()),
            (Words{"GET /user", "GET /repos/o/r/pulls", "GET /user", "GET /repos/o/r/pulls"}));
  EXPECT_TRUE(has(r.out, "1\tFix the thing")) << r.out;
  EXPECT_EQ(credentialOperations(), "store\n");
  EXPECT_EQ(gitConfigValue(userKey()), "octocat");
}

TEST_F(AuthRecovery, AFailedSyncKeepsTheFirstErrorAndDoesNotRetry) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_env", "octocat");
  // The token comes from the environment: there is no stored account to
  // write into git.
  alwaysSet("GITHUB_TOKEN=ghp_env");
  gh.failNext("GET", "/repos/o/r/pulls", 401, "Bad credentials");

  auto r = kov({"pr", "list", "-p=false"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(sent(gh), (Words{"GET /user", "GET /repos/o/r/pulls"}));
  auto text = errorText(r.err);
  EXPECT_EQ(text.rfind("Error: Command: pr list\n", 0), 0u) << text;
  EXPECT_TRUE(has(text, "401 Bad credentials")) << text;
  EXPECT_TRUE(has(text, "; automatic auth sync failed for " + host() + ": ")) << text;
  EXPECT_EQ(gitConfigValue(helperKey()), "");
}

TEST_F(AuthRecovery, AFailedRetryReportsBothErrors) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_stored", "octocat");
  storeAccount("octocat", "ghp_stored", "github");
  gh.failNext("GET", "/repos/o/r/pulls", 401, "Bad credentials", 2);

  auto r = kov({"pr", "list", "-p=false"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(sent(gh), (Words{"GET /user", "GET /repos/o/r/pulls", "GET /user", "GET /repos/o/r/pulls"}));
  auto text = errorText(r.err);
  EXPECT_TRUE(has(text, "; automatic auth sync completed for " + host() + " but retry failed: Command: pr list\n"))
      << text;
  EXPECT_EQ(gitConfigValue(userKey()), "octocat");
}

TEST_F(AuthRecovery, ARefusedStoredTokenAtConnectionIsRecoveredOnce) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_other", "octocat");
  // The stored token is refused when connecting: "not authenticated with".
  storeAccount("octocat", "ghp_revoked", "github");

  auto r = kov({"pr", "list"});
  EXPECT_EQ(r.exitCode, 1);
  auto text = errorText(r.err);
  EXPECT_EQ(text.rfind("Error: not authenticated with " + host() + ". Use 'kov auth login --host " + host() +
                           "' or ensure your git credentials are set up; automatic auth sync completed for " + host() +
                           " but retry failed: not authenticated with ",
                       0),
            0u)
      << text;
  for (const auto& req : gh.requests()) EXPECT_EQ(req.path, "/user");
  EXPECT_FALSE(has(r.err, "ghp_revoked")) << r.err;
}

TEST_F(AuthRecovery, GitLabRefusalOfAChangeIsRecovered) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-stored", "root");
  storeAccount("root", "glpat-stored", "gitlab");
  gl.addIssue("group/proj", {.title = "Slow page"});
  gl.failNext("PUT", "/projects/group%2Fproj/issues/1", 401, "Unauthorized");

  auto r = kov({"issue", "close", "1", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Issue #1 closed\n");
  EXPECT_EQ(gl.issue("group/proj", 1)["state"], "closed");
  EXPECT_TRUE(has(plain(r.err), "✗ Failed to close issue: ")) << r.err;
  EXPECT_TRUE(has(plain(r.err), "✓ Issue closed\n")) << r.err;
  EXPECT_EQ(gitConfigValue(userKey()), "root");
}

}  // namespace
}  // namespace kov::testing
