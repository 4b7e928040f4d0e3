/*
 * Tests the system keyring store and the migration into it from the encrypted SSH-key file.
 * ScopedKeyring installs either a FakeKeyring or no keyring for the scope of a test. openKeyring
 * is the hook that opens the keyring, and its result is kept for the process. Saved data is one
 * keychain item whose content is the JSON form of KeyringData.
 */
#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "secureauth/encrypted_file.hpp"
#include "secureauth/keyring.hpp"
#include "secureauth/migrate.hpp"
#include "support/fake_keyring.hpp"
#include "support/ssh_keys.hpp"
#include "support/temp_env.hpp"

namespace kov::secureauth {
namespace {

// Two host entries differ in which fields are empty, plus one repo mapping and one active account.
// Together they exercise every field of the marshalled JSON, including leaving out an empty
// platform.
KeyringData sampleData() {
  KeyringData d;
  d.Hosts["github.com"] = {"ghp_1", "alice", "", "", "github"};
  d.Hosts["bob@github.com"] = {"ghp_2", "bob", "https", "kov-file", ""};
  d.RepoToAuth["o/r"] = {"github.com", "bob", "kov-file"};
  d.ActiveAccounts["github.com"] = "bob";
  return d;
}

TEST(Keyring, UnavailableOnThisPlatform) {
  testing::ScopedKeyring native(nullptr);
  int opens = 0;
  // The hook counts its calls, so the test can show that a failed open is not retried by later
  // calls.
  openKeyring = [&opens](const KeyringConfig& cfg) {
    opens++;
    return core::Result<std::shared_ptr<Keyring>>(ErrKeyringUnavailable());
  };
  EXPECT_FALSE(KeyringAvailable());
  EXPECT_FALSE(KeyringAvailable());
  EXPECT_FALSE(KeyringExists());
  const std::string want =
      "keyring not available: failed to open keyring: system keyring is not available on this platform";
  EXPECT_EQ(SaveToKeyring(sampleData()).what(), want);
  EXPECT_EQ(LoadFromKeyring().err().what(), want);
  EXPECT_EQ(opens, 1);  // opened once per process, never retried
}

TEST(Keyring, ItemRoundTrip) {
  auto fake = std::make_shared<testing::FakeKeyring>();
  testing::ScopedKeyring scoped(fake);
  EXPECT_TRUE(KeyringAvailable());
  EXPECT_FALSE(KeyringExists());
  auto none = LoadFromKeyring();
  ASSERT_TRUE(none.ok()) << none.err().what();
  // With no item stored, LoadFromKeyring succeeds with an empty optional rather than an error.
  EXPECT_FALSE(*none);

  ASSERT_FALSE(SaveToKeyring(sampleData()));
  EXPECT_TRUE(KeyringExists());
  const auto& item = fake->items.at("kov-auth");
  EXPECT_EQ(item.Label, "KOV Authentication Data (macOS Keychain)");
  EXPECT_EQ(item.Description, "KOV CLI authentication credentials");
  EXPECT_FALSE(item.KeychainNotTrustApplication);
  EXPECT_FALSE(item.KeychainNotSynchronizable);
  // Hosts appear in sorted key order, and "platform" is written only when non-empty, while empty
  // protocol and source are kept as "".
  EXPECT_EQ(item.Data,
            R"({"hosts":{"bob@github.com":{"token":"ghp_2","user":"bob","protocol":"https","source":"kov-file"},)"
            R"("github.com":{"token":"ghp_1","user":"alice","protocol":"","source":"","platform":"github"}},)"
            R"("repoToAuth":{"o/r":{"host":"github.com","user":"bob","authType":"kov-file"}},)"
            R"("activeAccounts":{"github.com":"bob"}})");
  auto back = LoadFromKeyring();
  ASSERT_TRUE(back.ok() && *back);
  EXPECT_EQ(**back, sampleData());
  // The save and both loads share one open keyring.
  EXPECT_EQ(fake->opens, 1);

  // Empty data marshals to hosts alone; the other two maps are left out when empty.
  EXPECT_EQ(marshalKeyringData(KeyringData{}), R"({"hosts":{}})");
  // "[1]" is valid JSON but not an object, so unmarshalling fails.
  fake->items["kov-auth"].Data = "[1]";
  EXPECT_EQ(LoadFromKeyring().err().what().rfind("failed to unmarshal auth data: ", 0), 0u);
  fake->failSet = core::NewError("denied");
  EXPECT_EQ(SaveToKeyring(sampleData()).what(), "failed to save to keyring: denied");
}

TEST(KeyringMigration, FromTheEncryptedFile) {
  testing::TempEnv env;
  std::string key = testing::GenerateSSHKey(env.root() + "/id_rsa");
  // The decrypted file holds YAML, which the migration parses into KeyringData.
  const std::string payload =
      "hosts:\n    github.com:\n        token: t1\n        user: alice\n        protocol: \"\"\n        source: \"\"\n"
      "repoToAuth:\n    o/r:\n        host: github.com\n        user: alice\n        authType: gh-auth\n"
      "activeAccounts:\n    github.com: alice\n";
  ASSERT_FALSE(Save(*Path(), key, payload));

  {
    // No keychain: decrypted, then the keychain write fails and the file stays.
    testing::ScopedKeyring native(nullptr);
    // With no keyring, decryption succeeds but saving fails; the file is kept, so no data is lost.
    auto r = MigrateFromSSHKeyStorage();
    EXPECT_EQ(r.err().what(),
              "failed to save to keyring: keyring not available: failed to open keyring: system keyring is not "
              "available on this platform");
    EXPECT_TRUE(Exists());
  }

  auto fake = std::make_shared<testing::FakeKeyring>();
  testing::ScopedKeyring scoped(fake);
  auto r = MigrateFromSSHKeyStorage();
  ASSERT_TRUE(r.ok()) << r.err().what();
  // True means data was moved; the file is deleted outright and no renamed copy is left.
  EXPECT_TRUE(*r);
  EXPECT_FALSE(Exists());
  EXPECT_FALSE(core::FileExists(*Path() + ".migrated-to-keyring"));
  auto d = **LoadFromKeyring();
  EXPECT_EQ(d.Hosts["github.com"], (HostAuthEntry{"t1", "alice", "", "", ""}));
  EXPECT_EQ(d.RepoToAuth["o/r"], (RepoAuthEntry{"github.com", "alice", "gh-auth"}));
  EXPECT_EQ(d.ActiveAccounts["github.com"], "alice");

  // The keychain item is never overwritten by a second migration.
  ASSERT_FALSE(Save(*Path(), key, "hosts: {}\n"));
  r = MigrateFromSSHKeyStorage();
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_TRUE(Exists());
  EXPECT_EQ(LoadFromKeyring()->value().Hosts.size(), 1u);

  // Undecryptable and undecodable files.
  fake->items.clear();
  // "{}" decodes to an envelope with an empty key_path, so decryption fails while opening "".
  env.writeFile(*Path(), "{}");
  EXPECT_EQ(MigrateFromSSHKeyStorage().err().what(), "failed to decrypt SSH storage: open : no such file or directory");
  // The file decrypts, but a list under hosts is not a mapping, so YAML parsing fails.
  ASSERT_FALSE(Save(*Path(), key, "hosts: [1]\n"));
  EXPECT_EQ(MigrateFromSSHKeyStorage().err().what(), "failed to parse encrypted storage: yaml: line 1: expected a mapping");
  std::remove(Path()->c_str());
  // With no file there is nothing to migrate, and the result is false, not an error.
  r = MigrateFromSSHKeyStorage();
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
}

}  // namespace
}  // namespace kov::secureauth
