// The common runner: which failures count as a refused credential, the one
// sync and retry with their failure texts, and the connection step with its
// host and platform questions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/cli.hpp"
#include "cli/runner.hpp"
#include "authstore/auth_store.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "http/http.hpp"
#include "logger/logger.hpp"
#include "models/errors.hpp"
#include "support/mock_platform.hpp"
#include "support/temp_env.hpp"

namespace kov::cli {
namespace {

using Strings = std::vector<std::string>;

// The command line's factory the tests hand to the runner, and the log.
class RunnerFixture : public ::testing::Test {
 protected:
  // The fixture gives every test a session whose log file lies inside the temporary environment,
  // and it routes the process-wide logger into the in-memory writer at debug level. That lets
  // tests check with logged() which stages of the runner were reached.
  RunnerFixture() {
    session->LogFile = env.root() + "/kov.log";
    // The keychain is never opened here.
    f.loadAuthForRouting = &authstore::LoadAuthWithoutKeyring;
    logger::SetOutput(log);
    logger::SetLevel(logger::LevelDebug);
  }
  // Logger output and level are global to the process, so they are put back to no output and Info
  // level. Otherwise the debug capture would carry over into tests that run later.
  ~RunnerFixture() override {
    logger::SetOutput(nullptr);
    logger::SetLevel(logger::LevelInfo);
  }

  // This is a substring search over everything logged since the fixture was built or since the
  // last log->clear(). The runner tests use it to tell a recovery that synced from one that
  // stopped before syncing.
  bool logged(const std::string& text) const { return log->str().find(text) != std::string::npos; }

  testing::TempEnv env;
  std::shared_ptr<core::StringWriter> log = std::make_shared<core::StringWriter>();
  // The command's session: the global flag values the tests give.
  app::SessionPtr session = newCommandSession();
  // The factory starts default-built, and each derived fixture fills in only the hooks its tests
  // need: Runner sets newApp and syncGitCredentials, and Connection sets askOne.
  Factory f;
};

// --- which failures count ---

core::Error status(int code, const std::string& text) { return core::MakeError<http::StatusError>(code, text); }

// Each case is checked with isCLIAuthRecoveryError. An error's kind (ErrAuth or the auth category)
// counts through any wrapping. An HTTP status error counts by its code alone, and only 401 counts.
// Plain errors count by their words. Anything marked with AfterChange never counts.
TEST(AuthRecoveryError, KindsStatusesAndTheWordsOfOtherErrorsCount) {
  // Builds a KOV error of the given category, with an optional suggestion. The invalid-input case
  // shows that a suggestion mentioning authentication does not make a non-auth category count.
  auto category = [](errors::ErrorType t, const std::string& suggestion = "") {
    auto e = errors::New(t, "something failed");
    e->Suggestion = suggestion;
    return core::Error(e);
  };
  struct Case {
    const char* name;
    core::Error err;
    bool want;
  };
  const Case cases[] = {
      {"none", core::Error(), false},
      {"ErrAuth", core::MakeError<models::ErrAuth>("h", "token expired"), true},
      {"wrapped ErrAuth", core::Errorf("listing: %w", core::MakeError<models::ErrAuth>("h", "x")), true},
      {"auth category", category(errors::ErrorTypeAuth), true},
      {"wrapped auth category", core::Errorf("step: %w", category(errors::ErrorTypeAuth)), true},
      {"invalid input mentioning authentication",
       category(errors::ErrorTypeInvalidInput, "authentication failed? run kov auth login"), false},
      {"general", category(errors::ErrorTypeGeneral), false},
      {"HTTP 401", status(401, "GET https://h/x: 401 Bad credentials"), true},
      {"HTTP 401 through an executor's failure", errors::WrapError(status(401, "GET x: 401"), "pr list"), true},
      {"HTTP 403", status(403, "GET x: 403 Forbidden"), false},
      {"HTTP 404", status(404, "GET https://h/repos/o/r/pulls/7: 404 Not Found"), false},
      // An answer of an API counts by its status, never by the words of its
      // body: the server's, or the user's own that it quotes.
      {"HTTP 422 quoting a title with HTTP 401",
       status(422, "POST https://h/repos/o/r/issues: 422 Validation Failed: title 'Handle HTTP 401 from the proxy' "
                   "already used"),
       false},
      {"HTTP 403 saying unauthorized", status(403, "GET https://h/x: 403 Unauthorized for this organisation"), false},
      {"HTTP 403 saying bad credentials through an executor",
       errors::WrapError(status(403, "GET https://h/x: 403 Bad credentials (HTTP 401)"), "pr list"), false},
      {"HTTP 500 saying not authenticated", core::Errorf("listing: %w", status(500, "GET x: 500 not authenticated with h")),
       false},
      // Other errors count by their words: "401" where it is a status (see
      // the table below), never in a number of the request.
      {"HTTP 404 on pull request 401", status(404, "GET https://h/repos/o/r/pulls/401: 404 Not Found"), false},
      {"404 on 401 through an executor",
       errors::WrapError(status(404, "GET https://h/repos/o/r/pulls/401: 404 Not Found"), "pr view"), false},
      {"port 4010", core::NewError("dial tcp 127.0.0.1:4010: connection refused"), false},
      {"a 401 in the words", core::NewError("GET https://h/x: 401 token expired"), true},
      {"words of a later call", core::NewError("GET x: 403 unauthorized for this token"), true},
      {"a tool's words", core::NewError("CLI execution failed: exit status 1 (stderr: HTTP 401: Bad credentials)"),
       true},
      {"glab's words", core::NewError("CLI execution failed: exit status 1 (stderr: glab: 401 Unauthorized)"), true},
      {"not authenticated", fromConnectionStep(core::NewError("not authenticated with h. Use 'kov auth login'")), true},
      {"not authenticated outside the connection step", core::NewError("listing: not authenticated with h"), true},
      {"Not authenticated (case)", fromConnectionStep(core::NewError("Not authenticated with h")), false},
      {"invalid password", fromConnectionStep(core::NewError("invalid username, password or token")), true},
      {"authentication failed", core::NewError("Authentication Failed for h"), true},
      {"unauthorized", fromConnectionStep(core::NewError("UnAuthorized")), true},
      {"bad credentials", core::NewError("GET x: BAD CREDENTIALS"), true},
      {"wrapped connection error", core::Errorf("ci: %w", fromConnectionStep(core::NewError("unauthorized"))), true},
      {"nothing of the kind", core::NewError("dial tcp 127.0.0.1:4020: connection refused"), false},
      // Once something was created, nothing runs the command again.
      {"401 after a creation", models::AfterChange(core::Errorf("created, but: %w", status(401, "POST x: 401"))),
       false},
      {"401 after a creation through an executor",
       errors::WrapError(models::AfterChange(status(401, "POST x: 401")), "pr create"), false},
      {"the words after a change", models::AfterChange(core::NewError("labels: 403 Unauthorized")), false},
      {"ErrAuth after a change", core::Errorf("x: %w", models::AfterChange(core::MakeError<models::ErrAuth>("h", "x"))),
       false},
  };
  // The case name is printed on failure, because several cases share similar texts and would be
  // hard to tell apart otherwise.
  for (const auto& c : cases) EXPECT_EQ(isCLIAuthRecoveryError(c.err), c.want) << c.name;
  // Marking keeps the text.
  EXPECT_EQ(fromConnectionStep(core::NewError("as it was")).what(), "as it was");
  // Marking an empty error gives back an empty error, so a connection step that succeeded still
  // reads as success to the caller.
  EXPECT_FALSE(fromConnectionStep(core::Error()));
}

// "401" in an error's words counts only as the status of an answer: the
// status words or a request before it, never a number, an address, a port
// or an item's number that merely holds the digits.
TEST(AuthRecoveryError, A401CountsOnlyAsAStatus) {
  struct Case {
    const char* text;
    bool want;
  };
  // The table pins down where 401 may stand. After a request line and colon, or after HTTP,
  // HTTP/version or a status word, it counts. Digits inside a longer number, an address, a port, a
  // query or an item number do not count. A bare "(401)" does not count, and neither does "401st",
  // "401.5" or "HTTP-401".
  const Case cases[] = {
      // The status of an answer.
      {"GET https://h/x: 401", true},
      {"GET https://h/x: 401 token expired", true},
      {"POST https://h:14010/repos/o/r/issues/401/comments: 401 {\"message\": \"token expired\"}", true},
      {"DELETE https://h/x: 401\nretry later", true},
      {"pr view: PATCH https://h/repos/o/r/pulls/401: 401", true},
      {"HTTP 401", true},
      {"CLI execution failed: exit status 1 (stderr: HTTP 401: token expired)", true},
      {"request refused (http 401)", true},
      {"HTTP/1.1 401 Token Expired", true},
      {"HTTP/2 401", true},
      {"status 401", true},
      {"Status: 401", true},
      {"the server answered with status code 401.", true},
      {"Status Code: 401, token expired", true},
      {"glab: 401 Unauthorized", true},  // "unauthorized" counts on its own
      // Numbers, addresses, ports and items that hold the digits.
      {"GET https://h/repos/o/r/pulls/401: 404 Not Found", false},
      {"GET https://h/repos/o/r/issues/401/comments: 404 Not Found", false},
      {"GET http://127.0.0.1:14010/api/v3/repos/o/r/pulls: 404 Not Found", false},
      {"GET https://h/x?page=401: 404 Not Found", false},
      {"GET https://h/x?status=401: 404 Not Found", false},
      {"dial tcp 127.0.0.1:14010: connection refused", false},
      {"dial tcp 127.0.0.1:401: connection refused", false},
      {"Check if PR #401 exists in o/r", false},
      {"issue 401 is already closed", false},
      {"pipeline not found: 401", false},
      {"Token refused by the proxy (401)", false},
      {"4010 items", false},
      {"1401 items", false},
      {"the 401st item", false},
      {"HTTP 4010", false},
      {"status 1401", false},
      {"status 401.5", false},
      {"GET https://h/x: 401st", false},
      {"GET https://h/x: 4010", false},
      {"release v401 has no assets", false},
      {"HTTP-401", false},
  };
  // Every text is wrapped as a plain error rather than a status error, so only the word rules
  // decide here, never the status-code path.
  for (const auto& c : cases) EXPECT_EQ(isCLIAuthRecoveryError(core::NewError(c.text)), c.want) << c.text;
}

// --- the runner ---

class Runner : public RunnerFixture {
 protected:
  // newApp counts builds and fails the build whose number equals failBuild. The count is 1 on the
  // first build, so the default of 0 never fails. The App's host is appHost, which the sync then
  // uses. syncGitCredentials records "host account repo" and returns syncError.
  Runner() {
    f.newApp = [this](const core::Context& ctx, const app::SessionPtr& session) -> core::Result<app::AppPtr> {
      ++apps;
      if (failBuild == apps) return core::NewError("failed to load config: broken");
      auto a = std::make_shared<app::App>(ctx, app::appDeps{}, session);
      a->SetHost(appHost);
      return a;
    };
    f.syncGitCredentials = [this](const std::string& host, const std::string& account, const std::string& repo) {
      syncs.push_back(host + " " + account + " " + repo);
      return syncError;
    };
  }

  // A closure failing with the given errors in turn (none: success).
  AppCommand failing(std::vector<core::Error> errs) {
    // runs is shared by every closure within a test. The i-th run returns errs[i], and every run
    // after the list is used up succeeds. So failing({first}) fails once and then succeeds on the
    // retry.
    return [this, errs](const core::Context&, app::App&) -> core::Error {
      auto i = runs++;
      return i < static_cast<int>(errs.size()) ? errs[i] : core::Error();
    };
  }

  // These counters start fresh with each test's fixture. Tests that call the runner twice reset
  // runs, apps or the log themselves between calls.
  int apps = 0, runs = 0, failBuild = 0;
  std::string appHost = "git.example.com";
  Strings syncs;
  core::Error syncError;
};

// An empty list means the first run succeeds, so one App is built, nothing is synced and there is
// no retry.
TEST_F(Runner, SuccessRunsOnceOnOneApp) {
  EXPECT_FALSE(runAppCommandWithAuthRecovery(f, session, "pr list", failing({})));
  EXPECT_EQ(apps, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(syncs.empty());
  EXPECT_TRUE(logged("Running command with auth recovery")) << log->str();
}

// None of these errors counts as a refused credential, so each one comes back as the very same
// error after a single run. runs is reset per error because it keeps counting across calls.
TEST_F(Runner, OtherFailuresPassThroughUnchanged) {
  for (core::Error err : {core::NewError("boom"), status(404, "GET x/pulls/7: 404 Not Found"),
                          core::Error(errors::New(errors::ErrorTypeInvalidInput, "bad value"))}) {
    runs = 0;
    auto got = runAppCommandWithAuthRecovery(f, session, "pr view", failing({err}));
    EXPECT_EQ(got, err) << err.what();
    EXPECT_EQ(runs, 1);
  }
  EXPECT_TRUE(syncs.empty());
  EXPECT_TRUE(logged("Command failed")) << log->str();
  EXPECT_FALSE(logged("attempting recovery"));
}

// A 401 makes the runner sync once with the App's host and the session's Account and Repo. It then
// builds a second App (apps 2) and runs again (runs 2), and that run succeeds because the list is
// used up.
TEST_F(Runner, ARefusedCredentialIsSyncedOnceAndRetried) {
  session->Account = "alice";
  session->Repo = "o/r";
  auto first = status(401, "GET x: 401 Bad credentials");
  EXPECT_FALSE(runAppCommandWithAuthRecovery(f, session, "pr list", failing({first})));
  EXPECT_EQ(apps, 2);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(syncs, (Strings{"git.example.com alice o/r"}));
  EXPECT_TRUE(logged("Authentication failed, attempting recovery")) << log->str();
  EXPECT_TRUE(logged("Syncing Git credentials after authentication failure")) << log->str();
  EXPECT_TRUE(logged("Auth sync completed, retrying command")) << log->str();
}

// The App reports no host, so the sync falls back to session->Host. Account and repo are empty,
// which leaves two trailing spaces in the recorded line.
TEST_F(Runner, TheHostComesFromTheAppElseFromTheFlag) {
  appHost = "";
  session->Host = "flag.example.com";
  EXPECT_FALSE(runAppCommandWithAuthRecovery(f, session, "issue list", failing({core::MakeError<models::ErrAuth>("h", "x")})));
  EXPECT_EQ(syncs, (Strings{"flag.example.com  "}));

  // Without either, the first error comes back and nothing is synced.
  session->Host.clear();
  // syncs is deliberately not cleared, so its size staying at 1 proves that this call synced
  // nothing.
  runs = 0;
  log->clear();
  auto first = core::MakeError<models::ErrAuth>("h", "x");
  // With no host from either the App or the flag, recovery is attempted but cannot sync. The first
  // error comes back as it is, after one run.
  EXPECT_EQ(runAppCommandWithAuthRecovery(f, session, "issue list", failing({first})), core::Error(first));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(syncs.size(), 1u);
  EXPECT_TRUE(logged("Authentication failed, attempting recovery"));
  EXPECT_FALSE(logged("Syncing Git credentials"));
}

TEST_F(Runner, FailureTextsKeepTheFirstError) {
  auto first = core::Error(errors::New(errors::ErrorTypeAuth, "token rejected"));

  // When the sync fails there is no retry and no second App. The text joins the first error, the
  // host and the sync's error, and core::Is still finds the first error inside it.
  syncError = core::NewError("no stored account");
  auto syncFailed = runAppCommandWithAuthRecovery(f, session, "pr close", failing({first}));
  EXPECT_EQ(syncFailed.what(), "token rejected; automatic auth sync failed for git.example.com: no stored account");
  EXPECT_TRUE(core::Is(syncFailed, first));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(apps, 1);

  // Here the sync succeeds but the retry fails. The text names both failures, and the first error
  // stays reachable through core::Is.
  syncError = core::Error();
  runs = 0;
  auto retryFailed = runAppCommandWithAuthRecovery(f, session, "pr close", failing({first, core::NewError("still refused")}));
  EXPECT_EQ(retryFailed.what(),
            "token rejected; automatic auth sync completed for git.example.com but retry failed: still refused");
  EXPECT_TRUE(core::Is(retryFailed, first));
  EXPECT_EQ(runs, 2);
}

TEST_F(Runner, AppsThatCannotBeBuilt) {
  // The first build fails, so the command never runs, and the build's own error is returned with
  // no wrapping.
  failBuild = 1;
  auto err = runAppCommandWithAuthRecovery(f, session, "pr list", failing({}));
  EXPECT_EQ(err.what(), "failed to load config: broken");
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(logged("Failed to create app")) << log->str();

  // The second App of a recovery: its error as it is.
  apps = 0;
  // Here the first App is built, its run fails with 401 and the sync succeeds. The second build
  // then fails, and that error is returned unwrapped while runs stays at 1.
  failBuild = 2;
  auto second = runAppCommandWithAuthRecovery(f, session, "pr list", failing({status(401, "x")}));
  EXPECT_EQ(second.what(), "failed to load config: broken");
  EXPECT_EQ(runs, 1);
}

// --- the connection step ---

class Connection : public RunnerFixture {
 protected:
  // An App of a directory without remotes whose credential check accepts
  // "tok-good" (as alice) and whose adapters are mocks.
  app::AppPtr newApp() {
    // Every dependency is stubbed, so nothing touches git, the network or a native tool. There are
    // no remotes, no current repository and no credential helper, git credential fill fails and no
    // environment token is found.
    app::appDeps d;
    d.loadAuth = &authstore::LoadAuthWithoutKeyring;
    d.parseRemotes = [](core::Duration) { return core::Result<std::vector<detect::RemoteInfo>>(std::vector<detect::RemoteInfo>{}); };
    d.detectCurrentRepository = [] { return core::Result<detect::CurrentRepository>(core::NewError("no origin")); };
    d.detectCredentialHelper = [] { return std::optional<nativeauth::CredentialHelperInfo>(); };
    d.fillGitCredential = [](const core::Context&, const std::string&, const std::string&, const std::string&) {
      return core::Result<gitcred::Credential>(core::NewError("no password/token found in git credentials"));
    };
    d.resolveEnvironmentToken = [](const models::PlatformType&, bool) { return std::string(); };
    // Only "tok-good" is accepted, and it reports the user alice. Any other token fails with text
    // that contains a 401 status.
    d.validatePlatformCredential = [](const core::Context&, const models::PlatformType&, const std::string&,
                                      const std::string&, const std::string& token) -> core::Result<std::string> {
      if (token == "tok-good") return std::string("alice");
      return core::NewError("GET /user: 401 Bad credentials");
    };
    // When adapterError is set it is returned; otherwise a mock is built that carries the platform
    // and host, so tests can check GetAdapter()->Type().
    d.newPlatformAdapter = [this](const models::PlatformType& p, const std::string& host, const std::string&,
                                  const std::string&, const std::string&) -> core::Result<app::PlatformPtr> {
      if (adapterError) return adapterError;
      return app::PlatformPtr(std::make_shared<testing::MockPlatform>(p, host));
    };
    // Every native auth source reports no hosts and no tokens, so the auth file from writeAuth is
    // the only source of hosts.
    auto noHosts = [] { return core::Result<Strings>(Strings{}); };
    auto noToken = [](const std::string&) { return core::Result<std::string>(core::NewError("not logged in")); };
    d.nativeAuth.getGHHosts = noHosts;
    d.nativeAuth.getGlabHosts = noHosts;
    d.nativeAuth.getTeaHosts = noHosts;
    d.nativeAuth.getBitbucketHostsFromEnv = [] { return Strings{}; };
    d.nativeAuth.getGHAuthTokenForHost = [](const std::string&, const std::string&) {
      return core::Result<std::string>(core::NewError("not logged in"));
    };
    d.nativeAuth.getGlabAuthToken = noToken;
    d.nativeAuth.getTeaAuthToken = noToken;
    d.nativeAuth.getBitbucketTokenForHost = noToken;
    // The App gets a copy of the fixture's session. What EnsureConnected chooses is therefore read
    // back through a->GetSession(), not through session.
    auto a = app::newAppWithDeps(core::Context::Background(), config::DefaultConfig(), true, d,
                                 std::make_shared<app::Session>(*session));
    EXPECT_TRUE(a) << a.err().what();
    return *a;
  }

  // The auth file is written under data/ in the temporary environment with owner-only permissions.
  void writeAuth(const std::string& yaml) { env.writeFile("data/auth.yml", yaml, 0600); }

  // Answers the single-choice questions in turn, recording them.
  void answer(Strings answers) {
    // Only Select prompts are accepted, and each one records its message and options. Once there
    // are more questions than answers, the hook returns ErrInterrupt. So answer({}) interrupts the
    // first question, and answer({"gitea"}) answers one question and interrupts a second.
    f.askOne = [this, answers](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions&) -> core::Error {
      const auto* select = std::get_if<prompt::Select>(&p);
      if (!select) return core::NewError("unexpected prompt");
      asked.push_back(select->Message);
      offered.push_back(select->Options);
      if (asked.size() > answers.size()) return prompt::ErrInterrupt();
      a.Text = answers[asked.size() - 1];
      return {};
    };
  }

  Strings asked;
  std::vector<Strings> offered;
  core::Error adapterError;
};

// An empty hosts map fails before any question is asked. The error does not count as a refused
// credential, so the runner would not sync and retry.
TEST_F(Connection, NoStoredAccountsAndNoHostFailsWithoutAsking) {
  writeAuth("hosts: {}\n");
  answer({});
  auto a = newApp();
  auto err = EnsureConnected(f, *a);
  EXPECT_EQ(err.what(), "no authenticated hosts found. Use 'kov auth login' to authenticate first");
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(isCLIAuthRecoveryError(err));
}

// Three keys name only two hosts once the "user@" prefix is dropped. The options are sorted before
// comparing, since their order is not checked. The chosen host's stored platform ends up on both
// the session and the adapter.
TEST_F(Connection, AHostStoredTwiceIsOfferedOnceAndTheChoiceSticks) {
  writeAuth(
      "hosts:\n"
      "  git.example.com:\n    token: tok-good\n    user: alice\n    platform: gitlab\n"
      "  bob@git.example.com:\n    token: tok-bob\n    user: bob\n    platform: gitlab\n"
      "  other.example.org:\n    token: tok-other\n    user: carol\n    platform: github\n");
  answer({"git.example.com"});
  auto a = newApp();
  ASSERT_FALSE(EnsureConnected(f, *a)) << log->str();
  EXPECT_EQ(asked, (Strings{"Select host:"}));
  ASSERT_EQ(offered.size(), 1u);
  auto hosts = offered[0];
  std::sort(hosts.begin(), hosts.end());
  EXPECT_EQ(hosts, (Strings{"git.example.com", "other.example.org"}));
  EXPECT_EQ(a->GetSession().Host, "git.example.com");
  EXPECT_EQ(a->GetSession().Platform, "gitlab");
  ASSERT_TRUE(a->GetAdapter());
  EXPECT_EQ(a->GetAdapter()->Type(), models::PlatformGitLab);
}

// A single stored host is used without asking. Since no platform is stored for it, the five kinds
// are offered in this order, and the answer sets both the session and the App platform.
TEST_F(Connection, AnUnknownPlatformIsAskedFor) {
  // The one stored host is taken without a question.
  writeAuth("hosts:\n  code.internal:\n    token: tok-good\n    user: alice\n");
  answer({"gitea"});
  auto a = newApp();
  ASSERT_FALSE(EnsureConnected(f, *a)) << log->str();
  EXPECT_EQ(asked, (Strings{"Unknown platform for host code.internal. Select platform type:"}));
  EXPECT_EQ(offered[0], (Strings{"github", "gitlab", "gitea", "forgejo", "bitbucket"}));
  EXPECT_EQ(a->GetSession().Host, "code.internal");
  EXPECT_EQ(a->GetSession().Platform, "gitea");
  EXPECT_EQ(a->GetPlatform(), models::PlatformGitea);
}

// With two hosts and no answers, the host question is interrupted. The prefix is added to the
// error, core::Is still finds ErrInterrupt, and no host is set.
TEST_F(Connection, AnInterruptedChoiceEndsTheStep) {
  writeAuth("hosts:\n  code.internal:\n    token: tok-good\n  other.internal:\n    token: tok-other\n");
  answer({});
  auto a = newApp();
  auto err = EnsureConnected(f, *a);
  EXPECT_EQ(err.what(), "failed to select host: interrupt");
  EXPECT_TRUE(core::Is(err, prompt::ErrInterrupt()));
  EXPECT_EQ(a->GetSession().Host, "");
}

TEST_F(Connection, ErrorsOfConnectingComeBackAsTheyAre) {
  // Host and platform known, no credential accepted: the connection's own
  // error, which counts as a refused credential.
  session->Host = "github.com";
  session->Platform = "github";
  writeAuth("hosts:\n  github.com:\n    token: tok-revoked\n    user: alice\n    platform: github\n");
  auto a = newApp();
  auto err = EnsureConnected(f, *a);
  EXPECT_EQ(err.what(),
            "not authenticated with github.com. Use 'kov auth login --host github.com' or ensure your git "
            "credentials are set up");
  EXPECT_TRUE(isCLIAuthRecoveryError(err));

  // An adapter that cannot be built on a host with 401 in its port: the
  // error comes back as it is, and a port is no refused credential.
  session->Host = "127.0.0.1:4010";
  writeAuth("hosts:\n  127.0.0.1:4010:\n    token: tok-good\n    user: alice\n    platform: github\n");
  adapterError = core::NewError("connection refused");
  auto b = newApp();
  auto adapterErr = EnsureConnected(f, *b);
  EXPECT_EQ(adapterErr.what(), "failed to create adapter for 127.0.0.1:4010 (github): connection refused");
  EXPECT_FALSE(isCLIAuthRecoveryError(adapterErr));
}

// Only the empty value and the exact lower-case kinds pass. Anything else, including different
// case or a leading space, fails with an invalid-input KOV error that lists the valid kinds and
// does not count as a refused credential.
TEST(PlatformFlag, OnlyThePlatformKindsAsWritten) {
  for (const char* ok : {"", "github", "gitlab", "gitea", "forgejo", "bitbucket"}) EXPECT_FALSE(checkPlatformFlag(ok)) << ok;
  for (const char* bad : {"GitHub", "nonsense", " github", "unknown"}) {
    auto err = checkPlatformFlag(bad);
    auto kov = core::As<errors::KOVError>(err);
    ASSERT_TRUE(kov) << bad;
    EXPECT_EQ(kov->Message, std::string("unsupported platform type: ") + bad +
                                " (valid: github, gitlab, gitea, forgejo, bitbucket)");
    EXPECT_EQ(kov->Type, errors::ErrorTypeInvalidInput);
    EXPECT_FALSE(isCLIAuthRecoveryError(err));
  }
}

// An --account given with no name is refused whichever flag counts for the
// command (the root's, a command's own); a name, or no flag, passes.
TEST(AccountFlag, GivenWithoutANameIsRefused) {
  struct Case {
    std::string command;  // "list", "switch" (its own --account) or "logout" (says what it is for)
    Strings words;
    std::string error;  // "" for none
  };
  // The value counts as empty after whitespace is trimmed, so a blank or a tab-and-newline value
  // is refused while " bob " passes.
  const std::string use = "--account is empty: name the account to use";
  const std::vector<Case> cases = {
      {"list", {}, ""},
      {"list", {"--account", "bob"}, ""},
      {"list", {"--account", " bob "}, ""},
      {"list", {"--account", ""}, use},
      {"list", {"--account="}, use},
      {"list", {"--account", " "}, use},
      {"list", {"--account", "\t\n"}, use},
      {"switch", {"--account", "carol"}, ""},
      {"switch", {"--account", ""}, use},
      {"logout", {"--account", " "}, "--account is empty: name the account to log out"},
      {"logout", {"--account", "bob"}, ""},
  };
  // Each case builds a fresh root with the global flags and one child. "switch" declares its own
  // --account over the root's, and "logout" carries the annotation whose value replaces the words
  // "use" in the error message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + core::Join(c.words, "|"));
    Command root;
    root.Use = "kov";
    registerGlobalFlags(root.PersistentFlags());
    auto child = std::make_unique<Command>();
    child->Use = c.command;
    if (c.command == "switch") child->Flags().StringP("account", "", "", "account/user to use");
    if (c.command == "logout") child->Annotations[std::string(kAccountUseAnnotation)] = "log out";
    Command* cmd = root.AddCommand(std::move(child));
    // Only the child's flags are parsed, and checkAccountFlag then reads whichever --account flag
    // applies to that command.
    ASSERT_FALSE(cmd->ParseFlags(c.words));
    EXPECT_EQ(checkAccountFlag(*cmd).what(), c.error);
  }
}

TEST(UniqueHosts, KeysWithAndWithoutUsers) {
  authstore::HostAuthMap entries = {
      {"a.example", {}}, {"bob@a.example", {}}, {"b.example", {}}, {"x@y@c.example", {}}};
  EXPECT_EQ(getUniqueHosts(entries), (Strings{"a.example", "b.example", "y@c.example"}));
  EXPECT_TRUE(getUniqueHosts({}).empty());
}

}  // namespace
}  // namespace kov::cli
