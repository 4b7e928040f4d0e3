// The storage commands of the built kov against a real Secret Service (run
// through tests/support/with-secret-service.sh by ctest): `auth storage
// setup` moves the accounts into the keychain, a later login lands there
// (no plaintext file appears) and `auth storage status` reports it.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/env.hpp"
#include "secureauth/keyring.hpp"
#include "support/run.hpp"
#include "support/temp_env.hpp"

namespace kov::secureauth {
namespace {

namespace fs = std::filesystem;

// Runs the built kov in a scratch environment against the Secret Service that the ctest wrapper
// provides. Each test starts with the keychain item deleted.
class KeyringCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without KOV_TEST_SECRET_SERVICE set to 1, the test fails here before any keychain call.
    ASSERT_EQ(core::Getenv("KOV_TEST_SECRET_SERVICE"), "1")
        << "run through ctest: tests/support/with-secret-service.sh provides the Secret Service";
    // Restores into the scratch environment the bus address saved in bus.
    env.set("DBUS_SESSION_BUS_ADDRESS", bus);
    ASSERT_TRUE(KeyringAvailable()) << GetKeyring()->initErr().what();
    // An empty error means the delete succeeded.
    ASSERT_FALSE(DeleteFromKeyring());
  }
  testing::RunResult kov(const std::vector<std::string>& args, const std::string& input = "") {
    testing::RunOptions o;
    o.input = input;
    // Running from env.root() keeps every command outside a working copy.
    o.cwd = env.root();  // outside any working copy
    return testing::RunKov(args, o);
  }
  // The plaintext store. Its absence after setup or login shows that the accounts are held in the
  // keychain.
  std::string plaintext() const { return env.dataDir() + "/auth.yml"; }
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  // bus is declared before env, so it is initialized first: members are initialized in declaration
  // order, and TempEnv hides the variable.
  const std::string bus = core::Getenv("DBUS_SESSION_BUS_ADDRESS");  // before TempEnv hides it
  testing::TempEnv env;
};

TEST_F(KeyringCommands, SetupMovesTheAccountsAndALoginLandsInTheKeychain) {
  env.writeFile("data/auth.yml", "hosts:\n  github.com: {token: ghp_alice_token, user: alice, platform: github}\n",
                0600);
  // Setup asks for confirmation, and the piped y answers it.
  auto setup = kov({"auth", "storage", "setup"}, "y\n");
  ASSERT_EQ(setup.exitCode, 0) << setup.err << setup.out;
  EXPECT_TRUE(has(setup.out, "Current storage: Plaintext YAML\n\nSystem keychain is available for secure storage."))
      << setup.out;
  EXPECT_TRUE(has(setup.out, "✓ System keychain storage has been configured")) << setup.out;
  EXPECT_FALSE(fs::exists(plaintext()));

  auto login = kov({"auth", "login", "--host", "gitlab.com", "--token", "glpat-carol-token", "--user", "carol"});
  ASSERT_EQ(login.exitCode, 0) << login.err;
  EXPECT_TRUE(has(login.out, "\nYour token has been securely stored in the system keychain.\n")) << login.out;
  EXPECT_FALSE(fs::exists(plaintext()));
  // The account moved by setup and the one added by the later login are both in the single
  // keychain item.
  auto item = LoadFromKeyring();
  ASSERT_TRUE(item.ok() && *item);
  EXPECT_EQ((*item)->Hosts.at("gitlab.com").Token, "glpat-carol-token");
  EXPECT_EQ((*item)->Hosts.at("github.com").Token, "ghp_alice_token");

  // Sync and doctor read the accounts from the keychain too.
  auto sync = kov({"auth", "sync-git", "--host", "gitlab.com", "--account", "carol"});
  // With no plaintext file present, sync-git and doctor can find carol only in the keychain.
  EXPECT_EQ(sync.exitCode, 0) << sync.err;
  EXPECT_TRUE(has(sync.out, "✓ Synced carol on gitlab.com into Git credentials")) << sync.out;
  auto doctor = kov({"auth", "doctor", "--host", "gitlab.com", "--account", "carol"});
  EXPECT_EQ(doctor.exitCode, 0) << doctor.err;
  EXPECT_TRUE(has(doctor.out, "  Selected User: carol\n")) << doctor.out;

  auto status = kov({"auth", "storage", "status"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_TRUE(has(status.out,
                  "  System Keychain Available: true\n  Keychain Has Data: true\n  Active Storage: System Keychain\n"))
      << status.out;
  EXPECT_TRUE(has(status.out, "  ✓ Using recommended secure storage (system keychain).")) << status.out;

  auto migrate = kov({"auth", "storage", "migrate"});
  // Migrate with the data already in the keychain reports that and exits 0 without asking.
  EXPECT_EQ(migrate.exitCode, 0) << migrate.err;
  EXPECT_TRUE(has(migrate.out, "Credentials are already stored in the system keychain.")) << migrate.out;
}

// Logging out the active account of a host whose accounts the keychain
// keeps makes the first account left active there and says so; git's helper
// then answers with that account. Logging out another account changes no
// active account.
TEST_F(KeyringCommands, LogoutOfTheActiveAccountLeavesOneActive) {
  // alice is recorded active, and carol and bob are further accounts on the same host. After alice
  // leaves, the expected output makes bob active, although carol's line comes first here.
  env.writeFile("data/auth.yml",
                "hosts:\n"
                "  github.com: {token: ghp_alice_token, user: alice, platform: github}\n"
                "  carol@github.com: {token: ghp_carol_token, user: carol, platform: github}\n"
                "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n"
                "activeaccounts:\n  github.com: alice\n",
                0600);
  auto setup = kov({"auth", "storage", "setup"}, "y\n");
  ASSERT_EQ(setup.exitCode, 0) << setup.err << setup.out;
  ASSERT_FALSE(fs::exists(plaintext()));
  // Asks git's credential helper for the host; its answer shows which account is active.
  auto helper = [&] { return kov({"auth", "git-credential", "get"}, "protocol=https\nhost=github.com\n\n").out; };

  // --yes skips the confirmation, so no input is piped.
  auto r = kov({"auth", "logout", "--host", "github.com", "--account", "alice", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Logged out alice from github.com\n✓ Switched active account for github.com to bob\n");
  auto item = LoadFromKeyring();
  ASSERT_TRUE(item.ok() && *item);
  EXPECT_EQ((*item)->ActiveAccounts, (std::map<std::string, std::string>{{"github.com", "bob"}}));
  // Three accounts minus alice leaves two.
  EXPECT_EQ((*item)->Hosts.size(), 2u);
  EXPECT_EQ(helper(), "username=bob\npassword=ghp_bob_token\n");

  auto other = kov({"auth", "logout", "--host", "github.com", "--account", "carol", "--yes"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  // Logging out an account that is not active prints no switch line and leaves bob active.
  EXPECT_EQ(other.out, "✓ Logged out carol from github.com\n");
  item = LoadFromKeyring();
  ASSERT_TRUE(item.ok() && *item);
  EXPECT_EQ((*item)->ActiveAccounts, (std::map<std::string, std::string>{{"github.com", "bob"}}));
  EXPECT_EQ(helper(), "username=bob\npassword=ghp_bob_token\n");
  EXPECT_FALSE(fs::exists(plaintext()));
}

TEST_F(KeyringCommands, MigrateMovesPlaintextAccountsAfterAsking) {
  env.writeFile("data/auth.yml", "hosts:\n  github.com: {token: ghp_alice_token, user: alice, platform: github}\n",
                0600);
  auto declined = kov({"auth", "storage", "migrate"}, "n\n");
  // Answering n leaves the plaintext file in place and still exits 0.
  EXPECT_EQ(declined.exitCode, 0) << declined.err;
  EXPECT_TRUE(has(declined.out, "Current storage: Plaintext YAML\nTarget storage: System Keychain\n")) << declined.out;
  EXPECT_TRUE(has(declined.out, "Migration cancelled."));
  EXPECT_TRUE(fs::exists(plaintext()));

  auto r = kov({"auth", "storage", "migrate"}, "y\n");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(has(r.out, "✓ Migrated credentials from Plaintext YAML to system keychain")) << r.out;
  // The account that the plaintext file held is now read from the keychain item.
  auto item = LoadFromKeyring();
  ASSERT_TRUE(item.ok() && *item);
  EXPECT_EQ((*item)->Hosts.at("github.com").Token, "ghp_alice_token");
}

}  // namespace
}  // namespace kov::secureauth
