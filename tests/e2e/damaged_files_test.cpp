// Damaged and hostile files, end to end: the built kov reads its own
// configuration and account file and the platform tools' files, and must
// refuse what it cannot read quickly, in little memory, without rewriting
// it; a hand-damaged account file loses no account when git stores into it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "authstore/auth_store.hpp"
#include "core/strings.hpp"
#include "support/fake_tool.hpp"
#include "support/hostile_yaml.hpp"
#include "support/run.hpp"
#include "support/sanitizers.hpp"
#include "support/temp_env.hpp"

extern char** environ;

namespace kov::testing {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// The most memory kov may take to refuse a hostile file, and to load a
// large one (a hundred thousand keys: some 27 MB for the account file, 36 MB
// for the configuration, whose aliases are all kept); 0 where memory is not
// measured.
constexpr long kMaxRSSKiB = kMeasuresMemory ? 50 * 1024 : 0;
constexpr long kMaxLargeFileRSSKiB = kMeasuresMemory ? 50 * 1024 : 0;

struct Measured {
  int exitCode = -1;
  std::string out, err;
  std::chrono::milliseconds took{};  // processor time, user and system
  long maxRSSKiB = 0;
};

// Runs the built kov with input on standard input and measures its
// processor time and peak memory (from wait4: its own, and those of the
// children it waited for). A run that hangs is killed after 30 seconds.
Measured runMeasured(const TempEnv& env, const Words& args, const std::string& input) {
  const std::string in = env.root() + "/measured.in", out = env.root() + "/measured.out",
                    err = env.root() + "/measured.err";
  {
    FILE* f = std::fopen(in.c_str(), "w");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  std::string bin = KovBinary();
  std::vector<char*> argv{bin.data()};
  Words copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);
    int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  Measured m;
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  auto ms = [](const timeval& tv) { return std::chrono::milliseconds(tv.tv_sec * 1000 + tv.tv_usec / 1000); };
  m.took = ms(ru.ru_utime) + ms(ru.ru_stime);
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m.maxRSSKiB = ru.ru_maxrss;
  m.out = ReadFileOrEmpty(out);
  m.err = ReadFileOrEmpty(err);
  return m;
}

std::string request(const std::string& host, const std::string& extra = "") {
  return "protocol=https\nhost=" + host + "\n" + extra + "\n";
}

class DamagedFiles : public ::testing::Test {
 protected:
  RunResult kov(const Words& args, const std::string& input = "") {
    RunOptions o;
    o.input = input;
    return RunKov(args, o);
  }
  RunResult git(const Words& args, const std::string& input = "") {
    Words argv = {"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions o;
    o.input = input;
    return testing::Run(argv, o);
  }
  std::string authFile() const { return env.dataDir() + "/auth.yml"; }
  void setupGit() {
    auto r = kov({"auth", "setup-git"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  TempEnv env;
};

// Every file kov reads, each with every kind of hostile content: the
// command answers in well under a second and 50 MB, with the file's own
// error where the command reports one, and the file stays as it was.
TEST_F(DamagedFiles, HostileYAMLIsRefusedQuicklyInLittleMemory) {
  struct Kind {
    std::string name, text, error;
  };
  struct File {
    std::string name, path;
    std::string key, prefix;  // the hostile content's key; lines before a large mapping
    int indent;
    Words args;
    std::string input;
    int exitCode;       // for the hostile kinds
    bool reportsError;  // the command names the file's parse error
    Words manyArgs;     // the command for the large file, when another
    std::string manyInput;
  };
  const std::string cfg = env.configDir() + "/config.yaml";
  const std::vector<File> files = {
      // A configuration that loads would let "pr list" go on to the
      // network: the large one is read by the credential helper instead.
      {"config.yaml", cfg, "defaults", "aliases:\n", 2, {"pr", "list", "--repo", "o/r"}, "", 1, true,
       {"auth", "git-credential", "get"}, request("git.corp.example")},
      {"auth.yml", authFile(), "hosts",
       "hosts:\n  github.com:\n    token: ghp_alice_token\n    user: alice\n", 4,
       {"auth", "sync-git", "--host", "github.com", "--account", "alice"}, "", 1, true},
      {"auth.yml through the credential helper's store", authFile(), "hosts",
       "hosts:\n  github.com:\n    token: ghp_alice_token\n    user: alice\n", 4,
       {"auth", "git-credential", "store"}, request("github.com", "username=alice\npassword=ghp_new_token\n"), 1,
       false},
      {"gh hosts.yml", env.home() + "/.config/gh/hosts.yml", "github.com", "github.com:\n", 4,
       {"auth", "git-credential", "get"}, request("ghe.corp.example"), 0, false},
      {"glab config.yml", env.home() + "/.config/glab-cli/config.yml", "hosts", "hosts:\n", 4,
       {"auth", "git-credential", "get"}, request("gl.corp.example"), 0, false},
  };
  const std::vector<Kind> kinds = {
      {"deep nesting", "", "exceeded max depth of 1000"},
      {"alias expansion", "", "document contains excessive aliasing"},
  };
  for (const auto& f : files) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(f.name + ", " + k.name);
      std::string text = k.name == "deep nesting" ? DeeplyNestedYAML(f.key) : AliasBombYAML(f.key);
      env.writeFile(f.path, text, 0600);
      auto m = runMeasured(env, f.args, f.input);
      EXPECT_EQ(m.exitCode, f.exitCode) << m.err;
      EXPECT_EQ(m.out, "");
      if (f.reportsError) {
        EXPECT_NE(m.err.find(k.error), std::string::npos) << m.err;
      }
      EXPECT_LT(m.took, kHostileFileBudget);
      if (kMaxRSSKiB) {
        EXPECT_LT(m.maxRSSKiB, kMaxRSSKiB);
      }
      EXPECT_EQ(ReadFileOrEmpty(f.path), text);
      fs::remove(f.path);
    }
    if (f.prefix.empty()) continue;
    // A hundred thousand keys load in time proportional to the size.
    SCOPED_TRACE(f.name + ", 100,000 keys");
    std::string text = ManyKeysYAML(f.prefix, f.indent);
    env.writeFile(f.path, text, 0600);
    auto m = f.manyArgs.empty() ? runMeasured(env, f.args, f.input) : runMeasured(env, f.manyArgs, f.manyInput);
    EXPECT_EQ(m.exitCode, 0) << m.err;
    EXPECT_EQ(m.err.find("yaml:"), std::string::npos) << m.err;
    EXPECT_LT(m.took, kHostileFileBudget);
    if (kMaxLargeFileRSSKiB) {
      EXPECT_LT(m.maxRSSKiB, kMaxLargeFileRSSKiB);
    }
    fs::remove(f.path);
  }

  // A number out of range for its field is the configuration's own error.
  env.writeFile(cfg, "polish:\n  cache_size: 1.5e300\n");
  auto r = kov({"pr", "list", "--repo", "o/r"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Error: failed to load config: 1 error(s) decoding:\n\n* cannot parse 'polish.cache_size' as "
                       "int: strconv.ParseInt: parsing \"1.5e300\": value out of range"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileOrEmpty(cfg), "polish:\n  cache_size: 1.5e300\n");
}

// tea's login list comes from tea itself: a hostile answer is refused as
// quickly, and the host gets no credential.
TEST_F(DamagedFiles, HostileTeaLoginListIsRefused) {
  env.writeFile(env.configDir() + "/config.yaml", "platforms:\n  - host: tea.corp.example\n    type: gitea\n");
  for (const std::string& text : {DeeplyNestedYAML("- name"), AliasBombYAML("login")}) {
    FakeTool tea(env, "tea");
    tea.on({"--version"}, "tea version 0.9.2\n");
    tea.on({"logins", "list"}, text);
    auto m = runMeasured(env, {"auth", "git-credential", "get"}, request("tea.corp.example"));
    EXPECT_EQ(m.exitCode, 0) << m.err;
    EXPECT_EQ(m.out, "");
    EXPECT_LT(m.took, kHostileFileBudget);
    if (kMaxRSSKiB) {
      EXPECT_LT(m.maxRSSKiB, kMaxRSSKiB);
    }
    bool asked = false;
    for (const auto& call : tea.calls()) asked = asked || (!call.args.empty() && call.args[0] == "logins");
    EXPECT_TRUE(asked);
  }
}

// git asks with a user name (from "https://mallory@github.com/..." or
// credential.username): only that user's stored account answers.
TEST_F(DamagedFiles, CredentialFillForAnUnknownUserAnswersNothing) {
  setupGit();
  env.writeFile(authFile(),
                "activeAccounts:\n  github.com: alice\n"
                "hosts:\n"
                "  github.com: {token: ghp_alice_token, user: alice, platform: github}\n"
                "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n"
                "  git.example.com: {token: default-token}\n",
                0600);
  env.set("GIT_TERMINAL_PROMPT", "0");
  struct Case {
    std::string host, user, answer;
  };
  const std::vector<Case> cases = {
      {"github.com", "bob", "username=bob\npassword=ghp_bob_token\n"},
      {"github.com", "mallory", ""},
      {"git.example.com", "mallory", ""},
      {"github.com", "", "username=alice\npassword=ghp_alice_token\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " " + c.user);
    std::string extra = c.user.empty() ? "" : "username=" + c.user + "\n";
    auto fill = git({"credential", "fill"}, request(c.host, extra));
    if (c.answer.empty()) {
      EXPECT_NE(fill.exitCode, 0);
      EXPECT_EQ(fill.out.find("password="), std::string::npos) << fill.out;
    } else {
      EXPECT_EQ(fill.exitCode, 0) << fill.err;
      EXPECT_EQ(fill.out, "protocol=https\nhost=" + c.host + "\n" + c.answer);
    }
    auto get = kov({"auth", "git-credential", "get"}, request(c.host, extra));
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_EQ(get.out, c.answer);
  }
}

// The sync hands git a "user:password" token as user and password; git
// then stores the password part through kov, which keeps the token whole.
TEST_F(DamagedFiles, SyncKeepsAUserPasswordTokenWhole) {
  git({"config", "--global", "credential.helper", "store"});
  const std::string file =
      "activeAccounts:\n  bitbucket.org: bob\n"
      "hosts:\n  bitbucket.org: {token: \"bob:app-password-1\", user: bob, platform: bitbucket}\n";
  env.writeFile(authFile(), file, 0600);
  auto r = kov({"auth", "sync-git", "--host", "bitbucket.org", "--account", "bob"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileOrEmpty(env.home() + "/.git-credentials"), "https://bob:app-password-1@bitbucket.org\n");
  auto store = authstore::LoadAuth();
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->GetTokenForUser("bitbucket.org", "bob").value, "bob:app-password-1");
  // git signs in with the two parts it was given, and storing them again
  // (as git does after every authenticated fetch) changes nothing.
  auto fill = git({"credential", "fill"}, request("bitbucket.org"));
  EXPECT_EQ(fill.out, "protocol=https\nhost=bitbucket.org\nusername=bob\npassword=app-password-1\n");
  auto approve = git({"credential", "approve"}, fill.out + "\n");
  ASSERT_EQ(approve.exitCode, 0) << approve.err;
  EXPECT_EQ(ReadFileOrEmpty(authFile()), file);
}

// git stores after every authenticated fetch: over a hand-damaged account
// file that store keeps every account, in the file or in the backup.
TEST_F(DamagedFiles, StoreOverAHandDamagedAccountFileKeepsEveryAccount) {
  setupGit();
  const std::string damaged =
      "hosts:\n"
      "  github.com:\n"
      "    token: ghp_alice_token\n"
      "    user: alice\n"
      "  gitlab.com: {token: glpat-carol-token, user: carol}\n"
      "  git.example.com:\n"
      "\ttoken: tabbed-token-1\n";
  env.writeFile(authFile(), damaged, 0600);
  auto r = git({"credential", "approve"}, request("codeberg.org", "username=dave\npassword=dave-token-123\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string backup = authFile() + ".bak";
  EXPECT_NE(r.err.find("warning: " + authFile() + " is not valid YAML and was read line by line; its original "
                       "content is kept in " + backup),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileOrEmpty(backup), damaged);
  EXPECT_EQ(fs::status(backup).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const std::string now = ReadFileOrEmpty(authFile());
  for (const std::string token : {"ghp_alice_token", "glpat-carol-token", "tabbed-token-1"}) {
    EXPECT_TRUE(now.find(token) != std::string::npos || damaged.find(token) != std::string::npos) << token;
  }
  // What the line reader gave stays as it was, and the new account is in.
  auto store = authstore::LoadAuth();
  ASSERT_TRUE(store) << store.err().what();
  EXPECT_EQ((*store)->GetTokenForUser("github.com", "alice").value, "ghp_alice_token");
  EXPECT_EQ((*store)->GetTokenForUser("codeberg.org", "dave").value, "dave-token-123");
}

// Accounts with a Latin-1 user name or a long one round-trip through git's
// store and get.
TEST_F(DamagedFiles, UnusualUserNamesRoundTrip) {
  const std::string latin1 = "j\xF6rg";
  const std::string longUser(250, 'l');
  for (const auto& user : {latin1, longUser}) {
    SCOPED_TRACE(user.size());
    auto s = kov({"auth", "git-credential", "store"},
                 request("git.example.com", "username=" + user + "\npassword=token-of-" + user + "\n"));
    ASSERT_EQ(s.exitCode, 0) << s.err;
  }
  for (const auto& user : {latin1, longUser}) {
    SCOPED_TRACE(user.size());
    auto g = kov({"auth", "git-credential", "get"}, request("git.example.com", "username=" + user + "\n"));
    EXPECT_EQ(g.exitCode, 0) << g.err;
    EXPECT_EQ(g.out, "username=" + user + "\npassword=token-of-" + user + "\n");
  }
  EXPECT_FALSE(fs::exists(authFile() + ".bak"));
}

}  // namespace
}  // namespace kov::testing
