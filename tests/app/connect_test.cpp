/*
 * Checks how the App finds, checks and picks a credential for a host and platform before it
 * creates a platform adapter, all on the AppTest fixture's recording fakes. resolveConfiguredToken
 * reads the account store; gatherCandidates lists candidates from the store, the platform's tool,
 * git's credential helper and the environment in a fixed order; connectPlatform validates them in
 * that order and builds the adapter from the first that passes. Gathering is lazy, so sources
 * after the taken candidate are never asked. Each test writes the account file, sets variables and
 * fills the fakes' maps, builds the App with at(), then compares what the fakes recorded as asked,
 * validated and created.
 */
#include <gtest/gtest.h>

#include "app_support.hpp"

namespace kov::app {
namespace {

using V = std::vector<std::string>;

const char* kTwoAccounts =
    "hosts:\n"
    "  github.com:\n    token: tok-alice\n    user: alice\n    platform: github\n"
    "  bob@github.com:\n    token: tok-bob\n    user: bob\n    platform: github\n"
    "activeaccounts:\n  github.com: alice\n";

// --- the configured token ---

TEST_F(AppTest, ConfiguredTokenChoice) {
  struct Case {
    const char* name;
    std::string auth;
    std::string user;
    std::string token, gotUser, err;
  };
  // An asked user who is not stored gives an empty token but keeps the name carol, so later
  // sources can look for that account. Nothing stored for the host gives an empty token, an empty
  // user and no error.
  const Case cases[] = {
      {"the asked user", kTwoAccounts, "bob", "tok-bob", "bob", ""},
      {"an asked user not stored", kTwoAccounts, "carol", "", "carol", ""},
      {"the active account", kTwoAccounts, "", "tok-alice", "alice", ""},
      {"the default entry",
       "hosts:\n  github.com:\n    token: tok-default\n    user: \"\"\n", "", "tok-default", "", ""},
      {"the only user",
       "hosts:\n  bob@github.com:\n    token: tok-bob\n    user: bob\n", "", "tok-bob", "bob", ""},
      // None recorded: the first account (the further accounts by key
      // here) is the active one.
      {"several users and nothing recorded",
       "hosts:\n  bob@github.com:\n    token: tok-bob\n    user: bob\n"
       "  alice@github.com:\n    token: tok-alice\n    user: alice\n",
       "", "tok-alice", "alice", ""},
      {"several users, the active one without a token",
       "hosts:\n  alice@github.com:\n    token: \"\"\n    user: alice\n"
       "  bob@github.com:\n    token: tok-bob\n    user: bob\n",
       "", "", "", "multiple accounts are configured for github.com. Use --account to choose one: alice, bob"},
      {"nothing stored for the host", "hosts:\n  gitlab.com:\n    token: t\n    user: u\n", "", "", "", ""},
  };
  for (const auto& c : cases) {
    writeAuth(c.auth);
    auto a = at("github.com", "github");
    // With an empty user the choice falls to the active account, then to the host's entry without
    // a user, then to the only stored user.
    auto got = a->resolveConfiguredToken(c.user);
    if (!c.err.empty()) {
      EXPECT_EQ(got.err().what(), c.err) << c.name;
      // The error must also be classed as a configuration ambiguity, which connectPlatform can
      // continue past, as TwoAccountsWithoutChoiceUseTheFirstThatValidates shows.
      EXPECT_TRUE(isConfigAmbiguityError(got.err())) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.err().what();
    EXPECT_EQ(got->token, c.token) << c.name;
    EXPECT_EQ(got->user, c.gotUser) << c.name;
  }
  // An App with neither deps nor account store has nothing to read and fails with a plain message.
  App bare(core::Context::Background(), {});
  EXPECT_EQ(bare.resolveConfiguredToken("").err().what(), "no auth configuration available");
}

// --- the order of the candidates ---

TEST_F(AppTest, CandidateOrderWithASelectedAccount) {
  writeAuth(kTwoAccounts);
  env.set("GITHUB_TOKEN", "env-gh");
  env.set("KOV_TOKEN", "env-kov");
  ghTokens = {{"alice", "gh-alice"}, {"", "gh-any"}};
  gitCreds = {{"https alice", {"alice", "git-alice"}}, {"https ", {"gituser", "git-any"}}};
  auto a = at("github.com", "github");
  // The selected account's own credentials come first and are strict: its stored token, then the
  // tool's and git's answers for alice. The other stored accounts follow, then the host's default
  // entry, then the environment, the tool and git without an account. tok-alice is listed twice
  // because the default entry belongs to no account. Only GITHUB_TOKEN appears, not KOV_TOKEN,
  // because a GitHub platform variable comes first.
  EXPECT_EQ(describe(a->gatherCandidates("alice", "tok-alice", false)),
            (V{"config tok-alice alice strict", "native-selected gh-alice alice strict",
               "git-selected git-alice alice strict", "config-fallback-user tok-bob bob",
               "config-default tok-alice ", "environment env-gh ", "native gh-any ", "git git-any gituser"}));
  // Git and gh are each asked twice: once for alice, then without an account.
  EXPECT_EQ(gitAsks, (V{"https github.com alice", "https github.com "}));
  EXPECT_EQ(nativeAsks, (V{"gh github.com alice", "gh github.com "}));
}

TEST_F(AppTest, CandidatesWithoutAnAccountAndWithoutAStore) {
  env.set("GH_TOKEN", "env-gh");
  gitCreds = {{"http ", {"", "git-http"}}};
  auto a = at("github.com", "github");
  // No account store at all: only the sources that need none.
  App bare(core::Context::Background(), fakeDeps());
  bare.SetHost("github.com");
  bare.SetPlatform(models::PlatformGitHub);
  // Without a store only the environment and git candidates remain. GH_TOKEN counts like
  // GITHUB_TOKEN, and git's empty user gives a candidate without an account.
  EXPECT_EQ(describe(bare.gatherCandidates("", "", false)), (V{"environment env-gh ", "git git-http "}));
  // https was asked first and gave nothing.
  EXPECT_EQ(gitAsks, (V{"https github.com ", "http github.com "}));
}

TEST_F(AppTest, DuplicatesKeepTheEarlierSource) {
  // The same token under two users gives two candidates; under the same
  // account from two sources, one.
  writeAuth(
      "hosts:\n  github.com:\n    token: same\n    user: alice\n"
      "  bob@github.com:\n    token: same\n    user: bob\n"
      "activeaccounts:\n  github.com: alice\n");
  ghTokens = {{"alice", "same"}};
  auto a = at("github.com", "github");
  // gh's "same" for alice repeats the stored token of the same account and is dropped. bob's and
  // the default entry's copies stay, because they belong to other accounts.
  EXPECT_EQ(describe(a->gatherCandidates("alice", "same", false)),
            (V{"config same alice strict", "config-fallback-user same bob", "config-default same "}));
}

TEST_F(AppTest, NativeTokensByPlatform) {
  struct Case {
    const char* platform;
    const char* host;
    std::string account;
    V want, asks;
  };
  // The key "" holds the tool's answer when it is asked without an account.
  glabTokens = {{"", "glab-tok"}};
  teaTokens = {{"", "tea-default"}, {"work", "tea-work"}};
  bitbucketTokens = {{"", "bb-tok"}};
  // Gitea and forgejo both go to tea. The Bitbucket lookup takes no account, so with ann it is
  // asked twice and gives the same token, once as ann's strict candidate and once as the general
  // one.
  const Case cases[] = {
      {"gitlab", "gitlab.com", "", {"native glab-tok "}, {"glab gitlab.com"}},
      {"gitea", "gitea.com", "work",
       {"native-selected tea-work work strict", "native tea-default "},
       {"tea gitea.com work", "tea gitea.com"}},
      {"forgejo", "codeberg.org", "", {"native tea-default "}, {"tea codeberg.org"}},
      {"bitbucket", "bitbucket.org", "ann", {"native-selected bb-tok ann strict", "native bb-tok "},
       {"bitbucket bitbucket.org", "bitbucket bitbucket.org"}},
  };
  for (const auto& c : cases) {
    nativeAsks.clear();
    auto a = at(c.host, c.platform);
    EXPECT_EQ(describe(a->gatherCandidates(c.account, "", false)), c.want) << c.platform;
    EXPECT_EQ(nativeAsks, c.asks) << c.platform;
  }
}

TEST_F(AppTest, GlabUserMustMatchTheSelectedAccount) {
  glabTokens = {{"", "glab-tok"}};
  glabUser = "Alice";
  auto a = at("gitlab.com", "gitlab");
  // The glab user "Alice" differs from the account "alice" only in case, and it still does not
  // match. Only the general glab token is left, and the reason is logged.
  EXPECT_EQ(describe(a->gatherCandidates("alice", "", false)), (V{"native glab-tok "}));
  EXPECT_TRUE(logHas("Selected-account native authentication candidate unavailable"));
  EXPECT_TRUE(logHas("selected account does not match current glab user"));
  // A default-built provider refuses a platform for which it has no tool.
  EXPECT_EQ(app::nativeAuthProvider{}.resolve(models::PlatformType("unknown"), "h", "").err().what(),
            "native authentication is unsupported for platform unknown");
}

TEST_F(AppTest, GiteaGitCredentialCarriesItsUserName) {
  gitCreds = {{"https ", {"ann", "pw"}}};
  auto a = at("gitea.com", "gitea");
  // On Gitea the git candidate's secret is "user:password", so the helper's ann and pw become
  // "ann:pw".
  EXPECT_EQ(describe(a->gatherCandidates("", "", false)), (V{"git ann:pw "}));
  // With an account the user handed on is the account.
  gitCreds = {{"https work", {"ann", "pw"}}};
  auto d = fakeDeps();
  // With an account the user handed on is the account, "work", not the helper's "ann". On GitHub
  // the secret is the password alone.
  EXPECT_EQ(resolveGitCredentialCandidate(core::Context::Background(), models::PlatformGitea, "gitea.com", "work", &d),
            (std::pair<std::string, std::string>{"ann:pw", "work"}));
  EXPECT_EQ(resolveGitCredentialCandidate(core::Context::Background(), models::PlatformGitHub, "github.com", "work", &d),
            (std::pair<std::string, std::string>{"pw", "work"}));
}

// --- tokens of the environment and the tools: only for hosts the user named ---

TEST_F(AppTest, EnvironmentAndToolTokensOnlyForNamedHosts) {
  env.set("GITHUB_TOKEN", "env-gh");
  env.set("GITLAB_TOKEN", "env-gl");
  ghTokens = {{"", "gh-any"}};
  struct Case {
    const char* name;
    const char* host;
    const char* platform;
    std::function<void(AppTest&, config::Config&)> setup;
    bool named;
  };
  // A host counts as named when it is a public host, when the configuration lists it for the same
  // platform, when a stored account without another platform holds it, or when gh lists it. A name
  // that only contains "github", a configuration or account of another platform, and glab's list
  // do not count.
  const Case cases[] = {
      {"public host", "github.com", "github", nullptr, true},
      {"host routed by its name only", "github.example.evil", "github", nullptr, false},
      {"configured platform", "ghe.corp", "github",
       [](AppTest&, config::Config& c) { c.Platforms.push_back({"ghe.corp", "github", "", ""}); }, true},
      {"configured for another platform", "ghe.corp", "github",
       [](AppTest&, config::Config& c) { c.Platforms.push_back({"ghe.corp", "gitlab", "", ""}); }, false},
      {"stored account", "ghe.corp", "github",
       [](AppTest& t, config::Config&) { t.writeAuth("hosts:\n  ghe.corp:\n    token: s\n    user: u\n"); }, true},
      {"stored account of another platform", "ghe.corp", "github",
       [](AppTest& t, config::Config&) {
         t.writeAuth("hosts:\n  ghe.corp:\n    token: s\n    user: u\n    platform: gitlab\n");
       },
       false},
      {"gh is logged in there", "ghe.corp", "github", [](AppTest& t, config::Config&) { t.ghHosts = {"https://ghe.corp"}; },
       true},
      {"glab knows it, gh does not", "ghe.corp", "github",
       [](AppTest& t, config::Config&) { t.glabHosts = {"ghe.corp"}; }, false},
  };
  for (const auto& c : cases) {
    writeAuth("hosts: {}\n");
    ghHosts.clear();
    glabHosts.clear();
    nativeAsks.clear();
    auto cfg = config::DefaultConfig();
    // setup runs after the empty account file is written, so its own account file replaces it, and
    // it edits cfg before at() builds the App.
    if (c.setup) c.setup(*this, cfg);
    auto a = at(c.host, c.platform, cfg);
    EXPECT_EQ(a->hostNamedForPlatform(models::PlatformType(c.platform)), c.named) << c.name;
    auto cands = describe(a->gatherCandidates("", "", false));
    bool hasEnv = std::find(cands.begin(), cands.end(), "environment env-gh ") != cands.end();
    bool hasNative = std::find(cands.begin(), cands.end(), "native gh-any ") != cands.end();
    EXPECT_EQ(hasEnv, c.named) << c.name;
    EXPECT_EQ(hasNative, c.named) << c.name;
    // The tool is asked only for a named host; otherwise no native lookup happens at all.
    EXPECT_EQ(nativeAsks.empty(), !c.named) << c.name;
  }
}

TEST_F(AppTest, KovTokenGoesToTheDetectedHost) {
  env.set("GITHUB_TOKEN", "env-gh");
  env.set("KOV_TOKEN", "env-kov");
  auto a = at("github.example.evil", "github");
  // On an unnamed host GITHUB_TOKEN is left out, but KOV_TOKEN still goes to the detected host.
  EXPECT_EQ(describe(a->gatherCandidates("", "", false)), (V{"environment env-kov "}));
  // Each platform's own variables, then KOV_TOKEN.
  EXPECT_EQ(resolveEnvironmentToken(models::PlatformGitHub, true), "env-gh");
  // GITLAB_TOKEN is not set in this test, so GitLab falls through to KOV_TOKEN.
  EXPECT_EQ(resolveEnvironmentToken(models::PlatformGitLab, true), "env-kov");
  // With platformVariables false only KOV_TOKEN is read, even though GITHUB_TOKEN is set.
  EXPECT_EQ(resolveEnvironmentToken(models::PlatformGitHub, false), "env-kov");
  env.set("KOV_TOKEN", std::nullopt);
  env.set("GH_TOKEN", "gh-env");
  env.set("GITHUB_TOKEN", std::nullopt);
  EXPECT_EQ(resolveEnvironmentToken(models::PlatformGitHub, true), "gh-env");
  // With KOV_TOKEN removed Gitea gives an empty token.
  EXPECT_EQ(resolveEnvironmentToken(models::PlatformGitea, true), "");
  env.set("BITBUCKET_TOKEN", "bb");
  EXPECT_EQ(resolveEnvironmentToken(models::PlatformBitbucket, true), "bb");
}

TEST_F(AppTest, BitbucketHostNamedByItsOwnVariable) {
  auto a = at("bb.corp:8443", "bitbucket");
  EXPECT_FALSE(a->hostNamedForPlatform(models::PlatformBitbucket));
  env.set("BITBUCKET_TOKEN", "general");
  EXPECT_FALSE(a->hostNamedForPlatform(models::PlatformBitbucket));
  // Only the host's own variable names the host: bb.corp:8443 becomes
  // BITBUCKET_TOKEN_BB_CORP_8443, in upper case, with the dot and colon turned into underscores.
  // The general BITBUCKET_TOKEN does not name it.
  env.set("BITBUCKET_TOKEN_BB_CORP_8443", "specific");
  EXPECT_TRUE(a->hostNamedForPlatform(models::PlatformBitbucket));
}

// --- validation and choice ---

TEST_F(AppTest, OneStoredAccountConnects) {
  writeAuth("hosts:\n  github.com:\n    token: tok-alice\n    user: alice\n    platform: github\n");
  logins = {{"tok-alice", "alice"}};
  auto a = at("github.com", "github");
  ASSERT_FALSE(a->connectPlatform(""));
  EXPECT_EQ(validated, V{"tok-alice"});
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].token, "tok-alice");
  EXPECT_EQ(created[0].user, "alice");
  // For github.com the adapter's API base is api.github.com, not the host itself.
  EXPECT_EQ(created[0].apiBase, "https://api.github.com");
  ASSERT_TRUE(a->GetAdapter());
  EXPECT_EQ(a->GetRegistry().Get("github.com"), a->GetAdapter());
  // The new adapter is registered under its host, and that host becomes the registry's default.
  EXPECT_EQ(a->GetRegistry().DefaultHost(), "github.com");
  // The order of the log lines of a connection.
  auto text = log->str();
  std::size_t pos = 0;
  for (const char* line : {"Starting platform connection", "Resolving configured token", "Resolved configured token",
                           "Resolving validated authentication candidate", "Using validated authentication candidate",
                           "Creating platform adapter", "Platform adapter created successfully",
                           "Platform connection completed successfully"}) {
    // Each line is searched for from where the previous one was found, so the lines must appear in
    // this order.
    auto at = text.find(line, pos);
    ASSERT_NE(at, std::string::npos) << line << "\n" << text;
    pos = at;
  }
}

TEST_F(AppTest, AStoredTokenOfAnotherLoginIsPassedOverAsTheAccount) {
  writeAuth("hosts:\n  github.com:\n    token: tok-alice\n    user: alice\n");
  logins = {{"tok-alice", "mallory"}};
  auto a = at("github.com", "github");
  // The arguments are the selected account and the configured token for it.
  auto got = a->resolveValidatedCredential("alice", "tok-alice");
  ASSERT_TRUE(got);
  EXPECT_TRUE(logHas("Validated candidate does not match selected account; continuing fallback"));
  EXPECT_TRUE(logHas("source=config"));
  // Only the host's default entry, whose owner is not claimed, takes it, and
  // hands on the login it really is.
  EXPECT_EQ(got->token, "tok-alice");
  EXPECT_EQ(got->user, "mallory");
}

TEST_F(AppTest, TwoAccountsWithoutChoiceUseTheFirstThatValidates) {
  writeAuth(
      "hosts:\n  alice@github.com:\n    token: tok-alice\n    user: alice\n"
      "  bob@github.com:\n    token: tok-bob\n    user: bob\n");
  logins = {{"tok-bob", "bob"}};
  auto a = at("github.com", "github");
  ASSERT_FALSE(a->connectPlatform(""));
  // The first account is the host's active one; it does not validate.
  EXPECT_TRUE(logHas("Using active account from config"));
  // alice's token fails first, and bob's validates as a fallback user; the default entry's copy of
  // tok-alice is not tried again.
  EXPECT_EQ(validated, (V{"tok-alice", "tok-bob"}));
  EXPECT_EQ(created.at(0).user, "bob");
  EXPECT_TRUE(logHas("source=config-fallback-user"));

  // Nothing chooses when the active account has no token: each account is
  // tried in turn all the same.
  writeAuth(
      "hosts:\n  alice@github.com:\n    token: \"\"\n    user: alice\n"
      "  bob@github.com:\n    token: tok-bob\n    user: bob\n");
  validated.clear();
  created.clear();
  auto b = at("github.com", "github");
  ASSERT_FALSE(b->connectPlatform(""));
  // The ambiguity error from resolveConfiguredToken is logged and passed over, so the empty-token
  // active account is skipped and bob's token is the only one checked.
  EXPECT_TRUE(logHas("Continuing past configured-account ambiguity to validated fallback"));
  EXPECT_EQ(validated, (V{"tok-bob"}));
  EXPECT_EQ(created.at(0).user, "bob");
}

// Under a context given for a while (the terminal UI's action), a
// connection stopped while a candidate is checked ends with the stop: no
// further candidate, tool or git helper is asked. The App has its own
// context back afterwards.
TEST_F(AppTest, AConnectionStoppedFromOutsideTriesNothingMore) {
  writeAuth(
      "hosts:\n  alice@github.com:\n    token: tok-alice\n    user: alice\n"
      "  bob@github.com:\n    token: tok-bob\n    user: bob\n");
  logins = {{"tok-bob", "bob"}};
  gitCreds = {{"https ", {"carol", "git-carol"}}};
  auto action = core::Context::Background().WithCancel();
  appDeps d;
  d.validatePlatformCredential = [&](const core::Context& ctx, const models::PlatformType&, const std::string&,
                                     const std::string&, const std::string& token) -> core::Result<std::string> {
    validated.push_back(token);
    action.Cancel();  // the interrupt key, while the first candidate is checked
    // %w wraps the cancellation, so core::Is below still finds Canceled through the message.
    if (auto err = ctx.Err()) return core::Errorf("GET /user: %w", err);
    return core::NewError("GET /user: 401 Bad credentials");
  };
  auto a = build(config::DefaultConfig(), d);
  a->SetHost("github.com");
  a->SetPlatform(models::PlatformType("github"));
  core::Error err;
  {
    // The scope swaps in the action's context for this block only; after it ends, the App's own
    // context, which was never canceled, is back.
    App::ContextScope scope(*a, action);
    err = a->connectPlatform("");
  }
  EXPECT_TRUE(core::Is(err, core::Canceled())) << err.what();
  // Only the first candidate was sent. The cancellation stopped the loop before bob's token, the
  // tool or git could be reached.
  EXPECT_EQ(validated, V{"tok-alice"});
  EXPECT_TRUE(gitAsks.empty());
  EXPECT_TRUE(nativeAsks.empty());
  EXPECT_FALSE(a->GetAdapter());
  EXPECT_FALSE(a->Ctx().Err());
}

TEST_F(AppTest, AnExpiredActiveAccountTriesItsOwnOtherCredentialsFirst) {
  writeAuth(kTwoAccounts);
  ghTokens = {{"alice", "gh-alice"}};
  gitCreds = {{"https alice", {"alice", "git-alice"}}};
  logins = {{"git-alice", "alice"}, {"tok-bob", "bob"}};
  auto a = at("github.com", "github");
  ASSERT_FALSE(a->connectPlatform(""));
  // alice's stored and gh tokens fail, then git's answer for her validates, so bob's working token
  // is never reached.
  EXPECT_EQ(validated, (V{"tok-alice", "gh-alice", "git-alice"}));
  EXPECT_EQ(created.at(0).token, "git-alice");
  EXPECT_EQ(created.at(0).user, "alice");
}

TEST_F(AppTest, ARepositoryPinSelectsItsUser) {
  // The pin maps owner/repo to bob on github.com, so detecting this repository selects bob before
  // the active alice.
  writeAuth(std::string(kTwoAccounts) + "repotoauth:\n  owner/repo:\n    host: github.com\n    user: bob\n    authType: kov-file\n");
  logins = {{"tok-alice", "alice"}, {"tok-bob", "bob"}};
  auto detect = [] { return core::Result<detect::CurrentRepository>(detect::CurrentRepository{"owner", "repo", "unknown"}); };
  appDeps d;
  d.detectCurrentRepository = detect;
  d.parseRemotes = [](core::Duration) {
    return core::Result<std::vector<detect::RemoteInfo>>(
        std::vector<detect::RemoteInfo>{{"origin", "github.com", "owner", "repo", "https://github.com/owner/repo", ""}});
  };
  auto a = build(config::DefaultConfig(), d);
  ASSERT_FALSE(a->DetectPlatform());
  EXPECT_TRUE(logHas("Found repo-specific auth user"));
  // With bob selected, his token is the first candidate and validates, so alice's token is never
  // sent.
  EXPECT_EQ(validated, V{"tok-bob"});
  EXPECT_EQ(created.at(0).user, "bob");
}

TEST_F(AppTest, AnAccountNotStoredIsLookedUpElsewhere) {
  writeAuth(kTwoAccounts);
  session->Account = "carol";
  ghTokens = {{"carol", "gh-carol"}};
  gitCreds = {{"https carol", {"carol", "git-carol"}}};
  // gh's token for carol logs in as someone else and is rejected. git's logs in as "Carol", which
  // matches carol regardless of case.
  logins = {{"gh-carol", "someone-else"}, {"git-carol", "Carol"}};
  auto a = at("github.com", "github");
  ASSERT_FALSE(a->Connect());
  EXPECT_EQ(validated, (V{"gh-carol", "git-carol"}));
  EXPECT_EQ(created.at(0).token, "git-carol");
  // The user handed on is the account name, carol, not the server's "Carol".
  EXPECT_EQ(created.at(0).user, "carol");
}

TEST_F(AppTest, AccountFlagNeverFallsBackToSomeoneElse) {
  // alice's stored token has expired; bob's works, and so do the
  // environment's token and git's credential, but they are bob's.
  writeAuth(kTwoAccounts);
  env.set("GITHUB_TOKEN", "env-gh");
  // git's general answer is bob's. The one asked for alice has no user, so its owner is unknown,
  // but it logs in as bob and is refused.
  gitCreds = {{"https ", {"bob", "git-bob"}}, {"https alice", {"", "git-unknown"}}};
  logins = {{"tok-bob", "bob"}, {"env-gh", "bob"}, {"git-bob", "bob"}, {"git-unknown", "bob"}};
  session->Account = "alice";
  auto a = at("github.com", "github");
  auto err = a->Connect();
  // With --account nothing of another owner is taken, so the connection fails with the generic
  // message rather than using bob's working token.
  EXPECT_EQ(err.what(),
            "not authenticated with github.com. Use 'kov auth login --host github.com' or ensure your git credentials "
            "are set up");
  EXPECT_TRUE(created.empty());
  // bob's stored token and git's credential for bob were never even sent.
  EXPECT_EQ(std::count(validated.begin(), validated.end(), "tok-bob"), 0);
  EXPECT_EQ(std::count(validated.begin(), validated.end(), "git-bob"), 0);

  // A credential of unknown owner is taken when it logs in as alice, on
  // Gitea too, where logins are otherwise not compared.
  logins["env-gh"] = "ALICE";
  validated.clear();
  ASSERT_FALSE(a->Reconnect());
  // The environment token has no owner, so the user handed on is the login the server reported,
  // "ALICE", and not the account name.
  EXPECT_EQ(created.at(0).token, "env-gh");
  EXPECT_EQ(created.at(0).user, "ALICE");

  gitCreds.clear();
  env.set("KOV_TOKEN", "kov-tok");
  logins["kov-tok"] = "bob";
  auto tea = at("gitea.com", "gitea");
  // The third argument makes login matching required. KOV_TOKEN logs in as bob, and nothing found
  // is reported as success with an empty token, not as an error.
  auto got = tea->resolveValidatedCredential("alice", "", true);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->token, "");
}

TEST_F(AppTest, AccountFlagOnGiteaComparesLoginsOfUnknownOwner) {
  // The host's entry without a user answers for any name; with --account it
  // counts only when it logs in as that account.
  writeAuth("hosts:\n  gitea.com:\n    token: tok-anon\n    user: \"\"\n    platform: gitea\n");
  logins = {{"tok-anon", "bob"}};
  session->Account = "alice";
  auto a = at("gitea.com", "gitea");
  // With matching required, both the account's entry and the default entry are strict and must
  // match, and both carry the same token.
  EXPECT_EQ(describe(a->gatherCandidates("alice", "tok-anon", true)),
            (V{"config tok-anon alice strict must-match", "config-default tok-anon  strict must-match"}));
  // The token logs in as bob, so neither candidate counts for alice and Connect returns an error.
  EXPECT_TRUE(a->Connect());
  EXPECT_TRUE(created.empty());
  // Stored under alice's name it is hers, whatever login the server reports.
  writeAuth("hosts:\n  gitea.com:\n    token: tok-alice\n    user: alice\n    platform: gitea\n");
  logins = {{"tok-alice", "alice-login"}};
  auto b = at("gitea.com", "gitea");
  ASSERT_FALSE(b->Connect());
  EXPECT_EQ(created.at(0).user, "alice");
}

TEST_F(AppTest, GiteaTakesAStrictCandidateWhateverItsLogin) {
  writeAuth("hosts:\n  gitea.com:\n    token: tok-work\n    user: work\n    platform: gitea\n"
            "activeaccounts:\n  gitea.com: work\n");
  logins = {{"tok-work", "the-real-login"}};
  auto a = at("gitea.com", "gitea");
  ASSERT_FALSE(a->connectPlatform(""));
  // The stored account is strict, so on Gitea it is taken even though the server's login differs,
  // and the user handed on is "work".
  EXPECT_EQ(created.at(0).user, "work");
  // Without a known account the user handed on is empty.
  created.clear();
  writeAuth("hosts: {}\n");
  env.set("KOV_TOKEN", "kov-tok");
  logins = {{"kov-tok", "someone"}};
  auto b = at("gitea.example", "gitea");
  ASSERT_FALSE(b->connectPlatform(""));
  EXPECT_EQ(created.at(0).token, "kov-tok");
  // Without a known account the Gitea adapter gets an empty user, not the reported login.
  EXPECT_EQ(created.at(0).user, "");
}

TEST_F(AppTest, NothingValidates) {
  env.set("KOV_TOKEN", "kov-tok");
  // The real check refuses a platform outside the five.
  appDeps d;
  // The real validator replaces the fake, so the unsupported-platform error comes from it and is
  // only logged, not returned.
  d.validatePlatformCredential = &defaultValidatePlatformCredential;
  auto b = build(config::DefaultConfig(), d);
  b->SetHost("git.example.com");
  b->SetPlatform(models::PlatformType("unknown"));
  EXPECT_EQ(b->connectPlatform("").what(),
            "not authenticated with git.example.com. Use 'kov auth login --host git.example.com' or ensure your git "
            "credentials are set up");
  EXPECT_TRUE(logHas("credential validation is unsupported for platform unknown"));
  EXPECT_TRUE(logHas("No authentication token found"));
  EXPECT_FALSE(b->GetAdapter());
  // The real validator also refuses an empty token on a supported platform.
  EXPECT_EQ(defaultValidatePlatformCredential(core::Context::Background(), models::PlatformGitHub, "github.com", "", "")
                .err()
                .what(),
            "empty credential");
}

TEST_F(AppTest, ConnectNeedsHostAndPlatform) {
  auto a = build();
  EXPECT_EQ(a->Connect().what(), "host and platform are required to connect");
  session->Host = "https://GitLab.example.com/";
  EXPECT_EQ(a->Connect().what(), "host and platform are required to connect");
  // Connect takes the host from the session even when it then fails. The scheme and trailing slash
  // are stripped, but the case is kept.
  EXPECT_EQ(a->GetHost(), "GitLab.example.com");
  session->Platform = "gitlab";
  env.set("KOV_TOKEN", "kov-tok");
  logins = {{"kov-tok", "root"}};
  ASSERT_FALSE(a->Connect());
  EXPECT_EQ(created.at(0).host, "GitLab.example.com");
  EXPECT_EQ(created.at(0).platform, "gitlab");
  // For GitLab the API base is the host with /api/v4.
  EXPECT_EQ(created.at(0).apiBase, "https://GitLab.example.com/api/v4");
  // Connected: nothing more happens.
  ASSERT_FALSE(a->Connect());
  EXPECT_EQ(created.size(), 1u);
}

TEST_F(AppTest, AdapterFactoryFailure) {
  env.set("KOV_TOKEN", "kov-tok");
  logins = {{"kov-tok", "root"}};
  appDeps d;
  d.newPlatformAdapter = [](auto&, auto&, auto&, auto&, auto&) -> core::Result<PlatformPtr> {
    return core::NewError("failed to create GitHub adapter: parse \"::\": missing protocol scheme");
  };
  auto a = build(config::DefaultConfig(), d);
  a->SetHost("github.com");
  a->SetPlatform(models::PlatformGitHub);
  // The factory's error is wrapped with the host and platform, and no adapter is kept.
  EXPECT_EQ(a->connectPlatform("").what(),
            "failed to create adapter for github.com (github): failed to create GitHub adapter: parse \"::\": missing "
            "protocol scheme");
  EXPECT_FALSE(a->GetAdapter());
}

TEST_F(AppTest, ATerminalUIAppLoadsTheStoreOnItsFirstConnection) {
  writeAuth("hosts:\n  github.com:\n    token: tok-alice\n    user: alice\n");
  logins = {{"tok-alice", "alice"}};
  appDeps d;
  d.loadAuthWithoutKeyring = []() -> core::Result<AuthPtr> { return core::NewError("passphrase needed"); };
  auto a = build(config::DefaultConfig(), d, true);
  // A terminal UI App loads no store while it is built. Its keyring-free read failed here, so it
  // has no store yet.
  EXPECT_EQ(loadAuthCalls, 0);
  EXPECT_FALSE(a->GetAuthConfig());
  a->SetHost("github.com");
  a->SetPlatform(models::PlatformGitHub);
  ASSERT_FALSE(a->connectPlatform(""));
  // The first connection loads the store through loadAuth, the keyring loader, and then uses its
  // token.
  EXPECT_EQ(loadAuthCalls, 1);
  EXPECT_TRUE(a->GetAuthConfig());
  EXPECT_EQ(created.at(0).token, "tok-alice");
}

// --- gathering stops at the first candidate that validates ---

TEST_F(AppTest, SourcesAfterTheTakenCandidateAreNeverAsked) {
  struct Case {
    const char* name;
    std::string auth;
    std::map<std::string, std::string> vars;
    std::map<std::string, std::string> gh;
    std::map<std::string, gitcred::Credential> git;
    std::map<std::string, std::string> logins;
    // What is taken: token, user, source; empty token: nothing.
    std::string token, user, source;
    V nativeAsks, gitAsks, envAsks;
    V validated;
    int helperDetections;  // one for each git lookup (with the account, without)
  };
  // With an account git is asked four times: https then http, first for alice and then without an
  // account.
  const V everyGitAsk = {"https github.com alice", "http github.com alice", "https github.com ", "http github.com "};
  // In the last case tok-alice is validated twice: once as alice's stored token and once as the
  // default entry, which belongs to no account. In the second case the stored token comes before
  // the environment, so the environment is never read.
  const Case cases[] = {
      {"an environment token that validates",
       "hosts: {}\n",
       {{"GITHUB_TOKEN", "env-gh"}},
       {{"", "gh-any"}},
       {{"https ", {"git", "git-any"}}},
       {{"env-gh", "octo"}, {"gh-any", "octo"}, {"git-any", "octo"}},
       "env-gh", "octo", "environment",
       {}, {}, {"github with its variables"},
       {"env-gh"}, 0},
      {"an environment token that fails and a stored token that validates",
       "hosts:\n  github.com:\n    token: tok-default\n    user: \"\"\n",
       {{"GITHUB_TOKEN", "env-bad"}},
       {{"", "gh-any"}},
       {{"https ", {"git", "git-any"}}},
       {{"tok-default", "octo"}, {"gh-any", "octo"}},
       "tok-default", "octo", "config",
       {}, {}, {},
       {"tok-default"}, 0},
      {"an environment token that fails and the tool's that validates",
       "hosts: {}\n",
       {{"GITHUB_TOKEN", "env-bad"}},
       {{"", "gh-any"}},
       {{"https ", {"git", "git-any"}}},
       {{"gh-any", "octo"}, {"git-any", "octo"}},
       "gh-any", "octo", "native",
       {"gh github.com "}, {}, {"github with its variables"},
       {"env-bad", "gh-any"}, 0},
      {"a selected account matched only by git's helper",
       kTwoAccounts,
       {{"GITHUB_TOKEN", "env-gh"}},
       {{"alice", "gh-alice"}},
       {{"https alice", {"alice", "git-alice"}}},
       {{"git-alice", "alice"}, {"tok-bob", "bob"}, {"env-gh", "octo"}},
       "git-alice", "alice", "git-selected",
       {"gh github.com alice"}, {"https github.com alice"}, {},
       {"tok-alice", "gh-alice", "git-alice"}, 1},
      {"nothing validating",
       kTwoAccounts,
       {{"GITHUB_TOKEN", "env-gh"}},
       {{"alice", "gh-alice"}, {"", "gh-any"}},
       {},
       {},
       "", "", "",
       {"gh github.com alice", "gh github.com "}, everyGitAsk, {"github with its variables"},
       {"tok-alice", "gh-alice", "tok-bob", "tok-alice", "env-gh", "gh-any"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeAuth(c.auth);
    // Variables persist across the cases, so those of the previous case are removed first.
    for (const char* name : {"GITHUB_TOKEN", "GH_TOKEN", "KOV_TOKEN"}) env.set(name, std::nullopt);
    for (const auto& [name, value] : c.vars) env.set(name, value);
    ghTokens = c.gh;
    gitCreds = c.git;
    logins = c.logins;
    nativeAsks.clear();
    gitAsks.clear();
    envAsks.clear();
    validated.clear();
    created.clear();
    helperDetections = 0;
    log->clear();
    auto a = at("github.com", "github");
    auto err = a->connectPlatform("");
    if (c.token.empty()) {
      EXPECT_EQ(err.what(),
                "not authenticated with github.com. Use 'kov auth login --host github.com' or ensure your git "
                "credentials are set up");
      EXPECT_TRUE(created.empty());
    } else {
      ASSERT_FALSE(err) << err.what();
      ASSERT_EQ(created.size(), 1u);
      EXPECT_EQ(created[0].token, c.token);
      EXPECT_EQ(created[0].user, c.user);
      // The trailing space after the source keeps "config" from matching "config-default" or
      // "config-fallback-user".
      EXPECT_NE(logLine("Using validated authentication candidate").find("source=" + c.source + " "),
                std::string::npos)
          << log->str();
    }
    EXPECT_EQ(nativeAsks, c.nativeAsks);
    EXPECT_EQ(gitAsks, c.gitAsks);
    EXPECT_EQ(envAsks, c.envAsks);
    EXPECT_EQ(validated, c.validated);
    // git's helpers are looked at only when git is asked.
    EXPECT_EQ(helperDetections, c.helperDetections);
    // Every source that was asked logs as before.
    EXPECT_EQ(logHas("Trying git credential helper with HTTPS protocol"), !c.gitAsks.empty());
  }
}

TEST_F(AppTest, ToolsAreAskedForTheirHostsOnlyWhenTheAnswerMatters) {
  struct Case {
    const char* name;
    const char* host;
    const char* platform;
    std::string auth;
    std::map<std::string, std::string> vars;
    std::string token;  // taken
    V hostLookups;
  };
  // A stored token taken first needs no host list. KOV_TOKEN on Gitea needs none either. On
  // GitHub, gh's list is read to decide whether GITHUB_TOKEN may go to ghe.corp; it may not, so
  // KOV_TOKEN is used instead.
  const Case cases[] = {
      {"a valid stored token", "ghe.corp", "github",
       "hosts:\n  ghe.corp:\n    token: tok-stored\n    user: \"\"\n    platform: github\n",
       {{"GITHUB_TOKEN", "env-gh"}}, "tok-stored", {}},
      // Gitea has no variables of its own: KOV_TOKEN goes to it either way.
      {"KOV_TOKEN on a Gitea host", "gitea.example", "gitea", "hosts: {}\n", {{"KOV_TOKEN", "env-kov"}}, "env-kov",
       {}},
      // GITHUB_TOKEN goes only to a named host: gh's hosts tell.
      {"KOV_TOKEN on a GitHub host", "ghe.corp", "github", "hosts: {}\n",
       {{"GITHUB_TOKEN", "env-gh"}, {"KOV_TOKEN", "env-kov"}}, "env-kov", {"gh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeAuth(c.auth);
    for (const char* name : {"GITHUB_TOKEN", "KOV_TOKEN"}) env.set(name, std::nullopt);
    for (const auto& [name, value] : c.vars) env.set(name, value);
    logins = {{"tok-stored", "u"}, {"env-kov", "u"}};
    hostLookups.clear();
    created.clear();
    auto a = at(c.host, c.platform);
    ASSERT_FALSE(a->connectPlatform(""));
    EXPECT_EQ(created.at(0).token, c.token);
    // Only gh's list is read for a GitHub host, never glab's or tea's.
    EXPECT_EQ(hostLookups, c.hostLookups);
  }
}

// --- tokens that would write into the request ---

TEST_F(AppTest, ATokenWithAControlCharacterIsRefusedNamingItsSource) {
  // The token holds a carriage return and a line feed, followed by text shaped like another header
  // line.
  const std::string injected = "tok\r\nX-Injected: yes";
  struct Case {
    const char* name;
    std::function<void(AppTest&)> setup;
    std::string err;
  };
  // Each refusal names where the token came from: the variable, the account and host in the store,
  // the tool, or git's helper. The token itself is never named.
  const Case cases[] = {
      {"the environment", [&](AppTest& t) { t.env.set("GITHUB_TOKEN", injected); },
       "refusing the token from GITHUB_TOKEN: it contains a control character"},
      {"KOV_TOKEN", [&](AppTest& t) { t.env.set("KOV_TOKEN", "tok\x01"); },
       "refusing the token from KOV_TOKEN: it contains a control character"},
      {"the account store",
       [&](AppTest& t) {
         // Inside YAML double quotes, \r and \n are escapes, so the stored token holds real
         // control characters.
         t.writeAuth("hosts:\n  github.com:\n    token: \"tok\\r\\nX-Injected: yes\"\n    user: alice\n"
                     "activeaccounts:\n  github.com: alice\n");
       },
       "refusing the token from the account store (account alice on github.com): it contains a control character"},
      {"the platform's tool", [&](AppTest& t) { t.ghTokens = {{"", injected}}; },
       "refusing the token from gh: it contains a control character"},
      {"git's credential helper", [&](AppTest& t) { t.gitCreds = {{"https ", {"git", "tok\tX"}}}; },
       "refusing the token from git's credential helper: it contains a control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeAuth("hosts: {}\n");
    for (const char* name : {"GITHUB_TOKEN", "KOV_TOKEN"}) env.set(name, std::nullopt);
    ghTokens.clear();
    gitCreds.clear();
    validated.clear();
    created.clear();
    log->clear();
    c.setup(*this);
    auto a = at("github.com", "github");
    EXPECT_EQ(a->connectPlatform("").what(), c.err);
    // Never sent, never logged.
    EXPECT_TRUE(validated.empty());
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(a->GetAdapter());
    // Besides never being sent, the text that follows the control characters never reaches the
    // log.
    EXPECT_FALSE(logHas("X-Injected")) << log->str();
  }

  // A candidate taken before it is never gathered, so it refuses nothing.
  writeAuth("hosts:\n  github.com:\n    token: tok-alice\n    user: alice\n");
  env.set("GITHUB_TOKEN", injected);
  logins = {{"tok-alice", "alice"}};
  validated.clear();
  created.clear();
  auto a = at("github.com", "github");
  // The valid stored token is taken before the environment is gathered, so the bad GITHUB_TOKEN
  // causes no refusal.
  ASSERT_FALSE(a->connectPlatform(""));
  EXPECT_EQ(created.at(0).token, "tok-alice");
}

TEST_F(AppTest, NoCredentialInAnyLogLine) {
  writeAuth(kTwoAccounts);
  env.set("GITHUB_TOKEN", "env-secret-1");
  ghTokens = {{"alice", "gh-secret-2"}};
  gitCreds = {{"https ", {"bob", "git-secret-3"}}};
  appDeps d;
  // A check whose failure quotes what it was given.
  d.validatePlatformCredential = [](auto&, auto&, auto&, auto&, const std::string& token) -> core::Result<std::string> {
    // git's general answer is the only token this check accepts. Every other token fails with an
    // error that quotes it, so the log must mask the quoted token.
    if (token == "git-secret-3") return std::string("bob");
    return core::NewError("bad credentials for token " + token);
  };
  auto a = build(config::DefaultConfig(), d);
  a->SetHost("github.com");
  a->SetPlatform(models::PlatformGitHub);
  ASSERT_FALSE(a->connectPlatform(""));
  auto text = log->str();
  for (const char* secret : {"tok-alice", "tok-bob", "env-secret-1", "gh-secret-2", "git-secret-3"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
  }
  // The failure text is logged with the token replaced by ****.
  EXPECT_TRUE(logHas("bad credentials for token ****"));
}

}  // namespace
}  // namespace kov::app
