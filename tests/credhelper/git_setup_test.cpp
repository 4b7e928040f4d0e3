// Installing the program as git's credential helper, the helper value and
// its path, Git Credential Manager, and writing a credential into git.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "authstore/auth_config.hpp"
#include "authstore/auth_store.hpp"
#include "errors/kov_error.hpp"
#include "credhelper/git_auth_fixture.hpp"
#include "credhelper/git_setup.hpp"
#include "logger/logger.hpp"

namespace kov::credhelper {
namespace {

using Words = std::vector<std::string>;

// --- the helper value ---

TEST(KOVHelperValue, ExactText) {
  EXPECT_EQ(kovCredentialHelperValue("/usr/local/bin/kov"),
            R"(!f() { op="$1"; if [ -z "$op" ]; then op="$0"; fi; '/usr/local/bin/kov' auth git-credential "$op"; }; f)");
  EXPECT_EQ(shellQuote("/opt/it's/kov"), R"('/opt/it'"'"'s/kov')");
  EXPECT_EQ(shellQuote(""), "''");
}

TEST(KOVHelperValue, PathRoundTripsThroughTheShellAndTheDoctor) {
  testing::TempEnv env;
  const std::vector<std::string> dirs = {"plain", "with space", "it's", "two '' quotes", R"(back\slash)",
                                         R"(dq"uote $HOME `x`)", "semi;colon & amp"};
  for (const auto& d : dirs) {
    std::string path = env.root() + "/" + d + "/kov";
    std::string value = kovCredentialHelperValue(path);
    EXPECT_EQ(extractKOVHelperPath(value), path);
    // git runs the value without its "!" through the shell, with the
    // operation appended: the program must see its own path and the words.
    env.writeFile(path, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"\n", 0755);
    auto r = testing::Run({"/bin/sh", "-c", value.substr(1) + " get"});
    EXPECT_EQ(r.out, path + "|auth|git-credential|get|") << d;
  }
  // No single quote, or an unclosed one: no path.
  EXPECT_EQ(extractKOVHelperPath("!kov auth git-credential"), "");
  EXPECT_EQ(extractKOVHelperPath("!'/usr/bin/kov auth git-credential"), "");
}

TEST(KOVHelperValue, TestBuildsAreRefused) {
  struct Case {
    std::string path;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"/usr/local/bin/kov", false},
      {"/home/me/src/kov/build/kov", false},
      {"/tmp/kov-test-abc/it's here/kov", false},
      {"/home/me/kov/build/tests/test_executor", true},
      {"/home/me/kov/build/CMakeFiles/CMakeScratch/TryCompile-x/cmTC_1", true},
      {"/tmp/go/_test/kov", true},
      {"/tmp/kov.test", true},
  };
  Deps deps;
  for (const auto& c : cases) {
    deps.executablePath = [&] { return core::Result<std::string>(c.path); };
    auto v = configuredKOVCredentialHelper(deps);
    if (c.refused) {
      ASSERT_FALSE(v) << c.path;
      EXPECT_EQ(v.err().what(), "cannot configure test binary as git credential helper");
    } else {
      ASSERT_TRUE(v) << c.path;
      EXPECT_EQ(extractKOVHelperPath(*v), c.path);
    }
  }
  deps.executablePath = [] { return core::Result<std::string>(core::NewError("readlink: no such file")); };
  EXPECT_EQ(configuredKOVCredentialHelper(deps).err().what(), "failed to determine kov executable path: readlink: no such file");
}

TEST(KOVHelperValue, Recognition) {
  EXPECT_TRUE(isKOVCredentialHelperValue("  !'/usr/bin/kov' auth git-credential get "));
  EXPECT_FALSE(isKOVCredentialHelperValue("store"));
  EXPECT_FALSE(isKOVCredentialHelperValue("!/usr/bin/gh auth git-credential"));
  EXPECT_TRUE(isHostSpecificKOVCredentialHelper("credential.https://github.com.helper", "!kov auth git-credential"));
  EXPECT_FALSE(isHostSpecificKOVCredentialHelper("credential.helper", "!kov auth git-credential"));
  EXPECT_FALSE(isHostSpecificKOVCredentialHelper("credential.https://github.com.username", "!kov auth git-credential"));
  EXPECT_FALSE(isHostSpecificKOVCredentialHelper("credential.https://github.com.helper", "store"));
  EXPECT_TRUE(isPlatformIncompatibleCredentialHelper("osxkeychain"));
  EXPECT_TRUE(isPlatformIncompatibleCredentialHelper(" osxkeychain --flag"));
  EXPECT_FALSE(isPlatformIncompatibleCredentialHelper("/usr/bin/osxkeychain"));
  EXPECT_EQ(oneLine("  a\tb\n\n c  "), "a b c");
}

// --- set-up with the real git ---

class GitSetup : public GitAuthTest {
 protected:
  GitSetup() {
    deps.executablePath = [this] { return core::Result<std::string>(programPath); };
  }

  std::string programPath = "/opt/kov tools/it's/kov";
};

TEST_F(GitSetup, TwiceLeavesExactlyOneKOVHelperAfterTheOthers) {
  const std::string oldKOV = kovCredentialHelperValue("/old/place/kov");
  git({"config", "--global", "--add", "credential.helper", "store"});
  git({"config", "--global", "--add", "credential.helper", oldKOV});
  git({"config", "--global", "--add", "credential.helper", "osxkeychain"});
  git({"config", "--global", "--add", "credential.helper", "cache --timeout=60"});
  git({"config", "--global", "--add", "credential.helper", oldKOV});
  git({"config", "--global", "credential.https://github.com.helper", oldKOV});
  git({"config", "--global", "credential.https://gitlab.com.helper", "store"});
  git({"config", "--global", "credential.https://gitlab.com.username", "carol"});

  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(ExecuteSetupGit(i == 0 ? "" : "kov", "", deps));
    EXPECT_EQ(globalValues("credential.helper"),
              (Words{"store", "cache --timeout=60", kovCredentialHelperValue(programPath)}));
  }
  EXPECT_EQ(globalValues("credential.https://github.com.helper"), Words{});
  EXPECT_EQ(globalValues("credential.https://gitlab.com.helper"), Words{"store"});
  EXPECT_EQ(globalValues("credential.https://gitlab.com.username"), Words{"carol"});
  EXPECT_EQ(extractKOVHelperPath(globalValues("credential.helper").back()), programPath);
}

TEST_F(GitSetup, EmptyGlobalConfigurationIsNoError) {
  auto helpers = globalCredentialHelpers(deps);
  ASSERT_TRUE(helpers);
  EXPECT_TRUE(helpers->empty());
  ASSERT_FALSE(ExecuteSetupGit("kov", "", deps));
  EXPECT_EQ(globalValues("credential.helper"), Words{kovCredentialHelperValue(programPath)});
}

TEST_F(GitSetup, TestBinaryIsNeverInstalled) {
  programPath = "/build/tests/test_executor";
  EXPECT_EQ(ExecuteSetupGit("kov", "", deps).what(), "cannot configure test binary as git credential helper");
  EXPECT_EQ(ensureHostKOVCredentialHelper("github.com", deps).what(), "cannot configure test binary as git credential helper");
  EXPECT_EQ(globalValues("credential.helper"), Words{});
}

TEST_F(GitSetup, HostEntryIsReplacedNotAdded) {
  ASSERT_FALSE(ensureHostKOVCredentialHelper("https://git.example.com:8443/", deps));
  programPath = "/new/kov";
  ASSERT_FALSE(ensureHostKOVCredentialHelper("git.example.com:8443", deps));
  EXPECT_EQ(globalValues("credential.https://git.example.com:8443.helper"), Words{kovCredentialHelperValue("/new/kov")});
  ASSERT_FALSE(ensureHostKOVCredentialHelper("  ", deps));
}

TEST_F(GitSetup, GitCredentialManager) {
  struct Case {
    std::string provider, store;
    bool installed;
    std::string error;
    std::vector<Words> calls;
    bool configureFails = false;
  };
  const Words configure = {"git-credential-manager", "configure"};
  const std::vector<Case> cases = {
      {"gcm", "", true, "", {configure}},
      {"gcm", "cache", true, "", {configure, {"git", "config", "--global", "credential.credentialStore", "cache"}}},
      {"gcm", "secretservice", true, "",
       {configure, {"git", "config", "--global", "credential.credentialStore", "secretservice"}}},
      {"gcm", "keychain", true, "unsupported credential store: keychain", {}},
      {"gcm", "", false, "git-credential-manager is not installed", {}},
      {"gcm", "gpg", true, "failed to configure git credential manager: exit status 1", {configure}, true},
      {"GCM", "", true, "unsupported git credential provider: GCM", {}},
      {"store", "", true, "unsupported git credential provider: store", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider + " " + c.store);
    std::vector<Words> calls;
    deps.isOnSearchPath = [&](const std::string& name) { return c.installed && name == "git-credential-manager"; };
    deps.runGitCredentialCommand = [&](const std::string& program, const Words& args) {
                                                  Words call = {program};
                                                  call.insert(call.end(), args.begin(), args.end());
                                                  calls.push_back(call);
                                                  process::Output out;
                                                  out.ExitCode = 0;
                                                  if (c.configureFails && program == "git-credential-manager") {
                                                    out.ExitCode = 1;
                                                    out.Err = core::NewError("exit status 1");
                                                  }
                                                  return out;
    };
    EXPECT_EQ(ExecuteSetupGit(c.provider, c.store, deps).what(), c.error);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(GitSetup, FailingGitStopsTheSetUp) {
  deps.runGitCredentialCommand = [](const std::string&, const Words& args) {
    process::Output out;
    out.ExitCode = 3;
    out.Err = core::NewError("exit status 3");
    return out;
  };
  EXPECT_EQ(ExecuteSetupGit("kov", "", deps).what(),
            "failed to clean up stale host-specific kov credential helpers: exit status 3");
}

// --- writing a credential into git ---

TEST(NormalizeGitCredential, Splitting) {
  struct Case {
    std::string user, token, wantUser, wantToken;
  };
  const std::vector<Case> cases = {
      {"", "plain-token", "", "plain-token"},
      {"", "alice:secret", "alice", "secret"},
      {"bob", "alice:secret", "bob", "secret"},
      {"", "alice:se:cret", "alice", "se:cret"},
      {"", "token abc:def", "", "token abc:def"},
      {"carol", "", "carol", ""},
  };
  for (const auto& c : cases) {
    auto [u, t] = normalizeGitCredential(c.user, c.token);
    EXPECT_EQ(u, c.wantUser) << c.token;
    EXPECT_EQ(t, c.wantToken) << c.token;
  }
}

class GitSync : public GitAuthTest {
 protected:
  GitSync() {
    deps.ensureHostHelper = [this](const std::string& host) {
      ensured.push_back(host);
      return ensureError;
    };
    deps.gitCredentialFill = [this](const std::string& host, const std::string& user) {
      fills.push_back(host + " " + user);
      if (auto it = gitKnows.find(host + " " + user); it != gitKnows.end()) {
        return core::Result<gitcred::Credential>(gitcred::Credential{user, it->second});
      }
      // A helper that answers with the account it prefers.
      if (user == "imposter") return core::Result<gitcred::Credential>(gitcred::Credential{"alice", "ghp_alice_token"});
      return core::Result<gitcred::Credential>(core::NewError("no password/token found in git credentials"));
    };
    git({"config", "--global", "credential.helper", "store"});
  }

  std::vector<std::string> ensured;
  core::Error ensureError;
  std::vector<std::string> fills;
  std::map<std::string, std::string> gitKnows;  // "host user" -> password
};

TEST_F(GitSync, ApprovesIntoGitAndSetsTheUserName) {
  ASSERT_FALSE(syncGitCredential("git.example.com", "", "alice:secret-token", false, deps));
  EXPECT_EQ(ensured, Words{"git.example.com"});
  EXPECT_EQ(testing::ReadFileOrEmpty(env.home() + "/.git-credentials"), "https://alice:secret-token@git.example.com\n");
  EXPECT_EQ(globalValues("credential.https://git.example.com.username"), Words{"alice"});
  EXPECT_EQ(git({"credential", "fill"}, "protocol=https\nhost=git.example.com\n\n"),
            "protocol=https\nhost=git.example.com\nusername=alice\npassword=secret-token");

  // An empty token does nothing at all.
  ASSERT_FALSE(syncGitCredential("other.example.com", "bob", "", false, deps));
  EXPECT_EQ(ensured.size(), 1u);
}

TEST_F(GitSync, LocalUserNameGoesIntoTheWorkingCopy) {
  std::string repo = env.root() + "/work";
  std::filesystem::create_directories(repo);
  git({"init", "-q", repo});
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(repo);
  core::Error err = syncGitCredential("git.example.com", "dave", "dave-token-1", true, deps);
  std::filesystem::current_path(cwd);
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(git({"-C", repo, "config", "--local", "credential.https://git.example.com.username"}), "dave");
  EXPECT_EQ(globalValues("credential.https://git.example.com.username"), Words{});
}

TEST_F(GitSync, HelperFailureIsOnlyAWarning) {
  auto logs = std::make_shared<core::StringWriter>();
  logger::SetOutput(logs);
  ensureError = core::NewError("cannot configure test binary as git credential helper");
  core::Error err = syncGitCredential("git.example.com", "erin", "erin-token-1", false, deps);
  logger::SetOutput(nullptr);
  ASSERT_FALSE(err);
  EXPECT_NE(logs->str().find("kov git credential helper auto-configuration failed"), std::string::npos);
  EXPECT_EQ(testing::ReadFileOrEmpty(env.home() + "/.git-credentials"), "https://erin:erin-token-1@git.example.com\n");
}

TEST_F(GitSync, Target) {
  // github.com: alice and bob (bob active); gitlab.com: carol; acme/tool
  // pinned to bob on github.com.
  auto makeStore = [] {
    auto store = authstore::NewAuthConfig();
    store->SetToken("github.com", "ghp_alice_token", "alice", "github");
    store->SetToken("github.com", "ghp_bob_token", "bob", "github");
    store->SetToken("gitlab.com", "glpat-carol-token", "carol", "gitlab");
    store->SetRepoAuth("acme/tool", {"github.com", "bob", "kov-file"});
    return store;
  };
  env.set("GH_TOKEN", "gh-env-token");
  gitKnows["github.com zed"] = "zed-from-git";
  deps.lookups.ghCurrentUser = [](const std::string& host) -> core::Result<std::string> {
    if (host == "ghe.corp.example" || host == "github.corp.example") return std::string("octo");
    return core::NewError("not logged in");
  };
  env.writeFile(env.configDir() + "/config.yaml", "platforms:\n  - host: ghe.corp.example\n    type: github\n");

  struct Case {
    std::string host, account, repo;
    GitSyncTarget want;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "", "", {}, "host is required. Use --host or --repo"},
      {"", "", "acme/tool", {"github.com", "bob", "ghp_bob_token"}},
      {"", "alice", "acme/tool", {"github.com", "alice", "ghp_alice_token"}},
      {"https://gitlab.com/", "", "", {"gitlab.com", "carol", "glpat-carol-token"}},
      {"gitlab.com", "", "acme/tool", {}, "account \"bob\" is not configured for gitlab.com"},
      // A given account known only to git: git's own password.
      {"github.com", "zed", "", {"github.com", "zed", "zed-from-git"}},
      {"github.com", "ghost", "", {}, "account \"ghost\" is not configured for github.com"},
      // git's answer for someone else is no answer for this account.
      {"github.com", "imposter", "", {}, "account \"imposter\" is not configured for github.com"},
      // The tool's user with the environment's token, on a host the user named.
      {"ghe.corp.example", "", "", {"ghe.corp.example", "octo", "gh-env-token"}},
      // A GitHub-looking name the user never named gets no outside token.
      {"github.corp.example", "", "", {}, "account \"octo\" is not configured for github.corp.example"},
      {"git.example.com", "", "", {}, "multiple or no accounts found for git.example.com. Use --account"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " " + c.account + " " + c.repo);
    auto t = resolveGitSyncTarget(*makeStore(), c.host, c.account, c.repo, deps);
    if (!c.error.empty()) {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.err().what(), c.error);
      continue;
    }
    ASSERT_TRUE(t) << t.err().what();
    EXPECT_EQ(t->Host, c.want.Host);
    EXPECT_EQ(t->User, c.want.User);
    EXPECT_EQ(t->Token, c.want.Token);
  }
}

TEST_F(GitSync, TargetWithSeveralAccountsTakesTheActiveOneThenTheToolsUser) {
  auto store = authstore::NewAuthConfig();
  store->SetToken("github.com", "ghp_alice_token", "alice", "github");
  store->SetToken("github.com", "ghp_bob_token", "bob", "github");
  // SetToken made bob active; the active account wins.
  auto t = resolveGitSyncTarget(*store, "github.com", "", "", deps);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->User, "bob");

  // None recorded: the first account, as the commands take it, whoever
  // gh's user is.
  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n"
            "  bob@github.com: {token: ghp_bob_token, user: bob}\n");
  auto loaded = authstore::LoadAuthWithoutKeyring();
  ASSERT_TRUE(loaded);
  deps.lookups.ghCurrentUser = [](const std::string&) { return core::Result<std::string>(std::string("bob")); };
  t = resolveGitSyncTarget(**loaded, "github.com", "", "", deps);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->User, "alice");
  EXPECT_EQ(t->Token, "ghp_alice_token");

  // A first entry without a user names no active account: gh's user
  // decides, else it is an error.
  writeAuth("hosts:\n  github.com: {token: ghp_unnamed_token}\n"
            "  bob@github.com: {token: ghp_bob_token, user: bob}\n"
            "  carol@github.com: {token: ghp_carol_token, user: carol}\n");
  loaded = authstore::LoadAuthWithoutKeyring();
  ASSERT_TRUE(loaded);
  t = resolveGitSyncTarget(**loaded, "github.com", "", "", deps);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->User, "bob");
  EXPECT_EQ(t->Token, "ghp_bob_token");
  deps.lookups.ghCurrentUser = [](const std::string&) { return core::Result<std::string>(core::NewError("none")); };
  EXPECT_EQ(resolveGitSyncTarget(**loaded, "github.com", "", "", deps).err().what(),
            "multiple or no accounts found for github.com. Use --account");
}

TEST_F(GitSync, ExecuteSyncWritesTheChosenAccount) {
  writeAuth("hosts:\n  git.example.com: {token: \"carol:tea-token-1\", user: carol, platform: gitea}\n");
  ASSERT_FALSE(ExecuteSyncGitWithoutKeyring("git.example.com", "", "", deps));
  EXPECT_EQ(testing::ReadFileOrEmpty(env.home() + "/.git-credentials"), "https://carol:tea-token-1@git.example.com\n");
  EXPECT_EQ(globalValues("credential.https://git.example.com.username"), Words{"carol"});
}

}  // namespace
}  // namespace kov::credhelper
