// The account screens of the terminal UI driven in a real terminal (tmux):
// the authentication summary, logins of every kind, the account listing,
// and the choice of the account git uses.
#include <algorithm>
#include <filesystem>

#include "e2e/tui_fixture.hpp"
#include "support/fake_tool.hpp"
#include "support/ssh_keys.hpp"

namespace kov::testing {
namespace {

class TerminalAuth : public TerminalUITest {
 protected:
  // The text the last action printed: between the answered menu question
  // and the menu shown again, `title`.
  static std::string lastResult(const std::string& screen, const std::string& title) {
    auto last = screen.rfind("? " + title + kSelectHelp);
    if (last == std::string::npos || last < 2) return "";
    auto answered = screen.rfind("\n? ", last - 2);
    if (answered == std::string::npos) return "";
    auto from = screen.find('\n', answered + 1);
    if (from >= last) return "";
    std::string text = screen.substr(from + 1, last - from - 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // Leaves from a menu one level below the main menu.
  static void leaveFromSubmenu(TmuxSession& s) {
    ASSERT_TRUE(menu(s, interrupt(s), "KOV")) << s.screen();
    s.keys({"C-c"});
    expectLeftCleanly(s, 0);
  }

  // Account & Auth > Add Account up to the method question of the
  // platform, for the fake's host.
  static bool addAccountUpToMethod(TmuxSession& s, const std::string& platform, const std::string& host,
                                   const std::string& display) {
    return menu(s, choose(s, "5"), "Account & Auth") && then(s, choose(s, "5"), "Select Git platform:") &&
           then(s, choose(s, platform), "Enter host") &&
           then(s, answer(s, host), "Select " + display + " authentication method:");
  }

  // What git's credential helper (the program's own) answers for the host.
  RunResult helperAnswer() {
    return kov({"auth", "git-credential", "get"}, "protocol=https\nhost=" + host() + "\n\n");
  }

  // What git itself answers for the host over https (its configured
  // helpers asked, no prompt).
  RunResult gitFill() {
    RunOptions o;
    o.cwd = repoDir();
    o.input = "protocol=https\nhost=" + host() + "\n\n";
    o.extraEnv = {"GIT_TERMINAL_PROMPT=0", "GIT_ASKPASS=true"};
    return testing::Run({"git", "credential", "fill"}, o);
  }

  FakeGitHub gh;
};

// The summary, from the dashboard and from Account & Auth, with nothing
// stored: no account, no active account line, and the set-up recommended.
TEST_F(TerminalAuth, SummaryWithAnEmptyStore) {
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  const std::string want =
      "Auth:\n\n  Storage: plaintext storage\n  Accounts: none found\n  Git HTTPS: not configured for kov\n"
      "\nRecommended next action: Run Setup Auth.";
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Dashboard")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Dashboard")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Dashboard"), want) << s->screen();
  ASSERT_TRUE(menu(*s, interrupt(*s), "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Account & Auth"), want) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Active account")) << s->screen();
  leaveFromSubmenu(*s);
}

// One stored account that the platform accepts, in plaintext storage: the
// summary names it and recommends moving the storage. Following each
// recommendation to the item it names (Advanced Auth > Change Storage, then
// Advanced Auth > Set Up Git HTTPS) ends with a set-up the summary finds
// complete.
TEST_F(TerminalAuth, SummaryWithOneAccountAndItsRecommendationsFollowed) {
  try {
    GenerateSSHKey(env.home() + "/.ssh/id_rsa");
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  useGitHub(gh);
  const std::string token = "ghp_summaryToken123";
  gh.addToken(token, "octocat");
  storeAccount("octocat", token, "github");
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Account & Auth"),
            "Auth:\n\n  Storage: plaintext storage\n  Accounts: 1 configured (octocat on " + host() +
                ")\n  Active account: octocat on " + host() +
                "\n  Repository: o/r (unknown)\n  Git HTTPS: not configured for kov\n"
                "\nRecommended next action: Run Setup Auth or Advanced Auth > Change Storage.")
      << s->screen();

  // Advanced Auth > Change Storage, with the offered key.
  ASSERT_TRUE(menu(*s, choose(*s, "Advanced Auth"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "Change Storage"), "Enter path to SSH private key:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, ""), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Account & Auth"),
            "Auth:\n\n  Storage: SSH-encrypted storage\n  Accounts: 1 configured (octocat on " + host() +
                ")\n  Active account: octocat on " + host() +
                "\n  Repository: o/r (unknown)\n  Git HTTPS: not configured for kov\n"
                "\nRecommended next action: Run Fix Auth or Advanced Auth > Set Up Git HTTPS.")
      << s->screen();

  // Advanced Auth > Set Up Git HTTPS.
  ASSERT_TRUE(menu(*s, choose(*s, "Advanced Auth"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Set Up Git HTTPS"), "Advanced Auth")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Advanced Auth"),
            "✓ Git authentication configured to use KOV\nGit will ask kov for HTTPS credentials automatically.\n"
            "✓ Synced octocat on " +
                host() + " into Git credentials")
      << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Account & Auth"),
            "Auth:\n\n  Storage: SSH-encrypted storage\n  Accounts: 1 configured (octocat on " + host() +
                ")\n  Active account: octocat on " + host() +
                "\n  Repository: o/r (unknown)\n  Git HTTPS: kov configured\n"
                "\nRecommended next action: Authentication looks configured.")
      << s->screen();
  EXPECT_FALSE(has(s->screen(), token)) << s->screen();
  leaveFromSubmenu(*s);
}

// A token in the environment is no stored account: the summary counts
// none, shows no token, and recommends the set-up.
TEST_F(TerminalAuth, SummaryWithAnEnvironmentToken) {
  useGitHub(gh);
  const std::string token = "ghp_environmentToken42";
  gh.addToken(token, "octocat");
  auto s = start({}, {"GITHUB_TOKEN=" + token});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Dashboard")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Dashboard")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Dashboard"),
            "Auth:\n\n  Storage: plaintext storage\n  Accounts: none found\n  Repository: o/r (unknown)\n"
            "  Git HTTPS: not configured for kov\n\nRecommended next action: Run Setup Auth.")
      << s->screen();
  EXPECT_FALSE(has(s->screen(), token)) << s->screen();
  leaveFromSubmenu(*s);
}

// Add Account with a token for the fake Gitea: checked against the server,
// stored, listed as the host's active account without the token, and
// handed out by git's helper.
TEST_F(TerminalAuth, GiteaTokenLogin) {
  FakeGitea gt;
  useGitea(gt);
  const std::string token = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";
  gt.addToken(token, "alice");
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(addAccountUpToMethod(*s, "gitea", host(), "Gitea")) << s->screen();
  // The host is named before anything is asked for it.
  const std::string named = s->screen();
  EXPECT_LT(named.rfind("Logging in to " + host() + " (Gitea)\n"), named.rfind("Select Gitea authentication method:"))
      << named;
  ASSERT_TRUE(then(*s, choose(*s, "token"), "Open browser to generate a token?")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Token generation URL: https://" + host() + "/user/settings/applications"))
      << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "n"), "Enter username")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "alice"), "Enter authentication token:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, token), "Account & Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "✓ Token validated successfully")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Advanced Auth")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Advanced Auth"),
            "Configured Accounts:\n\n  " + host() +
                "\n    ★ alice (active)\n\n"
                "To switch accounts: kov auth switch --host <host> --account <user>\n"
                "To add an account: kov auth login")
      << s->screen();
  EXPECT_FALSE(has(s->screen(), token)) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  leaveFromSubmenu(*s);

  auto got = helperAnswer();
  EXPECT_EQ(got.exitCode, 0) << got.err;
  EXPECT_TRUE(has(got.out, "username=alice\npassword=" + token + "\n")) << got.out << got.err;
  // The token was checked with the platform's own scheme.
  bool checked = false;
  for (const auto& r : gt.requests()) checked = checked || (r.path == "/user" && r.header("Authorization") == "token " + token);
  EXPECT_TRUE(checked);
}

// A Gitea user name and password: the password is asked without showing
// it, taken with the blanks at its ends, checked, and exchanged for a token
// that is what gets stored; the password itself is stored nowhere.
TEST_F(TerminalAuth, GiteaPasswordLogin) {
  FakeGitea gt;
  useGitea(gt);
  const std::string password = " correct horse ";
  gt.addPassword("alice", password);
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(addAccountUpToMethod(*s, "gitea", host(), "Gitea")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "username"), "Enter username:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "alice"), "Enter password:")) << s->screen();
  s->text(password);
  ASSERT_TRUE(s->waitUntil([](const std::string& screen) {
    auto q = questions(screen);
    return !q.empty() && q.back().starts_with("? Enter password: ") && q.back().find('*') != std::string::npos;
  })) << s->screen();
  EXPECT_FALSE(has(s->screen(), "correct horse")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, ""), "Account & Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "✓ Password validated successfully")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "✓ Access token created successfully")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "correct horse")) << s->screen();
  leaveFromSubmenu(*s);

  ASSERT_EQ(gt.createdTokens().size(), 1u);
  const std::string token = gt.createdTokens().begin()->first;
  auto got = helperAnswer();
  EXPECT_TRUE(has(got.out, "username=alice\npassword=" + token + "\n")) << got.out << got.err;
  EXPECT_FALSE(has(ReadFileOrEmpty(env.dataDir() + "/auth.yml"), "correct horse"));
  EXPECT_FALSE(has(s->screen(), token)) << s->screen();
}

// GitHub's device flow against the fake server: the one-time code is
// shown, the token endpoint is polled until the user has approved, and the
// account is stored under the token's user.
TEST_F(TerminalAuth, GitHubDeviceFlowLogin) {
  useGitHub(gh);
  const std::string token = "gho_deviceFlowToken77";
  gh.addToken(token, "octocat");
  gh.server()
      .on("POST", "/login/device/code")
      .json(200, {{"device_code", "dev-code-1"},
                  {"user_code", "WDJB-MJHT"},
                  {"verification_uri", gh.server().url() + "/login/device"},
                  {"expires_in", 900},
                  {"interval", 1}});
  gh.server()
      .on("POST", "/login/oauth/access_token")
      .sequence({Reply{200, R"({"error":"authorization_pending"})"},
                 Reply{200, R"({"access_token":")" + token + R"(","token_type":"bearer","scope":"repo gist"})"}});
  auto s = start({}, {"KOV_GITHUB_OAUTH_CLIENT_ID=kov-test-client"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(addAccountUpToMethod(*s, "github", host(), "GitHub")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "oauth"), "Account & Auth")) << s->screen();
  auto screen = s->screen();
  EXPECT_TRUE(has(screen, "GitHub OAuth login URL: " + gh.server().url() + "/login/device\n")) << screen;
  EXPECT_TRUE(has(screen, "GitHub OAuth one-time code: WDJB-MJHT\n")) << screen;
  EXPECT_TRUE(has(screen, "✓ GitHub OAuth login completed for octocat")) << screen;
  EXPECT_FALSE(has(screen, "Error:")) << screen;
  EXPECT_FALSE(has(screen, token)) << screen;
  leaveFromSubmenu(*s);

  auto polls = gh.server().requestsTo("POST", "/login/oauth/access_token");
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_TRUE(has(polls.back().body, "device_code=dev-code-1")) << polls.back().body;
  EXPECT_TRUE(has(polls.back().body, "client_id=kov-test-client")) << polls.back().body;
  auto got = helperAnswer();
  EXPECT_TRUE(has(got.out, "username=octocat\npassword=" + token + "\n")) << got.out;
}

// List Accounts with an account of every kind: two stored ones (one whose
// token the platform no longer takes), one that gh holds (a fake gh found
// through the tool seam), one that git's credential helper holds for the
// remote's host, and a token in the environment for the public host (whose
// configuration entry points at the fake as well). Each is checked against
// the platform; no token reaches the screen.
TEST_F(TerminalAuth, AccountListOfEveryKind) {
  useGitHub(gh);
  env.writeFile("config/config.yaml", "platforms:\n  - host: " + host() + "\n    type: github\n    api_url: " +
                                          gh.apiURL() + "\n  - host: github.com\n    type: github\n    api_url: " +
                                          gh.apiURL() + "\n");
  for (const char* login : {"ann", "bob", "tooluser", "gituser"}) gh.addUser({.login = login});
  gh.addToken("ghp_annStoredToken1", "ann");
  gh.addToken("gho_ghHeldToken22", "tooluser");
  gh.addToken("ghp_gitHelperToken333", "gituser");
  gh.addToken("ghp_environmentToken4444", "octocat");
  env.writeFile("data/auth.yml",
                "hosts:\n  " + host() + ": {token: ghp_annStoredToken1, user: ann, platform: github}\n  bob@" +
                    host() + ": {token: ghp_bobRevoked55555, user: bob, platform: github}\nactiveaccounts:\n  " +
                    host() + ": ann\n",
                0600);
  FakeTool ghTool(env, "gh");
  ghTool.on({"auth", "token", "--hostname", host()}, "gho_ghHeldToken22\n")
      .on({"auth", "status", "--hostname", host()},
          "" + host() + "\n  ✓ Logged in to " + host() + " account tooluser (keyring)\n")
      .otherwise("", 1, "You are not logged into any GitHub hosts.\n");
  env.writeFile("home/.git-credentials", "https://gituser:ghp_gitHelperToken333@" + host() + "\n", 0600);
  (void)Git({"config", "--global", "credential.helper", "store"});

  auto s = start({}, {"GITHUB_TOKEN=ghp_environmentToken4444"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Advanced Auth")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Advanced Auth"),
            "Configured Accounts:\n\n"
            "  " + host() + "\n"
            "    ★ ann (active)\n"
            "      bob [unauthorized]\n"
            "      tooluser [gh CLI]\n"
            "      gituser [git credential]\n"
            "\n"
            "  github.com\n"
            "    ★ GITHUB_TOKEN (active) [env:GITHUB_TOKEN]\n"
            "\n"
            "To switch accounts: kov auth switch --host <host> --account <user>\n"
            "To add an account: kov auth login")
      << s->screen();
  for (const char* token : {"ghp_annStoredToken1", "ghp_bobRevoked55555", "gho_ghHeldToken22", "ghp_gitHelperToken333",
                            "ghp_environmentToken4444"}) {
    EXPECT_FALSE(has(s->screen(), token)) << token;
  }
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  leaveFromSubmenu(*s);

  // Every account was checked with its own token.
  std::vector<std::string> checked;
  for (const auto& r : gh.requests()) {
    if (r.path == "/user") checked.push_back(r.header("Authorization"));
  }
  for (const char* token : {"ghp_annStoredToken1", "ghp_bobRevoked55555", "gho_ghHeldToken22", "ghp_gitHelperToken333",
                            "ghp_environmentToken4444"}) {
    EXPECT_NE(std::find(checked.begin(), checked.end(), std::string("Bearer ") + token), checked.end()) << token;
  }
}

// The account git uses, chosen among the stored ones (a host among two,
// then a user among two), and written into git: git itself then answers
// with it, through the program's own helper. Refresh Git Credentials moves
// git to the other account.
TEST_F(TerminalAuth, GitTargetChoiceThenGitAnswers) {
  useGitHub(gh);
  const std::string accounts = env.writeFile(
      "data/auth.yml",
      "hosts:\n  " + host() + ": {token: ghp_annToken0001, user: ann, platform: github}\n  bob@" + host() +
          ": {token: ghp_bobToken0002, user: bob, platform: github}\n"
          "  gitea.example.test: {token: gtToken0003, user: cy, platform: gitea}\n"
          "activeaccounts:\n  " + host() + ": ann\n",
      0600);
  const std::string stored = ReadFileOrEmpty(accounts);
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "Set Up Git HTTPS"), "Select a host:")) << s->screen();
  // Both hosts are offered.
  EXPECT_TRUE(s->waitFor(host() + "\n")) << s->screen();
  EXPECT_TRUE(s->waitFor("gitea.example.test")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "127.0.0.1"), "Select a user:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "bob"), "Advanced Auth")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Advanced Auth"),
            "✓ Git authentication configured to use KOV\nGit will ask kov for HTTPS credentials automatically.\n"
            "✓ Synced bob on " + host() + " into Git credentials")
      << s->screen();
  auto fill = gitFill();
  EXPECT_EQ(fill.exitCode, 0) << fill.err;
  EXPECT_TRUE(has(fill.out, "username=bob\npassword=ghp_bobToken0002\n")) << fill.out << fill.err;
  // git's user name now asks for bob; the host's active account is still
  // ann (git handing bob back to the program's helper changed nothing).
  EXPECT_EQ(ReadFileOrEmpty(accounts), stored);

  ASSERT_TRUE(then(*s, choose(*s, "Refresh Git Credentials"), "Select a host:")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "127.0.0.1"), "Select a user:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "ann"), "Advanced Auth")) << s->screen();
  EXPECT_EQ(lastResult(s->screen(), "Advanced Auth"),
            "✓ Synced ann on " + host() + " into Git credentials\nGit helper refreshed for " + host() + ".")
      << s->screen();
  fill = gitFill();
  EXPECT_TRUE(has(fill.out, "username=ann\npassword=ghp_annToken0001\n")) << fill.out << fill.err;
  EXPECT_EQ(ReadFileOrEmpty(accounts), stored);
  EXPECT_FALSE(has(s->screen(), "ghp_")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  leaveFromSubmenu(*s);
}

// Setup Auth from nothing, with no system keychain: the key path (the
// offered RSA key), the login's questions, then the four steps' texts at
// once; afterwards git answers with the new account and the summary finds
// the set-up complete.
TEST_F(TerminalAuth, GuidedSetupFromNothing) {
  try {
    GenerateSSHKey(env.home() + "/.ssh/id_rsa");
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  useGitHub(gh);
  const std::string token = "ghp_guidedSetupToken9";
  gh.addToken(token, "octocat");
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "Setup Auth"), "Enter path to SSH private key:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, ""), "Select Git platform:")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "github"), "Enter host")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, host()), "Select GitHub authentication method:")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "token"), "Open browser to generate a token?")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "n"), "Enter username")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "octocat"), "Enter authentication token:")) << s->screen();
  // Nothing of the steps' texts is shown while their questions are asked.
  EXPECT_FALSE(has(s->screen(), "Step 1/4")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, token), "Account & Auth")) << s->screen();
  const std::string result = lastResult(s->screen(), "Account & Auth");
  const std::string steps = result.substr(std::min(result.size(), result.find("KOV authentication setup")));
  EXPECT_EQ(steps.substr(0, steps.find("Step 4/4")),
            "KOV authentication setup\n\n"
            "Step 1/4: Configure credential storage\n"
            "✓ Encrypted kov auth storage has been configured\n"
            "Existing credentials were carried into SSH-encrypted storage when present.\n\n"
            "Step 2/4: Add an account\n"
            "✓ Account saved\n\n"
            "Step 3/4: Configure Git HTTPS authentication\n"
            "✓ Synced octocat on " + host() + " into Git credentials\n\n")
      << s->screen();
  EXPECT_TRUE(has(steps, "Step 4/4: Verify authentication\nGit Auth Doctor:\n\n  Selected host: " + host() +
                             "\n  Selected user: octocat\n"))
      << s->screen();
  EXPECT_TRUE(has(steps, "  Git credential present: true\n\n✓ Authentication setup complete")) << s->screen();
  EXPECT_FALSE(has(s->screen(), token)) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  EXPECT_TRUE(has(lastResult(s->screen(), "Account & Auth"),
                  "\nRecommended next action: Authentication looks configured."))
      << s->screen();
  leaveFromSubmenu(*s);

  auto fill = gitFill();
  EXPECT_TRUE(has(fill.out, "username=octocat\npassword=" + token + "\n")) << fill.out << fill.err;
  EXPECT_EQ(ReadFileOrEmpty(env.dataDir() + "/auth.yml"), "");
  EXPECT_FALSE(has(ReadFileOrEmpty(env.configDir() + "/auth"), token));
}

// Switch Account and Remove Account after the accounts moved into the
// SSH-key file: the changes are made in that file, and no plaintext
// account file comes back.
TEST_F(TerminalAuth, SwitchAndRemoveWorkInTheEncryptedFile) {
  try {
    GenerateSSHKey(env.home() + "/.ssh/id_rsa");
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  useGitHub(gh);
  gh.addUser({.login = "ann"});
  gh.addUser({.login = "bob"});
  gh.addToken("ghp_annSealedToken1", "ann");
  gh.addToken("ghp_bobSealedToken2", "bob");
  env.writeFile("data/auth.yml",
                "hosts:\n  " + host() + ": {token: ghp_annSealedToken1, user: ann, platform: github}\n  bob@" +
                    host() + ": {token: ghp_bobSealedToken2, user: bob, platform: github}\nactiveaccounts:\n  " +
                    host() + ": ann\n",
                0600);
  const std::string plaintext = env.dataDir() + "/auth.yml";
  const std::string sealed = env.configDir() + "/auth";
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "Change Storage"), "Enter path to SSH private key:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, ""), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  EXPECT_FALSE(std::filesystem::exists(plaintext));
  const std::string before = ReadFileOrEmpty(sealed);
  ASSERT_FALSE(before.empty());

  ASSERT_TRUE(then(*s, choose(*s, "Switch Account"), "Select a user:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "bob"), "Account & Auth")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  EXPECT_TRUE(has(lastResult(s->screen(), "Account & Auth"), "  Active account: bob on " + host() + "\n"))
      << s->screen();
  EXPECT_FALSE(std::filesystem::exists(plaintext));
  EXPECT_NE(ReadFileOrEmpty(sealed), before);

  ASSERT_TRUE(then(*s, choose(*s, "Remove Account"), "Select Git platform:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "github"), "Account & Auth")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  EXPECT_TRUE(has(lastResult(s->screen(), "Account & Auth"), "  Accounts: none found\n")) << s->screen();
  leaveFromSubmenu(*s);
  EXPECT_FALSE(std::filesystem::exists(plaintext));
  EXPECT_FALSE(has(ReadFileOrEmpty(sealed), "ghp_"));
  auto got = helperAnswer();
  EXPECT_FALSE(has(got.out, "password=")) << got.out;
}

// GitLab's web login through glab (a fake found through the tool seam),
// run on the terminal, then the user and token glab holds stored as the
// host's account.
TEST_F(TerminalAuth, GitLabWebLoginThroughGlab) {
  FakeGitLab gl;
  useGitLab(gl);
  const std::string token = "glpat-webLoginToken12";
  gl.addUser({.username = "gluser"});
  gl.addToken(token, "gluser");
  FakeTool glab(env, "glab");
  glab.on({"auth", "login", "--web", "--hostname", host()}, "Opening " + host() + " in your browser.\n")
      .on({"auth", "status", "-t", "--hostname", host()}, token + "\n")
      .on({"auth", "status", "--hostname", host()}, "✓ Logged in to " + host() + " as gluser (config.yml)\n")
      .otherwise("", 1, "not logged in\n");
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(addAccountUpToMethod(*s, "gitlab", host(), "GitLab")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "oauth"), "Account & Auth")) << s->screen();
  auto screen = s->screen();
  EXPECT_TRUE(has(screen, "Opening " + host() + " in your browser.")) << screen;
  EXPECT_TRUE(has(screen, "✓ GitLab OAuth login completed for gluser")) << screen;
  EXPECT_FALSE(has(screen, "Error:")) << screen;
  EXPECT_FALSE(has(screen, token)) << screen;
  leaveFromSubmenu(*s);
  auto got = helperAnswer();
  EXPECT_TRUE(has(got.out, "username=gluser\npassword=" + token + "\n")) << got.out << got.err;
}

// A helper left by a program that is gone: Fix Auth warns and points at the
// item that mends it; that item (Advanced Auth > Set Up Git HTTPS) does,
// and the next diagnosis and summary are clean.
TEST_F(TerminalAuth, FixAuthPointsAtTheItemThatMendsAStaleHelper) {
  useGitHub(gh);
  gh.addToken("ghp_fixAuthToken01", "octocat");
  storeAccount("octocat", "ghp_fixAuthToken01", "github");
  const std::string gone = env.root() + "/gone/kov";
  const std::string stale = "!f() { op=\"$1\"; if [ -z \"$op\" ]; then op=\"$0\"; fi; '" + gone +
                            "' auth git-credential \"$op\"; }; f";
  (void)Git({"config", "--global", "credential.helper", stale});
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  auto summary = lastResult(s->screen(), "Account & Auth");
  EXPECT_TRUE(has(summary, "  Git HTTPS: kov configured but not usable for tokens\n")) << s->screen();
  EXPECT_TRUE(has(summary, "Recommended next action: Run Setup Auth or Advanced Auth > Change Storage.")) << summary;

  ASSERT_TRUE(menu(*s, choose(*s, "Fix Auth"), "Account & Auth")) << s->screen();
  auto doctor = lastResult(s->screen(), "Account & Auth");
  EXPECT_TRUE(has(doctor, "  Warning: kov credential helper path does not exist: " + gone + "\n")) << doctor;
  EXPECT_TRUE(has(doctor, "  Fix: use Advanced Auth > Set Up Git HTTPS to rewrite the kov credential helper path.\n"))
      << doctor;

  ASSERT_TRUE(menu(*s, choose(*s, "Advanced Auth"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Set Up Git HTTPS"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Fix Auth"), "Account & Auth")) << s->screen();
  doctor = lastResult(s->screen(), "Account & Auth");
  EXPECT_TRUE(has(doctor, "Git Auth Doctor:\n\n  Selected host: " + host() + "\n  Selected user: octocat\n")) << doctor;
  EXPECT_FALSE(has(doctor, "Warning")) << doctor;
  EXPECT_FALSE(has(doctor, "Fix:")) << doctor;
  EXPECT_TRUE(doctor.ends_with("  Git credential present: true")) << doctor;
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Account & Auth")) << s->screen();
  EXPECT_TRUE(has(lastResult(s->screen(), "Account & Auth"), "  Git HTTPS: kov configured\n")) << s->screen();
  leaveFromSubmenu(*s);
  EXPECT_FALSE(has(gitConfigValue("credential.helper"), gone));
}

}  // namespace
}  // namespace kov::testing

namespace kov::testing {
namespace {

// A session whose accounts are in the SSH-key file of a protected key asks
// for the passphrase once, however many screens read the accounts.
TEST_F(TerminalAuth, TheSSHKeyPassphraseIsAskedOncePerSession) {
  const std::string key = env.home() + "/.ssh/id_rsa";
  try {
    GenerateSSHKey(key, "rsa", "correct horse");
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  useGitHub(gh);
  gh.addUser({.login = "ann"});
  gh.addToken("ghp_annSealedToken1", "ann");
  storeAccount("ann", "ghp_annSealedToken1", "github");
  auto setup = kov({"auth", "storage", "setup"}, key + "\n");
  ASSERT_EQ(setup.exitCode, 0) << setup.err << setup.out;

  auto s = start();
  int asked = 0;
  // Does act and waits for the menu, answering a passphrase question on
  // the way.
  auto step = [&](const std::function<void()>& act, const std::string& title) {
    std::size_t before = act ? questions(s->screen()).size() : 0;
    if (act) act();
    bool shown = s->waitUntil([&](const std::string& screen) {
      auto q = questions(screen);
      return q.size() > before &&
             (q.back().starts_with("? " + title + kSelectHelp) || q.back().starts_with("? Passphrase for " + key));
    });
    if (!shown) return false;
    if (!questions(s->screen()).back().starts_with("? Passphrase for")) return true;
    ++asked;
    return menu(*s, answer(*s, "correct horse"), title);
  };
  ASSERT_TRUE(step(nullptr, "KOV")) << s->screen();
  ASSERT_TRUE(step(choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(step(choose(*s, "1"), "Account & Auth")) << s->screen();
  EXPECT_TRUE(has(lastResult(s->screen(), "Account & Auth"), "  Active account: ann on " + host() + "\n"))
      << s->screen();
  ASSERT_TRUE(step(choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(step(choose(*s, "1"), "Advanced Auth")) << s->screen();
  EXPECT_TRUE(has(lastResult(s->screen(), "Advanced Auth"), "★ ann (active)")) << s->screen();
  ASSERT_TRUE(step(choose(*s, "1"), "Advanced Auth")) << s->screen();
  EXPECT_EQ(asked, 1) << s->screen();
  EXPECT_FALSE(has(s->screen(), "ghp_annSealedToken1")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Account & Auth")) << s->screen();
  leaveFromSubmenu(*s);
}

}  // namespace
}  // namespace kov::testing
