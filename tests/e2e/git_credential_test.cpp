// kov as git's credential helper, end to end: `kov auth setup-git` puts the
// built kov into git's configuration, and the real git then asks it, hands
// it credentials to store, and has it sync and diagnose.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "authstore/auth_store.hpp"
#include "core/strings.hpp"
#include "support/pty.hpp"
#include "support/run.hpp"
#include "support/ssh_keys.hpp"
#include "support/temp_env.hpp"

extern char** environ;

namespace kov::testing {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// The helper value `kov auth setup-git` writes for a program path.
std::string helperValueFor(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string(R"('"'"')") : std::string(1, c);
  quoted += "'";
  return R"(!f() { op="$1"; if [ -z "$op" ]; then op="$0"; fi; )" + quoted + R"( auth git-credential "$op"; }; f)";
}

std::string request(const std::string& host, const std::string& extra = "") {
  return "protocol=https\nhost=" + host + "\n" + extra + "\n";
}

const char* kTwoUsers =
    "hosts:\n"
    "  github.com: {token: ghp_alice_token, user: alice, platform: github}\n"
    "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n";

// Several named accounts behind a first entry that names none: no account
// is the host's active one.
const char* kUnnamedFirst =
    "hosts:\n"
    "  github.com: {token: ghp_unnamed_token, platform: github}\n"
    "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n"
    "  carol@github.com: {token: ghp_carol_token, user: carol, platform: github}\n";

class GitCredentialE2E : public ::testing::Test {
 protected:
  RunResult kov(const Words& args, const std::string& input = "", const std::string& cwd = "") {
    RunOptions o;
    o.input = input;
    o.cwd = cwd;
    return RunKov(args, o);
  }
  RunResult git(const Words& args, const std::string& input = "", const std::string& cwd = "") {
    Words argv = {"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions o;
    o.input = input;
    o.cwd = cwd;
    return testing::Run(argv, o);
  }
  Words globalValues(const std::string& key) {
    std::string out(core::TrimSpace(git({"config", "--global", "--get-all", key}).out));
    return out.empty() ? Words{} : core::Split(out, "\n");
  }
  std::string authFile() const { return env.dataDir() + "/auth.yml"; }
  void writeAuth(const std::string& yaml) { env.writeFile(authFile(), yaml, 0600); }
  // A working copy whose origin is on GitHub.
  std::string workingCopy(const std::string& url = "https://github.com/acme/tool.git") {
    std::string dir = env.root() + "/work";
    fs::create_directories(dir);
    git({"init", "-q", dir});
    git({"-C", dir, "remote", "add", "origin", url});
    return dir;
  }
  void setupGit() {
    auto r = kov({"auth", "setup-git"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::string fillOut(const std::string& host, const std::string& cwd = "") {
    auto r = git({"credential", "fill"}, request(host), cwd);
    return r.exitCode == 0 ? r.out : "";
  }

  TempEnv env;
};

TEST_F(GitCredentialE2E, SetupGitTwiceLeavesOneHelperPointingAtThisKov) {
  git({"config", "--global", "--add", "credential.helper", "cache --timeout=5"});
  git({"config", "--global", "credential.https://github.com.helper", helperValueFor("/old/kov")});
  for (int i = 0; i < 2; ++i) {
    auto r = kov({"auth", "setup-git"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "✓ Git authentication configured to use KOV\n  Git will now ask kov directly for HTTPS credentials.\n");
    EXPECT_EQ(r.err, "");
  }
  std::string self = fs::canonical(KovBinary()).string();
  EXPECT_EQ(globalValues("credential.helper"), (Words{"cache --timeout=5", helperValueFor(self)}));
  EXPECT_EQ(globalValues("credential.https://github.com.helper"), Words{});

  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice, platform: github}\n");
  EXPECT_EQ(fillOut("github.com"), "protocol=https\nhost=github.com\nusername=alice\npassword=ghp_alice_token\n");

  auto bad = kov({"auth", "setup-git", "--credential-provider", "GCM"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("unsupported git credential provider: GCM"), std::string::npos) << bad.err;
}

TEST_F(GitCredentialE2E, GitFillsFromTheAccountStore) {
  setupGit();
  std::string repo = workingCopy();
  const std::string pin = "repoToAuth:\n  acme/tool: {host: github.com, user: bob, authType: kov-file}\n";
  struct Case {
    std::string name, file, host, cwd, answer;  // answer: user and password lines, empty for none
  };
  const std::vector<Case> cases = {
      {"one account", "hosts:\n  gitlab.com: {token: glpat-carol-token, user: carol}\n", "gitlab.com", "",
       "username=carol\npassword=glpat-carol-token\n"},
      {"several with an active one", std::string(kTwoUsers) + "activeAccounts:\n  github.com: bob\n", "github.com", "",
       "username=bob\npassword=ghp_bob_token\n"},
      // The first account is the active one, as for the commands.
      {"several, none active", kTwoUsers, "github.com", "", "username=alice\npassword=ghp_alice_token\n"},
      {"several, the first without a user", kUnnamedFirst, "github.com", "", ""},
      {"pinned repository", std::string(kTwoUsers) + pin + "activeAccounts:\n  github.com: alice\n", "github.com", repo,
       "username=bob\npassword=ghp_bob_token\n"},
      {"pin outside its working copy", std::string(kTwoUsers) + pin + "activeAccounts:\n  github.com: alice\n",
       "github.com", "", "username=alice\npassword=ghp_alice_token\n"},
      {"unknown host", kTwoUsers, "git.example.com", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeAuth(c.file);
    std::string want = c.answer.empty() ? "" : "protocol=https\nhost=" + c.host + "\n" + c.answer;
    EXPECT_EQ(fillOut(c.host, c.cwd), want);
    // kov itself writes the two lines or nothing at all.
    auto r = kov({"auth", "git-credential", "get"}, request(c.host), c.cwd);
    EXPECT_EQ(r.out, c.answer);
    EXPECT_EQ(r.err, "");
  }
  // Several accounts and no way to choose fail quietly; an unknown host
  // succeeds quietly so that git asks its other helpers.
  writeAuth(kUnnamedFirst);
  EXPECT_EQ(kov({"auth", "git-credential", "get"}, request("github.com")).exitCode, 1);
  EXPECT_EQ(kov({"auth", "git-credential", "get"}, request("git.example.com")).exitCode, 0);
}

TEST_F(GitCredentialE2E, GitApproveStoresThroughKov) {
  setupGit();
  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice, platform: github}\n");
  std::string repo = workingCopy("https://git.example.com/team/app.git");
  auto r = git({"credential", "approve"}, request("git.example.com", "username=erin\npassword=erin-token-123\n"), repo);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto store = authstore::LoadAuth();
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->GetTokenForUser("git.example.com", "erin").value, "erin-token-123");
  EXPECT_EQ((*store)->GetActiveAccount("git.example.com").value, "erin");
  ASSERT_TRUE((*store)->GetRepoAuth("team/app"));
  EXPECT_EQ((*store)->GetRepoAuth("team/app")->User, "erin");
  EXPECT_EQ(fillOut("git.example.com"), "protocol=https\nhost=git.example.com\nusername=erin\npassword=erin-token-123\n");
  // The account file stays private.
  EXPECT_EQ(fs::status(authFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(GitCredentialE2E, EraseChangesNothing) {
  setupGit();
  writeAuth(std::string(kTwoUsers) + "activeAccounts:\n  github.com: bob\n");
  const std::string before = ReadFileOrEmpty(authFile());
  auto r = git({"credential", "reject"}, request("github.com", "username=bob\npassword=ghp_bob_token\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto e = kov({"auth", "git-credential", "erase"}, request("github.com", "username=bob\n"));
  EXPECT_EQ(e.exitCode, 0);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(ReadFileOrEmpty(authFile()), before);
}

TEST_F(GitCredentialE2E, HostileRequestsAreAnsweredWithNothing) {
  writeAuth(std::string(kTwoUsers) + "activeAccounts:\n  github.com: alice\n");
  env.set("GH_TOKEN", "gh-env-token");
  env.set("GITHUB_TOKEN", "github-env-token");
  env.set("GITLAB_TOKEN", "gitlab-env-token");
  const std::vector<std::string> requests = {
      request("github.com:444"),
      request("github.com.evil.example"),
      request("alice@github.com"),
      request("evil.example/github.com"),
      request("github.evil.example"),
      request("gitlab.evil.example"),
      request("evil.example", "username=GH_TOKEN\n"),
      "protocol=http\nhost=github.com\n\n",
      "protocol=https\nhost=github.com\rhost=evil.example\n\n",
      "protocol=https\nhost=github.com\nusername=" + std::string("alice\0evil", 10) + "\n\n",
  };
  for (const auto& req : requests) {
    auto r = kov({"auth", "git-credential", "get"}, req);
    EXPECT_EQ(r.out, "") << req;
    EXPECT_EQ(r.err, "") << req;
  }
  // The same store answers the real host.
  EXPECT_EQ(kov({"auth", "git-credential", "get"}, request("github.com")).out,
            "username=alice\npassword=ghp_alice_token\n");
}

// Host names are read as DNS reads them: letter case aside, a trailing dot
// ignored. The port and every other letter still count, and the account
// file keeps its spelling.
TEST_F(GitCredentialE2E, HostNamesAreReadAsDNSReadsThem) {
  writeAuth(std::string(kTwoUsers) + "activeAccounts:\n  github.com: alice\n");
  const std::string alice = "username=alice\npassword=ghp_alice_token\n";
  struct Case {
    std::string host, answer;
  };
  const std::vector<Case> cases = {
      {"github.com", alice},
      {"GitHub.COM", alice},
      {"github.com.", alice},
      {"GITHUB.COM.", alice},
      {"github.com:443", ""},
      {"github.com..", ""},
      {"github.com.evil.example", ""},
      {"github.co", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto r = kov({"auth", "git-credential", "get"}, request(c.host));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.answer);
  }
  // What git hands back for such a host joins github.com's accounts.
  auto stored = kov({"auth", "git-credential", "store"},
                    request("GitHub.COM.", "username=bob\npassword=ghp_bob_new_token\n"), env.root());
  ASSERT_EQ(stored.exitCode, 0) << stored.err;
  std::string file = ReadFileOrEmpty(authFile());
  EXPECT_EQ(file.find("GitHub"), std::string::npos) << file;
  EXPECT_EQ(file.find("github.com.:"), std::string::npos) << file;
  EXPECT_EQ(kov({"auth", "git-credential", "get"}, request("github.com")).out,
            "username=bob\npassword=ghp_bob_new_token\n");
}

// A token variable serves the one host it names (GITLAB_HOST for
// GITLAB_TOKEN, GH_HOST for GITHUB_TOKEN, else the public host), under any
// spelling of that host, and never the platform's public host instead.
TEST_F(GitCredentialE2E, ATokenVariableServesOnlyItsHost) {
  env.set("GITLAB_TOKEN", "glpat-env-token");
  env.set("GITLAB_HOST", "gl.corp.test");
  env.set("GITHUB_TOKEN", "ghp-env-token");
  struct Case {
    std::string host, password;  // "": no answer
  };
  const std::vector<Case> cases = {
      {"gl.corp.test", "glpat-env-token"},
      {"GL.Corp.Test.", "glpat-env-token"},
      {"gitlab.com", ""},
      {"gl.corp.test:8443", ""},
      {"github.com", "ghp-env-token"},
      {"GitHub.com.", "ghp-env-token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto r = kov({"auth", "git-credential", "get"}, request(c.host));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (c.password.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_TRUE(r.out.ends_with("\npassword=" + c.password + "\n")) << r.out;
    }
  }
  // Without GITLAB_HOST the variable serves gitlab.com again.
  env.set("GITLAB_HOST", std::nullopt);
  EXPECT_TRUE(kov({"auth", "git-credential", "get"}, request("gitlab.com")).out.ends_with("password=glpat-env-token\n"));
  EXPECT_EQ(kov({"auth", "git-credential", "get"}, request("gl.corp.test")).out, "");
}

// GH_HOST, GITLAB_HOST and GL_HOST name the host their token variable
// serves however they spell it: scheme and user information dropped, letter
// case and one trailing dot aside, the port exact (HTTPS's written or not).
// The token goes to that host alone.
TEST_F(GitCredentialE2E, HostVariablesAreReadAsDNSReadsNames) {
  env.set("GITHUB_TOKEN", "ghp-env-token");
  env.set("GITLAB_TOKEN", "glpat-env-token");
  struct Case {
    std::string variable, value, host, password;  // "": no answer
  };
  const std::vector<Case> cases = {
      {"GH_HOST", "GitHub.Example.", "github.example", "ghp-env-token"},
      {"GH_HOST", "GitHub.Example.", "GITHUB.EXAMPLE.", "ghp-env-token"},
      {"GH_HOST", "GitHub.Example.", "github.com", ""},
      {"GH_HOST", "GitHub.Example.", "github.example:8443", ""},
      {"GH_HOST", "GitHub.Example.", "github.example.evil.test", ""},
      {"GITLAB_HOST", "https://user@gl.corp.test", "gl.corp.test", "glpat-env-token"},
      {"GITLAB_HOST", "https://user@gl.corp.test", "GL.Corp.Test.", "glpat-env-token"},
      {"GITLAB_HOST", "https://user@gl.corp.test", "gitlab.com", ""},
      {"GITLAB_HOST", "https://user@gl.corp.test", "gl.other.test", ""},
      {"GITLAB_HOST", "https://user@gl.corp.test:8443/", "gl.corp.test:8443", "glpat-env-token"},
      {"GITLAB_HOST", "https://user@gl.corp.test:8443/", "gl.corp.test", ""},
      // HTTPS's port, written or left out on either side, is the same server;
      // another port, written, is another.
      {"GITLAB_HOST", "gl.corp.test:443", "gl.corp.test", "glpat-env-token"},
      {"GL_HOST", "gl.corp.test:443", "gl.corp.test", "glpat-env-token"},
      {"GH_HOST", "GitHub.Example:443", "github.example", "ghp-env-token"},
      {"GITLAB_HOST", "https://gl.corp.test", "gl.corp.test:443", "glpat-env-token"},
      {"GITLAB_HOST", "gl.corp.test:80", "gl.corp.test", ""},
      {"GL_HOST", "gl.corp.test:443", "gl.corp.test:8443", ""},
      {"GH_HOST", "GitHub.Example:443", "github.example:80", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable + "=" + c.value + " " + c.host);
    env.set(c.variable, c.value);
    auto r = kov({"auth", "git-credential", "get"}, request(c.host));
    env.set(c.variable, std::nullopt);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The user of GITLAB_HOST's address is no account name.
    EXPECT_EQ(r.out, c.password.empty() ? "" : "username=\npassword=" + c.password + "\n");
  }
}

// The global configuration holds the helper command git runs: when kov's
// set-up or sync makes git create it, it is private whatever the umask.
TEST_F(GitCredentialE2E, TheGlobalConfigurationKovCreatesIsPrivate) {
  struct Case {
    const char* name;
    Words args;
  } cases[] = {
      {"setup-git", {"auth", "setup-git"}},
      {"sync-git", {"auth", "sync-git", "--host", "github.com", "--account", "bob"}},
  };
  writeAuth(kTwoUsers);
  for (const auto& c : cases) {
    ::unlink(env.gitConfig().c_str());
    mode_t old = ::umask(0);
    auto r = kov(c.args);
    ::umask(old);
    ASSERT_EQ(r.exitCode, 0) << c.name << r.err;
    struct stat st{};
    ASSERT_EQ(::stat(env.gitConfig().c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0077, 0u) << c.name << std::oct << " mode " << (st.st_mode & 07777);
    EXPECT_FALSE(globalValues(c.name == std::string("setup-git") ? "credential.helper"
                                                                 : "credential.https://github.com.helper")
                     .empty())
        << c.name;
  }
}

TEST_F(GitCredentialE2E, SyncGitWritesWhatGitThenReturns) {
  git({"config", "--global", "credential.helper", "store"});
  writeAuth(std::string(kTwoUsers) + "activeAccounts:\n  github.com: alice\n");
  auto r = kov({"auth", "sync-git", "--host", "github.com", "--account", "bob", "-v"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Synced bob on github.com into Git credentials\n  Host: github.com\n  Account: bob\n");
  EXPECT_EQ(ReadFileOrEmpty(env.home() + "/.git-credentials"), "https://bob:ghp_bob_token@github.com\n");
  EXPECT_EQ(globalValues("credential.https://github.com.username"), Words{"bob"});
  EXPECT_EQ(globalValues("credential.https://github.com.helper"), Words{helperValueFor(fs::canonical(KovBinary()))});
  EXPECT_EQ(fillOut("github.com"), "protocol=https\nhost=github.com\nusername=bob\npassword=ghp_bob_token\n");

  // A pinned repository: host and account from the pin, the user name into
  // the working copy's own configuration.
  std::string repo = workingCopy();
  writeAuth(std::string(kTwoUsers) + "repoToAuth:\n  acme/tool: {host: github.com, user: alice, authType: kov-file}\n");
  r = kov({"auth", "sync-git", "--repo", "acme/tool"}, "", repo);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Synced alice on github.com into Git credentials\n");
  EXPECT_EQ(std::string(core::TrimSpace(git({"config", "--local", "credential.https://github.com.username"}, "", repo).out)),
            "alice");

  auto none = kov({"auth", "sync-git", "--host", "github.com", "--account", "ghost"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("account \"ghost\" is not configured for github.com"), std::string::npos) << none.err;
}

TEST_F(GitCredentialE2E, DoctorFollowsTheHelperPathAnywhere) {
  // A copy of kov installed under a path with a blank and a single quote.
  std::string dir = env.root() + "/kov tools/it's";
  fs::create_directories(dir);
  std::string installed = dir + "/kov";
  fs::copy_file(KovBinary(), installed);
  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice, platform: github}\n");
  auto setup = testing::Run({installed, "auth", "setup-git"});
  ASSERT_EQ(setup.exitCode, 0) << setup.err;
  const std::string value = helperValueFor(installed);
  EXPECT_EQ(globalValues("credential.helper"), Words{value});

  auto ok = testing::Run({installed, "auth", "doctor", "--host", "github.com"});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out,
            "Git Auth Doctor:\n  Selected Host: github.com\n  Selected User: alice\n  GCM Installed: false\n"
            "  Git Helper: " + value + "\n  Git Credential Present: true\n");

  // The build's kov sees the installed helper as another program's.
  auto other = kov({"auth", "doctor", "--host", "github.com", "--account", "alice"});
  EXPECT_NE(other.out.find("  Warning: stale kov credential helper: " + value + "\n"), std::string::npos) << other.out;
  EXPECT_EQ(other.out.find("does not exist"), std::string::npos);

  // Once the installed copy is gone, its path is reported too.
  fs::remove(installed);
  auto gone = kov({"auth", "doctor", "--host", "github.com", "--account", "alice"});
  ASSERT_EQ(gone.exitCode, 0) << gone.err;
  EXPECT_EQ(gone.out,
            "Git Auth Doctor:\n  Selected Host: github.com\n  Selected User: alice\n  GCM Installed: false\n"
            "  Git Helper: " + value + "\n"
            "  Warning: stale kov credential helper: " + value + "\n"
            "  Warning: kov credential helper path does not exist: " + installed + "\n"
            "  Fix: run `kov auth setup-git` to rewrite the kov credential helper path.\n"
            "  Git Credential Present: false\n");
}

TEST_F(GitCredentialE2E, SetupGitVariants) {
  // Git Credential Manager: the store is asked for when not given.
  env.writeScript("git-credential-manager", "#!/bin/sh\necho \"$@\" >> \"$HOME/gcm-calls\"\n");
  auto gcm = kov({"auth", "setup-git", "--credential-provider", "gcm", "-v"}, "gpg\n");
  ASSERT_EQ(gcm.exitCode, 0) << gcm.err;
  EXPECT_NE(gcm.out.find("? Which Git Credential Manager store do you want to use?\n"
                         "  1) cache - Recommended for quick CLI setup; not durable across all sessions\n"
                         "  2) gpg - Persistent and secure; requires gpg and pass\n"),
            std::string::npos)
      << gcm.out;
  EXPECT_NE(gcm.out.find("✓ Git authentication configured to use GCM\n  Credential provider: gcm\n"
                         "  Credential store: gpg\n"
                         "  Run 'kov auth sync-git --host <host> --account <user>' to sync an account into Git "
                         "credentials.\n"),
            std::string::npos)
      << gcm.out;
  EXPECT_EQ(ReadFileOrEmpty(env.home() + "/gcm-calls"), "configure\n");
  EXPECT_EQ(globalValues("credential.credentialStore"), Words{"gpg"});
  EXPECT_EQ(globalValues("credential.helper"), Words{});

  // A named account is synced right after the set-up.
  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice, platform: github}\n");
  auto kovSetup = kov({"auth", "setup-git", "--host", "github.com", "--account", "alice"});
  ASSERT_EQ(kovSetup.exitCode, 0) << kovSetup.err;
  EXPECT_EQ(kovSetup.out,
            "✓ Git authentication configured to use KOV\n  Git will now ask kov directly for HTTPS credentials.\n"
            "✓ Synced alice on github.com into Git credentials\n");
  EXPECT_EQ(globalValues("credential.https://github.com.username"), Words{"alice"});
}

TEST_F(GitCredentialE2E, HelperLogsOnlyWhenAsked) {
  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n");
  const std::string smtp = "protocol=smtp\nhost=github.com\n\n";
  auto quiet = kov({"auth", "git-credential", "get"}, smtp);
  EXPECT_EQ(quiet.err, "");
  auto logged = kov({"--log-level", "debug", "auth", "git-credential", "get"}, smtp);
  EXPECT_EQ(logged.out, "");
  EXPECT_NE(logged.err.find("git credential request not served"), std::string::npos) << logged.err;
  // Not even a log line holds the secret.
  auto answered = kov({"--log-level", "debug", "auth", "git-credential", "get"}, request("github.com"));
  EXPECT_EQ(answered.out, "username=alice\npassword=ghp_alice_token\n");
  EXPECT_EQ(answered.err.find("ghp_alice_token"), std::string::npos) << answered.err;
}

// A session bus that only counts who connects to it: each connection is
// closed at once, so a keychain opened through it fails fast. A connection
// that sends "S" is the counter's own stop signal.
class CountingBus {
 public:
  explicit CountingBus(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
      ADD_FAILURE() << "cannot listen on " << path;
      return;
    }
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char first = 0;
        ssize_t n = ::recv(c, &first, 1, 0);  // a D-Bus client starts with a NUL byte
        ::close(c);
        if (n == 1 && first == 'S') return;
        ++connections_;
      }
    });
  }
  ~CountingBus() {
    if (thread_.joinable()) (void)connections();
    if (fd_ >= 0) ::close(fd_);
  }
  // The connections made so far: connections are accepted in the order they
  // were made, so the stop signal comes after every one made before it.
  int connections() {
    if (thread_.joinable()) {
      int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
      if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) (void)!::write(s, "S", 1);
      thread_.join();
      ::close(s);
    }
    return connections_;
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<int> connections_{0};
};

// The helper's answer from the plaintext account file costs no trip to the
// session bus (where the keychain lives); without that file it still asks
// the keychain.
TEST_F(GitCredentialE2E, PlaintextAnswerLeavesTheSessionBusAlone) {
  const std::string bus = env.root() + "/bus";
  struct Case {
    std::string name;
    bool plaintext;
    std::string out;
    bool busAsked;
  };
  const std::vector<Case> cases = {
      {"plaintext file answers", true, "username=alice\npassword=ghp_alice_token\n", false},
      {"no account file", false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(authFile().c_str());
    std::remove(bus.c_str());
    if (c.plaintext) writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n");
    CountingBus counter(bus);
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus);
    auto r = kov({"auth", "git-credential", "get"}, request("github.com"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(counter.connections() > 0, c.busAsked);
  }
}

TEST_F(GitCredentialE2E, DoctorRepairsTheAccountFileFirst) {
  writeAuth("HOSTS:\n  github.com: {token: ghp_alice_token, user: alice}\nhosts:\n  gitlab.com: {token: glpat-token-1, user: carol}\n");
  auto r = kov({"auth", "doctor", "--host", "github.com"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Git Auth Doctor:\n  Repaired Auth Config: " + authFile() + "\n  Selected Host: github.com\n"
                        "  Selected User: alice\n", 0),
            0u)
      << r.out;
}

TEST_F(GitCredentialE2E, ParallelStoresAllLand) {
  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n");
  std::vector<std::thread> runs;
  std::vector<RunResult> results(4);
  for (int i = 0; i < 4; ++i) {
    runs.emplace_back([&, i] {
      std::string user = "user" + std::to_string(i);
      results[i] = kov({"auth", "git-credential", "store"},
                       request("git.example.com", "username=" + user + "\npassword=token-of-" + user + "\n"));
    });
  }
  for (auto& t : runs) t.join();
  for (const auto& r : results) EXPECT_EQ(r.exitCode, 0) << r.err;
  auto store = authstore::LoadAuth();
  ASSERT_TRUE(store);
  for (int i = 0; i < 4; ++i) {
    std::string user = "user" + std::to_string(i);
    EXPECT_EQ((*store)->GetTokenForUser("git.example.com", user).value, "token-of-" + user);
  }
  EXPECT_EQ((*store)->GetTokenForUser("github.com", "alice").value, "ghp_alice_token");
}

// Starts kov with standard input and output on pipes and a pseudo-terminal
// as its controlling terminal (and standard error), as git runs a helper
// from an interactive shell.
struct HelperChild {
  pid_t pid = -1;
  int out = -1;
};
HelperChild spawnHelperOnTerminal(Pty& pty, const Words& args, const std::string& input) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  Words argv = {KovBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(pty.slave(), TIOCSCTTY, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(pty.slave(), 2);
    close(in[1]);
    close(out[0]);
    execve(cargs[0], cargs.data(), ::environ);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  return {pid, out[0]};
}

std::string readAll(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return s;
}

class ProtectedStore : public GitCredentialE2E {
 protected:
  void SetUp() override {
    writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice, platform: github}\n");
    std::string key = GenerateSSHKey(env.home() + "/.ssh/id_rsa", "rsa", "s3cret-pass");
    ASSERT_FALSE(authstore::SetupSecureAuthStorage(key));
    ASSERT_FALSE(fs::exists(authFile()));
  }
};

TEST_F(ProtectedStore, HelperAsksThePassphraseOnTheTerminal) {
  Pty pty;
  auto child = spawnHelperOnTerminal(pty, {"auth", "git-credential", "get"}, request("github.com"));
  ASSERT_GT(child.pid, 0);
  std::string screen = pty.readUntil("Passphrase for ");
  ASSERT_NE(screen.find("Passphrase for " + env.home() + "/.ssh/id_rsa:"), std::string::npos) << screen;
  pty.write("s3cret-pass\r");
  EXPECT_EQ(readAll(child.out), "username=alice\npassword=ghp_alice_token\n");
  EXPECT_EQ(WaitChild(child.pid), 0);
  EXPECT_EQ(pty.readFor(std::chrono::milliseconds(100)).find("s3cret-pass"), std::string::npos);
}

TEST_F(ProtectedStore, StoreGoesIntoTheEncryptedFile) {
  Pty pty;
  auto child = spawnHelperOnTerminal(pty, {"auth", "git-credential", "store"},
                                     request("git.example.com", "username=erin\npassword=erin-token-123\n"));
  ASSERT_GT(child.pid, 0);
  pty.readUntil("Passphrase for ");
  pty.write("s3cret-pass\r");
  EXPECT_EQ(readAll(child.out), "");
  EXPECT_EQ(WaitChild(child.pid), 0);
  EXPECT_FALSE(fs::exists(authFile()));
  authstore::SetAuthPassphraseProvider([](const std::string&) { return core::Result<std::string>(std::string("s3cret-pass")); });
  auto store = authstore::LoadAuth();
  authstore::SetAuthPassphraseProvider(nullptr);
  ASSERT_TRUE(store) << store.err().what();
  EXPECT_EQ((*store)->GetStorageType(), authstore::StorageTypeSSHKey);
  EXPECT_EQ((*store)->GetTokenForUser("git.example.com", "erin").value, "erin-token-123");
  EXPECT_EQ((*store)->GetTokenForUser("github.com", "alice").value, "ghp_alice_token");
}

TEST_F(ProtectedStore, HelperWithoutATerminalFailsQuietly) {
  auto r = testing::Run({"setsid", "-w", KovBinary(), "auth", "git-credential", "get"}, RunOptions{.input = request("github.com")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace kov::testing
