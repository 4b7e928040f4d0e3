// The account commands of the built kov, end to end, in a working copy
// whose origin is a fake GitHub or GitLab: login from a flag, from standard
// input and through the guided dialogue; logout; status; accounts with
// stored, tool, environment and git-helper accounts; switch; the storage
// commands; the guided set-up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "authstore/auth_store.hpp"
#include "e2e/first_account_fixture.hpp"
#include "e2e/forge_fixture.hpp"
#include "support/fake_tool.hpp"
#include "support/pty.hpp"
#include "support/ssh_keys.hpp"

namespace kov::testing {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  auto r = Run({"cat", path});
  return r.out;
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

class AuthE2E : public ForgeE2E {
 protected:
  std::string authFile() const { return env.dataDir() + "/auth.yml"; }
  // A user of the fake and the token that is theirs.
  static void account(FakeGitHub& gh, const std::string& token, const std::string& login) {
    gh.addUser({.login = login});
    gh.addToken(token, login);
  }
  // What git's credential helper (kov) answers for the host.
  std::string helperAnswer(const std::string& host) {
    return kov({"auth", "git-credential", "get"}, "protocol=https\nhost=" + host + "\n\n").out;
  }
  void storeTwo(const std::string& first, const std::string& second) {
    env.writeFile("data/auth.yml",
                  "hosts:\n  " + host() + ": {token: ghp_" + first + "_tok, user: " + first + ", platform: github}\n  " +
                      second + "@" + host() + ": {token: ghp_" + second + "_tok, user: " + second +
                      ", platform: github}\nactiveaccounts:\n  " + host() + ": " + first + "\n",
                  0600);
  }
};

// --- login ---

TEST_F(AuthE2E, LoginStoresPinsAndReportsTheFile) {
  struct Case {
    std::string name;
    Words extra;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"token flag", {"--token", "ghp_alice_tok"}, ""},
      {"token on standard input", {"--with-token"}, "ghp_alice_tok\n"},
  };
  FakeGitHub gh;
  useGitHub(gh);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Words args = {"auth", "login", "--host", host(), "--user", "alice"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = kov(args, c.input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Using repository: o/r (detected from working directory)")) << r.out;
    EXPECT_TRUE(has(r.out, "✓ Successfully authenticated with GitHub\n  Host: " + host() + "\n  User: alice\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "Your token has been stored in " + authFile() + " (0600 permissions).")) << r.out;
    EXPECT_FALSE(has(r.out + r.err, "ghp_alice_tok"));
    EXPECT_EQ(modeOf(authFile()), 0600u);
    std::string stored = slurp(authFile());
    EXPECT_TRUE(has(stored, "ghp_alice_tok"));
    EXPECT_TRUE(has(stored, "o/r")) << stored;  // the pin
    EXPECT_TRUE(has(helperAnswer(host()), "password=ghp_alice_tok")) << helperAnswer(host());
    fs::remove(authFile());
    // No pin when the login is for another host than the remote's.
    r = kov({"auth", "login", "--host", "gitlab.com", "--token", "glpat-xyz123", "--user", "bob"}, c.input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(has(r.out, "Using repository")) << r.out;
    EXPECT_FALSE(has(slurp(authFile()), "o/r"));
    fs::remove(authFile());
  }
}

TEST_F(AuthE2E, LoginFailures) {
  FakeGitHub gh;
  useGitHub(gh);
  struct Case {
    Words args;
    std::string input;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"auth", "login", "--user", "alice"}, "", "token is required"},
      {{"auth", "login", "--with-token", "--host", host()}, "\n", "no token found on standard input"},
      {{"auth", "login", "--oauth", "--platform", "gitea"}, "", "--oauth is only supported for GitHub and GitLab"},
      {{"auth", "login", "--oauth"}, "", "OAuth login requires an interactive terminal"},
      {{"auth", "login", "--host", "127.0.0.1:1", "--token", "token-123"}, "",  // nothing listens there
       "platform is required for custom host"},
      {{"login", "stray"}, "", "unknown command: stray"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::Join(c.args, " "));
    auto r = kov(c.args, c.input);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(has(errorText(r.err), c.error)) << r.err;
    EXPECT_FALSE(fs::exists(authFile()));
  }
}

TEST_F(AuthE2E, GuidedLoginChecksTheTokenAgainstTheServer) {
  FakeGitHub gh;
  useGitHub(gh);
  account(gh, "ghp_good", "alice");
  // platform, host, method, open browser?, user, token, save?
  std::string answers = "github\n" + host() + "\ntoken\nn\nalice\nghp_good\ny\n";
  auto r = kov({"auth", "login"}, answers);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(has(r.out, "Let's authenticate you with a Git forge platform")) << r.out;
  EXPECT_TRUE(has(r.out, "You're authenticating with: GitHub (" + host() + ")"));
  EXPECT_TRUE(has(r.out, "Confirm authentication:\n  Platform: GitHub\n  Host: " + host() +
                             "\n  Auth Method: token\n  Username: alice\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "✓ Logged in as alice on " + host()));
  EXPECT_TRUE(has(r.out, "Your token has been stored in " + authFile() + " (0600 permissions)."));
  EXPECT_TRUE(has(slurp(authFile()), "ghp_good"));

  // A refused token is not stored; a second run first lists the account.
  auto again = kov({"auth", "login"}, "y\ngithub\n" + host() + "\ntoken\nn\nbob\nghp_bad_tok\n");
  EXPECT_NE(again.exitCode, 0);
  EXPECT_TRUE(has(again.out, "You're already authenticated with these platforms:\n  ✓ " + host() +
                                 " (as alice) via kov secure storage"))
      << again.out;
  EXPECT_TRUE(has(errorText(again.err), "invalid token: authentication failed")) << again.err;
  EXPECT_FALSE(has(slurp(authFile()), "ghp_bad_tok"));

  // Declining the re-authentication ends quietly.
  auto no = kov({"auth", "login"}, "n\n");
  EXPECT_EQ(no.exitCode, 0);
  EXPECT_TRUE(has(no.out, "Authentication cancelled.\nTo logout from a platform, run: kov auth logout"));
}

// --- logout ---

TEST_F(AuthE2E, LogoutAsksNamingTheHost) {
  FakeGitHub gh;
  useGitHub(gh);
  storeAccount("alice", "ghp_alice_tok", "github");
  auto declined = kov({"auth", "logout", "--host", host()}, "n\n");
  EXPECT_EQ(declined.exitCode, 0) << declined.err;
  EXPECT_TRUE(has(declined.out, "Logout from " + host())) << declined.out;
  EXPECT_TRUE(has(declined.out, "Cancelled."));
  EXPECT_TRUE(has(slurp(authFile()), "ghp_alice_tok"));

  auto accepted = kov({"auth", "logout", "--host", host()}, "y\n");
  EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
  EXPECT_TRUE(has(accepted.out, "✓ Logged out from " + host()));
  EXPECT_FALSE(has(slurp(authFile()), "ghp_alice_tok"));

  auto missing = kov({"auth", "logout"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_TRUE(has(errorText(missing.err), "--platform flag is required"));
}

TEST_F(AuthE2E, LogoutOfAll) {
  FakeGitHub gh;
  useGitHub(gh);
  storeTwo("alice", "bob");
  auto r = kov({"auth", "logout", "--all", "-y"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "✓ Logged out from all platforms"));
  std::string stored = slurp(authFile());
  EXPECT_FALSE(has(stored, "ghp_alice_tok"));
  EXPECT_FALSE(has(stored, "ghp_bob_tok"));
}

// One entry of auth.yml in the form the program writes it.
std::string storedEntry(const std::string& key, const std::string& user) {
  return "    " + key + ":\n        token: ghp_" + user + "_tok\n        user: " + user +
         "\n        protocol: \"\"\n        source: \"\"\n        platform: github\n";
}

std::string storedPin(const std::string& repo, const std::string& host, const std::string& user) {
  return "    " + repo + ":\n        host: " + host + "\n        user: " + user + "\n        authType: kov-file\n";
}

// A logout that names one account removes that account and its pins only;
// the host's other accounts stay exactly as they were written, whichever of
// them holds the bare host; the active account stays unless it was the one
// removed (then the first account left takes its place, and the logout says
// so).
TEST_F(AuthE2E, LogoutOfOneAccountKeepsTheOthers) {
  FakeGitHub gh;
  useGitHub(gh);
  const std::string h = host();
  struct Case {
    std::string name;
    Words flag;          // how the account is named
    std::string active;  // before
    std::vector<std::string> entries;  // the host's entries before, in the file's order
    std::vector<std::string> kept;     // the entries after
    std::string activeAfter;           // "" for none
    std::string switched;              // the line that names the new active account, if any
  };
  const std::string aliceBare = storedEntry(h, "alice"), bobBare = storedEntry(h, "bob");
  const std::string aliceOwn = storedEntry("alice@" + h, "alice"), bobOwn = storedEntry("bob@" + h, "bob"),
                    carolOwn = storedEntry("carol@" + h, "carol");
  const std::string toAlice = "✓ Switched active account for " + h + " to alice\n";
  const std::vector<Case> cases = {
      {"bob under his own key, active", {"--account", "bob"}, "bob", {aliceBare, bobOwn}, {aliceBare}, "alice", toAlice},
      {"bob under the bare host, not active", {"--account", "bob"}, "alice", {bobBare, aliceOwn}, {aliceOwn}, "alice",
       ""},
      {"bob under the bare host, active", {"--user", "bob"}, "bob", {bobBare, aliceOwn}, {aliceOwn}, "alice", toAlice},
      {"active bob, two accounts left", {"--account", "bob"}, "bob", {bobBare, aliceOwn, carolOwn},
       {aliceOwn, carolOwn}, "alice", toAlice},
      {"bob not active, two accounts left", {"--account", "bob"}, "carol", {aliceBare, bobOwn, carolOwn},
       {aliceBare, carolOwn}, "carol", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = [&](const std::string& active, const std::vector<std::string>& entries, bool bobsPin) {
      std::string out = active.empty() ? "" : "activeaccounts:\n    " + h + ": " + active + "\n";
      out += "hosts:\n";
      for (const auto& e : entries) out += e;
      out += "repotoauth:\n" + storedPin("o/alices", h, "alice");
      if (bobsPin) out += storedPin("o/bobs", h, "bob");
      return out;
    };
    env.writeFile("data/auth.yml", file(c.active, c.entries, true), 0600);
    Words args = {"auth", "logout", "--host", h};
    args.insert(args.end(), c.flag.begin(), c.flag.end());
    args.push_back("--yes");
    auto r = kov(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "✓ Logged out bob from " + h + "\n" + c.switched);
    // The accounts left, byte for byte as they were written.
    EXPECT_EQ(slurp(authFile()), file(c.activeAfter, c.kept, false));
    EXPECT_EQ(helperAnswer(h), "username=" + c.activeAfter + "\npassword=ghp_" + c.activeAfter + "_tok\n");
  }
}

// A name the host keeps no account of fails naming it and the host, and
// nothing changes.
TEST_F(AuthE2E, LogoutOfAnAccountNotStoredChangesNothing) {
  FakeGitHub gh;
  useGitHub(gh);
  storeTwo("alice", "bob");
  const std::string before = slurp(authFile());
  for (const Words& flag : {Words{"--account", "carol"}, Words{"--user", "carol"}}) {
    SCOPED_TRACE(flag[0]);
    Words args = {"auth", "logout", "--host", host(), "--yes"};
    args.insert(args.end(), flag.begin(), flag.end());
    auto r = kov(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(has(errorText(r.err), "no account \"carol\" stored for " + host())) << r.err;
    EXPECT_FALSE(has(r.out, "Logged out")) << r.out;
    EXPECT_EQ(slurp(authFile()), before);
  }
  // A stored account of another host is no account of this one; a named
  // account does not go with --all, nor with a --user naming another.
  const std::vector<std::pair<Words, std::string>> refused = {
      {{"--host", "gitlab.com", "--account", "alice"}, "no account \"alice\" stored for gitlab.com"},
      {{"--all", "--account", "alice"}, "--all cannot be used with --account or --user"},
      {{"--host", host(), "--account", "alice", "--user", "bob"},
       "--account \"alice\" and --user \"bob\" name different accounts"},
  };
  for (const auto& [flags, error] : refused) {
    SCOPED_TRACE(core::Join(flags, " "));
    Words args = {"auth", "logout", "--yes"};
    args.insert(args.end(), flags.begin(), flags.end());
    auto r = kov(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(has(errorText(r.err), error)) << r.err;
    EXPECT_EQ(slurp(authFile()), before);
  }
}

// An empty or blank name given with --account or --user names no account:
// the logout fails saying so, before any question, and changes nothing (it
// is never a logout without a name, which removes every account of the host).
TEST_F(AuthE2E, LogoutWithAnEmptyAccountNameChangesNothing) {
  FakeGitHub gh;
  useGitHub(gh);
  storeTwo("alice", "bob");
  const std::string before = slurp(authFile());
  const std::string h = host();
  const std::string account = "--account is empty: name the account to log out";
  const std::string user = "--user is empty: name the account to log out";
  const std::vector<std::pair<Words, std::string>> cases = {
      {{"auth", "logout", "--host", h, "--account", "", "--yes"}, account},
      {{"auth", "logout", "--host", h, "--account=", "--yes"}, account},
      {{"auth", "logout", "--host", h, "--account", "   ", "--yes"}, account},
      {{"auth", "logout", "--platform", "github", "--account", "\t", "--yes"}, account},
      {{"auth", "logout", "--host", h, "--user", "", "--yes"}, user},
      {{"auth", "logout", "--host", h, "--account", "", "--user", "bob", "--yes"}, account},
      {{"auth", "logout", "--host", h, "--account", "bob", "--user", " ", "--yes"}, user},
      {{"login", "logout", "--host", h, "--user", ""}, user},  // asks nothing first
      {{"login", "logout", "--host", h, "--account", " "}, account},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(core::Join(args, "|"));
    auto r = kov(args, "y\n");
    expectRefused(r, error);
    EXPECT_EQ(slurp(authFile()), before);
  }
  // A name given logs out that account alone.
  auto named = kov({"auth", "logout", "--host", h, "--account", "bob", "--yes"});
  ASSERT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, "✓ Logged out bob from " + h + "\n");
  EXPECT_TRUE(has(slurp(authFile()), "ghp_alice_tok"));
  EXPECT_FALSE(has(slurp(authFile()), "ghp_bob_tok"));
}

// Logging out the active account of a host that keeps three makes the first
// account left active and says so; the stored accounts, `auth accounts`, the
// next command and git's helper then agree on it, in the plaintext file and
// in the SSH-key file alike. Logging out an account that is not active
// changes no active account and says nothing of one.
class LogoutOfTheActiveAccount : public AuthE2E, public ::testing::WithParamInterface<std::string> {};

TEST_P(LogoutOfTheActiveAccount, LeavesExactlyOneActive) {
  FakeGitHub gh;
  useGitHub(gh);
  const std::string h = host();
  for (const char* user : {"alice", "bob", "carol"}) account(gh, std::string("ghp_") + user + "_tok", user);
  env.writeFile("data/auth.yml",
                "hosts:\n  " + h + ": {token: ghp_alice_tok, user: alice, platform: github}\n  carol@" + h +
                    ": {token: ghp_carol_tok, user: carol, platform: github}\n  bob@" + h +
                    ": {token: ghp_bob_tok, user: bob, platform: github}\nactiveaccounts:\n  " + h + ": alice\n",
                0600);
  const bool encrypted = GetParam() == "ssh-key";
  if (encrypted) {
    fs::create_directories(env.home() + "/.ssh");
    ASSERT_FALSE(GenerateSSHKey(env.home() + "/.ssh/id_rsa").empty());
    auto setup = kov({"auth", "storage", "setup"}, "\n");  // Enter takes ~/.ssh/id_rsa
    ASSERT_EQ(setup.exitCode, 0) << setup.err << setup.out;
    ASSERT_FALSE(fs::exists(authFile()));
  }
  auto activeAccounts = [] {
    auto store = authstore::LoadAuth();
    return store ? *(*store)->data().ActiveAccounts : authstore::ActiveAccountMap{{"", "unreadable"}};
  };

  auto r = kov({"auth", "logout", "--host", h, "--account", "alice", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Logged out alice from " + h + "\n✓ Switched active account for " + h + " to bob\n");
  EXPECT_EQ(activeAccounts(), (authstore::ActiveAccountMap{{h, "bob"}}));
  EXPECT_EQ(fs::exists(authFile()), !encrypted);

  auto listed = kov({"auth", "accounts", "--host", h});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_TRUE(has(listed.out, "Configured Accounts:\n\n  " + h + "\n    ★ bob (active)\n      carol\n\n")) << listed.out;
  EXPECT_EQ(helperAnswer(h), "username=bob\npassword=ghp_bob_tok\n");
  const auto from = gh.requests().size();
  auto next = kov({"pr", "list"});
  ASSERT_EQ(next.exitCode, 0) << next.err;
  ASSERT_GT(gh.requests().size(), from);
  for (auto i = from; i < gh.requests().size(); ++i) {
    EXPECT_EQ(gh.requests()[i].header("Authorization"), "Bearer ghp_bob_tok") << gh.requests()[i].path;
  }

  // Another account: the active one stays, and no switch is reported.
  auto other = kov({"auth", "logout", "--host", h, "--account", "carol", "--yes"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(other.out, "✓ Logged out carol from " + h + "\n");
  EXPECT_EQ(activeAccounts(), (authstore::ActiveAccountMap{{h, "bob"}}));
  EXPECT_EQ(helperAnswer(h), "username=bob\npassword=ghp_bob_tok\n");
}

INSTANTIATE_TEST_SUITE_P(Storages, LogoutOfTheActiveAccount, ::testing::Values("plaintext", "ssh-key"),
                         [](const auto& info) { return info.param == "ssh-key" ? std::string("sshkey") : info.param; });

// A host with three accounts and none recorded active: `auth accounts`,
// `auth status`, the commands and git's helper all take the first account
// (the bare host's entry, else the further accounts by key) as the active
// one, and a logout of another account records it. A recorded active
// account stays as it is. The keychain's case is in tests/keyring.
class FirstAccountStorages : public FirstAccountE2E,
                             public ::testing::WithParamInterface<std::tuple<std::string, FirstAccountShape>> {};

TEST_P(FirstAccountStorages, EveryPlaceNamesTheSameActiveAccount) {
  checkEveryPlaceNamesOneAccount(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, FirstAccountStorages,
                         ::testing::Combine(::testing::Values("plaintext", "ssh-key"),
                                            ::testing::ValuesIn(FirstAccountShapes())),
                         [](const auto& info) {
                           const std::string& storage = std::get<0>(info.param);
                           return (storage == "ssh-key" ? std::string("sshkey") : storage) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The question names the account and its host; declining keeps it.
TEST_F(AuthE2E, LogoutOfOneAccountAsksNamingIt) {
  FakeGitHub gh;
  useGitHub(gh);
  storeTwo("alice", "bob");
  const std::string before = slurp(authFile());
  auto declined = kov({"auth", "logout", "--host", host(), "--account", "bob"}, "n\n");
  EXPECT_EQ(declined.exitCode, 0) << declined.err;
  EXPECT_TRUE(has(declined.out, "Logout bob from " + host())) << declined.out;
  EXPECT_TRUE(has(declined.out, "Cancelled."));
  EXPECT_EQ(slurp(authFile()), before);

  auto accepted = kov({"login", "logout", "--host", host(), "--user", "bob", "-v"}, "y\n");
  EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
  EXPECT_TRUE(has(accepted.out, "Logging out bob from " + host() + "...\n✓ Logged out bob from " + host() + "\n"))
      << accepted.out;
  std::string stored = slurp(authFile());
  EXPECT_TRUE(has(stored, "ghp_alice_tok")) << stored;
  EXPECT_FALSE(has(stored, "ghp_bob_tok")) << stored;
}

// Without a named account a logout removes every account of the host, as
// it always did.
TEST_F(AuthE2E, LogoutWithoutAnAccountRemovesTheHost) {
  FakeGitHub gh;
  useGitHub(gh);
  storeTwo("alice", "bob");
  auto r = kov({"auth", "logout", "--host", host(), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Logged out from " + host() + "\n");
  std::string stored = slurp(authFile());
  EXPECT_FALSE(has(stored, "ghp_alice_tok")) << stored;
  EXPECT_FALSE(has(stored, "ghp_bob_tok")) << stored;
  EXPECT_FALSE(has(stored, host())) << stored;
}

// --- status, accounts, switch ---

TEST_F(AuthE2E, StatusShowsEachAccountWithItsCheck) {
  FakeGitHub gh;
  useGitHub(gh);
  account(gh, "ghp_alice_tok", "alice");
  storeTwo("alice", "bob");  // bob's token is unknown to the server
  auto r = kov({"auth", "status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Using repository: o/r (detected from working directory)\n\n")) << r.out;
  EXPECT_TRUE(has(r.out, "Authentication Status:\n\n  GitHub (" + host() +
                             " as alice)\n  Status: ✓ Authenticated\n  Active Account: yes\n"
                             "  Credential Source: kov secure storage\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "  GitHub (" + host() + " as bob)\n  Status: ✗ Unauthorized\n  Error: ")) << r.out;
  EXPECT_TRUE(has(r.out, "\nTotal: 2 account(s) configured\n"));

  fs::remove(authFile());
  auto none = kov({"auth", "status"});
  EXPECT_TRUE(has(none.out, "No authentication configured.\n\nTo authenticate, run:")) << none.out;
}

TEST_F(AuthE2E, AccountsListsStoredToolEnvironmentAndGitHelperAccounts) {
  FakeGitHub gh;
  useGitHub(gh);
  account(gh, "ghp_alice_tok", "alice");
  account(gh, "ghp_env_tok", "envuser");
  account(gh, "ghp_gitcarol_tok", "carol");
  storeAccount("alice", "ghp_alice_tok", "github");
  // git's own helper knows carol for the remote's host.
  std::string creds = env.writeFile("git-creds", "https://carol:ghp_gitcarol_tok@" + host() + "\n", 0600);
  Git({"config", "--global", "credential.helper", "store --file=" + creds});
  // gh holds an account for the fake's host (and another for github.com,
  // which is never taken for it).
  FakeTool ghTool(env, "gh");
  ghTool.on({"auth", "token", "--hostname", host()}, "gho_tool_token\n");
  ghTool.on({"auth", "status", "--hostname", host()}, host() + "\n  ✓ Logged in to " + host() + " account dave (keyring)\n");
  ghTool.on({"auth", "status"}, "github.com\n  ✓ Logged in to github.com account mallory (keyring)\n");
  ghTool.otherwise("", 1, "unknown\n");

  // The filter keeps the listing (and its checks) on the fake's host; the
  // token variable serves it because GH_HOST names it.
  auto r = kov({"auth", "accounts", "-v", "--host", host()}, "", {"GITHUB_TOKEN=ghp_env_tok", "GH_HOST=" + host()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Configured Accounts:\n\n  " + host() + "\n    ★ alice (active)\n")) << r.out;
  EXPECT_TRUE(has(r.out, "      dave [gh CLI] [unauthorized] (")) << r.out;
  // The variable's token is valid whoever it names.
  EXPECT_TRUE(has(r.out, "      GITHUB_TOKEN [env:GITHUB_TOKEN]\n")) << r.out;
  EXPECT_TRUE(has(r.out, "    ★ carol (active) [git credential]\n")) << r.out;
  EXPECT_FALSE(has(r.out, "github.com")) << r.out;
  EXPECT_FALSE(has(r.out, "mallory")) << r.out;
  EXPECT_TRUE(has(r.out, "To switch accounts: kov auth switch --host <host> --account <user>\n")) << r.out;

  // Without -v: markers and states only.
  auto plain = kov({"auth", "accounts", "--host", host()});
  EXPECT_TRUE(has(plain.out, "    ★ alice (active)\n      dave [unauthorized]\n    ★ carol (active)\n")) << plain.out;

  fs::remove(authFile());
  auto none = kov({"auth", "accounts", "--host", "nothing.example"});
  EXPECT_TRUE(has(none.out, "No accounts configured.\n\nTo add an account, run: kov auth login")) << none.out;
}

// A token variable's row is checked by the platform's answer alone: the
// token is valid when the platform takes it, whatever login it names, and
// unauthorized when the platform refuses it.
TEST_F(AuthE2E, AccountsShowsATokenVariableByThePlatformsAnswer) {
  FakeGitHub gh;
  useGitHub(gh);
  account(gh, "ghp_env_tok", "octocat");
  struct Case {
    std::string variable, token;
    std::string plainRow, verboseRow;
  };
  const std::vector<Case> cases = {
      {"GITHUB_TOKEN", "ghp_env_tok", "    ★ GITHUB_TOKEN (active)\n", "    ★ GITHUB_TOKEN (active) [env:GITHUB_TOKEN]\n"},
      {"GH_TOKEN", "ghp_env_tok", "    ★ GH_TOKEN (active)\n", "    ★ GH_TOKEN (active) [env:GH_TOKEN]\n"},
      {"GITHUB_TOKEN", "ghp_refused_tok", "    ★ GITHUB_TOKEN (active) [unauthorized]\n",
       "    ★ GITHUB_TOKEN (active) [env:GITHUB_TOKEN] [unauthorized] ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable + " " + c.token);
    const Words vars = {c.variable + "=" + c.token, "GH_HOST=" + host()};
    auto plain = kov({"auth", "accounts", "--host", host()}, "", vars);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(has(plain.out, "Configured Accounts:\n\n  " + host() + "\n" + c.plainRow + "\n")) << plain.out;
    auto verbose = kov({"auth", "accounts", "-v", "--host", host()}, "", vars);
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_TRUE(has(verbose.out, "  " + host() + "\n" + c.verboseRow)) << verbose.out;
    EXPECT_FALSE(has(plain.out + plain.err + verbose.out + verbose.err, c.token));
  }
}

TEST_F(AuthE2E, SwitchActiveAccountAndPin) {
  FakeGitHub gh;
  useGitHub(gh);
  account(gh, "ghp_alice_tok", "alice");
  account(gh, "ghp_bob_tok", "bob");
  storeTwo("alice", "bob");
  // A different active account asks first; declining changes nothing.
  auto declined = kov({"auth", "switch", "--host", host(), "--account", "bob"}, "n\n");
  EXPECT_EQ(declined.exitCode, 0) << declined.err;
  EXPECT_TRUE(has(declined.out, "Cancelled."));

  auto r = kov({"auth", "switch", "--host", host(), "--account", "bob", "-y"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "✓ Active account for " + host() + " is now bob")) << r.out;
  EXPECT_TRUE(has(slurp(authFile()), host() + ": bob"));

  // Without a host, the working copy's remote gives the repository and its host.
  auto pin = kov({"auth", "switch", "--account", "alice"}, "y\n");
  ASSERT_EQ(pin.exitCode, 0) << pin.err;
  EXPECT_TRUE(has(pin.out, "✓ Repository o/r is now pinned to alice on " + host())) << pin.out;

  auto missing = kov({"auth", "switch"});
  EXPECT_TRUE(has(errorText(missing.err), "--account flag is required"));
}

// --- storage ---

TEST_F(AuthE2E, StorageSetupToTheSSHKeyFileThenALoginLandsInIt) {
  FakeGitHub gh;
  useGitHub(gh);
  std::string key = env.home() + "/.ssh/id_rsa";
  fs::create_directories(env.home() + "/.ssh");
  ASSERT_FALSE(GenerateSSHKey(key).empty());

  auto status = kov({"auth", "storage", "status"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_TRUE(has(status.out, "Storage Status:\n\n  System Keychain Available: false\n  Active Storage: Plaintext YAML\n"))
      << status.out;
  EXPECT_TRUE(has(status.out, "⚠ Plaintext storage detected."));
  // Without a Secret Service there is nothing to migrate into.
  auto migrate = kov({"auth", "storage", "migrate"});
  EXPECT_NE(migrate.exitCode, 0);
  EXPECT_TRUE(has(errorText(migrate.err), "system keychain is not available on this platform")) << migrate.err;

  auto setup = kov({"auth", "storage", "setup"}, "\n");  // Enter takes ~/.ssh/id_rsa
  ASSERT_EQ(setup.exitCode, 0) << setup.err << setup.out;
  EXPECT_TRUE(has(setup.out, "Setting up SSH key-based encryption...")) << setup.out;
  EXPECT_TRUE(has(setup.out, "✓ Encrypted kov auth storage has been configured")) << setup.out;

  auto login = kov({"auth", "login", "--host", host(), "--token", "ghp_alice_tok", "--user", "alice"});
  ASSERT_EQ(login.exitCode, 0) << login.err;
  EXPECT_TRUE(has(login.out, "Your token has been encrypted and stored using your SSH key")) << login.out;
  EXPECT_FALSE(fs::exists(authFile()));
  EXPECT_TRUE(has(helperAnswer(host()), "password=ghp_alice_tok"));

  auto after = kov({"auth", "storage", "status"});
  EXPECT_TRUE(has(after.out, "  Active Storage: SSH Key Encrypted\n")) << after.out;
  EXPECT_TRUE(has(after.out, "  SSH-Encrypted Storage: ")) << after.out;
}

// `auth setup` and the root's `--setup` run the same four steps.
class GuidedSetup : public AuthE2E, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(GuidedSetup, RunsItsFourSteps) {
  FakeGitHub gh;
  useGitHub(gh);
  account(gh, "ghp_good_token", "alice");
  std::string key = env.home() + "/.ssh/id_rsa";
  fs::create_directories(env.home() + "/.ssh");
  ASSERT_FALSE(GenerateSSHKey(key).empty());
  // key path; then the guided login: platform, host, method, browser?,
  // user, token, save?
  std::string answers = key + "\ngithub\n" + host() + "\ntoken\nn\nalice\nghp_good_token\ny\n";
  auto r = kov(GetParam(), answers);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  for (const char* line : {"KOV authentication setup", "Step 1/4: Configure credential storage",
                           "Step 2/4: Add an account", "Step 3/4: Configure Git HTTPS authentication",
                           "Step 4/4: Verify authentication", "Git Auth Doctor:", "✓ Authentication setup complete"}) {
    EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
  }
  EXPECT_TRUE(has(r.out, "Your token has been encrypted and stored using your SSH key")) << r.out;
  EXPECT_FALSE(fs::exists(authFile()));
  EXPECT_TRUE(has(gitConfigValue("credential.helper"), "auth git-credential"));
}

INSTANTIATE_TEST_SUITE_P(Entries, GuidedSetup,
                         ::testing::Values(std::vector<std::string>{"auth", "setup"},
                                           std::vector<std::string>{"--setup"}));

TEST_F(AuthE2E, LoginToGitLabWithTheTokenOnStandardInput) {
  FakeGitLab gl;
  useGitLab(gl);
  // No host and no platform: the working copy's remote decides both.
  auto r = kov({"login", "--with-token", "--user", "root"}, "glpat-root-token\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Using repository: group/proj (detected from working directory)")) << r.out;
  EXPECT_TRUE(has(r.out, "✓ Successfully authenticated with GitLab\n  Host: " + host() + "\n  User: root\n")) << r.out;
  EXPECT_TRUE(has(slurp(authFile()), "group/proj"));
  EXPECT_TRUE(has(helperAnswer(host()), "username=root\npassword=glpat-root-token"));
}

TEST_F(AuthE2E, LogoutByPlatformNamesTheHostAndLoginLogoutAlwaysAsks) {
  FakeGitHub gh;
  useGitHub(gh);
  storeAccount("alice", "ghp_alice_tok", "github");
  auto r = kov({"login", "logout", "--platform", "github", "-y"}, "y\n");
  EXPECT_NE(r.exitCode, 0);  // login logout has no --yes
  r = kov({"login", "logout", "--platform", "github"}, "y\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Logout from " + host())) << r.out;
  EXPECT_TRUE(has(r.out, "✓ Logged out from GitHub\n")) << r.out;
  EXPECT_FALSE(has(slurp(authFile()), "ghp_alice_tok"));
}

TEST_F(AuthE2E, StatusCountsTheCredentialHelper) {
  FakeGitHub gh;
  useGitHub(gh);
  account(gh, "ghp_alice_tok", "alice");
  storeAccount("alice", "ghp_alice_tok", "github");
  Git({"config", "--global", "credential.helper", "store --file=" + env.root() + "/git-creds"});
  auto r = kov({"auth", "status", "-v"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "  Credential Helper Available (Git Credential Helper)\n  Status: ✓ Configured\n"
                         "  Note: Credentials will be retrieved from Git Credential Helper\n  Protocol: https\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "  Status: ✓ Authenticated\n  Active Account: yes\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nTotal: 2 account(s) configured\n")) << r.out;
}

}  // namespace
}  // namespace kov::testing

namespace kov::testing {
namespace {

using namespace std::chrono_literals;

// The guided login answered on a terminal: the choices by typing, the token
// masked (never drawn on the screen).
TEST_F(AuthE2E, GuidedLoginOnATerminal) {
  FakeGitHub gh;
  useGitHub(gh);
  account(gh, "ghp_good_token", "alice");
  auto saved = fs::current_path();
  fs::current_path(repoDir());
  Pty pty;
  pid_t pid = SpawnOnPty(pty, {KovBinary(), "auth", "login"}, {"TERM=xterm"});
  fs::current_path(saved);
  pty.readUntil("What platform do you want to authenticate with?");
  pty.write("\r");  // github, the default
  pty.readUntil("What is your host?");
  pty.write(host() + "\r");
  pty.readUntil("How do you want to authenticate?");
  pty.write("token\r");
  pty.readUntil("Open browser to generate a token?");
  pty.write("n\r");
  pty.readUntil("What is your username?");
  pty.write("alice\r");
  pty.readUntil("Paste your authentication token:");
  pty.write("ghp_good_token\r");
  pty.readUntil("Save this authentication?");
  pty.write("\r");
  int code = WaitChild(pid);
  pty.readFor(200ms);
  const std::string screen = pty.output();
  EXPECT_EQ(code, 0) << screen;
  EXPECT_TRUE(has(screen, "✓ Token validated successfully")) << screen;
  EXPECT_TRUE(has(screen, "✓ Logged in as alice on " + host())) << screen;
  EXPECT_FALSE(has(screen, "ghp_good_token")) << screen;
  EXPECT_TRUE(has(slurp(authFile()), "ghp_good_token"));
}

}  // namespace
}  // namespace kov::testing

namespace kov::testing {
namespace {

// The git sync's target choice offers the accounts found outside the store:
// with nothing stored, the token variable is the one account of the host it
// serves.
TEST_F(AuthE2E, SyncGitTakesAnEnvironmentAccount) {
  FakeGitHub gh;
  useGitHub(gh);
  std::string creds = env.root() + "/git-creds";
  Git({"config", "--global", "credential.helper", "store --file=" + creds});
  // The variable serves the host GH_HOST names (else github.com).
  auto r = kov({"auth", "sync-git", "--host", host()}, "", {"GITHUB_TOKEN=ghp_env_token", "GH_HOST=" + host()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "✓ Synced GITHUB_TOKEN on " + host() + " into Git credentials")) << r.out;
  EXPECT_TRUE(has(slurp(creds), "ghp_env_token"));
  EXPECT_FALSE(has(r.out + r.err, "ghp_env_token"));

  // A variable that serves another host is not offered for this one.
  fs::remove(creds);
  fs::remove(authFile());
  auto elsewhere = kov({"auth", "sync-git", "--host", host()}, "", {"GITHUB_TOKEN=ghp_env_token"});
  EXPECT_NE(elsewhere.exitCode, 0);
  EXPECT_TRUE(has(errorText(elsewhere.err), "no accounts found for " + host())) << elsewhere.err;
  EXPECT_FALSE(has(slurp(creds), "ghp_env_token"));

  // Without the variable (and with what the sync stored removed) there is
  // nothing to offer.
  fs::remove(creds);
  fs::remove(authFile());
  auto none = kov({"auth", "sync-git", "--host", host()});
  EXPECT_NE(none.exitCode, 0);
  EXPECT_TRUE(has(errorText(none.err), "no accounts found for " + host())) << none.err;
}

}  // namespace
}  // namespace kov::testing

namespace kov::testing {
namespace {

// Every platform kind logs in with a token given on standard input: the
// configured host decides the platform, the account is stored under it
// and git's helper (kov) then answers for it.
TEST_F(AuthE2E, EachPlatformKindLogsInWithATokenFromStandardInput) {
  struct Case {
    std::string type, display, token;
  };
  const std::vector<Case> cases = {
      {"github", "GitHub", "ghp_kind_token"},     {"gitlab", "GitLab", "glpat-kind-token"},
      {"gitea", "Gitea", "gitea-kind-token"},     {"forgejo", "Forgejo", "forgejo-kind-token"},
      {"bitbucket", "Bitbucket", "bb-kind-token"},
  };
  FakeServer server;  // only its address: a token login asks no server
  const std::string h = server.hostPort();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    env.writeFile("config/config.yaml",
                  "platforms:\n  - host: " + h + "\n    type: " + c.type + "\n    api_url: " + server.url() + "\n");
    auto r = kov({"auth", "login", "--host", h, "--user", "kim", "--with-token"}, c.token + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(has(r.out, "✓ Successfully authenticated with " + c.display + "\n  Host: " + h + "\n")) << r.out;
    EXPECT_TRUE(has(slurp(authFile()), "platform: " + c.type)) << slurp(authFile());
    EXPECT_TRUE(has(helperAnswer(h), "username=kim\npassword=" + c.token)) << helperAnswer(h);
    fs::remove(authFile());
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace kov::testing
