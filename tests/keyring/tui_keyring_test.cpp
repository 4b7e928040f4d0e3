// The terminal UI's Change Storage moving the accounts into a real Secret
// Service (run through tests/support/with-secret-service.sh by ctest), then
// a login from the UI landing there, the summary reading it, and git
// answering from it; no plaintext account file appears on the way.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/env.hpp"
#include "e2e/tui_fixture.hpp"
#include "secureauth/keyring.hpp"

namespace kov::testing {
namespace {

namespace fs = std::filesystem;

// The session bus of the Secret Service, read before any TempEnv hides it.
const std::string kBus = core::Getenv("DBUS_SESSION_BUS_ADDRESS");

// Runs the terminal UI against the Secret Service that the wrapper script starts, emptying the
// keyring before each test so the assertions see only what the test itself stores.
class TerminalKeyring : public TerminalUITest {
 protected:
  void SetUp() override {
    TerminalUITest::SetUp();
    // A skipped base fixture leaves nothing to prepare, and the keyring checks below must not fail
    // such a run.
    if (IsSkipped()) return;
    // Without the wrapper's flag there is no Secret Service to talk to, so the run stops with a
    // hint instead of reporting keyring errors.
    ASSERT_EQ(core::Getenv("KOV_TEST_SECRET_SERVICE"), "1")
        << "run through ctest: tests/support/with-secret-service.sh provides the Secret Service";
    // The fixture's environment hides the session bus, and putting back the address captured at
    // start-up lets this process's keyring calls reach the service.
    env.set("DBUS_SESSION_BUS_ADDRESS", kBus);
    ASSERT_TRUE(secureauth::KeyringAvailable()) << secureauth::GetKeyring()->initErr().what();
    // A falsy result means the delete reported no error, so any item left by an earlier run is
    // gone.
    ASSERT_FALSE(secureauth::DeleteFromKeyring());
  }
  // Path of the plaintext account file; every check below expects it to be absent once keychain
  // storage is chosen.
  std::string plaintext() const { return env.dataDir() + "/auth.yml"; }

  FakeGitHub gh;
};

TEST_F(TerminalKeyring, StorageMovedToTheKeychainThenALoginLandsThere) {
  useGitHub(gh);
  gh.addUser({.login = "ann"});
  gh.addUser({.login = "bob"});
  gh.addToken("ghp_annKeyringToken1", "ann");
  const std::string token = "ghp_bobKeyringToken2";
  gh.addToken(token, "bob");
  // ann is stored before the UI starts, which gives Change Storage an existing account to carry
  // into the keychain.
  storeAccount("ann", "ghp_annKeyringToken1", "github");

  // The UI runs as a child with its own environment, so it is given the bus address explicitly
  // too.
  auto s = start({}, {"DBUS_SESSION_BUS_ADDRESS=" + kBus});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "Change Storage"), "Use system keychain for credential storage? (Recommended)"))
      << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "y"), "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(),
                  "✓ System keychain storage has been configured\nExisting credentials were carried into the system "
                  "keychain when present."))
      << s->screen();
  // The move removes the plaintext file rather than leaving a copy behind.
  EXPECT_FALSE(fs::exists(plaintext()));
  ASSERT_TRUE(menu(*s, choose(*s, "Credential Storage"), "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Storage Type: keyring")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();

  // Add Account: a token for bob.
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Select Git platform:")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "github"), "Enter host")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, host()), "Select GitHub authentication method:")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "token"), "Open browser to generate a token?")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "n"), "Enter username")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "bob"), "Enter authentication token:")) << s->screen();
  // Submitting the token returns to Account & Auth. No "Error:" line and no plaintext file mean
  // the new login went to the keychain.
  ASSERT_TRUE(menu(*s, answer(*s, token), "Account & Auth")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  EXPECT_FALSE(fs::exists(plaintext()));

  // The summary reads the keychain.
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  // Two accounts are listed, ann carried over and bob just added, with bob active.
  EXPECT_TRUE(has(s->screen(), "  Storage: system keychain\n  Accounts: 2 configured\n  Active account: bob on " +
                                   host() + "\n"))
      << s->screen();

  // Set Up Git HTTPS syncs the active account out of the keychain.
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "Set Up Git HTTPS"), "Select a user:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "bob"), "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "✓ Synced bob on " + host() + " into Git credentials")) << s->screen();
  // No token prefix may reach the screen while syncing.
  EXPECT_FALSE(has(s->screen(), "ghp_")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  // The first interrupt goes back to the top menu, the second C-c quits, and the UI must exit with
  // status 0.
  ASSERT_TRUE(menu(*s, interrupt(*s), "KOV")) << s->screen();
  s->keys({"C-c"});
  expectLeftCleanly(*s, 0);

  EXPECT_FALSE(fs::exists(plaintext()));
  auto item = secureauth::LoadFromKeyring();
  ASSERT_TRUE(item.ok() && *item);
  // ann keeps the bare host as key, while bob, a second account on the same host, is keyed as
  // user@host.
  EXPECT_EQ((*item)->Hosts.at(host()).Token, "ghp_annKeyringToken1");
  EXPECT_EQ((*item)->Hosts.at("bob@" + host()).Token, token);
  // git's credential protocol takes key=value lines on standard input, ended by a blank line. The
  // answer must carry bob's token read from the keychain.
  auto got = kov({"auth", "git-credential", "get"}, "protocol=https\nhost=" + host() + "\nusername=bob\n\n",
                 {"DBUS_SESSION_BUS_ADDRESS=" + kBus});
  EXPECT_TRUE(has(got.out, "username=bob\npassword=" + token + "\n")) << got.out << got.err;
}

}  // namespace
}  // namespace kov::testing
