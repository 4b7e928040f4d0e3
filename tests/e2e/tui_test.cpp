// The terminal UI driven in a real terminal (tmux): the menus with their
// shortcuts, moving between them, leaving, a result and an error shown
// between two menus, and the terminal left in the mode it was found in on
// every way out.
#include <algorithm>
#include <csignal>

#include "e2e/tui_fixture.hpp"
#include "support/ssh_keys.hpp"

namespace kov::testing {
namespace {

using namespace std::chrono_literals;

class TerminalUI : public TerminalUITest {
 protected:
  FakeGitHub gh;
};

TEST_F(TerminalUI, MainMenuAndMovingAround) {
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(s->waitFor("[q] Exit")) << s->screen();
  auto screen = s->screen();
  for (const char* option :
       {"> [1] Dashboard", "  [2] Work", "  [3] Repository", "  [4] Delivery", "  [5] Account & Auth", "  [6] More",
        "  [q] Exit"}) {
    EXPECT_TRUE(has(screen, option)) << option << "\n" << screen;
  }
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Pull Requests")) << s->screen();
  EXPECT_TRUE(s->waitFor("  [7] View PR Diff")) << s->screen();
  // The interrupt key goes back one level at a time, and leaves at main.
  ASSERT_TRUE(menu(*s, interrupt(*s), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, interrupt(*s), "KOV")) << s->screen();
  s->keys({"C-c"});
  expectLeftCleanly(*s, 0);
}

TEST_F(TerminalUI, ExitItemAndBackItem) {
  auto s = start({"tui"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "6"), "More")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();
  choose(*s, "q")();
  expectLeftCleanly(*s, 0);
  EXPECT_TRUE(has(s->screen(), "? KOV [q] Exit")) << s->screen();
}

TEST_F(TerminalUI, AResultAndAnErrorBetweenMenus) {
  useGitHub(gh);
  gh.addToken("ghp_token1", "octocat");
  gh.addPull("o", "r", {.title = "Fix the thing", .head = "fix"});
  auto s = start({}, {"GITHUB_TOKEN=ghp_token1"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Pull Requests")) << s->screen();
  // The list, then the same menu again.
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Pull Requests")) << s->screen();
  auto screen = s->screen();
  EXPECT_TRUE(has(screen, "Fix the thing")) << screen;
  EXPECT_TRUE(has(screen, "octocat")) << screen;

  // A pull request that does not exist: the error, then the menu again.
  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter Pull Request number:")) << s->screen();
  ASSERT_TRUE(menu(*s, [&] { s->text("999"), s->keys({"Enter"}); }, "Pull Requests")) << s->screen();
  screen = s->screen();
  auto err = screen.find("Error: ");
  ASSERT_NE(err, std::string::npos) << screen;
  EXPECT_TRUE(has(screen.substr(err), "999")) << screen;

  // A question inside an action cancelled with the interrupt key is that
  // action's error; the menu stays.
  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter Pull Request number:")) << s->screen();
  ASSERT_TRUE(menu(*s, interrupt(*s), "Pull Requests")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Error: prompt cancelled: interrupt")) << s->screen();

  auto requests = sent(gh);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /repos/o/r/pulls"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /repos/o/r/pulls/999"), 1);

  ASSERT_TRUE(menu(*s, interrupt(*s), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, interrupt(*s), "KOV")) << s->screen();
  s->keys({"C-c"});
  expectLeftCleanly(*s, 0);
}

// Every item has its operation: items whose platform cannot be reached
// (no token anywhere) say why, never that they are not available, and the
// menu stays.
TEST_F(TerminalUI, NoItemSaysItIsNotAvailable) {
  useGitHub(gh);  // no token: connecting is refused
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Boards")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Boards")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Error: ")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Repository")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Labels")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Labels")) << s->screen();
  ASSERT_TRUE(menu(*s, interrupt(*s), "Repository")) << s->screen();
  ASSERT_TRUE(menu(*s, interrupt(*s), "KOV")) << s->screen();
  auto screen = s->screen();
  EXPECT_FALSE(has(screen, "not available yet")) << screen;
  EXPECT_TRUE(has(screen, "not authenticated with " + host())) << screen;
  s->keys({"C-c"});
  expectLeftCleanly(*s, 0);
}

TEST_F(TerminalUI, AccountScreensRunWithoutAConnection) {
  useGitHub(gh);  // no token: any connection attempt would be refused
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "4"), "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Storage Type: plaintext")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Error: no accounts found from kov storage, native CLIs, or environment"))
      << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();
  choose(*s, "q")();
  expectLeftCleanly(*s, 0);
  // Only start-up's detection reached the platform.
  for (const auto& r : sent(gh)) EXPECT_EQ(r, "GET /user");
}

// Add Account with a token for the fake GitHub: the token is checked
// against the platform, stored, listed as the host's active account without
// being shown, and git's helper answers with it.
TEST_F(TerminalUI, TokenLoginThenTheAccountIsListedAndGitGetsIt) {
  useGitHub(gh);
  const std::string token = "ghp_tuiLoginToken123";
  gh.addToken(token, "octocat");
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Select Git platform:")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "github"), "Enter host")) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->text(host()), s->keys({"Enter"}); }, "Select GitHub authentication method:"))
      << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "token"), "Open browser to generate a token?")) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->text("n"), s->keys({"Enter"}); }, "Enter username")) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->text("octocat"), s->keys({"Enter"}); }, "Enter authentication token:"))
      << s->screen();
  ASSERT_TRUE(menu(*s, [&] { s->text(token), s->keys({"Enter"}); }, "Account & Auth")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Advanced Auth")) << s->screen();
  auto screen = s->screen();
  EXPECT_TRUE(has(screen, "Configured Accounts:\n\n  " + host() + "\n    ★ octocat (active)")) << screen;
  EXPECT_FALSE(has(screen, "[unauthorized]")) << screen;
  EXPECT_FALSE(has(screen, token)) << screen;
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();
  choose(*s, "q")();
  expectLeftCleanly(*s, 0);

  // The platform saw the token checked before anything was stored.
  auto requests = sent(gh);
  EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /user"), requests.end());
  // Git's credential helper answers with the stored account.
  auto got = kov({"auth", "git-credential", "get"}, "protocol=https\nhost=" + host() + "\n\n");
  EXPECT_EQ(got.exitCode, 0) << got.err;
  EXPECT_TRUE(has(got.out, "username=octocat\n")) << got.out;
  EXPECT_TRUE(has(got.out, "password=" + token + "\n")) << got.out;
}

// A token is taken on the platform's word, as the command line takes it:
// forms other than the personal-token prefixes (an older token of 40 hex
// digits, an app's installation token) are checked against the platform
// and stored, never refused for their form.
TEST_F(TerminalUI, ATokenIsTakenOnThePlatformsWordWhateverItsForm) {
  useGitHub(gh);
  struct Case {
    std::string user, token;
  };
  const Case cases[] = {
      {"octocat", "0123456789abcdef0123456789abcdef01234567"},
      {"hubot", "ghs_appInstallationToken42"},
  };
  gh.addUser({.login = "hubot"});
  for (const auto& c : cases) gh.addToken(c.token, c.user);
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    ASSERT_TRUE(then(*s, choose(*s, "5"), "Select Git platform:")) << s->screen();
    ASSERT_TRUE(then(*s, choose(*s, "github"), "Enter host")) << s->screen();
    ASSERT_TRUE(then(*s, answer(*s, host()), "Select GitHub authentication method:")) << s->screen();
    ASSERT_TRUE(then(*s, choose(*s, "token"), "Open browser to generate a token?")) << s->screen();
    ASSERT_TRUE(then(*s, answer(*s, "n"), "Enter username")) << s->screen();
    ASSERT_TRUE(then(*s, answer(*s, c.user), "Enter authentication token:")) << s->screen();
    ASSERT_TRUE(menu(*s, answer(*s, c.token), "Account & Auth")) << s->screen();
    auto outcome = after(s->screen(), "? Enter authentication token:");
    EXPECT_TRUE(has(outcome, "✓ Token validated successfully")) << s->screen();
    EXPECT_FALSE(has(outcome, "Error:")) << s->screen();
    // Checked with the platform, and git's helper answers with it.
    bool checked = false;
    for (const auto& r : gh.requests()) {
      checked = checked || (r.path == "/user" && r.header("Authorization") == "Bearer " + c.token);
    }
    EXPECT_TRUE(checked);
    auto got = kov({"auth", "git-credential", "get"}, "protocol=https\nhost=" + host() + "\n\n");
    EXPECT_TRUE(has(got.out, "username=" + c.user + "\npassword=" + c.token + "\n")) << got.out << got.err;
  }
  EXPECT_FALSE(has(s->screen(), cases[0].token)) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();
  choose(*s, "q")();
  expectLeftCleanly(*s, 0);
}

// A token the platform refuses stores nothing.
TEST_F(TerminalUI, ARefusedTokenLoginStoresNothing) {
  useGitHub(gh);
  gh.addToken("ghp_theRightOne123", "octocat");
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Select Git platform:")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "github"), "Enter host")) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->text(host()), s->keys({"Enter"}); }, "Select GitHub authentication method:"))
      << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "token"), "Open browser to generate a token?")) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->text("n"), s->keys({"Enter"}); }, "Enter username")) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->text("octocat"), s->keys({"Enter"}); }, "Enter authentication token:"))
      << s->screen();
  ASSERT_TRUE(menu(*s, [&] { s->text("ghp_wrongToken456"), s->keys({"Enter"}); }, "Account & Auth"))
      << s->screen();
  EXPECT_TRUE(has(s->screen(), "Error: token validation failed: invalid token: authentication failed")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "ghp_wrongToken456")) << s->screen();
  s->keys({"C-c"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  choose(*s, "q")();
  expectLeftCleanly(*s, 0);
  // Nothing was stored for git's helper to hand out.
  auto got = kov({"auth", "git-credential", "get"}, "protocol=http\nhost=" + host() + "\n\n");
  EXPECT_FALSE(has(got.out, "password=")) << got.out;
}

// Switch Account makes the chosen user the host's active account; Remove
// Account then takes the platform's accounts away.
TEST_F(TerminalUI, SwitchThenRemoveAccounts) {
  useGitHub(gh);
  gh.addUser({.login = "ann"});
  gh.addUser({.login = "bob"});
  gh.addToken("ghp_ann_tok", "ann");
  gh.addToken("ghp_bob_tok", "bob");
  env.writeFile("data/auth.yml",
                "hosts:\n  " + host() + ": {token: ghp_ann_tok, user: ann, platform: github}\n  bob@" + host() +
                    ": {token: ghp_bob_tok, user: bob, platform: github}\nactiveaccounts:\n  " + host() +
                    ": ann\n",
                0600);
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "4"), "Select a user:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "bob"), "Account & Auth")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Advanced Auth")) << s->screen();
  auto screen = s->screen();
  EXPECT_TRUE(has(screen, "  " + host() + "\n      ann [kov-file]\n    ★ bob (active) [kov-file]\n") ||
              has(screen, "  " + host() + "\n      ann\n    ★ bob (active)\n"))
      << screen;
  EXPECT_FALSE(has(screen, "ghp_")) << screen;

  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "6"), "Select Git platform:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "github"), "Account & Auth")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "No accounts configured.")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();
  choose(*s, "q")();
  expectLeftCleanly(*s, 0);
}

// Change Storage to the file encrypted for the user's own RSA key (the
// offered default), then Add Account: the account lands in that file, no
// plaintext account file appears, and the listing reads it back.
TEST_F(TerminalUI, StorageMovedToTheSSHKeyFileThenALoginLandsThere) {
  try {
    GenerateSSHKey(env.home() + "/.ssh/id_rsa");
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  useGitHub(gh);
  const std::string token = "ghp_sshStoredToken789";
  gh.addToken(token, "octocat");
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Enter path to SSH private key:")) << s->screen();
  ASSERT_TRUE(menu(*s, [&] { s->keys({"Enter"}); }, "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "✓ Encrypted kov auth storage has been configured")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "5"), "Select Git platform:")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "github"), "Enter host")) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->text(host()), s->keys({"Enter"}); }, "Select GitHub authentication method:"))
      << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "token"), "Open browser to generate a token?")) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->text("n"), s->keys({"Enter"}); }, "Enter username")) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->text("octocat"), s->keys({"Enter"}); }, "Enter authentication token:"))
      << s->screen();
  ASSERT_TRUE(menu(*s, [&] { s->text(token), s->keys({"Enter"}); }, "Account & Auth")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "4"), "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Storage Type: ssh-key")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "    ★ octocat (active)")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();
  choose(*s, "q")();
  expectLeftCleanly(*s, 0);

  const std::string sealed = ReadFileOrEmpty(env.configDir() + "/auth");
  EXPECT_FALSE(sealed.empty());
  EXPECT_FALSE(has(sealed, token));
  EXPECT_EQ(ReadFileOrEmpty(env.dataDir() + "/auth.yml"), "");
  EXPECT_EQ(ReadFileOrEmpty(env.configDir() + "/auth.yml"), "");
}

// A terminating signal at a menu leaves the terminal as it was found.
TEST_F(TerminalUI, SignalsLeaveTheTerminalAsItWas) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempEnv scratch;
    TmuxSession s(scratch.root(), Words{KovBinary()}, Words{"TERM=xterm-256color"}, repoDir());
    ASSERT_TRUE(opened(s, "KOV")) << s.screen();
    int pid = s.programPid();
    ASSERT_GT(pid, 0);
    ::kill(pid, sig);
    expectLeftCleanly(s, 128 + sig);
  }
}

// Walking into and out of menus draws each one in turn. How long a menu
// takes is a figure of scripts/bench.sh, never a bound here: a loaded
// machine must not fail this test.
TEST_F(TerminalUI, EachMenuIsDrawnInTurn) {
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  std::vector<long> times;
  auto timed = [&](const std::function<void()>& act, const std::string& title) {
    auto t0 = std::chrono::steady_clock::now();
    bool ok = menu(*s, act, title);
    times.push_back(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    return ok;
  };
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(timed(choose(*s, "2"), "Work")) << s->screen();
    ASSERT_TRUE(timed(choose(*s, "1"), "Pull Requests")) << s->screen();
    ASSERT_TRUE(timed(interrupt(*s), "Work")) << s->screen();
    ASSERT_TRUE(timed(interrupt(*s), "KOV")) << s->screen();
  }
  std::sort(times.begin(), times.end());
  long median = times[times.size() / 2];
  std::cout << "menu drawn after (ms, tmux round trips included): median " << median << ", max " << times.back()
            << "\n";
  s->keys({"C-c"});
  expectLeftCleanly(*s, 0);
}

}  // namespace
}  // namespace kov::testing

namespace kov::testing {
namespace {

// Start-up with its input at an end (KOV_FORCE_TUI=1): the UI starts, the
// main menu meets the end of input and the run ends with success.
class TerminalUIStartup : public ForgeE2E {
 protected:
  RunResult startUI(const Words& args) { return kov(args, "", {"KOV_FORCE_TUI=1", "TERM=xterm"}); }
  FakeGitHub gh;
};

TEST_F(TerminalUIStartup, ABrokenConfigurationFallsBackToTheDefaultsWithAdvice) {
  auto file = env.writeFile("config/config.yaml", "polish: [unclosed\n");
  const std::string cause = "yaml: line 1: did not find expected ',' or ']'";
  const std::string warning = "Warning: Failed to load config from " + file + ": " + cause +
                              "\nUsing default configuration instead.\n\n"
                              "To fix this issue:\n"
                              "  1. Run 'kov config set <key> <value>' to fix specific values\n"
                              "  2. Or backup/delete the config file: " +
                              file +
                              "\n\n"
                              "Common issues:\n"
                              "  - polish.show_colors should be 'true' or 'false', not 'auto'\n"
                              "  - polish.show_progress should be 'true' or 'false'\n"
                              "  - polish.cache_enabled should be 'true' or 'false'\n";
  struct Case {
    Words args;
    std::string before;  // what comes before the warning
    bool logLine;        // the logger's "Config load error"
  };
  const Case cases[] = {
      {{}, "", true},
      {{"tui"}, "", false},
      {{"tui", "--verbose"}, "Config load error: " + cause + "\n", false},
  };
  for (const auto& c : cases) {
    auto r = startUI(c.args);
    std::string where = c.args.empty() ? "kov" : "kov " + core::Join(c.args, " ");
    EXPECT_EQ(r.exitCode, 0) << where << "\n" << r.err;
    EXPECT_TRUE(has(r.out, "? KOV")) << where << "\n" << r.out;
    auto clean = withoutLogLines(r.err);
    EXPECT_EQ(clean.rfind(c.before + warning, 0), 0u) << where << "\n" << clean;
    EXPECT_EQ(has(r.err, "WARN") && has(r.err, "Config load error"), c.logLine) << where << "\n" << r.err;
  }
  // The file is left as it was.
  EXPECT_EQ(ReadFileOrEmpty(file), "polish: [unclosed\n");
}

TEST_F(TerminalUIStartup, AFailedDetectionOnlyWarns) {
  useGitHub(gh);  // no token anywhere: connecting is refused
  auto r = startUI({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto clean = withoutLogLines(r.err);
  EXPECT_EQ(clean.rfind("Warning: Failed to auto-detect platform for TUI startup: not authenticated with " + host(), 0),
            0u)
      << clean;
  EXPECT_TRUE(has(clean, "\nThe TUI will still start; commands may prompt for host/platform or require "
                         "authentication later.\n\n"))
      << clean;
  EXPECT_TRUE(has(r.out, "? KOV")) << r.out;
}

TEST_F(TerminalUIStartup, AMissingConfigurationSaysNothing) {
  auto r = startUI({"tui"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(has(r.err, "Warning")) << r.err;
}

}  // namespace
}  // namespace kov::testing
