/*
 * Tests the plaintext file behind the auth store. LoadAuth reads auth.yml in the data directory,
 * or the legacy file under home when only that file exists, and Save writes YAML back to the same
 * file with mode 0600 inside a 0700 directory. The tests pin the exact saved bytes, the backup
 * kept before overwriting a file that only the line reader could read, the rejection of invalid
 * entries, unreadable files left untouched, RepairPlaintextAuthFile, authFileStore with injected
 * hooks, and savers in threads and processes whose changes all survive. Each fixture gets its own
 * TempEnv directories.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <functional>
#include <thread>

#include "authstore/auth_file.hpp"
#include "authstore/auth_store.hpp"
#include "core/fs.hpp"
#include "lazylib/crypto.hpp"
#include "support/ssh_keys.hpp"
#include "support/temp_env.hpp"

namespace kov::authstore {
namespace {

// Only the permission bits. A failed stat gives 0, so a missing file never matches a mode such as
// 0600.
unsigned modeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// A failed load records a test failure but still returns an empty store, so the test can go on.
std::shared_ptr<AuthConfig> load() {
  auto c = LoadAuth();
  EXPECT_TRUE(c.ok()) << c.err().what();
  return c.ok() ? *c : NewAuthConfig();
}

class AuthFile : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::string primary() const { return env.dataDir() + "/auth.yml"; }
  std::string legacy() const { return env.home() + "/.kov/auth.yml"; }
  std::string read(const std::string& path) const { return testing::ReadFileOrEmpty(path); }
};

const char* kSaved =
    "activeaccounts:\n"
    "    github.com: bob\n"
    "hosts:\n"
    "    bob@github.com:\n"
    "        token: ghp_bob_token\n"
    "        user: bob\n"
    "        protocol: \"\"\n"
    "        source: \"\"\n"
    "        platform: github\n"
    "    git.example.com:\n"
    "        token: glpat-xyz123\n"
    "        user: \"\"\n"
    "        protocol: \"\"\n"
    "        source: \"\"\n"
    "    github.com:\n"
    "        token: ghp_alice\n"
    "        user: alice\n"
    "        protocol: \"\"\n"
    "        source: \"\"\n"
    "        platform: github\n"
    "repotoauth:\n"
    "    acme/tool:\n"
    "        host: github.com\n"
    "        user: bob\n"
    "        authType: kov-file\n";

void fillSample(AuthConfig& c) {
  c.SetToken("github.com", "ghp_alice", "alice", "github");
  c.SetToken("github.com", "ghp_bob_token", "bob", "github");
  c.SetToken("git.example.com", "glpat-xyz123", "", "");
  c.SetRepoAuth("acme/tool", {"github.com", "bob", "kov-file"});
}

TEST_F(AuthFile, NothingStoredGivesAnEmptyPlaintextStore) {
  auto c = load();
  EXPECT_EQ(c->GetStorageType(), StorageTypePlaintext);
  EXPECT_TRUE(c->ListHosts().empty());
  EXPECT_EQ(*DetectActiveStorageType(), StorageTypePlaintext);
  EXPECT_FALSE(core::FileExists(primary()));
}

TEST_F(AuthFile, SaveWritesTheOrdinaryFormPrivately) {
  ::chmod(env.dataDir().c_str(), 0755);
  auto c = load();
  fillSample(*c);
  ASSERT_FALSE(c->Save());
  EXPECT_EQ(read(primary()), kSaved);
  EXPECT_EQ(modeOf(primary()), 0600u);
  EXPECT_EQ(modeOf(env.dataDir()), 0700u);

  auto back = load();
  // A save followed by a load gives back the same data.
  EXPECT_EQ(back->data(), c->data());
  EXPECT_EQ(back->GetStorageType(), StorageTypePlaintext);

  // An existing file with a looser mode is tightened; a new directory is 0700.
  ::chmod(primary().c_str(), 0644);
  ASSERT_FALSE(back->SaveWithoutKeyring());
  EXPECT_EQ(modeOf(primary()), 0600u);
  // A data directory that does not exist yet is created with 0700. An empty store is written as
  // "hosts: {}".
  env.set("KOV_DATA_DIR", env.root() + "/fresh/kov");
  auto empty = load();
  ASSERT_FALSE(empty->Save());
  EXPECT_EQ(read(env.root() + "/fresh/kov/auth.yml"), "hosts: {}\n");
  EXPECT_EQ(modeOf(env.root() + "/fresh/kov"), 0700u);
}

// A save over a file that only the line reader could read keeps the
// original bytes beside it first: what that reader skipped (an entry in
// flow style, a line after a tab) is never lost.
TEST_F(AuthFile, SaveOverAHandDamagedFileKeepsABackup) {
  struct Case {
    std::string name, file;
    std::vector<std::string> tokensKept;  // the accounts the line reader gives
  };
  // Case 1 has an unterminated quote in carol's token, case 2 has a tab-indented token line, and
  // case 3 has a flow-style entry next to a broken key. In each, only the listed tokens come
  // through the line reader.
  const Case cases[] = {
      {"syntax error",
       "hosts:\n  github.com:\n    token: ghp_alice_token\n    user: alice\n  gitlab.com:\n    token: \"glpat-carol-token\n"
       "    user: carol\n",
       {"ghp_alice_token"}},
      {"a tab", "hosts:\n  github.com:\n\ttoken: ghp_tab_token\n  gitlab.com:\n    token: glpat-carol-token\n",
       {"glpat-carol-token"}},
      {"flow-style entry beside a broken line",
       "hosts:\n  github.com: {token: ghp_flow_token, user: alice}\n  gitlab.com:\n    token: glpat-carol-token\n"
       "    user: carol\n  : broken\n",
       {"glpat-carol-token"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempEnv local;
    const std::string path = local.dataDir() + "/auth.yml";
    local.writeFile(path, c.file, 0644);
    auto store = load();
    for (const auto& t : c.tokensKept) {
      bool found = false;
      for (const auto& [key, a] : store->ListHosts()) found = found || a.Token == t;
      EXPECT_TRUE(found) << t;
    }
    store->SetToken("bitbucket.org", "new-bitbucket-token", "dave", "bitbucket");
    auto saved = store->Save();
    ASSERT_FALSE(saved) << saved.what();
    // The backup holds the original bytes and is 0600, even though the damaged file was 0644.
    EXPECT_EQ(read(path + ".bak"), c.file);
    EXPECT_EQ(modeOf(path + ".bak"), 0600u);
    std::string now = read(path);
    EXPECT_NE(now.find("new-bitbucket-token"), std::string::npos) << now;
    // The saved file keeps the accounts the line reader recovered alongside the new one.
    for (const auto& t : c.tokensKept) EXPECT_NE(now.find(t), std::string::npos) << now;
    // The file now reads as YAML: the next save makes no second backup.
    store->SetToken("bitbucket.org", "newer-bitbucket-token", "dave", "bitbucket");
    ASSERT_FALSE(store->Save());
    EXPECT_FALSE(core::FileExists(path + ".bak.1"));

    // A later damage never overwrites the first backup.
    local.writeFile(path, c.file, 0600);
    auto again = load();
    ASSERT_FALSE(again->Save());
    EXPECT_EQ(read(path + ".bak"), c.file);
    EXPECT_EQ(read(path + ".bak.1"), c.file);
  }
}

// Accounts stored under names the YAML writer must escape or encode come
// back from the file as they went in.
TEST_F(AuthFile, UnusualNamesSurviveASaveAndLoad) {
  // A single high byte that is not valid UTF-8 on its own, and a 250-character user, both force
  // the writer to escape or encode.
  const std::string latin1 = "j\xF6rg";
  const std::string longUser(250, 'l');
  auto c = load();
  c->SetToken("git.example.com", "latin1-token-1", latin1, "gitea");
  c->SetToken("git.example.com", "long-user-token", longUser, "gitea");
  c->SetToken("git.example.com", "plain-token-123", "alice", "gitea");
  c->SetRepoAuth("acme/" + latin1, {"git.example.com", latin1, "kov-file"});
  ASSERT_FALSE(c->SetActiveAccount("git.example.com", latin1));
  ASSERT_FALSE(c->Save());
  auto back = load();
  EXPECT_EQ(back->data(), c->data());
  EXPECT_EQ(back->GetTokenForUser("git.example.com", latin1).value, "latin1-token-1");
  EXPECT_EQ(back->GetTokenForUser("git.example.com", longUser).value, "long-user-token");
  EXPECT_EQ(back->GetActiveAccount("git.example.com").value, latin1);
  // The file was written as valid YAML from the start, so no backup was made.
  EXPECT_FALSE(core::FileExists(primary() + ".bak"));
}

TEST_F(AuthFile, InvalidEntriesWriteNothing) {
  env.writeFile(primary(), "hosts: {}\n");
  auto c = load();
  // A token with a line break fails validation and the whole save is refused. The next check shows
  // the file is unchanged.
  c->SetToken("github.com", "line\nbreak-token", "alice", "");
  std::string err = c->Save().what();
  EXPECT_EQ(err.rfind("invalid auth config for host github.com: auth config validation failed: invalid token: ", 0), 0u)
      << err;
  EXPECT_EQ(read(primary()), "hosts: {}\n");

  auto c2 = load();
  // A repository pin with an empty host is rejected the same way.
  c2->SetRepoAuth("o/r", {"", "alice", "kov-file"});
  EXPECT_EQ(c2->Save().what(), "invalid repo auth config for o/r: auth config validation failed: host cannot be empty");
  EXPECT_EQ(read(primary()), "hosts: {}\n");
}

TEST_F(AuthFile, PrimaryAndLegacyPlaces) {
  const std::string legacyContent = "hosts:\n  old.example.com:\n    token: legacy-token\n    user: u\n";
  env.writeFile(legacy(), legacyContent);
  auto c = load();
  EXPECT_EQ(c->GetToken("old.example.com").value, "legacy-token");
  c->SetToken("new.example.com", "token-two", "", "");
  ASSERT_FALSE(c->Save());
  // With only the legacy file present, saves go there and no primary file is created. The legacy
  // file is tightened to 0600.
  EXPECT_FALSE(core::FileExists(primary()));
  EXPECT_EQ(load()->ListHosts().size(), 2u);
  EXPECT_EQ(modeOf(legacy()), 0600u);

  // With both files the primary one is read and written.
  env.writeFile(primary(), "hosts:\n  primary.example.com: {token: primary-token}\n");
  auto both = load();
  EXPECT_EQ(both->ListHosts().size(), 1u);
  both->SetToken("x.example.com", "token-three", "", "");
  ASSERT_FALSE(both->Save());
  EXPECT_NE(read(primary()).find("x.example.com"), std::string::npos);
  EXPECT_EQ(read(legacy()).find("x.example.com"), std::string::npos);
}

TEST_F(AuthFile, FilesThatCountAsNoneAndFilesThatFail) {
  // A mapping without hosts counts as no accounts, while a top-level list fails both loaders.
  env.writeFile(primary(), "something: else\n");
  auto c = load();
  EXPECT_TRUE(c->ListHosts().empty());

  env.writeFile(primary(), "hosts: {}\n");
  EXPECT_TRUE(load()->ListHosts().empty());

  env.writeFile(primary(), "- a list\n");
  EXPECT_EQ(LoadAuth().err().what(), "auth config must be a YAML mapping");
  EXPECT_EQ(LoadAuthWithoutKeyring().err().what(), "auth config must be a YAML mapping");

  // An unreadable file gives no accounts (the test runs as root here:
  // root reads it anyway).
  env.writeFile(primary(), "hosts: {h: {token: t}}\n", 0000);
  // The check only runs when the file really is unreadable, because root reads it anyway.
  if (::access(primary().c_str(), R_OK) != 0) {
    EXPECT_TRUE(load()->ListHosts().empty());
  }
}

// A file that exists but cannot be read is read as no accounts and never
// written over: every save, every change of storage and the repair leave
// it as it is, and the save names the file and the reason.
TEST_F(AuthFile, AnUnreadableFileIsNeverWrittenOver) {
  struct Case {
    std::string name;
    std::function<bool()> makeUnreadable;  // false: not possible here
    std::string reason;
  };
  const std::string content = "hosts:\n  h: {token: t, user: u}\n";
  const std::vector<Case> cases = {
      {"a directory in its place",
       [&] {
         std::filesystem::create_directories(primary() + "/inside");
         return true;
       },
       "is a directory"},
      {"no permission",
       [&] {
         env.writeFile(primary(), content, 0000);
         return ::access(primary().c_str(), R_OK) != 0;  // root reads it anyway
       },
       "permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears whatever the previous case left at the primary path, whether a file or a directory.
    std::filesystem::remove_all(primary());
    if (!c.makeUnreadable()) continue;

    auto store = LoadAuth();
    ASSERT_TRUE(store.ok()) << store.err().what();
    EXPECT_TRUE((*store)->ListHosts().empty());
    (*store)->SetToken("other.example.com", "tok-other", "v", "github");
    const std::string want =
        "the account file " + primary() + " cannot be read (" + c.reason + "); it was left untouched";
    EXPECT_EQ((*store)->Save().what(), want);
    EXPECT_EQ((*store)->SaveWithoutKeyring().what(), want);
    // The repair reports neither an error nor a repair for the unreadable file.
    auto repair = RepairPlaintextAuthFile();
    EXPECT_FALSE(repair.err);
    EXPECT_FALSE(repair.repaired);
    std::string key = env.home() + "/.ssh/id_rsa";
    // SetupSecureAuthStorage needs an SSH key. It refuses with the same message and creates no
    // configDir/auth.
    if (!core::FileExists(key)) testing::GenerateSSHKey(key);
    EXPECT_EQ(SetupSecureAuthStorage(key).what(), want);
    EXPECT_FALSE(core::FileExists(env.configDir() + "/auth"));

    if (std::filesystem::is_directory(primary())) {
      EXPECT_TRUE(std::filesystem::exists(primary() + "/inside"));
    } else {
      ::chmod(primary().c_str(), 0600);
      EXPECT_EQ(read(primary()), content);
    }
  }
}

TEST_F(AuthFile, Repair) {
  auto r = RepairPlaintextAuthFile();
  EXPECT_FALSE(r.err);
  EXPECT_FALSE(r.repaired);
  EXPECT_EQ(r.path, primary());

  // A valid file is not rewritten, so its comment and its 0644 mode stay as they are.
  const std::string valid = "hosts:\n  h: {token: t}   # a comment\n";
  env.writeFile(primary(), valid, 0644);
  r = RepairPlaintextAuthFile();
  EXPECT_FALSE(r.repaired);
  EXPECT_EQ(read(primary()), valid);
  EXPECT_EQ(modeOf(primary()), 0644u);

  // Keys spelled in two cases: hosts and Hosts both define h. The result keeps the later Hosts
  // value, token new, together with g. It is written in canonical form with mode 0600, and a
  // second repair finds nothing to do.
  env.writeFile(primary(),
                "activeAccounts:\n  h: alice\nhosts:\n  h: {token: old, user: alice}\nHosts:\n  h: {token: new, user: "
                "alice}\n  g: {token: g1}\nrepoToAuth:\n  o/r: {host: h, user: alice, authType: kov-file}\n",
                0644);
  r = RepairPlaintextAuthFile();
  EXPECT_FALSE(r.err) << r.err.what();
  EXPECT_TRUE(r.repaired);
  EXPECT_EQ(read(primary()),
            "hosts:\n"
            "    g:\n        token: g1\n        user: \"\"\n        protocol: \"\"\n        source: \"\"\n"
            "    h:\n        token: new\n        user: alice\n        protocol: \"\"\n        source: \"\"\n"
            "repoToAuth:\n    o/r:\n        host: h\n        user: alice\n        authType: kov-file\n"
            "activeAccounts:\n    h: alice\n");
  EXPECT_EQ(modeOf(primary()), 0600u);
  r = RepairPlaintextAuthFile();
  EXPECT_FALSE(r.repaired);

  // A file broken beyond YAML is rewritten from what the lines gave.
  env.writeFile(legacy(), "hosts:\n    h:\n\ttoken: t\n        token: \"tok\"\n");
  std::remove(primary().c_str());
  r = RepairPlaintextAuthFile();
  EXPECT_TRUE(r.repaired);
  EXPECT_EQ(r.path, legacy());
  EXPECT_EQ(read(legacy()), "hosts:\n    h:\n        token: tok\n        user: \"\"\n        protocol: \"\"\n        source: \"\"\n");
  EXPECT_EQ(read(legacy() + ".bak"), "hosts:\n    h:\n\ttoken: t\n        token: \"tok\"\n");
  EXPECT_EQ(modeOf(legacy() + ".bak"), 0600u);

  // A file that is not a mapping cannot be repaired and is left unchanged.
  env.writeFile(legacy(), "- a list\n");
  r = RepairPlaintextAuthFile();
  EXPECT_EQ(r.err.what(), "auth config must be a YAML mapping");
  EXPECT_EQ(read(legacy()), "- a list\n");
}

TEST_F(AuthFile, ActiveFileWhenStatusFails) {
  authFileStore fs;
  fs.dataDir = [this]() -> core::Result<std::string> { return env.dataDir(); };
  fs.stat = [this](const std::string& path) -> core::Result<unsigned> {
    // The primary stat fails with EACCES and every other path reports ENOENT.
    if (path == primary()) return core::MakeError<fileError>("stat " + path + ": permission denied", EACCES);
    return core::MakeError<fileError>("stat " + path + ": no such file or directory", ENOENT);
  };
  fs = fs.withDefaults();
  auto active = fs.activePlaintextFile();
  // A stat failure other than "missing" keeps the primary path with exists false and the error
  // attached, instead of falling back to the legacy file. The repair reports the same error.
  EXPECT_EQ(active.path, primary());
  EXPECT_FALSE(active.exists);
  EXPECT_EQ(active.err.what(), "stat " + primary() + ": permission denied");
  auto r = fs.repairPlaintext();
  EXPECT_EQ(r.err.what(), "stat " + primary() + ": permission denied");

  // A failing data-directory lookup reaches both the file lookup and the load.
  fs.dataDir = []() -> core::Result<std::string> { return core::NewError("no data directory"); };
  EXPECT_EQ(fs.activePlaintextFile().err.what(), "no data directory");
  EXPECT_EQ(fs.loadPlaintext().err().what(), "no data directory");
}

TEST_F(AuthFile, ConcurrentSaversInThreadsLoseNothing) {
  env.writeFile(primary(), "hosts:\n  shared.example.com: {token: shared-token, user: u}\n");
  constexpr int n = 6;
  std::barrier loaded(n);
  std::vector<std::thread> ts;
  std::vector<std::string> errors(n);
  for (int i = 0; i < n; i++) {
    ts.emplace_back([&, i] {
      auto c = LoadAuth();
      // Every thread read the same original file before any of them saves, so each Save must merge
      // with what the others already wrote.
      loaded.arrive_and_wait();  // every store was read before anyone saves
      if (!c) {
        errors[i] = c.err().what();
        return;
      }
      std::string host = "h" + std::to_string(i) + ".example.com";
      (*c)->SetToken(host, "token-000" + std::to_string(i), "user" + std::to_string(i), "gitea");
      (*c)->SetRepoAuth("o/r" + std::to_string(i), {host, "user" + std::to_string(i), "kov-file"});
      // Thread 0 also removes the shared host. Its removal must survive the other saves, which
      // still hold that host from their own loads.
      if (i == 0) (*c)->RemoveHost("shared.example.com");
      errors[i] = (*c)->Save().what();
    });
  }
  for (auto& t : ts) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  auto c = load();
  // Six hosts in total: the shared one is gone and each thread added one.
  EXPECT_EQ(c->ListHosts().size(), std::size_t(n));
  EXPECT_EQ(c->ListRepoToAuth().size(), std::size_t(n));
  EXPECT_FALSE(c->GetToken("shared.example.com").found);  // the removal was kept too
  for (int i = 0; i < n; i++) {
    std::string host = "h" + std::to_string(i) + ".example.com";
    // Each host's only user became its active account.
    EXPECT_EQ(c->GetActiveAccount(host).value, "user" + std::to_string(i));
  }
}

TEST_F(AuthFile, ConcurrentSaversInProcessesLoseNothing) {
  constexpr int n = 4;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < n; i++) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      auto c = LoadAuth();
      char b;
      // read returns 0 at end-of-file. Exit codes tell failures apart: 3 for an unexpected read, 1
      // for a failed load, 2 for a failed save.
      if (::read(go[0], &b, 1) != 0) ::_exit(3);  // wait until the parent lets everyone go
      if (!c) ::_exit(1);
      (*c)->SetToken("p" + std::to_string(i) + ".example.com", "token-abcdef", "", "");
      ::_exit((*c)->Save() ? 2 : 0);
    }
    kids.push_back(pid);
  }
  ::close(go[0]);
  ::usleep(100 * 1000);  // let every child load first
  ::close(go[1]);
  for (pid_t pid : kids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Four hosts, one from each child, none lost.
  EXPECT_EQ(load()->ListHosts().size(), std::size_t(n));
}

TEST_F(AuthFile, LoadingThePlaintextStoreDoesNotTouchCryptography) {
  // The check is whether libcrypto was opened at any point in this process, so an earlier test
  // that opened it makes this test meaningless.
  if (lazylib::CryptoOpened()) GTEST_SKIP() << "libcrypto was opened by an earlier test in this process";
  env.writeFile(primary(), kSaved);
  auto c = load();
  EXPECT_EQ(c->ListHosts().size(), 3u);
  c->SetToken("example.com", "token-abcdef", "", "");
  ASSERT_FALSE(c->Save());
  EXPECT_FALSE(lazylib::CryptoOpened());
}

}  // namespace
}  // namespace kov::authstore
