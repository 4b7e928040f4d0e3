// The account commands of the built kov on a terminal (a pseudo-terminal),
// against a fake GitHub: the SSH key's passphrase asked once per run, the
// guided login's preselected method when no OAuth client is configured,
// and the host named before the first question of a login.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/forge_fixture.hpp"
#include "support/pty.hpp"
#include "support/ssh_keys.hpp"

namespace kov::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LoginTerminal : public ForgeE2E {
 protected:
  // Starts kov on a terminal in the working copy.
  pid_t spawn(Pty& pty, const Words& args) {
    auto saved = fs::current_path();
    fs::current_path(repoDir());
    Words argv = {KovBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = SpawnOnPty(pty, argv, {"TERM=xterm"});
    fs::current_path(saved);
    // The child's end closes the terminal: reading stops there.
    pty.closeSlave();
    return pid;
  }

  // Everything kov still writes, until it ends (its end closes the
  // terminal).
  static std::string untilTheEnd(Pty& pty) { return pty.readUntil(std::string(1, '\0'), 60s); }

  struct Answered {
    int asked = 0;
    int exitCode = -1;
    std::string screen;
  };

  // Runs kov on a terminal and answers each passphrase question for key
  // until kov ends.
  Answered answeringPassphrases(const Words& args, const std::string& key, const std::string& passphrase) {
    Pty pty;
    pid_t pid = spawn(pty, args);
    const std::string question = "Passphrase for " + key + ":";
    Answered a;
    std::size_t from = 0;
    while (true) {
      pty.readUntil(question, 60s);
      auto at = pty.output().find(question, from);
      if (at == std::string::npos) break;  // kov ended without asking again
      ++a.asked;
      pty.write(passphrase + "\r");
      // The masked answer is drawn again on the question's line until the
      // line ends.
      pty.readUntil("\n", 60s);
      auto end = pty.output().find('\n', at);
      if (end == std::string::npos) break;
      from = end + 1;
    }
    a.exitCode = WaitChild(pid, 60s);
    a.screen = pty.output();
    return a;
  }
};

TEST_F(LoginTerminal, TheSSHKeyPassphraseIsAskedOncePerRun) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addUser({.login = "alice"});
  gh.addToken("ghp_alice_tok", "alice");
  const std::string key = env.home() + "/.ssh/id_rsa";
  try {
    GenerateSSHKey(key, "rsa", "correct horse");
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  storeAccount("alice", "ghp_alice_tok", "github");
  // The encryption needs only the key's public half: no passphrase yet.
  auto setup = kov({"auth", "storage", "setup"}, key + "\n");
  ASSERT_EQ(setup.exitCode, 0) << setup.err << setup.out;
  ASSERT_FALSE(fs::exists(env.dataDir() + "/auth.yml"));
  // git asks kov for every host, so the commands' own git runs start kov's
  // helper too.
  auto git = kov({"auth", "setup-git"});
  ASSERT_EQ(git.exitCode, 0) << git.err;

  struct Case {
    Words args;
    std::string shows;
  };
  const std::vector<Case> cases = {
      {{"auth", "accounts"}, "alice (active)"},
      {{"auth", "doctor"}, "Git Credential Present: true"},
      {{"auth", "status"}, "Status: ✓ Authenticated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::Join(c.args, " "));
    auto run = answeringPassphrases(c.args, key, "correct horse");
    EXPECT_EQ(run.exitCode, 0) << run.screen;
    EXPECT_EQ(run.asked, 1) << run.screen;
    EXPECT_TRUE(has(run.screen, c.shows)) << run.screen;
    EXPECT_FALSE(has(run.screen, "ghp_alice_tok")) << run.screen;
  }
}

// With no OAuth client built in or in the environment, Enter on the method
// question takes the token, and the OAuth choice says how to enable it.
TEST_F(LoginTerminal, TheGuidedLoginPreselectsTheTokenWithoutAnOAuthClient) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addUser({.login = "alice"});
  gh.addToken("ghp_good_token", "alice");
  Pty pty;
  pid_t pid = spawn(pty, {"auth", "login"});
  pty.readUntil("What platform do you want to authenticate with?");
  pty.write("\r");  // github
  pty.readUntil("What is your host?");
  pty.write(host() + "\r");
  std::string screen = pty.readUntil("How do you want to authenticate?");
  EXPECT_TRUE(has(screen, "Logging in to " + host() + " (GitHub)\r\n")) << screen;
  screen = pty.readUntil("environment variable");
  EXPECT_TRUE(has(screen,
                  "oauth - not configured: build with KOV_GITHUB_OAUTH_CLIENT_ID or set the KOV_GITHUB_OAUTH_CLIENT_ID "
                  "environment variable"))
      << screen;
  pty.write("\r");
  pty.readUntil("Open browser to generate a token?");
  pty.write("n\r");
  pty.readUntil("What is your username?");
  pty.write("alice\r");
  pty.readUntil("Paste your authentication token:");
  pty.write("ghp_good_token\r");
  pty.readUntil("Save this authentication?");
  pty.write("\r");
  screen = untilTheEnd(pty);
  EXPECT_EQ(WaitChild(pid, 60s), 0) << screen;
  EXPECT_TRUE(has(screen, "  Auth Method: token\r\n")) << screen;
  EXPECT_TRUE(has(screen, "✓ Logged in as alice on " + host())) << screen;
  EXPECT_FALSE(has(screen, "no GitHub OAuth client ID configured")) << screen;
}

// A login without --host takes the host from the working copy's remote and
// names it before the first question.
TEST_F(LoginTerminal, ALoginNamesTheRemotesHostBeforeItAsks) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addUser({.login = "alice"});
  gh.addToken("ghp_good_token", "alice");
  Pty pty;
  pid_t pid = spawn(pty, {"auth", "login", "--user", "alice"});
  std::string screen = pty.readUntil("How do you want to authenticate?");
  auto named = screen.find("Logging in to " + host() + " (GitHub)\r\n");
  ASSERT_NE(named, std::string::npos) << screen;
  EXPECT_LT(named, screen.find("How do you want to authenticate?")) << screen;
  EXPECT_TRUE(gh.requests().empty());
  pty.write("\r");  // the token
  pty.readUntil("Open browser to generate a token?");
  pty.write("n\r");
  pty.readUntil("What is your username?");
  pty.write("\r");  // alice, given
  pty.readUntil("Paste your authentication token:");
  pty.write("ghp_good_token\r");
  screen = untilTheEnd(pty);
  EXPECT_EQ(WaitChild(pid, 60s), 0) << screen;
  EXPECT_TRUE(has(screen, "✓ Successfully authenticated with GitHub")) << screen;
  EXPECT_TRUE(has(ReadFileOrEmpty(env.dataDir() + "/auth.yml"), "ghp_good_token"));
}

}  // namespace
}  // namespace kov::testing
