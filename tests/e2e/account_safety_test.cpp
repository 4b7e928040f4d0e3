// What the account commands of the built kov must never do, end to end
// against a fake GitHub: write over an account file they could not read,
// switch a host's active account when they only pin or sync one, store a
// login's token over another user's account or without its user, end in
// "EOF" when a confirmation cannot be asked, or try to connect with a
// platform that does not exist.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "e2e/forge_fixture.hpp"

namespace kov::testing {
namespace {

namespace fs = std::filesystem;

class AccountSafety : public ForgeE2E {
 protected:
  std::string authFile() const { return env.dataDir() + "/auth.yml"; }
  std::string stored() const { return ReadFileOrEmpty(authFile()); }

  // alice and bob with their tokens, known to the fake.
  static void seedAliceAndBob(FakeGitHub& gh) {
    for (const char* login : {"alice", "bob"}) {
      gh.addUser({.login = login});
      gh.addToken(std::string("ghp_") + login + "_tok", login);
    }
  }
  // Both stored: alice the host's own entry and active, bob beside her.
  void storeAliceAndBob() {
    env.writeFile("data/auth.yml",
                  "hosts:\n  " + host() + ": {token: ghp_alice_tok, user: alice, platform: github}\n  bob@" + host() +
                      ": {token: ghp_bob_tok, user: bob, platform: github}\nactiveaccounts:\n  " + host() +
                      ": alice\n",
                  0600);
  }

  // The host's active account as the file has it.
  std::string activeAccount() const {
    const std::string file = stored();
    auto section = file.find("activeaccounts:\n");
    if (section == std::string::npos) return "";
    auto line = file.find(host() + ": ", section);
    if (line == std::string::npos) return "";
    auto from = line + host().size() + 2;
    return file.substr(from, file.find('\n', from) - from);
  }

  RunResult kovOutside(const Words& args, const std::string& input = "") {
    RunOptions o;
    o.cwd = env.root() + "/elsewhere";
    fs::create_directories(o.cwd);
    o.input = input;
    return RunKov(args, o);
  }
};

// --- an account file kov cannot read ---

// Every command that would save the accounts fails naming the file and the
// reason, and the file stays as it was; a command that only reads says so
// on standard error and goes on without stored accounts.
void checkUnreadableFileIsKept(const std::function<RunResult(const std::vector<std::string>&, const std::string&)>& kov,
                               const std::string& path, const std::string& reason, const std::string& host) {
  const std::string refusal = "the account file " + path + " cannot be read (" + reason + "); it was left untouched";
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  const std::vector<Case> writers = {
      {{"auth", "logout", "--host", "gitlab.fuzz", "-y"}, ""},
      {{"auth", "login", "--host", host, "--token", "ghp_alice_tok", "--user", "alice"}, ""},
      {{"auth", "git-credential", "store"},
       "protocol=https\nhost=" + host + "\nusername=alice\npassword=ghp_alice_tok\n\n"},
  };
  for (const auto& c : writers) {
    SCOPED_TRACE(core::Join(c.args, " "));
    auto r = kov(c.args, c.input);
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_TRUE(has(r.err, refusal)) << r.err;
    EXPECT_FALSE(has(r.out, "✓")) << r.out;
  }
  auto status = kov({"auth", "status"}, "");
  EXPECT_EQ(status.exitCode, 0) << status.err;
  EXPECT_TRUE(has(status.err, "warning: cannot read the account file " + path + " (" + reason +
                                  "); going on without its accounts\n"))
      << status.err;
  EXPECT_TRUE(has(status.out, "No authentication configured.")) << status.out;
}

TEST_F(AccountSafety, AnAccountFileInPlaceOfWhichIsADirectoryIsLeftAsItIs) {
  FakeGitHub gh;
  useGitHub(gh);
  fs::create_directories(authFile() + "/kept");
  checkUnreadableFileIsKept([this](const Words& a, const std::string& in) { return kov(a, in); }, authFile(),
                            "is a directory", host());
  EXPECT_TRUE(fs::is_directory(authFile() + "/kept"));
  EXPECT_TRUE(gh.requests().empty());
}

TEST_F(AccountSafety, AnAccountFileWithoutReadPermissionIsLeftByteForByte) {
  FakeGitHub gh;
  useGitHub(gh);
  const std::string content = "hosts:\n  " + host() + ": {token: ghp_alice_tok, user: alice, platform: github}\n" +
                              "  gitlab.fuzz: {token: glpat-fuzz, user: fuzz, platform: gitlab}\n";
  env.writeFile("data/auth.yml", content, 0000);
  if (::access(authFile().c_str(), R_OK) == 0) GTEST_SKIP() << "the file can be read anyway (running as root)";
  checkUnreadableFileIsKept([this](const Words& a, const std::string& in) { return kov(a, in); }, authFile(),
                            "permission denied", host());
  ::chmod(authFile().c_str(), 0600);
  EXPECT_EQ(stored(), content);
}

// --- a pin or a sync never switches the host ---

TEST_F(AccountSafety, PinsAndSyncsLeaveTheActiveAccount) {
  FakeGitHub gh;
  useGitHub(gh);
  struct Case {
    std::string name;
    Words args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"switch --repo", {"auth", "switch", "--host", host(), "--account", "bob", "--repo", "o/r", "-y"},
       "✓ Repository o/r is now pinned to bob on " + host()},
      {"switch in the working copy", {"auth", "switch", "--account", "bob", "-y"},
       "✓ Repository o/r is now pinned to bob on " + host()},
      {"sync-git --account", {"auth", "sync-git", "--host", host(), "--account", "bob"},
       "✓ Synced bob on " + host() + " into Git credentials"},
  };
  seedAliceAndBob(gh);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storeAliceAndBob();
    auto r = kov(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(has(r.out, c.out)) << r.out;
    // git handed bob to the program's own helper for the host.
    EXPECT_TRUE(has(gitConfigValue("credential.https://" + host() + ".helper"), "auth git-credential"));
    EXPECT_EQ(activeAccount(), "alice") << stored();
    EXPECT_TRUE(has(stored(), "ghp_alice_tok")) << stored();
  }
}

TEST_F(AccountSafety, APinOutsideAWorkingCopyFailsBeforeAnythingIsSaved) {
  FakeGitHub gh;
  useGitHub(gh);
  seedAliceAndBob(gh);
  storeAliceAndBob();
  const std::string before = stored();
  auto r = kovOutside({"auth", "switch", "--host", host(), "--account", "bob", "--repo", "o/r", "-y"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(has(errorText(r.err), "cannot pin o/r: the current directory is not inside a git working copy")) << r.err;
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(gitConfigValue("credential.https://" + host() + ".helper"), "");
}

// --- a login never erases or blanks another account ---

TEST_F(AccountSafety, ATokenAloneIsStoredForItsOwnUser) {
  FakeGitHub gh;
  useGitHub(gh);
  struct Case {
    std::string name;
    bool bobStored;
  };
  seedAliceAndBob(gh);
  for (const Case& c : {Case{"bob stored before", true}, Case{"bob new on the host", false}}) {
    SCOPED_TRACE(c.name);
    storeAliceAndBob();
    if (!c.bobStored) {
      env.writeFile("data/auth.yml",
                    "hosts:\n  " + host() + ": {token: ghp_alice_tok, user: alice, platform: github}\n", 0600);
    }
    gh.addToken("ghp_bob_new", "bob");
    // No host: the working copy's remote gives it.
    auto r = kov({"auth", "login", "--token", "ghp_bob_new"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Logging in to " + host() + " (GitHub)\n")) << r.out;
    EXPECT_TRUE(has(r.out, "  Host: " + host() + "\n  User: bob\n")) << r.out;
    const std::string file = stored();
    EXPECT_TRUE(has(file, "    " + host() + ":\n        token: ghp_alice_tok\n        user: alice\n")) << file;
    EXPECT_TRUE(has(file, "    bob@" + host() + ":\n        token: ghp_bob_new\n        user: bob\n")) << file;
    EXPECT_FALSE(has(file, "ghp_bob_tok")) << file;
    EXPECT_FALSE(has(file, "user: \"\"")) << file;
    EXPECT_TRUE(has(file, "    o/r:\n        host: " + host() + "\n        user: bob\n")) << file;
    EXPECT_EQ(sent(gh).front(), "GET /user");
  }

  // A token whose user the platform cannot name does not take alice's entry.
  storeAliceAndBob();
  const std::string before = stored();
  auto r = kov({"auth", "login", "--token", "ghp_nobody"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(has(errorText(r.err), "cannot tell whose token this is")) << r.err;
  EXPECT_TRUE(has(errorText(r.err), "already keeps the account of alice; name the user with --user")) << r.err;
  EXPECT_EQ(stored(), before);
}

// --- a confirmation that cannot be asked ---

TEST_F(AccountSafety, AConfirmationWithoutATerminalSaysHowToProceed) {
  FakeGitHub gh;
  useGitHub(gh);
  seedAliceAndBob(gh);
  storeAliceAndBob();
  gh.addPull("o", "r", {.title = "Fix", .head = "fix"});
  gh.addRelease("o", "r", {.tag = "v1"});
  const std::string before = stored();
  struct Case {
    Words args;
    std::string flag;
  };
  const std::vector<Case> cases = {
      {{"auth", "logout", "--host", host()}, "--yes"},
      {{"login", "logout", "--host", host()}, "'kov auth logout --yes'"},
      {{"auth", "switch", "--host", host(), "--account", "bob"}, "--yes"},
      {{"pr", "close", "1"}, "--yes"},
      {{"release", "delete", "v1"}, "--force"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::Join(c.args, " "));
    auto r = kov(c.args);  // standard input: a pipe with nothing in it
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(has(errorText(r.err), "cannot ask for confirmation: standard input is not a terminal (use " + c.flag +
                                          " to proceed without asking)"))
        << r.err;
    EXPECT_FALSE(has(r.err, "EOF")) << r.err;
    EXPECT_FALSE(has(r.out, "Cancelled.")) << r.out;
  }
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(gh.requests().empty());
  EXPECT_EQ(gh.pull("o", "r", 1)["state"], "open");
}

// --- the platform flag ---

TEST_F(AccountSafety, APlatformThatDoesNotExistIsRefusedBeforeAnythingConnects) {
  FakeGitHub gh;
  useGitHub(gh);
  seedAliceAndBob(gh);
  storeAliceAndBob();
  const std::vector<Words> cases = {
      {"pr", "list", "--platform", "GitHub"},
      {"pr", "list", "--platform", "nonsense"},
      {"auth", "login", "--platform", "GitHub", "--token", "ghp_alice_tok"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(core::Join(args, " "));
    auto r = kov(args);
    EXPECT_EQ(r.exitCode, 1);
    const std::string text = errorText(r.err);
    EXPECT_TRUE(has(text, "unsupported platform type: " + args[3] +
                              " (valid: github, gitlab, gitea, forgejo, bitbucket)"))
        << r.err;
    EXPECT_FALSE(has(r.err, "not authenticated")) << r.err;
    EXPECT_FALSE(has(r.err, "auth sync")) << r.err;
  }
  EXPECT_TRUE(gh.requests().empty());
  EXPECT_EQ(gitConfigValue("credential.https://" + host() + ".helper"), "");
}

// --- the account flag ---

// An --account given with no name (a script's empty variable) names no
// account: every command refuses it before it connects, syncs or writes
// anything, rather than acting as the host's active account. Beside it a
// named account acts as that account, and no --account as the active one.
TEST_F(AccountSafety, AnAccountWithoutANameIsRefusedBeforeAnythingConnects) {
  FakeGitHub gh;
  useGitHub(gh);
  seedAliceAndBob(gh);
  storeAliceAndBob();
  const std::string localConfig = repoDir() + "/.git/config";
  const std::string globalBefore = ReadFileOrEmpty(env.gitConfig());
  const bool globalExisted = fs::exists(env.gitConfig());
  const std::string localBefore = ReadFileOrEmpty(localConfig);
  const std::string storedBefore = stored();
  const std::string use = "--account is empty: name the account to use";
  const std::vector<std::pair<Words, std::string>> cases = {
      {{"pr", "list", "--account", ""}, use},
      {{"pr", "list", "--account", " "}, use},
      {{"pr", "list", "--account="}, use},
      {{"pr", "list", "--account", "\t \n"}, use},
      {{"issue", "create", "-t", "T", "-b", "b", "--account", ""}, use},
      {{"issue", "create", "-t", "T", "-b", "b", "--account", " "}, use},
      {{"--account", "", "issue", "create", "-t", "T", "-b", "b"}, use},
      {{"repo", "view", "--account", "  "}, use},
      // The account commands' own --account flags too.
      {{"auth", "switch", "--account", "", "--yes"}, use},
      {{"auth", "sync-git", "--host", host(), "--account", " "}, use},
      {{"auth", "doctor", "--account", ""}, use},
      {{"auth", "logout", "--host", host(), "--account", " ", "--yes"},
       "--account is empty: name the account to log out"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(core::Join(args, "|"));
    auto r = kov(args, "y\n");
    expectRefused(r, error);
    EXPECT_FALSE(has(errorText(r.err), "not authenticated")) << r.err;
    EXPECT_FALSE(has(errorText(r.err), "auth sync")) << r.err;
  }
  EXPECT_TRUE(gh.requests().empty());
  EXPECT_EQ(fs::exists(env.gitConfig()), globalExisted);
  EXPECT_EQ(ReadFileOrEmpty(env.gitConfig()), globalBefore);
  EXPECT_EQ(ReadFileOrEmpty(localConfig), localBefore);
  EXPECT_EQ(stored(), storedBefore);

  // A named account acts as that account; without --account the active one.
  const std::vector<std::pair<Words, std::string>> named = {
      {{"pr", "list", "--account", "bob"}, "Bearer ghp_bob_tok"},
      {{"issue", "create", "-t", "T", "-b", "b", "--account", "bob"}, "Bearer ghp_bob_tok"},
      {{"pr", "list"}, "Bearer ghp_alice_tok"},
      {{"issue", "create", "-t", "T", "-b", "b"}, "Bearer ghp_alice_tok"},
  };
  for (const auto& [args, authorization] : named) {
    SCOPED_TRACE(core::Join(args, "|"));
    const auto from = gh.requests().size();
    auto r = kov(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GT(gh.requests().size(), from);
    for (auto i = from; i < gh.requests().size(); ++i) {
      EXPECT_EQ(gh.requests()[i].header("Authorization"), authorization) << gh.requests()[i].path;
    }
  }
  EXPECT_EQ(gh.issue("o", "r", 1)["user"]["login"], "bob");
  EXPECT_EQ(gh.issue("o", "r", 2)["user"]["login"], "alice");
  EXPECT_EQ(stored(), storedBefore);
}

}  // namespace
}  // namespace kov::testing
