/*
 * Tests where AuthConfig keeps its accounts and how they move between the plaintext files, an
 * SSH-key-encrypted file and a system keyring. The fixture's TempEnv supplies separate home, data
 * and config directories. SetUp installs a passphrase provider that logs each path it is asked for
 * and fails when no passphrase is set, and TearDown removes it. Most tests set up a storage type,
 * load, change, save and reload. They check that no plaintext copy survives, that failures are
 * reported rather than falling back, and that decrypted content is reused within a run until
 * secureauth::ForgetOpenedFiles. The last test covers which account a host treats as active.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "authstore/auth_file.hpp"
#include "authstore/auth_store.hpp"
#include "core/fs.hpp"
#include "secureauth/encrypted_file.hpp"
#include "secureauth/keyring.hpp"
#include "support/fake_keyring.hpp"
#include "support/ssh_keys.hpp"
#include "support/temp_env.hpp"

namespace kov::authstore {
namespace {

// Two accounts on one host (the bare host key and a user@host key), one pin on that host and a
// recorded active account. Most tests start from this.
const char* kPlain =
    "hosts:\n"
    "  github.com: {token: ghp_alice_token, user: alice, platform: github}\n"
    "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n"
    "repoToAuth:\n"
    "  acme/tool: {host: github.com, user: bob, authType: kov-file}\n"
    "activeAccounts:\n"
    "  github.com: bob\n";

class AuthStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAuthPassphraseProvider([this](const std::string& path) -> core::Result<std::string> {
      asked.push_back(path);
      // An empty passphrase stands for a cancelled prompt, so a test clears it to see a decrypting
      // load fail.
      if (passphrase.empty()) return core::NewError("prompt cancelled");
      return passphrase;
    });
  }
  // Cleared so the provider, which captures this fixture, is not called after the fixture is gone.
  void TearDown() override { SetAuthPassphraseProvider(nullptr); }

  std::string primary() const { return env.dataDir() + "/auth.yml"; }
  std::string legacy() const { return env.home() + "/.kov/auth.yml"; }
  std::string encrypted() const { return env.configDir() + "/auth"; }
  // Creates an RSA key under home/.ssh, protected by pass when it is non-empty, and returns its
  // path.
  std::string key(const std::string& name = "id_rsa", const std::string& pass = "") {
    return testing::GenerateSSHKey(env.home() + "/.ssh/" + name, "rsa", pass);
  }
  // On failure, records it and returns a fresh empty config so the test continues and fails on
  // values.
  std::shared_ptr<AuthConfig> load(bool withoutKeyring = false) {
    auto c = withoutKeyring ? LoadAuthWithoutKeyring() : LoadAuth();
    EXPECT_TRUE(c.ok()) << c.err().what();
    return c.ok() ? *c : NewAuthConfig();
  }

  testing::TempEnv env;
  std::string passphrase;
  std::vector<std::string> asked;
};

TEST_F(AuthStorage, SSHKeySetupMovesEverythingIntoTheEncryptedFile) {
  env.writeFile(primary(), kPlain);
  env.writeFile(legacy(), "hosts:\n  old.example.com: {token: legacy-token}\n");
  // Snapshot taken before setup. After setup, the stored data equals this primary file's content,
  // and the legacy file's host is not carried over.
  auto before = load()->data();
  std::string k = key();
  ASSERT_FALSE(SetupSecureAuthStorage(k));
  EXPECT_FALSE(core::FileExists(primary()));
  EXPECT_FALSE(core::FileExists(legacy()));
  EXPECT_EQ(*DetectActiveStorageType(), StorageTypeSSHKey);
  EXPECT_EQ(secureauth::readEnvelope(encrypted())->KeyPath, k);

  for (bool withoutKeyring : {false, true}) {
    auto c = load(withoutKeyring);
    EXPECT_EQ(c->GetStorageType(), StorageTypeSSHKey);
    EXPECT_EQ(c->data(), before);  // the primary file's accounts; the legacy file is gone
  }

  // Saves go to the encrypted file and never leave a plaintext copy.
  auto c = load(true);
  c->SetToken("gitlab.com", "glpat-abcdefgh", "carol", "gitlab");
  // Even the keyring-free save writes to the encrypted file, because the storage type loaded was
  // the SSH key.
  ASSERT_FALSE(c->SaveWithoutKeyring());
  EXPECT_FALSE(core::FileExists(primary()));
  auto again = load();
  EXPECT_EQ(again->GetStorageType(), StorageTypeSSHKey);
  EXPECT_EQ(again->GetToken("gitlab.com").value, "glpat-abcdefgh");
  EXPECT_EQ(again->GetActiveAccount("github.com").value, "bob");
  EXPECT_EQ(again->GetRepoAuth("acme/tool")->User, "bob");
}

TEST_F(AuthStorage, SetupReencryptsForANewKeyAndKeepsKeyPathsAbsolute) {
  env.writeFile(primary(), kPlain);
  ASSERT_FALSE(SetupSecureAuthStorage(key("first")));
  std::string second = key("second");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // The second setup runs from home with a relative key path. The envelope must record the
  // absolute path and the new key's fingerprint.
  ASSERT_EQ(::chdir(env.home().c_str()), 0);
  ASSERT_FALSE(SetupSecureAuthStorage(".ssh/second"));
  auto env2 = *secureauth::readEnvelope(encrypted());
  EXPECT_EQ(env2.KeyPath, env.home() + "/.ssh/second");
  EXPECT_EQ(env2.Fingerprint, testing::SSHFingerprint(second));
  // Restores the working directory before any further load, so later paths are not resolved from
  // home.
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(load()->ListHosts().size(), 2u);

  // An Ed25519 key is refused and nothing changes.
  std::string ed = testing::GenerateSSHKey(env.home() + "/.ssh/ed", "ed25519");
  // Setup refuses the Ed25519 key, and the envelope still names the previous key.
  EXPECT_EQ(SetupSecureAuthStorage(ed).what(), "unsupported private key type: only RSA keys are currently supported");
  EXPECT_EQ(secureauth::readEnvelope(encrypted())->KeyPath, env.home() + "/.ssh/second");
}

TEST_F(AuthStorage, AFailedSecureSaveIsAnErrorNotAPlaintextSave) {
  env.writeFile(primary(), kPlain);
  std::string k = key();
  ASSERT_FALSE(SetupSecureAuthStorage(k));
  auto c = load();
  // With the private key file deleted, saving fails with the open error. It writes no plaintext
  // file instead, and the storage type does not change.
  ASSERT_EQ(std::remove(k.c_str()), 0);
  c->SetToken("gitlab.com", "glpat-abcdefgh", "carol", "gitlab");
  EXPECT_EQ(c->Save().what(), "open " + k + ": no such file or directory");
  EXPECT_FALSE(core::FileExists(primary()));
  EXPECT_EQ(c->GetStorageType(), StorageTypeSSHKey);

  // This run opened the file already: it reads the accounts from memory.
  EXPECT_TRUE(load()->GetToken("github.com").found);
  // A store that cannot be decrypted is not loaded as an empty one (which a
  // later save would write over the real accounts).
  secureauth::ForgetOpenedFiles();  // as in the next run
  // The message wraps the decrypt failure together with the encrypted file's path.
  std::string err = LoadAuth().err().what();
  EXPECT_EQ(err, "failed to read the encrypted account file " + encrypted() + ": open " + k +
                     ": no such file or directory");
}

TEST_F(AuthStorage, PassphraseAskedOnlyWhenDecrypting) {
  env.writeFile(primary(), kPlain);
  std::string k = key("protected", "correct horse");
  passphrase = "correct horse";
  ASSERT_FALSE(SetupSecureAuthStorage(k));
  // Setup encrypts with the public half, so the passphrase is first asked for at load time,
  // exactly once.
  EXPECT_TRUE(asked.empty());  // the public half of an OpenSSH key is in the clear

  auto c = load();
  EXPECT_EQ(asked.size(), 1u);
  c->SetToken("gitlab.com", "glpat-abcdefgh", "carol", "gitlab");
  ASSERT_FALSE(c->Save());
  EXPECT_EQ(asked.size(), 1u);  // nobody else saved meanwhile: nothing to decrypt again

  // The rest of the run reads what it decrypted and saved from memory.
  passphrase.clear();
  auto again = LoadAuth();
  ASSERT_TRUE(again.ok()) << again.err().what();
  EXPECT_EQ((*again)->GetToken("gitlab.com").value, "glpat-abcdefgh");
  EXPECT_EQ(asked.size(), 1u);

  // The next run asks again.
  secureauth::ForgetOpenedFiles();
  // Once the opened files are forgotten, loading asks again. The empty passphrase cancels the
  // prompt, and the load fails instead of returning nothing.
  EXPECT_EQ(LoadAuth().err().what(), "failed to read the encrypted account file " + encrypted() + ": prompt cancelled");
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(AuthStorage, APlaintextCopyBesideTheEncryptedFileIsFoldedIn) {
  // An older version wrote the plaintext file beside the encrypted one and
  // kept only the plaintext file up to date.
  std::string k = key("protected", "pw-pw-pw");
  passphrase = "pw-pw-pw";
  // The encrypted file holds a host that the plaintext file beside it lacks. The load takes the
  // plaintext content without decrypting, since no passphrase is asked, yet it reports SSH-key
  // storage. The save then replaces the encrypted content and removes the plaintext file.
  ASSERT_FALSE(secureauth::Save(encrypted(), k, "hosts:\n    stale.example.com:\n        token: stale-token\n"));
  env.writeFile(primary(), kPlain);
  auto c = load();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(c->GetStorageType(), StorageTypeSSHKey);
  EXPECT_FALSE(c->GetToken("stale.example.com").found);
  ASSERT_FALSE(c->Save());
  EXPECT_FALSE(core::FileExists(primary()));
  auto back = load();
  EXPECT_EQ(back->data(), c->data());
}

TEST_F(AuthStorage, ConcurrentSaveToTheEncryptedFileIsMerged) {
  env.writeFile(primary(), kPlain);
  ASSERT_FALSE(SetupSecureAuthStorage(key()));
  // a and b load the same state. b saves first. a's save must keep b's new host as well as a's own
  // addition and removal, so the save merges with what is on disk instead of overwriting it.
  // Removing the host also drops the pin that named it.
  auto a = load();
  auto b = load();
  b->SetToken("b.example.com", "token-of-b", "", "");
  ASSERT_FALSE(b->Save());
  a->SetToken("a.example.com", "token-of-a", "", "");
  a->RemoveHost("github.com");
  ASSERT_FALSE(a->Save());
  auto c = load();
  EXPECT_TRUE(c->GetToken("a.example.com").found);
  EXPECT_TRUE(c->GetToken("b.example.com").found);
  EXPECT_FALSE(c->GetToken("github.com").found);
  EXPECT_TRUE(c->ListRepoToAuth().empty());
}

TEST_F(AuthStorage, WithoutAKeychain) {
  // A null native keyring means none is available. Both keyring setups fail and leave the
  // plaintext file active. SSH setup still works, and moving from it to the keyring fails while
  // the encrypted file stays in place.
  testing::ScopedKeyring native(nullptr);
  EXPECT_FALSE(KeyringAvailable());
  EXPECT_FALSE(KeyringExists());
  env.writeFile(primary(), kPlain);
  EXPECT_EQ(SetupKeyringStorage().what(), "system keyring is not available on this platform");
  EXPECT_EQ(SetupKeyringStorageFromAuth(load()).what(), "system keyring is not available on this platform");
  EXPECT_TRUE(core::FileExists(primary()));
  EXPECT_EQ(*DetectActiveStorageType(), StorageTypePlaintext);

  ASSERT_FALSE(SetupSecureAuthStorage(key()));
  EXPECT_EQ(SetupKeyringStorageFromSSH().what(),
            "failed to save to keyring: keyring not available: failed to open keyring: system keyring is not "
            "available on this platform");
  EXPECT_TRUE(secureauth::Exists());
  EXPECT_EQ(*DetectActiveStorageType(), StorageTypeSSHKey);
}

TEST_F(AuthStorage, KeychainSetupLeavesNoOtherCopy) {
  auto fake = std::make_shared<testing::FakeKeyring>();
  testing::ScopedKeyring scoped(fake);
  env.writeFile(primary(), kPlain);
  env.writeFile(legacy(), "hosts: {}\n");
  auto before = load()->data();
  // The plaintext file is reported as the migration source. After setup, neither plaintext file
  // nor any ".migrated-to-keyring" copy remains.
  EXPECT_EQ(*DetectKeyringMigrationSource(), (MigrationSource{StorageTypePlaintext, true}));
  ASSERT_FALSE(SetupKeyringStorage());
  for (const auto& p : {primary(), legacy(), primary() + ".migrated-to-keyring", legacy() + ".migrated-to-keyring"}) {
    EXPECT_FALSE(core::FileExists(p)) << p;
  }
  EXPECT_EQ(*DetectActiveStorageType(), StorageTypeKeyring);
  EXPECT_EQ(*DetectKeyringMigrationSource(), (MigrationSource{StorageTypeKeyring, true}));
  auto c = load();
  EXPECT_EQ(c->GetStorageType(), StorageTypeKeyring);
  EXPECT_EQ(c->data(), before);

  c->SetToken("gitlab.com", "glpat-abcdefgh", "carol", "gitlab");
  ASSERT_FALSE(c->Save());
  EXPECT_FALSE(core::FileExists(primary()));
  EXPECT_TRUE(load()->GetToken("gitlab.com").found);

  // A failed keychain write is reported; nothing lands in a plaintext file.
  fake->failSet = core::NewError("user denied access");
  c->SetToken("x.example.com", "token-xxxx", "", "");
  EXPECT_EQ(c->Save().what(), "failed to save to keyring: user denied access");
  EXPECT_FALSE(core::FileExists(primary()));
  // A keyring-free save is refused outright while the accounts live in the keychain.
  EXPECT_EQ(c->SaveWithoutKeyring().what(),
            "the accounts are kept in the system keychain, which this operation does not use");
  EXPECT_EQ(SetupKeyringStorageFromAuth(nullptr).what(), "auth config is nil");
}

TEST_F(AuthStorage, KeychainMigrationFromTheEncryptedFile) {
  auto fake = std::make_shared<testing::FakeKeyring>();
  testing::ScopedKeyring scoped(fake);
  // With nothing stored, the migration source is default and migrating from the encrypted file
  // fails.
  EXPECT_EQ(*DetectKeyringMigrationSource(), MigrationSource{});
  EXPECT_EQ(SetupKeyringStorageFromSSH().what(), "no SSH-encrypted credentials found to migrate");

  env.writeFile(primary(), kPlain);
  ASSERT_FALSE(SetupSecureAuthStorage(key()));
  // A plaintext file beside the encrypted one does not change the reported source. The encrypted
  // file is still what gets migrated, and it is removed afterwards.
  env.writeFile(primary(), "hosts: {}\n");
  EXPECT_EQ(*DetectKeyringMigrationSource(), (MigrationSource{StorageTypeSSHKey, true}));
  std::remove(primary().c_str());
  ASSERT_FALSE(SetupKeyringStorageFromSSH());
  EXPECT_FALSE(secureauth::Exists());
  auto c = load();
  EXPECT_EQ(c->GetStorageType(), StorageTypeKeyring);
  EXPECT_EQ(*c->GetRepoAuth("acme/tool"), (RepoAuth{"github.com", "bob", "kov-file"}));
  EXPECT_EQ(c->GetActiveAccount("github.com").value, "bob");
}

// A host with several accounts and none recorded active takes its first
// account (the bare host's entry, else the further accounts by key) as the
// active one; the next change of that host records it, and the save keeps
// it. A recorded active account, a host with one account or whose first
// entry names no user, and the hosts the change left alone record nothing.
TEST_F(AuthStorage, AHostWithoutAnActiveAccountTakesItsFirstAccount) {
  // Each case writes h.io's accounts plus the untouched o.io, checks the active account before the
  // change, applies the change, saves, and compares the saved active-account map. For example, in
  // "bare entry first, logged out itself" h.io answers the bare entry's user. Removing that
  // account records the next one by key, and bob@ sorts before carol@.
  const std::string alice = "{token: tok-alice, user: alice}\n";
  const std::string bob = "{token: tok-bob-1, user: bob}\n";
  const std::string carol = "{token: tok-carol, user: carol}\n";
  const std::string three = "  h.io: " + alice + "  carol@h.io: " + carol + "  bob@h.io: " + bob;
  // Another host with two accounts and none recorded, which no case changes.
  const std::string other = "  o.io: " + alice + "  bob@o.io: " + bob;
  struct Case {
    std::string name;
    std::string hosts;
    std::string recorded;  // "" for none
    std::string active;    // what GetActiveAccount answers, "" for not found
    std::function<void(AuthConfig&)> change;
    ActiveAccountMap saved;
  };
  // logout removes one of h.io's accounts, and refresh replaces the token of bob's account. pin
  // adds a pin on h.io. anonymous overwrites the bare entry with a token that has no user, so the
  // host has no first user to record.
  auto logout = [](std::string user) { return [user](AuthConfig& c) { ASSERT_TRUE(c.RemoveAccount("h.io", user)); }; };
  auto refresh = [](AuthConfig& c) { ASSERT_TRUE(c.RefreshToken("h.io", "bob", "tok-bob-2")); };
  auto pin = [](AuthConfig& c) { c.SetRepoAuth("o/r", {"h.io", "bob", "kov-file"}); };
  auto anonymous = [](AuthConfig& c) { c.SetToken("h.io", "tok-anon1", "", ""); };
  const Case cases[] = {
      {"bare entry first, another account logged out", three, "", "alice", logout("carol"), {{"h.io", "alice"}}},
      {"bare entry first, a token refreshed", three, "", "alice", refresh, {{"h.io", "alice"}}},
      {"bare entry first, a pin", three, "", "alice", pin, {{"h.io", "alice"}}},
      {"bare entry first, logged out itself", three, "", "alice", logout("alice"), {{"h.io", "bob"}}},
      {"further accounts by key", "  carol@h.io: " + carol + "  bob@h.io: " + bob + "  alice@h.io: " + alice, "",
       "alice", logout("bob"), {{"h.io", "alice"}}},
      {"recorded", three, "carol", "carol", logout("bob"), {{"h.io", "carol"}}},
      {"recorded, logged out itself", three, "carol", "carol", logout("carol"), {{"h.io", "alice"}}},
      {"one account", "  h.io: " + bob, "", "bob", refresh, {}},
      {"bare entry without a user", "  h.io: {token: tok-anon1}\n  carol@h.io: " + carol + "  bob@h.io: " + bob, "", "",
       logout("carol"), {}},
      {"a login without a user name over the bare entry", three, "", "alice", anonymous, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = "hosts:\n" + c.hosts + other;
    // The lower-case section name is accepted the same as activeAccounts.
    if (!c.recorded.empty()) file += "activeaccounts:\n  h.io: " + c.recorded + "\n";
    env.writeFile(primary(), file, 0600);
    auto store = load();
    auto active = store->GetActiveAccount("h.io");
    EXPECT_EQ(active.found, !c.active.empty());
    EXPECT_EQ(active.value, c.active);
    // o.io answers its bare entry's user, yet no case changes it, so it never appears in the saved
    // map.
    EXPECT_EQ(store->GetActiveAccount("o.io").value, "alice");
    ASSERT_NO_FATAL_FAILURE(c.change(*store));
    // Save returns an error value whose text is empty on success, so comparing the text shows any
    // failure message.
    ASSERT_EQ(store->Save().what(), "");
    EXPECT_EQ(*load()->data().ActiveAccounts, c.saved);
  }
}

}  // namespace
}  // namespace kov::authstore
