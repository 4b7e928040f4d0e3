/*
 * Tests the TUI's account and authentication actions through a Deps struct whose outside steps are
 * replaced by recording lambdas. These steps include switching, logout, git helper setup and sync,
 * target choice, doctor, login, keychain and SSH storage moves. Each fake appends a readable line
 * to calls and returns a preset error or result. The run helper executes an action with no App and
 * turns the Outcome into text, so tests compare the exact text shown to the user and the order of
 * the recorded steps. Other tests drive the real selectGitAuthTarget and ExecuteAuthAccounts over
 * a TempEnv holding a data/auth.yml and environment variables. Further tests cover
 * getPlatformForTUIHost, the tuiAuthUI method question, and checkStorageKey on keys generated by
 * ssh-keygen.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "executor/auth.hpp"
#include "gitcred/gitcred.hpp"
#include "support/temp_env.hpp"
#include "tui/actions.hpp"
#include "tui/git_target.hpp"
#include "tui_support.hpp"

namespace kov::tui {
namespace {

using testing::ScriptedPrompts;

// The account screens' operations replaced by recording fakes.
class AuthActions : public ::testing::Test {
 protected:
  // Optional values are recorded in quotes so an empty host, repo or platform shows as '' in the
  // expected call lines.
  void SetUp() override {
    deps.switchAccount = [this](const std::string& host, const std::string& user, const std::string& repo) {
      calls.push_back("switch " + host + " " + user + " '" + repo + "'");
      return core::Error();
    };
    deps.logout = [this](const std::string& host, const std::string& platform, bool all) {
      calls.push_back("logout '" + host + "' '" + platform + "' " + (all ? "all" : "one"));
      return core::Error();
    };
    // Returns setupError, which is a success value until a test sets it, so one test can make git
    // setup fail partway through.
    deps.setupGit = [this](const std::string& provider, const std::string& store) {
      calls.push_back("setup-git '" + provider + "' '" + store + "'");
      return setupError;
    };
    deps.syncGit = [this](const std::string& host, const std::string& user, const std::string& repo, bool skip) {
      // The flag is recorded by meaning: true syncs from plaintext storage only, false from
      // whatever storage is active.
      calls.push_back("sync " + host + " " + user + " '" + repo + "' " + (skip ? "plaintext-only" : "active-storage"));
      return syncError;
    };
    // Always records "choose", then either fails with targetError or picks user ann on
    // git.example.com.
    deps.selectGitAuthTarget = [this]() -> core::Result<GitAuthTarget> {
      calls.push_back("choose");
      if (targetError) return targetError;
      return GitAuthTarget{"git.example.com", "ann"};
    };
    // Returns whatever repair the test set, without recording a call; Diagnosis uses it to add or
    // fail the repair line.
    deps.repairPlaintextAuthFile = [this] { return repair; };
    deps.gitAuthDoctor = [this](const std::string& host, const std::string& user,
                               const std::string& repo) -> core::Result<credhelper::GitAuthDoctorResult> {
      calls.push_back("doctor " + host + " " + user + " '" + repo + "'");
      return doctor;
    };
    // Fixed to plaintext, which CredentialStorage expects to see as "Storage Type: plaintext".
    deps.detectActiveStorageType = [] { return core::Result<authstore::StorageType>(authstore::StorageTypePlaintext); };
  }

  std::string run(const std::string& action, const std::string& state = "auth_advanced") {
    CommandExecutor exec(nullptr, core::Context::Background(), deps);
    Outcome o = exec.Execute(action, state);
    if (o.Err) return "error: " + o.Err.what();
    return o.Value.has_value() ? std::any_cast<std::string>(o.Value) : "<none>";
  }

 public:
  kov::testing::TempEnv env;  // nothing here reads the user's files
  // The account screens' operations, faked.
  Deps deps;
  // The order in which the fakes ran, cleared by tests that check a fresh sequence.
  std::vector<std::string> calls;
  // Default-constructed errors are falsy and mean success; tests assign them to inject failures
  // and reset them with {}.
  core::Error setupError, syncError, targetError;
  authstore::authFileStore::repairResult repair;
  credhelper::GitAuthDoctorResult doctor;
};

// The text every successful setup_git starts with, before the sync line or the reason no account
// was synced.
const std::string kConfigured =
    "✓ Git authentication configured to use KOV\nGit will ask kov for HTTPS credentials automatically.";

// On success, the helper is installed with an empty provider and store, the target is chosen, and
// that account is synced from active storage.
TEST_F(AuthActions, SetUpGitHTTPS) {
  EXPECT_EQ(run("setup_git"), kConfigured + "\n✓ Synced ann on git.example.com into Git credentials");
  EXPECT_EQ(calls, (std::vector<std::string>{"setup-git '' ''", "choose", "sync git.example.com ann '' active-storage"}));

  // No account for git: the helper is still installed, and the text says so.
  calls.clear();
  // A failed target choice is not an error here: the helper stays installed and the text gives the
  // reason no account was synced.
  targetError = core::NewError("no accounts found from kov storage, native CLIs, or environment");
  EXPECT_EQ(run("setup_git"),
            kConfigured + "\nNo Git account synced: no accounts found from kov storage, native CLIs, or environment");
  EXPECT_EQ(calls, (std::vector<std::string>{"setup-git '' ''", "choose"}));

  targetError = {};
  // A sync failure after choosing is returned as the action's error, replacing the text.
  syncError = core::NewError("git credential approve failed");
  EXPECT_EQ(run("setup_git"), "error: git credential approve failed");
  // A failed helper setup stops everything else, so neither choose nor sync is recorded.
  setupError = core::NewError("cannot configure test binary as git credential helper");
  calls.clear();
  EXPECT_EQ(run("setup_git"), "error: cannot configure test binary as git credential helper");
  EXPECT_EQ(calls, (std::vector<std::string>{"setup-git '' ''"}));
}

// sync_git adds a refresh line to the synced line. Unlike setup_git, a failed target choice is
// returned as an error.
TEST_F(AuthActions, RefreshGitCredentials) {
  EXPECT_EQ(run("sync_git"),
            "✓ Synced ann on git.example.com into Git credentials\nGit helper refreshed for git.example.com.");
  targetError = core::NewError("no accounts found from kov storage, native CLIs, or environment");
  EXPECT_EQ(run("sync_git"), "error: no accounts found from kov storage, native CLIs, or environment");
}

// The doctor prints only the fields that are set: host, user, helper, one warning line per issue
// followed by a single Fix line, and the store. The Credential Manager and credential-present
// flags are always printed as booleans. A successful repair adds its path first; a repair that
// returns an error aborts with that error.
TEST_F(AuthActions, Diagnosis) {
  struct Case {
    const char* name;
    std::function<void(AuthActions&)> setup;
    std::string want;
  };
  const Case cases[] = {
      {"plain",
       [](AuthActions& t) {
         t.doctor.SelectedHost = "git.example.com";
         t.doctor.GitCredentialPresent = true;
       },
       "Git Auth Doctor:\n\n  Selected host: git.example.com\n  Git Credential Manager installed: false\n"
       "  Git credential present: true\n"},
      {"everything",
       [](AuthActions& t) {
         // A repair that happened at /data/auth.yml, which the doctor reports before anything
         // else.
         t.repair = {true, "/data/auth.yml", {}};
         t.doctor.SelectedHost = "h";
         t.doctor.SelectedUser = "ann";
         t.doctor.Helper = "store";
         t.doctor.KOVHelperIssues = {"old path", "missing program"};
         t.doctor.CredentialStore = "cache";
         t.doctor.GCMInstalled = true;
       },
       "Git Auth Doctor:\n\n  Repaired auth config: /data/auth.yml\n  Selected host: h\n  Selected user: ann\n"
       "  Credential helper: store\n  Warning: old path\n  Warning: missing program\n"
       "  Fix: use Advanced Auth > Set Up Git HTTPS to rewrite the kov credential helper path.\n"
       "  Credential store: cache\n  Git Credential Manager installed: true\n  Git credential present: false\n"},
      {"repair fails", [](AuthActions& t) { t.repair = {false, "/x", core::NewError("permission denied")}; },
       "error: permission denied"},
  };
  for (const auto& c : cases) {
    // The fields are cleared before each case so a case sees only what its own setup sets.
    repair = {};
    doctor = {};
    c.setup(*this);
    auto got = run("doctor", "auth");
    EXPECT_EQ(got, c.want) << c.name;
    // The text must contain no menu path that missingMenuPaths reports, which covers the Fix
    // line's "Advanced Auth > Set Up Git HTTPS".
    EXPECT_EQ(testing::missingMenuPaths(got), std::vector<std::string>{}) << c.name;
  }
}

// The switch asks no question of its own. It chooses the target, then switches to it with an empty
// repo, and returns no value; a failed choice is returned as the error.
TEST_F(AuthActions, SwitchAccountAsksNothingButTheChoice) {
  EXPECT_EQ(run("switch", "auth"), "<none>");
  EXPECT_EQ(calls, (std::vector<std::string>{"choose", "switch git.example.com ann ''"}));
  targetError = core::NewError("no users for host h");
  EXPECT_EQ(run("switch", "auth"), "error: no users for host h");
}

// The platform question always comes first. A host is asked only when the auth store holds more
// than one distinct host for that platform; the logout then names that host with an empty
// platform. Otherwise it names the platform with an empty host. Cancelling the first question logs
// nothing out.
TEST_F(AuthActions, RemoveAccountAsksForAHostOnlyAmongSeveral) {
  struct Case {
    const char* name;
    std::string store;
    std::deque<testing::Reply> answers;
    std::vector<std::string> asked;
    std::string call;
  };
  const Case cases[] = {
      {"no store", "", {"github"}, {"Select Git platform:"}, "logout '' 'github' one"},
      {"one host of the platform",
       "hosts:\n  ghe.example.com:\n    token: t\n    user: ann\n    platform: github\n"
       "  gitlab.example.com:\n    token: t\n    user: ann\n    platform: gitlab\n",
       {"github"}, {"Select Git platform:"}, "logout '' 'github' one"},
      {"two hosts of the platform",
       "hosts:\n  ann@ghe.example.com:\n    token: t\n    user: ann\n    platform: github\n"
       "  bob@ghe.example.com:\n    token: t\n    user: bob\n    platform: github\n"
       "  github.com:\n    token: t\n    user: cy\n    platform: github\n",
       {"github", "ghe.example.com"}, {"Select Git platform:", "Select a host:"}, "logout 'ghe.example.com' '' one"},
      {"cancelled", "", {prompt::ErrInterrupt()}, {"Select Git platform:"}, ""},
  };
  for (const auto& c : cases) {
    // A fresh TempEnv per case hides the fixture's environment, so one case's auth.yml cannot leak
    // into the next.
    kov::testing::TempEnv env;
    if (!c.store.empty()) env.writeFile("data/auth.yml", c.store, 0600);
    ScriptedPrompts prompts;
    prompts.inputReplies = c.answers;
    calls.clear();
    auto got = run("logout", "auth");
    std::vector<std::string> asked;
    for (const auto& q : prompts.inputs) asked.push_back(q.message);
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_EQ(calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call}) << c.name;
    // Cases that record a logout return no value; the cancelled case returns the interrupt error.
    EXPECT_EQ(got, c.call.empty() ? "error: prompt cancelled: interrupt" : "<none>") << c.name;
  }
}

TEST_F(AuthActions, CredentialStorage) { EXPECT_EQ(run("storage_status"), "Storage Type: plaintext"); }

// The git target from what the temp environment holds: stored accounts and
// environment tokens (no tool answers: tool lookup finds nothing here).
TEST(GitTarget, ChoosesWithoutAskingWhenThereIsOneChoice) {
  struct Case {
    const char* name;
    std::string store;               // data/auth.yml, empty: none
    std::vector<std::string> vars;   // NAME=value
    std::vector<std::string> asked;  // the questions
    std::string want;
  };
  const Case cases[] = {
      {"nothing anywhere", "", {}, {}, "error: no accounts found from kov storage, native CLIs, or environment"},
      {"one stored account",
       "hosts:\n  git.example.com:\n    token: t1\n    user: ann\n    platform: gitea\n", {}, {},
       "git.example.com ann"},
      {"two users of one host",
       "hosts:\n  ann@git.example.com:\n    token: t1\n    user: ann\n    platform: gitea\n"
       "  bob@git.example.com:\n    token: t2\n    user: bob\n    platform: gitea\n",
       {}, {"Select a user:"}, "git.example.com bob"},
      {"a token of the environment", "", {"GITLAB_TOKEN=glpat"}, {}, "gitlab.com GITLAB_TOKEN"},
      {"stored and environment hosts", "hosts:\n  git.example.com:\n    token: t1\n    user: ann\n    platform: gitea\n",
       {"GITLAB_TOKEN=glpat"}, {"Select a host:"}, "git.example.com ann"},
  };
  for (const auto& c : cases) {
    kov::testing::TempEnv env;
    if (!c.store.empty()) env.writeFile("data/auth.yml", c.store, 0600);
    for (const auto& v : c.vars) {
      // Splits NAME=value at the first '=', so a value may itself contain '='.
      auto eq = v.find('=');
      env.set(v.substr(0, eq), v.substr(eq + 1));
    }
    ScriptedPrompts prompts;
    // Each question takes the first fitting answer.
    if (c.asked.size() == 1 && c.asked[0] == "Select a user:") {
      prompts.inputReplies = {"bob"};
    } else {
      prompts.inputReplies = {"git.example.com"};
    }
    // This is the real selectGitAuthTarget, not the fake in Deps, so it reads the TempEnv's store
    // and variables.
    auto r = selectGitAuthTarget();
    std::string got = r ? r->Host + " " + r->User : "error: " + r.err().what();
    EXPECT_EQ(got, c.want) << c.name;
    std::vector<std::string> asked;
    for (const auto& q : prompts.inputs) asked.push_back(q.message);
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

}  // namespace
}  // namespace kov::tui

namespace kov::tui {
namespace {

// The account listing over a temp environment with the probe, the remotes
// and git's credential helper replaced.
TEST(AccountListing, EveryAccountFoundWithItsCheck) {
  // Each case sets a store, variables, remote hosts and helper contents, then expects the whole
  // listing text.
  struct Case {
    const char* name;
    std::string store;
    std::vector<std::string> vars;
    std::string want;
    std::vector<std::string> remotes = {};                    // the remotes' hosts
    std::map<std::string, gitcred::Credential> helper = {};  // what git's helper holds, by host
    std::vector<std::string> probes = {};                     // when not empty: host 'user' platform of each check
  };
  // The help lines that end every non-empty listing.
  const std::string tail =
      "To switch accounts: kov auth switch --host <host> --account <user>\nTo add an account: kov auth login";
  const Case cases[] = {
      {"nothing", "", {}, "No accounts configured.\n\nTo add an account, run: kov auth login"},
      {"a token of the environment", "", {"GITLAB_TOKEN=glpat-1"},
       "Configured Accounts:\n\n  gitlab.com\n    ★ GITLAB_TOKEN (active) [env:GITLAB_TOKEN]\n\n" + tail,
       {}, {}, {"gitlab.com '' gitlab"}},
      // A token variable is tried only on the host it serves, never on the
      // other hosts of its platform.
      {"token variables on the hosts GH_HOST and GITLAB_HOST name",
       "hosts:\n  ghe.stored.example:\n    token: good\n    user: sam\n    platform: github\n",
       {"GITHUB_TOKEN=ghp-1", "GH_HOST=https://ghe.example.com/", "GITLAB_TOKEN=glpat-1",
        "GITLAB_HOST=https://gl.corp.test"},
       "Configured Accounts:\n\n  ghe.example.com\n    ★ GITHUB_TOKEN (active) [env:GITHUB_TOKEN]\n\n"
       "  ghe.stored.example\n    ★ sam (active)\n\n  gl.corp.test\n    ★ GITLAB_TOKEN (active) [env:GITLAB_TOKEN]\n\n" +
           tail,
       {}, {}, {"ghe.example.com '' unknown", "ghe.stored.example 'sam' github", "gl.corp.test '' unknown"}},
      {"stored accounts in host order, one refused",
       "hosts:\n  zz.example.com:\n    token: good\n    user: zed\n    platform: gitea\n"
       "  ann@aa.example.com:\n    token: good\n    user: ann\n    platform: gitlab\n"
       "  bob@aa.example.com:\n    token: bad\n    user: bob\n    platform: gitlab\n"
       "activeaccounts:\n  aa.example.com: bob\n",
       {},
       "Configured Accounts:\n\n  aa.example.com\n      ann\n    ★ bob (active) [unauthorized]\n\n"
       "  zz.example.com\n    ★ zed (active)\n\n" + tail},
      {"git's helper for the remotes' hosts, each host asked once",
       "hosts:\n  gitlab.example.com:\n    token: good\n    user: ann\n    platform: gitlab\n",
       {},
       "Configured Accounts:\n\n  git.example.com\n    ★ token-user (active) [git credential]\n\n"
       "  gitlab.example.com\n    ★ ann (active)\n      gwen [git credential] [unauthorized]\n\n" + tail,
       {"gitlab.example.com", "git.example.com", "GitLab.example.com", "nohelper.example.com"},
       {{"gitlab.example.com", {"gwen", "bad"}}, {"git.example.com", {"", "good"}}},
       {"git.example.com 'token-user' unknown", "gitlab.example.com 'ann' gitlab",
        "gitlab.example.com 'gwen' gitlab"}},
      {"git's helper giving a stored user adds nothing",
       "hosts:\n  gitlab.example.com:\n    token: good\n    user: ann\n    platform: gitlab\n",
       {},
       "Configured Accounts:\n\n  gitlab.example.com\n    ★ ann (active)\n\n" + tail,
       {"gitlab.example.com"},
       {{"gitlab.example.com", {"ann", "other"}}}},
  };
  for (const auto& c : cases) {
    kov::testing::TempEnv env;
    if (!c.store.empty()) env.writeFile("data/auth.yml", c.store, 0600);
    for (const auto& v : c.vars) {
      auto eq = v.find('=');
      env.set(v.substr(0, eq), v.substr(eq + 1));
    }
    std::vector<std::string> probes, fills;
    Deps deps;
    // The probe records host, quoted user and platform. It authorizes any token except "bad",
    // which gets a 401 error.
    deps.probeAccount = [&](const std::string& host, const std::string& user, const std::string& token,
                            const std::string& platform) {
      probes.push_back(host + " '" + user + "' " + platform);
      executor::ProbeResult r;
      r.authorized = token != "bad";
      if (!r.authorized) r.err = core::NewError("401 Unauthorized");
      return r;
    };
    deps.listRemotes = [&]() -> core::Result<std::vector<detect::RemoteInfo>> {
      std::vector<detect::RemoteInfo> out;
      // Every remote is named origin; only its host varies by case.
      for (const auto& h : c.remotes) out.push_back(detect::RemoteInfo{.Name = "origin", .Host = h});
      return out;
    };
    deps.gitCredentialFill = [&](const core::Context& ctx, const std::string& host, const std::string& protocol,
                                 const std::string& user) -> core::Result<gitcred::Credential> {
      fills.push_back(protocol + "://" + (user.empty() ? "" : user + "@") + host);
      EXPECT_TRUE(ctx.Deadline()) << "git's helper is asked without a deadline";
      auto it = c.helper.find(host);
      if (it == c.helper.end()) return core::NewError("git credential fill failed");
      return it->second;
    };
    auto r = ExecuteAuthAccounts(deps);
    ASSERT_TRUE(r) << c.name << ": " << r.err().what();
    EXPECT_EQ(*r, c.want) << c.name;
    // Probes are compared only when the case lists them, since the cases without a list do not
    // check their order.
    if (!c.probes.empty()) EXPECT_EQ(probes, c.probes) << c.name;
    // Every fill must use HTTPS, whatever host it was for.
    for (const auto& f : fills) EXPECT_TRUE(f.starts_with("https://")) << c.name << ": " << f;
  }
}

TEST(AccountListing, PlatformOfAHost) {
  struct Case {
    const char* host;
    const char* want;
  };
  const Case cases[] = {
      {"github.com", "github"},       {"gitlab.com", "gitlab"},           {"gitea.com", "gitea"},
      {"codeberg.org", "forgejo"},    {"bitbucket.org", "bitbucket"},     {"GitLab.corp.example", "gitlab"},
      {"code.github.example", "github"}, {"forgejo.example", "forgejo"}, {"git.example.com", "unknown"},
  };
  // Known public hosts map to their platform, and a platform name inside a host matches in any
  // case, as in GitLab.corp.example. Anything else is "unknown". A null first argument is enough
  // for these hosts.
  for (const auto& c : cases) EXPECT_EQ(getPlatformForTUIHost(nullptr, c.host), c.want) << c.host;
}

}  // namespace
}  // namespace kov::tui

#include "tui/login.hpp"

namespace kov::tui {
namespace {

// Login, storage and the guided set-up with every outside step faked.
class LoginAndStorage : public AuthActions {
 protected:
  // Keeps the base fakes and adds those for key checks, the login dialogue, storing, keychain and
  // SSH storage moves.
  void SetUp() override {
    AuthActions::SetUp();
    deps.checkStorageKey = [this](const std::string& path) {
      calls.push_back("check " + path);
      // Any path ending in "/bad" is refused, as an unusable key would be; other paths pass.
      if (path.ends_with("/bad")) return core::NewError("cannot use SSH key " + path + ": no such file");
      return core::Error();
    };
    deps.acquireInteractive = [this](const authflow::InteractiveRequest& req,
                                    authflow::UI& ui) -> core::Result<authflow::InteractiveResult> {
      // Records platform and host, plus "exchange" when a token is to be created and "validate"
      // when it is to be checked.
      calls.push_back("dialogue " + req.Platform + " " + req.Host + (req.CreateToken ? " exchange" : "") +
                      (req.ValidateToken ? " validate" : ""));
      if (dialogueError) return dialogueError;
      return dialogue;
    };
    deps.login = [this](const std::string& host, const std::string& platform, const std::string& user,
                       const std::string& token) -> core::Result<executor::LoginResult> {
      calls.push_back("store " + host + " " + platform + " " + user + " " + (token.empty() ? "-" : "token"));
      // The store always succeeds; the line shows "token" or "-" depending on whether a token was
      // passed.
      return executor::LoginResult{host, authstore::StorageTypePlaintext, "/x"};
    };
    deps.keyringAvailable = [this] { return keyring; };
    deps.setupKeyringStorage = [this] {
      calls.push_back("to keychain");
      return core::Error();
    };
    deps.setupSecureAuthStorage = [this](const std::string& path) {
      calls.push_back("to ssh " + path);
      return core::Error();
    };
  }

  // The messages of the questions asked so far, in order.
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    for (const auto& q : prompts.inputs) out.push_back(q.message);
    return out;
  }

  // One ScriptedPrompts lives for the whole test, so recorded questions build up across run calls
  // until a test clears inputs.
  ScriptedPrompts prompts;
  // By default, the dialogue yields user ann with token "tok" by the token method.
  authflow::InteractiveResult dialogue{"ann", "tok", authflow::MethodToken};
  core::Error dialogueError;
  bool keyring = false;
};

TEST_F(LoginAndStorage, AddAccount) {
  // An empty host answer takes the platform's default host, here gitlab.com, and the dialogue asks
  // for a token exchange.
  prompts.inputReplies = {"gitlab", ""};
  EXPECT_EQ(run("login", "auth"), "<none>");
  EXPECT_EQ(asked(), (std::vector<std::string>{"Select Git platform:",
                                               "Enter host (optional, press Enter for default gitlab.com):"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"dialogue gitlab gitlab.com exchange", "store gitlab.com gitlab ann token"}));

  // A dialogue that gives no user and no token: both are asked.
  calls.clear();
  prompts.inputs.clear();
  // An empty dialogue result gives no user or token, so the action asks for both before storing.
  dialogue = {};
  prompts.inputReplies = {"gitea", "git.example.com", "bob", "secret"};
  EXPECT_EQ(run("login", "auth"), "<none>");
  EXPECT_EQ(asked(), (std::vector<std::string>{"Select Git platform:",
                                               "Enter host (optional, press Enter for default gitea.com):",
                                               "Enter username:", "Enter authentication token:"}));
  // Only the last step is checked: the store with the asked user on the entered host.
  EXPECT_EQ(calls.back(), "store git.example.com gitea bob token");

  // A cancelled dialogue stores nothing.
  calls.clear();
  // The dialogue's error becomes the action's error, and no store is recorded.
  dialogueError = core::NewError("prompt cancelled: interrupt");
  prompts.inputReplies = {"github", ""};
  EXPECT_EQ(run("login", "auth"), "error: prompt cancelled: interrupt");
  EXPECT_EQ(calls, (std::vector<std::string>{"dialogue github github.com exchange"}));
}

// The question names the platform in display form. The options are the method strings in the order
// given, and the answer "token" maps back to the token method.
TEST_F(LoginAndStorage, TheDialoguesMethodQuestion) {
  tuiAuthUI ui;
  prompts.inputReplies = {"token"};
  auto m = ui.SelectMethod("github", {authflow::MethodOAuth, authflow::MethodToken});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(), "token");
  EXPECT_EQ(asked(), (std::vector<std::string>{"Select GitHub authentication method:"}));
  EXPECT_EQ(prompts.inputs[0].options, (std::vector<std::string>{"oauth", "token"}));
}

// When a keychain is available, it is offered first, and an empty answer accepts it. Declining, or
// having no keychain, asks for a key path. An empty path means ~/.ssh/id_rsa, a leading ~ and
// surrounding spaces are handled, and relative paths resolve against the working directory. The
// key is checked before any move, and a refused key or a cancelled question moves nothing.
TEST_F(LoginAndStorage, ChangeStorage) {
  struct Case {
    const char* name;
    bool keyring;
    std::deque<testing::Reply> answers;
    std::vector<std::string> asked;
    std::vector<std::string> calls;
    std::string want;
  };
  // The temp environment's home, against which ~ and the default key path resolve.
  const std::string home = env.home();
  const std::string cwd = std::filesystem::current_path().string();
  const std::string keychain =
      "✓ System keychain storage has been configured\nExisting credentials were carried into the system keychain "
      "when present.";
  const std::string ssh =
      "✓ Encrypted kov auth storage has been configured\nExisting credentials were carried into SSH-encrypted "
      "storage when present.";
  const Case cases[] = {
      {"keychain taken", true, {""}, {"Use system keychain for credential storage? (Recommended)"}, {"to keychain"},
       keychain},
      {"keychain declined: the user's RSA key", true, {"n", ""},
       {"Use system keychain for credential storage? (Recommended)", "Enter path to SSH private key:"},
       {"check " + home + "/.ssh/id_rsa", "to ssh " + home + "/.ssh/id_rsa"}, ssh},
      {"no keychain", false, {"/keys/k"}, {"Enter path to SSH private key:"}, {"check /keys/k", "to ssh /keys/k"},
       ssh},
      {"home-relative", false, {" ~/keys/k "}, {"Enter path to SSH private key:"},
       {"check " + home + "/keys/k", "to ssh " + home + "/keys/k"}, ssh},
      {"relative to the working directory", false, {"keys/k"}, {"Enter path to SSH private key:"},
       {"check " + cwd + "/keys/k", "to ssh " + cwd + "/keys/k"}, ssh},
      {"an unusable key moves nothing", false, {"/keys/bad"}, {"Enter path to SSH private key:"},
       {"check /keys/bad"}, "error: cannot use SSH key /keys/bad: no such file"},
      {"cancelled", false, {prompt::ErrInterrupt()}, {"Enter path to SSH private key:"}, {},
       "error: prompt cancelled: interrupt"},
  };
  for (const auto& c : cases) {
    calls.clear();
    prompts.inputs.clear();
    keyring = c.keyring;
    prompts.inputReplies = c.answers;
    EXPECT_EQ(run("storage_setup"), c.want) << c.name;
    EXPECT_EQ(asked(), c.asked) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

TEST_F(LoginAndStorage, SetupAuthShowsItsStepsOnlyAtTheEnd) {
  doctor.SelectedHost = "git.example.com";
  // No keychain is available, so the first answer is the key path; then the platform, and an empty
  // host.
  prompts.inputReplies = {"/keys/k", "github", ""};
  auto got = run("setup", "auth");
  // The whole four-step report comes back as a single value once every step has run.
  EXPECT_EQ(got,
            "KOV authentication setup\n\n"
            "Step 1/4: Configure credential storage\n"
            "✓ Encrypted kov auth storage has been configured\nExisting credentials were carried into SSH-encrypted "
            "storage when present.\n\n"
            "Step 2/4: Add an account\n✓ Account saved\n\n"
            "Step 3/4: Configure Git HTTPS authentication\n✓ Synced ann on git.example.com into Git credentials\n\n"
            "Step 4/4: Verify authentication\n"
            "Git Auth Doctor:\n\n  Selected host: git.example.com\n  Git Credential Manager installed: false\n"
            "  Git credential present: false\n"
            "\n✓ Authentication setup complete");
  // Target choice runs twice: once for the Git HTTPS step and once more for the doctor in the
  // verify step.
  EXPECT_EQ(calls, (std::vector<std::string>{"check /keys/k", "to ssh /keys/k", "dialogue github github.com exchange",
                                             "store github.com github ann token", "setup-git '' ''", "choose",
                                             "sync git.example.com ann '' active-storage", "choose",
                                             "doctor git.example.com ann ''"}));

  // An interrupted login stops the set-up with its error and no text.
  calls.clear();
  // Storage has already succeeded when the login dialogue fails; the setup returns the login's
  // error instead of partial step text.
  dialogueError = core::NewError("prompt cancelled: interrupt");
  prompts.inputReplies = {"/keys/k", "github", ""};
  EXPECT_EQ(run("setup", "auth"), "error: prompt cancelled: interrupt");
}

}  // namespace
}  // namespace kov::tui

#include "support/ssh_keys.hpp"

namespace kov::tui {
namespace {

// The key check before storage moves, on keys ssh-keygen made.
TEST(StorageKey, OnlyAReadableRSAKeyIsTaken) {
  // Keys are generated in the temp environment; if generation throws, the test is skipped rather
  // than failed.
  kov::testing::TempEnv env;
  const std::string dir = env.root() + "/keys";
  std::string rsa, ed;
  try {
    rsa = kov::testing::GenerateSSHKey(dir + "/id_rsa");
    ed = kov::testing::GenerateSSHKey(dir + "/id_ed25519", "ed25519");
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  struct Case {
    std::string path;
    std::string wantError;  // a part of it; empty: taken
  };
  // Only the RSA key passes. The ed25519 key is refused for its type, while a missing file and a
  // directory are refused as unusable paths.
  const Case cases[] = {
      {rsa, ""},
      {ed, "encrypted storage needs an RSA key"},
      {dir + "/missing", "cannot use SSH key " + dir + "/missing"},
      {dir, "cannot use SSH key " + dir},
  };
  for (const auto& c : cases) {
    auto err = checkStorageKey(c.path);
    if (c.wantError.empty()) {
      EXPECT_FALSE(err) << c.path << ": " << err.what();
    } else {
      // Only a substring of the message is required, so the text after the path may vary.
      EXPECT_NE(err.what().find(c.wantError), std::string::npos) << c.path << ": " << err.what();
    }
  }
}

}  // namespace
}  // namespace kov::tui
