// The keychain against a real Secret Service: CTest runs this program through
// tests/support/with-secret-service.sh, which gives every test case a D-Bus
// session of its own with an unlocked GNOME Keyring. The cases of
// NoSecretService point the process at a bus that is missing or never
// answers before the keychain is first opened.
//
// GLib keeps one session-bus connection per process, so each case needs a
// process of its own: run them through ctest (or one at a time with
// --gtest_filter).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "authstore/auth_store.hpp"
#include "core/env.hpp"
#include "core/fs.hpp"
#include "secureauth/encrypted_file.hpp"
#include "secureauth/keyring.hpp"
#include "secureauth/migrate.hpp"
#include "secureauth/secret_service.hpp"
#include "support/run.hpp"
#include "support/ssh_keys.hpp"
#include "support/temp_env.hpp"

namespace kov::secureauth {
namespace {

using namespace std::chrono_literals;

const char* kPlain =
    "hosts:\n"
    "  github.com: {token: ghp_alice_token, user: alice, platform: github}\n"
    "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n"
    "repoToAuth:\n"
    "  acme/tool: {host: github.com, user: bob, authType: kov-file}\n"
    "activeAccounts:\n"
    "  github.com: bob\n";

KeyringData sampleData() {
  KeyringData d;
  d.Hosts["github.com"] = {"ghp_1", "alice", "", "", "github"};
  d.Hosts["bob@github.com"] = {"ghp_2", "bob", "https", "kov-file", ""};
  d.RepoToAuth["o/r"] = {"github.com", "bob", "kov-file"};
  d.ActiveAccounts["github.com"] = "bob";
  return d;
}

// The platform's own opener for the life of the object, counting openings;
// the process-wide handle is opened afresh.
class NativeKeyring {
 public:
  NativeKeyring() : saved_(openKeyring) {
    openKeyring = [this](const KeyringConfig& cfg) {
      opens++;
      return openNativeKeyring(cfg);
    };
    resetKeyringForTesting();
  }
  ~NativeKeyring() {
    openKeyring = saved_;
    resetKeyringForTesting();
  }
  std::atomic<int> opens{0};

 private:
  KeyringOpener saved_;
};

// A Secret Service call seen from outside the program: dbus-send on the
// test's session bus.
testing::RunResult dbusSend(std::vector<std::string> args) {
  std::vector<std::string> argv = {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets"};
  argv.insert(argv.end(), args.begin(), args.end());
  testing::RunOptions opts;
  opts.timeout = 10s;
  return testing::Run(argv, opts);
}

class SecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(core::Getenv("KOV_TEST_SECRET_SERVICE"), "1")
        << "run through ctest: tests/support/with-secret-service.sh provides the Secret Service";
    env.set("DBUS_SESSION_BUS_ADDRESS", bus);
    ASSERT_TRUE(KeyringAvailable()) << GetKeyring()->initErr().what();
    ASSERT_FALSE(DeleteFromKeyring());  // a clean item even when cases share a process
  }

  std::string primary() const { return env.dataDir() + "/auth.yml"; }
  std::string encrypted() const { return env.configDir() + "/auth"; }

  const std::string bus = core::Getenv("DBUS_SESSION_BUS_ADDRESS");  // before TempEnv hides it
  testing::TempEnv env;
  NativeKeyring native;
};

TEST_F(SecretService, ItemRoundTrip) {
  EXPECT_FALSE(KeyringExists());
  auto none = LoadFromKeyring();
  ASSERT_TRUE(none.ok()) << none.err().what();
  EXPECT_FALSE(*none);

  ASSERT_FALSE(SaveToKeyring(sampleData()));
  EXPECT_TRUE(KeyringExists());
  auto back = LoadFromKeyring();
  ASSERT_TRUE(back.ok() && *back) << (back.ok() ? "no item" : back.err().what());
  EXPECT_EQ(**back, sampleData());

  // The item as another Secret Service client finds it: one item under the
  // service and account attributes, with the program's label.
  auto found = dbusSend({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.SearchItems",
                         "dict:string:string:service,kov,account,kov-auth"});
  ASSERT_EQ(found.exitCode, 0) << found.err;
  auto start = found.out.find("object path \"");
  ASSERT_NE(start, std::string::npos) << found.out;
  start += 13;
  std::string path = found.out.substr(start, found.out.find('"', start) - start);
  EXPECT_EQ(found.out.find("object path \"", start), std::string::npos) << "more than one item:\n" << found.out;
  auto label = dbusSend({path, "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Item",
                         "string:Label"});
  ASSERT_EQ(label.exitCode, 0) << label.err;
  EXPECT_NE(label.out.find("\"KOV Authentication Data (macOS Keychain)\""), std::string::npos) << label.out;
  // The tokens are in the secret, never in the searchable attributes.
  auto attrs = dbusSend({path, "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Item",
                         "string:Attributes"});
  ASSERT_EQ(attrs.exitCode, 0) << attrs.err;
  EXPECT_EQ(attrs.out.find("ghp_"), std::string::npos) << attrs.out;

  // A save replaces the item whole.
  KeyringData other;
  other.Hosts["gitlab.com"] = {"glpat-x", "carol", "", "", "gitlab"};
  ASSERT_FALSE(SaveToKeyring(other));
  EXPECT_EQ(LoadFromKeyring()->value(), other);

  ASSERT_FALSE(DeleteFromKeyring());
  EXPECT_FALSE(KeyringExists());
  EXPECT_FALSE(LoadFromKeyring()->has_value());
  EXPECT_FALSE(DeleteFromKeyring());  // nothing left to delete is no error
  EXPECT_EQ(native.opens, 1);
}

TEST_F(SecretService, OpenedOncePerProcessFromManyThreads) {
  resetKeyringForTesting();
  native.opens = 0;
  std::vector<std::thread> threads;
  std::atomic<int> available{0};
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&] { available += KeyringAvailable() ? 1 : 0; });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(available, 8);
  EXPECT_EQ(native.opens, 1);
}

TEST_F(SecretService, AccountStoreMovesIntoTheKeyringAndStaysThere) {
  env.writeFile(primary(), kPlain);
  auto src = authstore::DetectKeyringMigrationSource();
  ASSERT_TRUE(src.ok());
  EXPECT_EQ(*src, (authstore::MigrationSource{authstore::StorageTypePlaintext, true}));

  ASSERT_FALSE(authstore::SetupKeyringStorage());
  EXPECT_FALSE(core::FileExists(primary()));
  EXPECT_EQ(*authstore::DetectActiveStorageType(), authstore::StorageTypeKeyring);
  EXPECT_EQ(*authstore::DetectKeyringMigrationSource(), (authstore::MigrationSource{authstore::StorageTypeKeyring, true}));

  auto c = authstore::LoadAuth();
  ASSERT_TRUE(c.ok()) << c.err().what();
  EXPECT_EQ((*c)->GetStorageType(), authstore::StorageTypeKeyring);
  EXPECT_EQ((*c)->GetToken("github.com").value, "ghp_alice_token");
  EXPECT_EQ((*c)->GetTokenForUser("github.com", "bob").value, "ghp_bob_token");
  EXPECT_EQ((*c)->GetRepoAuth("acme/tool")->AuthType, "kov-file");
  EXPECT_EQ((*c)->GetActiveAccount("github.com").value, "bob");

  // Later saves go to the keychain; no plaintext file appears beside it.
  (*c)->SetToken("gitlab.com", "glpat-abcdefgh", "carol", "gitlab");
  ASSERT_FALSE((*c)->Save());
  EXPECT_FALSE(core::FileExists(primary()));
  auto item = LoadFromKeyring();
  ASSERT_TRUE(item.ok() && *item);
  EXPECT_EQ((*item)->Hosts.at("gitlab.com").Token, "glpat-abcdefgh");
  EXPECT_EQ((*item)->Hosts.size(), 3u);
  EXPECT_EQ(authstore::LoadAuth().value()->GetToken("gitlab.com").value, "glpat-abcdefgh");
}

TEST_F(SecretService, MigratesBetweenTheEncryptedFileAndTheKeyring) {
  std::string key = testing::GenerateSSHKey(env.home() + "/.ssh/id_rsa");
  env.writeFile(primary(), kPlain);
  ASSERT_FALSE(authstore::SetupSecureAuthStorage(key));
  ASSERT_TRUE(Exists());
  EXPECT_EQ(*authstore::DetectActiveStorageType(), authstore::StorageTypeSSHKey);
  EXPECT_EQ(*authstore::DetectKeyringMigrationSource(), (authstore::MigrationSource{authstore::StorageTypeSSHKey, true}));

  // Encrypted file -> keyring.
  ASSERT_FALSE(authstore::SetupKeyringStorageFromSSH());
  EXPECT_FALSE(Exists());
  EXPECT_EQ(*authstore::DetectActiveStorageType(), authstore::StorageTypeKeyring);
  auto item = LoadFromKeyring();
  ASSERT_TRUE(item.ok() && *item);
  EXPECT_EQ((*item)->Hosts.at("bob@github.com").Token, "ghp_bob_token");
  EXPECT_EQ((*item)->RepoToAuth.at("acme/tool"), (RepoAuthEntry{"github.com", "bob", "kov-file"}));
  EXPECT_EQ((*item)->ActiveAccounts.at("github.com"), "bob");
  EXPECT_EQ(authstore::SetupKeyringStorageFromSSH().what(), "no SSH-encrypted credentials found to migrate");

  // Keyring -> encrypted file: the accounts leave the keychain, so the file
  // is what the next load reads.
  ASSERT_FALSE(authstore::SetupSecureAuthStorage(key));
  EXPECT_TRUE(Exists());
  EXPECT_FALSE(KeyringExists());
  EXPECT_EQ(*authstore::DetectActiveStorageType(), authstore::StorageTypeSSHKey);
  auto c = authstore::LoadAuth();
  ASSERT_TRUE(c.ok()) << c.err().what();
  EXPECT_EQ((*c)->GetStorageType(), authstore::StorageTypeSSHKey);
  EXPECT_EQ((*c)->GetTokenForUser("github.com", "bob").value, "ghp_bob_token");
  EXPECT_EQ((*c)->GetRepoAuth("acme/tool")->User, "bob");
}

// The built program (which links nothing but libc) finds the keyring on its
// own: git's credential requests are answered from it and stored into it.
TEST_F(SecretService, TheProgramServesGitFromTheKeyring) {
  KeyringData d;
  d.Hosts["github.com"] = {"ghp_from_keyring", "alice", "", "", "github"};
  ASSERT_FALSE(SaveToKeyring(d));

  testing::RunOptions get;
  get.input = "protocol=https\nhost=github.com\n\n";
  auto t0 = std::chrono::steady_clock::now();
  auto r = testing::RunKov({"auth", "git-credential", "get"}, get);
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "username=alice\npassword=ghp_from_keyring\n");
  EXPECT_EQ(r.err.find("ghp_"), std::string::npos);
  EXPECT_LT(took, 4500ms);  // no wait on the Secret Service's 5 s opening deadline
  std::printf("git-credential get through the Secret Service: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  testing::RunOptions store;
  store.input = "protocol=https\nhost=gitlab.com\nusername=carol\npassword=glpat-from-git\n\n";
  r = testing::RunKov({"auth", "git-credential", "store"}, store);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto item = LoadFromKeyring();
  ASSERT_TRUE(item.ok() && *item);
  EXPECT_EQ((*item)->Hosts.at("gitlab.com").Token, "glpat-from-git");
  EXPECT_EQ((*item)->Hosts.at("github.com").Token, "ghp_from_keyring");
  EXPECT_FALSE(core::FileExists(primary()));
}

TEST_F(SecretService, LockedCollectionIsUnavailable) {
  auto locked = dbusSend({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                          "array:objpath:/org/freedesktop/secrets/aliases/default"});
  ASSERT_EQ(locked.exitCode, 0) << locked.err;
  resetKeyringForTesting();
  env.writeFile(primary(), kPlain);

  EXPECT_FALSE(KeyringAvailable());
  EXPECT_EQ(GetKeyring()->initErr().what(), "failed to open keyring: system keyring is not available on this platform");
  EXPECT_EQ(openSecretService(nativeKeyringConfig()).err().what(), "the default collection is locked");
  EXPECT_EQ(authstore::SetupKeyringStorage().what(), "system keyring is not available on this platform");
  EXPECT_EQ(*authstore::DetectActiveStorageType(), authstore::StorageTypePlaintext);
  auto c = authstore::LoadAuth();
  ASSERT_TRUE(c.ok()) << c.err().what();
  EXPECT_EQ((*c)->GetStorageType(), authstore::StorageTypePlaintext);
  EXPECT_EQ((*c)->GetToken("github.com").value, "ghp_alice_token");
}

// The collection locked after the opening: reading the item needs an unlock
// prompt that nobody answers here; the call ends at its deadline (or when
// the prompt fails) instead of hanging.
TEST_F(SecretService, ItemCallsHaveADeadline) {
  ASSERT_FALSE(SaveToKeyring(sampleData()));
  auto locked = dbusSend({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                          "array:objpath:/org/freedesktop/secrets/aliases/default"});
  ASSERT_EQ(locked.exitCode, 0) << locked.err;
  auto saved = SecretServiceItemTimeout;
  SecretServiceItemTimeout = 500ms;
  auto t0 = std::chrono::steady_clock::now();
  auto r = LoadFromKeyring();
  auto took = std::chrono::steady_clock::now() - t0;
  SecretServiceItemTimeout = saved;
  EXPECT_LT(took, 10s);
  // A locked item is not "no accounts": the load fails rather than go on as
  // if the keychain were empty.
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.err().what(), ::testing::AnyOf("failed to read from keyring: the keyring that holds the item is locked",
                                               "failed to read from keyring: the Secret Service did not answer within 500ms"));
  EXPECT_FALSE(KeyringExists());
}

// No Secret Service to be had: the opening fails once, quickly, and the
// account store goes on with its files.
class NoSecretService : public ::testing::Test {
 protected:
  void expectUnavailableAndFilesWork() {
    const std::string want = "failed to open keyring: system keyring is not available on this platform";
    EXPECT_FALSE(KeyringAvailable());
    EXPECT_FALSE(KeyringAvailable());
    EXPECT_FALSE(KeyringExists());
    EXPECT_EQ(GetKeyring()->initErr().what(), want);
    EXPECT_EQ(SaveToKeyring(sampleData()).what(), "keyring not available: " + want);
    EXPECT_EQ(LoadFromKeyring().err().what(), "keyring not available: " + want);
    EXPECT_EQ(DeleteFromKeyring().what(), "keyring not available: " + want);
    EXPECT_EQ(native.opens, 1);

    env.writeFile(env.dataDir() + "/auth.yml", kPlain);
    EXPECT_EQ(authstore::SetupKeyringStorage().what(), "system keyring is not available on this platform");
    EXPECT_EQ(*authstore::DetectActiveStorageType(), authstore::StorageTypePlaintext);
    auto c = authstore::LoadAuth();
    ASSERT_TRUE(c.ok()) << c.err().what();
    EXPECT_EQ((*c)->GetStorageType(), authstore::StorageTypePlaintext);
    (*c)->SetToken("gitlab.com", "glpat-abcdefgh", "carol", "gitlab");
    ASSERT_FALSE((*c)->Save());
    EXPECT_EQ(authstore::LoadAuth().value()->GetToken("gitlab.com").value, "glpat-abcdefgh");
    EXPECT_EQ(native.opens, 1);
  }

  testing::TempEnv env;
  NativeKeyring native;
};

TEST_F(NoSecretService, SessionBusMissing) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> vars;
    const char* cause;  // what the debug log gets
  };
  // Each case in a process of its own would be purer; a failed connection
  // leaves nothing cached in GLib, so one process serves both.
  const Case cases[] = {
      {"address names no socket", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kov-test-bus"}},
       "Could not connect: No such file or directory"},
      {"no address, no runtime dir, no display",
       {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}, {"DISPLAY", std::nullopt}},
       "no D-Bus session bus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [k, v] : c.vars) env.set(k, v);
    resetKeyringForTesting();
    native.opens = 0;
    std::remove((env.dataDir() + "/auth.yml").c_str());
    auto t0 = std::chrono::steady_clock::now();
    expectUnavailableAndFilesWork();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 4500ms);  // no wait on the 5 s opening deadline
    EXPECT_EQ(openSecretService(nativeKeyringConfig()).err().what(), c.cause);
  }
}

TEST_F(NoSecretService, BusThatNeverAnswersHitsTheDeadline) {
  // A socket that accepts connections and never says a word.
  std::string sock = env.root() + "/silent-bus";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + sock);
  auto saved = SecretServiceTimeout;
  SecretServiceTimeout = 300ms;

  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(KeyringAvailable());
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 4500ms);
  EXPECT_EQ(GetKeyring()->initErr().what(), "failed to open keyring: system keyring is not available on this platform");
  // The cause, for the debug log. GLib lets a second opening join the first
  // one's connection attempt, which the time-out cancelled: that one ends
  // either at its own deadline or with the cancellation.
  t0 = std::chrono::steady_clock::now();
  auto direct = openSecretService(nativeKeyringConfig());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 4500ms);
  ASSERT_FALSE(direct.ok());
  EXPECT_THAT(direct.err().what(), ::testing::AnyOf("the Secret Service did not answer within 300ms",
                                                    "Operation was cancelled"));

  SecretServiceTimeout = saved;
  ::close(fd);  // the workers left behind see the connection end
}

}  // namespace
}  // namespace kov::secureauth
