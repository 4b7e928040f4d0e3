// The account screens of the terminal UI driven in a real terminal (tmux):
// the authentication summary, logins of every kind, the account listing,
// and the choice of the account git uses.
#include <algorithm>

#include "e2e/tui_fixture.hpp"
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

}  // namespace
}  // namespace kov::testing
