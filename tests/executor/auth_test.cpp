/*
 * Tests drive the account commands (login, logout, logging out one account, switch, status) and
 * the authorization probe against a real auth store in the test environment that GitAuthTest
 * provides. Every outside call goes through AuthDeps fakes that record their arguments. A typical
 * case writes a fixture store, runs the command, then reloads the store and compares it with what
 * the command should have done. It also compares the recorded git syncs, probes and current-user
 * lookups. A failing command must leave the store file byte for byte as it was. Some tests first
 * move the accounts into the SSH-key encrypted file or a fake keyring, so the same operations are
 * checked wherever accounts are kept.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <optional>

#include "authstore/auth_store.hpp"
#include "core/fs.hpp"
#include "credhelper/git_auth_fixture.hpp"
#include "credhelper/git_credential_helper.hpp"
#include "errors/kov_error.hpp"
#include "executor/auth.hpp"
#include "http/http.hpp"
#include "nativeauth/nativeauth.hpp"
#include "secureauth/keyring.hpp"
#include "support/fake_github.hpp"
#include "support/fake_keyring.hpp"
#include "support/ssh_keys.hpp"

namespace kov::executor {
namespace {

using credhelper::Swap;

const char* kTwoAccounts =
    "hosts:\n"
    "  github.com: {token: ghp_alice_token, user: alice, platform: github}\n"
    "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n"
    "  gitlab.com: {token: glpat-carol-token, user: carol, platform: gitlab}\n"
    "repoToAuth:\n"
    "  acme/tool: {host: github.com, user: bob, authType: kov-file}\n"
    "activeAccounts:\n"
    "  github.com: alice\n";

// One recorded git credential sync. As the tests below expect, local is true for the sync done
// when a repository is pinned and false for logins and plain switches.
struct SyncCall {
  std::string host, user, token;
  bool local;
  friend bool operator==(const SyncCall&, const SyncCall&) = default;
};

class AuthExecutors : public credhelper::GitAuthTest {
 protected:
  AuthExecutors() {
    // Each fake records its call and answers from fields the test fills beforehand. A case changes
    // what the outside world says by setting syncErr, refused, owners or inWorkingCopy before it
    // runs a command.
    accounts.syncGitCredential = [this](const std::string& h, const std::string& u, const std::string& t, bool local) {
      syncs.push_back({h, u, t, local});
      return syncErr;
    };
    accounts.probeAccountAuthorization = [this](const std::string& h, const std::string& u, const std::string& t,
                                                const std::string& p) {
      probes.push_back(h + " " + u + " " + t + " " + p);
      // A token listed in refused gets an unauthorized probe carrying that text as its error; any
      // other token is authorized.
      if (refused.count(t)) return ProbeResult{false, core::NewError(refused[t])};
      return ProbeResult{true, {}};
    };
    accounts.tokenLogin = [this](const std::string& h, const std::string& p,
                                 const std::string& t) -> core::Result<std::string> {
      logins.push_back(h + " " + p + " " + t);
      // The current-user lookup names the owner from owners. For any unknown token it fails with
      // the text a real 401 answer would give.
      if (owners.count(t)) return owners[t];
      return core::NewError("GET /user: 401 Bad credentials");
    };
    accounts.insideWorkingCopy = [this] { return inWorkingCopy; };
  }

  // Reloads the store from whichever storage is configured. On failure it records a test failure
  // and returns an empty config, so later expectations fail rather than dereference nothing.
  std::shared_ptr<authstore::AuthConfig> load() {
    auto c = authstore::LoadAuth();
    EXPECT_TRUE(c.ok()) << c.err().what();
    return c.ok() ? *c : authstore::NewAuthConfig();
  }

  std::vector<SyncCall> syncs;
  core::Error syncErr;
  std::vector<std::string> probes;
  std::map<std::string, std::string> refused;  // token -> probe error
  std::vector<std::string> logins;             // current-user calls: "host platform token"
  std::map<std::string, std::string> owners;   // token -> the user the platform names
  bool inWorkingCopy = true;

  AuthDeps accounts;  // the account operations' outside world, answered from the fields above
};

TEST_F(AuthExecutors, LoginStoresTheAccountUnderTheRightHost) {
  struct Case {
    std::string host, platform, user;
    std::string wantHost, wantPlatform, wantActive;
  };
  // A blank host falls back to the platform's public host: gitlab gives gitlab.com, forgejo gives
  // codeberg.org, and a blank platform gives github.com with the platform left blank. An active
  // account is recorded only when a user is named.
  const Case cases[] = {
      {"", "gitlab", "", "gitlab.com", "gitlab", ""},
      {"", "", "", "github.com", "", ""},
      {"", "bitbucket", "", "bitbucket.org", "bitbucket", ""},
      {"", "forgejo", "dora", "codeberg.org", "forgejo", "dora"},
      {"git.example.com", "gitea", "erin", "git.example.com", "gitea", "erin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + "/" + c.platform + "/" + c.user);
    // The sync list is cleared per case so that exactly one sync per login can be checked.
    syncs.clear();
    auto r = executeLogin(c.host, c.platform, c.user, "tok-" + c.wantHost, accounts);
    ASSERT_TRUE(r.ok()) << r.err().what();
    EXPECT_EQ(r->Host, c.wantHost);
    EXPECT_EQ(r->Storage, authstore::StorageTypePlaintext);
    EXPECT_EQ(r->Location, authFile());
    auto store = load();
    EXPECT_EQ(store->GetToken(c.wantHost).value, "tok-" + c.wantHost);
    EXPECT_EQ(store->ListHosts().at(c.wantHost).Platform, c.wantPlatform);
    EXPECT_EQ(store->GetActiveAccount(c.wantHost).value, c.wantActive);
    // One global sync per login, carrying the user exactly as passed, even when it is blank.
    EXPECT_EQ(syncs, (std::vector<SyncCall>{{c.wantHost, c.user, "tok-" + c.wantHost, false}}));
  }
  // The account file is the user's alone.
  struct stat st{};
  // The permission bits of the plaintext file must be 0600 after the logins above.
  ASSERT_EQ(::stat(authFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A token alone is stored for the user the platform names: beside the
// other accounts, never over them, never with a blank user.
TEST_F(AuthExecutors, ATokenAloneIsStoredForTheUserItBelongsTo) {
  // Tokens the current-user lookup can attribute; every other token gets the 401-shaped failure.
  owners = {{"ghp_bob_new", "bob"}, {"ghp_carol", "carol"}, {"ghp_alice_new", "alice"}};
  struct Case {
    std::string name, token, user, key;
  };
  const Case cases[] = {
      {"a stored user's new token", "ghp_bob_new", "bob", "bob@github.com"},
      {"a user new on the host", "ghp_carol", "carol", "carol@github.com"},
      {"the host's own user", "ghp_alice_new", "alice", "github.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeAuth(kTwoAccounts);
    syncs.clear();
    auto before = load()->ListHosts();
    auto r = executeLogin("github.com", "github", "", c.token, accounts);
    ASSERT_TRUE(r.ok()) << r.err().what();
    EXPECT_EQ(r->User, c.user);
    auto store = load();
    auto hosts = store->ListHosts();
    // The entry lands under the bare host key only when the token's owner is already the host's
    // own user; otherwise it lands under user@host. It holds the token, the user and platform
    // github, and its other fields are blank.
    EXPECT_EQ(hosts.at(c.key), (authstore::HostAuth{c.token, c.user, "", "", "github"}));
    // Every entry other than the one written must be unchanged, so a new token never overwrites
    // another account.
    for (const auto& [key, account] : before) {
      if (key != c.key) EXPECT_EQ(hosts.at(key), account) << key;
    }
    EXPECT_EQ(store->GetActiveAccount("github.com").value, c.user);
    EXPECT_EQ(syncs, (std::vector<SyncCall>{{"github.com", c.user, c.token, false}}));
  }
  // The first case looked the owner up with the host, the platform and the token.
  EXPECT_EQ(logins.front(), "github.com github ghp_bob_new");

  // The platform names nobody: the host's own entry is alice's, so the
  // token is not stored at all.
  writeAuth(kTwoAccounts);
  const std::string before = readAuth();
  // ghp_unknown has no owner and the bare github.com entry belongs to alice, so storing under the
  // bare key would replace her account.
  auto r = executeLogin("github.com", "github", "", "ghp_unknown", accounts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err().what(),
            "cannot tell whose token this is (GET /user: 401 Bad credentials), and github.com already keeps the "
            "account of alice; name the user with --user");
  // The refused login writes nothing.
  EXPECT_EQ(readAuth(), before);

  // On a host without a named account it is stored as it was given.
  syncs.clear();
  // git.example.com has no entry yet, so an unknown owner does not block the login and the token
  // goes under the bare host with a blank user.
  r = executeLogin("git.example.com", "gitea", "", "gt-unknown", accounts);
  ASSERT_TRUE(r.ok()) << r.err().what();
  EXPECT_EQ(r->User, "");
  EXPECT_EQ(load()->ListHosts().at("git.example.com").Token, "gt-unknown");
  // A named user is never looked up.
  logins.clear();
  // Naming the user skips the lookup entirely.
  ASSERT_TRUE(executeLogin("github.com", "github", "dora", "ghp_dora", accounts).ok());
  EXPECT_TRUE(logins.empty());
}

TEST_F(AuthExecutors, LoginRefusesBadInputAndKeepsTheStore) {
  writeAuth(kTwoAccounts);
  const std::string before = readAuth();
  // An empty token is refused as an auth error before anything is read or written.
  auto r = executeLogin("github.com", "github", "", "", accounts);
  ASSERT_FALSE(r.ok());
  auto kov = core::As<errors::KOVError>(r.err());
  ASSERT_TRUE(kov);
  EXPECT_EQ(kov->Message, "token is required");
  EXPECT_EQ(kov->Type, errors::ErrorTypeAuth);
  EXPECT_EQ(kov->Suggestion, "Use --token flag or run 'kov auth login' without flags for interactive mode");

  // A token with a line break gets past the empty check but fails the store's validation. Only the
  // prefix is checked, and the store and git stay untouched.
  r = executeLogin("github.com", "github", "", "tok\nen", accounts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err().what().rfind("failed to validate auth config: ", 0), 0u) << r.err().what();
  EXPECT_EQ(readAuth(), before);
  EXPECT_TRUE(syncs.empty());
}

TEST_F(AuthExecutors, AFailedGitSyncDoesNotFailTheLogin) {
  // Every sync now fails, yet the login succeeds and its token is saved.
  syncErr = core::NewError("failed to sync credential to git: git is gone");
  auto r = executeLogin("github.com", "github", "alice", "ghp_new_token", accounts);
  ASSERT_TRUE(r.ok()) << r.err().what();
  EXPECT_EQ(load()->GetToken("github.com").value, "ghp_new_token");
}

TEST_F(AuthExecutors, LoginLandsInTheChosenStorage) {
  // Encrypted file: the new account goes in, no plaintext file appears.
  writeAuth(kTwoAccounts);
  std::string key = testing::GenerateSSHKey(env.home() + "/.ssh/id_rsa");
  // Setting up encrypted storage moves the existing accounts into the encrypted file and removes
  // the plaintext one.
  ASSERT_FALSE(authstore::SetupSecureAuthStorage(key));
  ASSERT_FALSE(core::FileExists(authFile()));
  auto r = executeLogin("gitlab.example.com", "gitlab", "frank", "glpat-frank", accounts);
  ASSERT_TRUE(r.ok()) << r.err().what();
  EXPECT_EQ(r->Storage, authstore::StorageTypeSSHKey);
  EXPECT_EQ(r->Location, env.configDir() + "/auth");
  EXPECT_FALSE(core::FileExists(authFile()));
  auto store = load();
  EXPECT_EQ(store->GetStorageType(), authstore::StorageTypeSSHKey);
  EXPECT_EQ(store->GetToken("gitlab.example.com").value, "glpat-frank");
  // Accounts stored before the move are still readable from the encrypted file.
  EXPECT_EQ(store->GetTokenForUser("github.com", "bob").value, "ghp_bob_token");

  // Keyring: everything moves in; the next login and logout go there too.
  auto fake = std::make_shared<testing::FakeKeyring>();
  // The fake keyring stays installed until scoped goes out of scope. The setup below moves every
  // account into it, including frank's added above.
  testing::ScopedKeyring scoped(fake);
  ASSERT_FALSE(authstore::SetupKeyringStorage());
  r = executeLogin("github.com", "github", "gina", "ghp_gina_token", accounts);
  ASSERT_TRUE(r.ok()) << r.err().what();
  EXPECT_EQ(r->Storage, authstore::StorageTypeKeyring);
  EXPECT_EQ(r->Location, "system keyring");
  EXPECT_FALSE(core::FileExists(authFile()));
  auto item = secureauth::LoadFromKeyring();
  ASSERT_TRUE(item.ok() && *item);
  // Accounts in the keyring use the same key form, user@host, as the file.
  EXPECT_EQ((*item)->Hosts.at("gina@github.com").Token, "ghp_gina_token");
  EXPECT_EQ((*item)->Hosts.at("gitlab.example.com").Token, "glpat-frank");
  // Logout takes no AuthDeps, yet it removes the host from the keyring without bringing back a
  // plaintext file.
  ASSERT_FALSE(ExecuteLogout("gitlab.example.com", "", false));
  EXPECT_EQ(secureauth::LoadFromKeyring()->value().Hosts.count("gitlab.example.com"), 0u);
  EXPECT_FALSE(core::FileExists(authFile()));
}

TEST_F(AuthExecutors, Logout) {
  struct Case {
    std::string name, host, platform;
    bool all;
    std::string wantErr;               // empty: success
    std::vector<std::string> wantKeys;  // what is left
  };
  const Case cases[] = {
      {"one host with its further accounts and pins", "github.com", "", false, "", {"gitlab.com"}},
      {"every account", "", "", true, "", {}},
      {"the only host of a platform", "", "gitlab", false, "", {"bob@github.com", "github.com"}},
      {"nothing stored for the platform removes its public host", "", "gitea", false, "",
       {"bob@github.com", "github.com", "gitlab.com"}},
      {"neither host nor platform", "", "", false, "platform is required",
       {"bob@github.com", "github.com", "gitlab.com"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeAuth(kTwoAccounts);
    auto err = ExecuteLogout(c.host, c.platform, c.all);
    // Only the error's first line is compared; an empty string stands for success.
    EXPECT_EQ(err ? err.what().substr(0, err.what().find('\n')) : "", c.wantErr);
    std::vector<std::string> keys;
    // The expected keys follow the order ListHosts yields, which is sorted in these cases.
    for (const auto& [k, v] : load()->ListHosts()) keys.push_back(k);
    EXPECT_EQ(keys, c.wantKeys);
  }
  writeAuth(kTwoAccounts);
  // Removing github.com also drops the acme/tool pin and the host's active account.
  ASSERT_FALSE(ExecuteLogout("github.com", "", false));
  EXPECT_TRUE(load()->ListRepoToAuth().empty());
  EXPECT_FALSE(load()->GetActiveAccount("github.com").found);

  // Two hosts of one platform: the user must choose.
  writeAuth("hosts:\n  github.com: {token: token-aaaa, platform: github}\n  ghe.example.com: {token: token-bbbb, platform: github}\n");
  // With two hosts for one platform, the error lists them sorted and nothing is removed.
  EXPECT_EQ(ExecuteLogout("", "github", false).what(),
            "multiple hosts are configured for github. Use --host to choose one: ghe.example.com, github.com");
  // all on an empty store saves an empty store.
  std::remove(authFile().c_str());
  // With no store at all, logging out everything succeeds and leaves an empty store.
  ASSERT_FALSE(ExecuteLogout("", "", true));
  EXPECT_TRUE(load()->ListHosts().empty());
}

// Logging out the host's active account leaves exactly one account active,
// the first one left (the bare host's entry, then the further accounts by
// key), in whichever storage keeps the accounts; logging out another account
// leaves the active one as it was.
class LogoutOfOneAccount : public AuthExecutors, public ::testing::WithParamInterface<std::string> {};

TEST_P(LogoutOfOneAccount, KeepsOneAccountActive) {
  writeAuth(
      "hosts:\n"
      "  github.com: {token: ghp_alice_token, user: alice, platform: github}\n"
      "  carol@github.com: {token: ghp_carol_token, user: carol, platform: github}\n"
      "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n"
      "  dave@github.com: {token: ghp_dave_token, user: dave, platform: github}\n"
      "  gitlab.com: {token: glpat-erin-token, user: erin, platform: gitlab}\n"
      "activeAccounts:\n"
      "  github.com: alice\n"
      "  gitlab.com: erin\n");
  // The parameter is converted to a storage type; plaintext needs no setup because the fixture
  // file already is plaintext.
  const authstore::StorageType storage(GetParam());
  // Holding the keyring in an optional installs the fake for the rest of the test only in the
  // keyring variant.
  std::optional<testing::ScopedKeyring> keyring;
  if (storage == authstore::StorageTypeSSHKey) {
    ASSERT_FALSE(authstore::SetupSecureAuthStorage(testing::GenerateSSHKey(env.home() + "/.ssh/id_rsa")));
  } else if (storage == authstore::StorageTypeKeyring) {
    keyring.emplace(std::make_shared<testing::FakeKeyring>());
    ASSERT_FALSE(authstore::SetupKeyringStorage());
  }
  ASSERT_EQ(load()->GetStorageType(), storage);

  // dave is not active, so NowActive is blank and alice stays active.
  auto other = ExecuteLogoutAccount("github.com", "", "dave");
  ASSERT_TRUE(other.ok()) << other.err().what();
  EXPECT_EQ(other->Host, "github.com");
  EXPECT_EQ(other->NowActive, "");
  EXPECT_EQ(load()->GetActiveAccount("github.com").value, "alice");

  auto active = ExecuteLogoutAccount("github.com", "", "alice");
  ASSERT_TRUE(active.ok()) << active.err().what();
  EXPECT_EQ(active->NowActive, "bob");  // bob@ before carol@: the bare entry went
  auto store = load();
  EXPECT_EQ(store->GetStorageType(), storage);
  // After alice's bare entry went, the remaining users are bob and carol.
  EXPECT_EQ(store->ListUsersForHost("github.com"), (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(*store->data().ActiveAccounts, (authstore::ActiveAccountMap{{"github.com", "bob"}, {"gitlab.com", "erin"}}));
  // A plaintext file exists only in the plaintext variant; the other two keep writing to their own
  // storage.
  EXPECT_EQ(core::FileExists(authFile()), storage == authstore::StorageTypePlaintext);

  // The last but one: the last account is the active one.
  active = ExecuteLogoutAccount("github.com", "", "bob");
  ASSERT_TRUE(active.ok()) << active.err().what();
  EXPECT_EQ(active->NowActive, "carol");
  EXPECT_EQ(load()->GetActiveAccount("github.com").value, "carol");
  // The last one: the host keeps nothing, and no active account.
  active = ExecuteLogoutAccount("github.com", "", "carol");
  ASSERT_TRUE(active.ok()) << active.err().what();
  EXPECT_EQ(active->NowActive, "");
  EXPECT_FALSE(load()->GetActiveAccount("github.com").found);
  EXPECT_EQ(load()->GetActiveAccount("gitlab.com").value, "erin");
}

// Parameter names in test names may only hold letters, digits and underscores, so "ssh-key" is
// shown as "sshkey".
INSTANTIATE_TEST_SUITE_P(Storages, LogoutOfOneAccount,
                         ::testing::Values("plaintext", "ssh-key", "keyring"),
                         [](const auto& info) { return info.param == "ssh-key" ? std::string("sshkey") : info.param; });

TEST_F(AuthExecutors, SwitchMakesAnAccountActive) {
  writeAuth(kTwoAccounts);
  // A switch first probes the stored token, then makes bob active and syncs his token globally.
  ASSERT_FALSE(executeSwitchAccount("github.com", "bob", "", accounts));
  auto store = load();
  EXPECT_EQ(store->GetActiveAccount("github.com").value, "bob");
  EXPECT_EQ(probes, (std::vector<std::string>{"github.com bob ghp_bob_token github"}));
  EXPECT_EQ(syncs, (std::vector<SyncCall>{{"github.com", "bob", "ghp_bob_token", false}}));
}

TEST_F(AuthExecutors, SwitchWithARepositoryPinsItAndLeavesTheActiveAccount) {
  writeAuth(kTwoAccounts);
  // Naming a repository pins it to bob with authType kov-file and syncs locally, and the active
  // account stays alice.
  ASSERT_FALSE(executeSwitchAccount("github.com", "bob", "octo/widgets", accounts));
  auto store = load();
  EXPECT_EQ(store->GetActiveAccount("github.com").value, "alice");
  auto pin = store->GetRepoAuth("octo/widgets");
  ASSERT_TRUE(pin);
  EXPECT_EQ(*pin, (authstore::RepoAuth{"github.com", "bob", "kov-file"}));
  EXPECT_EQ(syncs, (std::vector<SyncCall>{{"github.com", "bob", "ghp_bob_token", true}}));
}

TEST_F(AuthExecutors, APinOutsideAWorkingCopyIsNotSaved) {
  writeAuth(kTwoAccounts);
  const std::string before = readAuth();
  inWorkingCopy = false;
  // Outside a working copy the pin fails before any probe or sync.
  auto err = executeSwitchAccount("github.com", "bob", "octo/widgets", accounts);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(),
            "cannot pin octo/widgets: the current directory is not inside a git working copy; run the command in the "
            "repository's working copy");
  EXPECT_EQ(readAuth(), before);
  EXPECT_TRUE(syncs.empty());
  EXPECT_TRUE(probes.empty());
  // Switching the active account needs no working copy.
  EXPECT_FALSE(executeSwitchAccount("github.com", "bob", "", accounts));
}

TEST_F(AuthExecutors, SwitchFailuresLeaveTheStoreAlone) {
  struct Case {
    std::string name, host, user, repo, want;
  };
  // Each case fails before anything is written. The repository must be exactly owner/repo, and an
  // unknown user fails both as a switch and as a pin. A refused probe's message includes the probe
  // error text.
  const Case cases[] = {
      {"repository not owner/repo", "github.com", "bob", "a/b/c", "invalid repo format, expected owner/repo, got: a/b/c"},
      {"account unknown everywhere", "github.com", "zed", "", "account \"zed\" is not configured for github.com"},
      {"pin for an account without a token", "github.com", "zed", "o/r", "account \"zed\" is not configured for github.com"},
      {"token refused", "github.com", "bob", "", "account \"bob\" on github.com is not authorized: 401 Bad credentials"},
  };
  // Only the last case gets as far as probing bob's token, but the entry is harmless to the
  // others.
  refused["ghp_bob_token"] = "401 Bad credentials";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeAuth(kTwoAccounts);
    const std::string before = readAuth();
    syncs.clear();
    auto err = executeSwitchAccount(c.host, c.user, c.repo, accounts);
    ASSERT_TRUE(err);
    EXPECT_NE(err.what().find(c.want), std::string::npos) << err.what();
    EXPECT_EQ(readAuth(), before);
    EXPECT_TRUE(syncs.empty());
  }
}

TEST_F(AuthExecutors, SwitchTakesInATokenFromTheEnvironment) {
  writeAuth(kTwoAccounts);
  env.set("GITHUB_TOKEN", "ghp_from_env");
  // A user named like an environment variable takes its token from that variable. That token is
  // stored as an account and made active.
  ASSERT_FALSE(executeSwitchAccount("github.com", "GITHUB_TOKEN", "", accounts));
  auto store = load();
  EXPECT_EQ(store->GetActiveAccount("github.com").value, "GITHUB_TOKEN");
  EXPECT_EQ(store->GetTokenForUser("github.com", "GITHUB_TOKEN").value, "ghp_from_env");
  EXPECT_EQ(syncs, (std::vector<SyncCall>{{"github.com", "GITHUB_TOKEN", "ghp_from_env", false}}));

  // A pin to such an account does not take its token into the store.
  writeAuth(kTwoAccounts);
  syncs.clear();
  // A pin records the user but not its token, so the store gains no account and alice stays
  // active; the sync still carries the token from the environment, locally.
  ASSERT_FALSE(executeSwitchAccount("github.com", "GITHUB_TOKEN", "o/r", accounts));
  store = load();
  EXPECT_EQ(store->GetRepoAuth("o/r")->User, "GITHUB_TOKEN");
  EXPECT_FALSE(store->GetTokenForUser("github.com", "GITHUB_TOKEN").found);
  EXPECT_EQ(store->GetActiveAccount("github.com").value, "alice");
  EXPECT_EQ(syncs, (std::vector<SyncCall>{{"github.com", "GITHUB_TOKEN", "ghp_from_env", true}}));
}

TEST_F(AuthExecutors, StatusListsEveryAccountWithItsProbe) {
  writeAuth(kTwoAccounts);
  // carol's probe fails with a connection error and alice's with a refusal, while bob's is
  // authorized.
  refused["glpat-carol-token"] = "Get \"https://gitlab.com/api/v4/user\": connection refused";
  refused["ghp_alice_token"] = "401 Unauthorized";
  credhelper::Deps deps;
  // The helper's detection is faked so that it shows up as the first entry; it is never probed.
  deps.lookups.detectCredentialHelper = []() -> std::optional<nativeauth::CredentialHelperInfo> {
    return nativeauth::CredentialHelperInfo{nativeauth::CredentialHelperType("gcm"), "Git Credential Manager",
                                            "manager", true};
  };
  // The detected repository, acme/tool, is the one pinned to bob, so bob's entry reports that
  // repository and kov-file as its source.
  deps.detectCurrentRepository = []() -> core::Result<detect::CurrentRepository> {
    return detect::CurrentRepository{"acme", "tool", "gh-auth", "github.com"};
  };

  auto r = executeAuthStatus(deps, accounts);
  ASSERT_TRUE(r.ok()) << r.err().what();
  ASSERT_EQ(r->Entries.size(), 4u);
  const auto& h = r->Entries[0];
  EXPECT_EQ(h.Host, "credential-helper");
  EXPECT_EQ(h.Source, "gcm");
  EXPECT_EQ(h.Auth.Protocol, "https");
  EXPECT_FALSE(h.Authorized);

  std::map<std::string, AuthStatusEntry> byKey;
  // The account entries are keyed by their store key, so the test does not depend on their order.
  for (size_t i = 1; i < r->Entries.size(); i++) byKey[r->Entries[i].Key] = r->Entries[i];
  const auto& bob = byKey.at("bob@github.com");
  EXPECT_EQ(bob.Host, "github.com");
  EXPECT_EQ(bob.Repo, "acme/tool");
  EXPECT_FALSE(bob.IsActive);
  EXPECT_TRUE(bob.Authorized);
  EXPECT_EQ(bob.Source, "kov-file");
  const auto& alice = byKey.at("github.com");
  EXPECT_TRUE(alice.IsActive);
  EXPECT_FALSE(alice.Authorized);
  EXPECT_EQ(alice.AuthError, "401 Unauthorized");
  EXPECT_FALSE(alice.AuthProbeUnavailable);
  const auto& carol = byKey.at("gitlab.com");
  EXPECT_FALSE(carol.Authorized);
  // A connection failure is reported as the probe being unavailable, while a refusal is reported
  // as unauthorized.
  EXPECT_TRUE(carol.AuthProbeUnavailable);
  ASSERT_TRUE(r->DetectedRepo);
  EXPECT_EQ(r->DetectedRepo->Owner, "acme");
  EXPECT_EQ(r->DetectedRepo->AuthType, "gh-auth");
  EXPECT_EQ(probes.size(), 3u);  // the helper line is not probed
}

TEST(ProbeUnavailable, TellsNetworkFailuresFromRefusals) {
  struct Case {
    const char* name;
    core::Error err;
    bool want;
  };
  // A deadline, a request with no answer, and "connection refused" or "no such host" in the text
  // count as unavailable. An answer with a status, no error and any other text do not.
  const Case cases[] = {
      {"no error", {}, false},
      {"deadline", core::Errorf("probe: %w", core::DeadlineExceeded()), true},
      {"no answer", core::MakeError<http::RequestError>("GET", "https://x/user", core::NewError("Couldn't connect to server")), true},
      {"answer with a status", core::MakeError<http::StatusError>(401, "401 Unauthorized"), false},
      {"refused, by its words", core::NewError("dial tcp: connection refused"), true},
      {"name lookup", core::NewError("lookup git.example.com: no such host"), true},
      {"other", core::NewError("authorized as bob, not alice"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isAuthProbeUnavailable(c.err), c.want);
  }
}

// The real probe against a fake GitHub server configured as an enterprise
// host: its configured API is asked, never the public one.
TEST(ProbeAccount, AsksTheHostsConfiguredAPI) {
  testing::TempEnv env;
  testing::FakeGitHub gh;
  gh.addUser({"octocat"});
  gh.addToken("ghp_good", "octocat");
  // The host is the fake server's loopback address, and the config points it at the fake API, so
  // the probe never asks the public one.
  std::string host = "127.0.0.1:" + std::to_string(gh.server().port());
  env.writeFile("config/config.yaml",
                "platforms:\n  - host: " + host + "\n    type: github\n    api_url: " + gh.apiURL() + "\n");

  // A port nobody listens on.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string closed = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  ::close(fd);
  env.writeFile("config/config.yaml", "platforms:\n  - host: " + host + "\n    type: github\n    api_url: " +
                                          gh.apiURL() + "\n  - host: " + closed +
                                          "\n    type: github\n    api_url: http://" + closed + "/api/v3\n");

  struct Case {
    std::string name, host, user, token, platform;
    bool authorized;
    std::string err;
    bool unavailable;
  };
  // The user check ignores case, and a blank user is accepted. A different user, a blank token or
  // an unknown platform fails with its own message, and none of these counts as unavailable.
  const Case cases[] = {
      {"the token's own user", host, "octocat", "ghp_good", "github", true, "", false},
      {"no user named", host, "", "ghp_good", "github", true, "", false},
      {"user differs in case only", host, "OctoCat", "ghp_good", "github", true, "", false},
      {"another user", host, "hubot", "ghp_good", "github", false, "authorized as octocat, not hubot", false},
      {"blank token", host, "octocat", "  ", "github", false, "missing token", false},
      {"unknown platform", host, "octocat", "ghp_good", "unknown", false, "unknown platform for " + host, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = ProbeAccountAuthorization(c.host, c.user, c.token, c.platform);
    EXPECT_EQ(p.authorized, c.authorized);
    EXPECT_EQ(p.err ? p.err.what() : "", c.err);
    EXPECT_EQ(isAuthProbeUnavailable(p.err), c.unavailable);
  }
  // A refused token is the token's fault; no server is the network's.
  auto bad = ProbeAccountAuthorization(host, "octocat", "ghp_bad", "github");
  EXPECT_FALSE(bad.authorized);
  // A bad token is answered by the server, so the probe error carries status 401.
  EXPECT_EQ(http::StatusOf(bad.err), 401);
  EXPECT_FALSE(isAuthProbeUnavailable(bad.err));
  auto down = ProbeAccountAuthorization(closed, "octocat", "ghp_good", "github");
  EXPECT_FALSE(down.authorized);
  EXPECT_TRUE(isAuthProbeUnavailable(down.err)) << down.err.what();
  // Every request the fake server saw went to the configured API path /api/v3/user.
  for (const auto& r : gh.server().requests()) EXPECT_EQ(r.path, "/api/v3/user");
}

}  // namespace
}  // namespace kov::executor
