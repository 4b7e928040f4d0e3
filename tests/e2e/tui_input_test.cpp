// Typing and pasting at the terminal UI's questions, in a real terminal
// (tmux): every typed byte is kept (an invalid one as U+FFFD), an escape
// sequence never lands in an answer, a long paste arrives whole with one
// copy of its question on the screen and in the scroll-back (in a narrow
// window too), an emoji sequence in an answer takes the columns the terminal
// gives it, keys pressed while an action works are not echoed, and the
// interrupt key stops an action waiting on a server that does not answer
// while the session goes on.
#include <algorithm>

#include "e2e/tui_fixture.hpp"

namespace kov::testing {
namespace {

using namespace std::chrono_literals;

const std::string kTitle = "? Enter title:";

// How many lines of the screen (and scroll-back) begin with the text.
std::size_t linesStartingWith(const std::string& screen, const std::string& start) {
  auto lines = core::Split(screen, "\n");
  return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

// Whether the screen holds the text, rows that the terminal wrapped (or
// any other line ends) left out.
bool shows(TmuxSession& s, const std::string& text, std::chrono::milliseconds limit = 20s) {
  return s.waitUntil(
      [&](const std::string& screen) {
        std::string flat = screen;
        flat.erase(std::remove(flat.begin(), flat.end(), '\n'), flat.end());
        return has(flat, text);
      },
      limit);
}

// A text of n characters with no "?" in it, ending in a mark of its own.
std::string longText(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() + 8 < n; ++i) s += "abcdefghij"[i % 10];
  s += "-THE-END";
  return s;
}

class TerminalInput : public TerminalUITest {
 protected:
  // The interrupt key while "List PRs" works: the Pull Requests menu comes
  // back with the action stopped by the user, and the session goes on.
  // screen: the screen then.
  static void stopTheListing(TmuxSession& s, std::string& screen) {
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(menu(s, interrupt(s), "Pull Requests")) << s.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
    screen = s.screen();
    EXPECT_FALSE(s.finished()) << screen;
    auto outcome = after(screen, "? Pull Requests [1] List PRs");
    EXPECT_TRUE(outcome.starts_with("\nError: operation cancelled by user\n\n? Pull Requests")) << screen;
  }
  // Waits for something the fake server records (20 s at the most).
  static bool eventually(const std::function<bool()>& seen) {
    for (auto end = std::chrono::steady_clock::now() + 20s; !seen() && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(5ms);
    }
    return seen();
  }

  void SetUp() override {
    TerminalUITest::SetUp();
    if (IsSkipped()) return;
    useGitHub(gh);
    gh.addToken("ghp_inputToken1", "octocat");
  }

  std::unique_ptr<TmuxSession> startAtIssues() {
    auto s = start({}, {"GITHUB_TOKEN=ghp_inputToken1"});
    EXPECT_TRUE(opened(*s, "KOV")) << s->screen();
    EXPECT_TRUE(menu(*s, choose(*s, "2"), "Work")) << s->screen();
    EXPECT_TRUE(menu(*s, choose(*s, "2"), "Issues")) << s->screen();
    return s;
  }

  // The title of the issue of that number, as the platform got it.
  std::string title(std::int64_t number) { return gh.issue("o", "r", number)["title"].get<std::string>(); }

  // Creates an issue whose title is typed or pasted by `type` and Enter;
  // the body is one line.
  void createIssue(TmuxSession& s, const std::function<void()>& type) {
    ASSERT_TRUE(then(s, choose(s, "3"), "Enter title:")) << s.screen();
    ASSERT_TRUE(then(s, [&] { type(), s.keys({"Enter"}); }, "Enter body/description")) << s.screen();
    ASSERT_TRUE(menu(s, lines(s, {"body"}), "Issues")) << s.screen();
  }

  FakeGitHub gh;
};

// Bytes that are not UTF-8 become U+FFFD, and nothing after them is lost:
// the keys that follow are kept, an Enter right after a cut sequence ends
// the answer; escape sequences typed or pasted are not part of it.
TEST_F(TerminalInput, EveryTypedKeyIsKeptAndNoEscapeSequenceIsStored) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string stored;
  };
  const std::string bad = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"invalid byte then more keys", "a\xFF" "bcd", "a" + bad + "bcd"},
      {"cut sequence then Enter", "x\xC3", "x" + bad},
      {"cut sequence then text", "\xE2\x82" "yz", bad + "yz"},
      {"colour and title sequences", "esc\x1b[31map\x1b[0me\x1b]0;window title\x07" "d", "escaped"},
      {"cursor keys and a link", "ab\x1b[D\x1b[C\x1b]8;;http://x\x1b\\c", "abc"},
  };
  auto s = startAtIssues();
  std::int64_t number = 0;
  for (const auto& c : cases) {
    createIssue(*s, [&] { s->paste(c.bytes); });
    EXPECT_EQ(title(++number), c.stored) << c.name << "\n" << s->screen();
  }
  EXPECT_FALSE(has(s->screen(), "window title")) << s->screen();
  leave(*s, {"Work", "KOV"});
}

// A 10,000-character paste arrives whole; its question is on the screen
// (and in the scroll-back) once, though the answer is taller than the
// window.
TEST_F(TerminalInput, ALongPasteArrivesWholeWithOnePrompt) {
  const std::string text = longText(10000);
  auto s = startAtIssues();
  s->resize(200, 30);
  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter title:")) << s->screen();
  s->paste(text);
  ASSERT_TRUE(shows(*s, "-THE-END", 60s)) << s->screen();
  EXPECT_EQ(linesStartingWith(s->screen(), kTitle), 1u) << s->screen();
  ASSERT_TRUE(then(*s, [&] { s->keys({"Enter"}); }, "Enter body/description")) << s->screen();
  EXPECT_EQ(linesStartingWith(s->screen(), kTitle), 1u) << s->screen();
  ASSERT_TRUE(menu(*s, lines(*s, {"body"}), "Issues")) << s->screen();
  EXPECT_EQ(title(1), text);
  leave(*s, {"Work", "KOV"});
}

// In a window 24 columns wide (made so while the question is open: it is
// drawn again once) a 5,000-character paste arrives whole with one copy of
// its question.
TEST_F(TerminalInput, APasteInANarrowWindowArrivesWholeWithOnePrompt) {
  const std::string text = longText(5000);
  auto s = startAtIssues();
  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter title:")) << s->screen();
  s->text("typed first ");
  ASSERT_TRUE(s->waitFor(kTitle + " typed first")) << s->screen();
  s->resize(24, 60);
  ASSERT_TRUE(s->waitUntil([](const std::string& screen) { return has(screen, "? Enter title: typed fir\nst"); }))
      << s->screen();
  EXPECT_EQ(linesStartingWith(s->screen(), kTitle), 1u) << s->screen();
  s->paste(text);
  ASSERT_TRUE(shows(*s, "-THE-END", 60s)) << s->screen();
  EXPECT_EQ(linesStartingWith(s->screen(), kTitle), 1u) << s->screen();
  s->keys({"Enter"});
  ASSERT_TRUE(shows(*s, "? Enter body/description")) << s->screen();
  EXPECT_EQ(linesStartingWith(s->screen(), kTitle), 1u) << s->screen();
  s->keys({"Enter"});  // an empty body is refused: asked again
  ASSERT_TRUE(shows(*s, "Value is required")) << s->screen();
  lines(*s, {"body"})();
  ASSERT_TRUE(shows(*s, "? Issues [Use arrows")) << s->screen();
  EXPECT_EQ(title(1), "typed first " + text);
  s->resize(200, 60);
  leave(*s, {"Work", "KOV"});
}

// An answer holding an emoji sequence (a family of three joined by ZWJ, one
// character two columns wide on the terminal) is drawn where the terminal
// shows it: a key erased after it and one typed then land in their places,
// so the screen shows the answer as it is. (tmux keeps at most 21 bytes of
// a character, so the family of four would not show whole.)
TEST_F(TerminalInput, AnEmojiSequenceTakesItsColumnsWhenTheAnswerIsEdited) {
  const std::string family = "👨‍👩‍👧";
  auto s = startAtIssues();
  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter title:")) << s->screen();
  s->paste("ab" + family + "cd");
  ASSERT_TRUE(s->waitFor(kTitle + " ab" + family + "cd")) << s->screen();
  s->keys({"BSpace"});
  s->text("X");
  ASSERT_TRUE(s->waitUntil([&](const std::string& screen) {
    auto lines = core::Split(screen, "\n");
    return std::find(lines.begin(), lines.end(), kTitle + " ab" + family + "cX") != lines.end();
  })) << s->screen();
  s->keys({"Enter"});
  ASSERT_TRUE(shows(*s, "? Enter body/description")) << s->screen();
  ASSERT_TRUE(menu(*s, lines(*s, {"body"}), "Issues")) << s->screen();
  EXPECT_EQ(title(1), "ab" + family + "cX");
  leave(*s, {"Work", "KOV"});
}

// The interrupt key while a request waits on a server that does not answer
// abandons the request and brings the menu back; keys typed meanwhile were
// not echoed (the interrupt drops them, as a terminal does); the session
// goes on.
TEST_F(TerminalInput, TheInterruptKeyStopsARequestAndTheSessionGoesOn) {
  gh.server().on("GET", "/api/v3/repos/o/r/pulls").delay(120s);
  auto s = start({}, {"GITHUB_TOKEN=ghp_inputToken1"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Pull Requests")) << s->screen();
  choose(*s, "1")();
  ASSERT_TRUE(eventually([&] { return !gh.server().requestsTo("GET", "/api/v3/repos/o/r/pulls").empty(); }))
      << s->screen();
  s->text("zq");
  s->keys({"Up"});
  std::string screen;
  ASSERT_NO_FATAL_FAILURE(stopTheListing(*s, screen));
  EXPECT_FALSE(has(screen, "zq")) << screen;
  EXPECT_FALSE(has(screen, "^[")) << screen;
  // The session goes on: another action runs.
  gh.addIssue("o", "r", {.title = "Still here"});
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Issues")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Issues")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? Issues [1] List Issues"), "Still here")) << s->screen();
  leave(*s, {"Work", "KOV"});
}

// The same key while the action is still connecting (the server does not
// answer the validation of the token) ends the connection at once instead
// of after its own time-out, and the next action connects.
TEST_F(TerminalInput, TheInterruptKeyStopsTheConnectionInsideAnAction) {
  // The start-up connection is refused, the first action's waits, the next
  // one's is answered.
  gh.server().on("GET", "/api/v3/user").sequence({Reply{.status = 500, .body = R"({"message":"Server Error"})"},
                                                   Reply{.delay = 120s}, Reply{.body = R"({"login":"octocat","id":1})"}});
  auto s = start({}, {"GITHUB_TOKEN=ghp_inputToken1"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Pull Requests")) << s->screen();
  choose(*s, "1")();
  auto validations = [&] { return gh.server().requestsTo("GET", "/api/v3/user").size(); };
  ASSERT_TRUE(eventually([&] { return validations() >= 2; })) << s->screen();
  // Stopped by the user, not refused after the validation's time-out.
  std::string screen;
  ASSERT_NO_FATAL_FAILURE(stopTheListing(*s, screen));
  EXPECT_EQ(validations(), 2u);  // no other credential was tried
  EXPECT_TRUE(gh.server().requestsTo("GET", "/api/v3/repos/o/r/pulls").empty());
  // The next action connects and runs.
  gh.addPull("o", "r", {.title = "Listed after all"});
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Pull Requests")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? Pull Requests [1] List PRs"), "Listed after all")) << s->screen();
  leave(*s, {"Work", "KOV"});
}

// A tool that shares the terminal (glab's web login) gets it as the user
// had it, not in the quiet mode kept between questions; afterwards the
// menus work as before.
TEST_F(TerminalUITest, AToolRunOnTheTerminalGetsItAsTheUserHadIt) {
  FakeGitLab gl;
  useGitLab(gl);
  const std::string token = "glpat-handOverToken1";
  gl.addUser({.username = "gluser"});
  gl.addToken(token, "gluser");
  const std::string seen = env.root() + "/glab-stty";
  env.writeFile("bin/glab",
                "#!/bin/sh\n"
                "case \"$1 $2 $3\" in\n"
                "  'auth login --web') stty -g > '" + seen + "'; echo 'Opening the browser.' ;;\n"
                "  'auth status -t') echo '" + token + "' ;;\n"
                "  'auth status --hostname') echo '✓ Logged in to " + host() + " as gluser (config.yml)' ;;\n"
                "  *) echo 'not logged in' >&2; exit 1 ;;\n"
                "esac\n",
                0755);
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Select Git platform:")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "gitlab"), "Enter host")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, host()), "Select GitLab authentication method:")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "oauth"), "Account & Auth")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "✓ GitLab OAuth login completed for gluser")) << s->screen();
  EXPECT_EQ(ReadFileOrEmpty(seen).substr(0, ReadFileOrEmpty(seen).find('\n')), s->sttyBefore());
  leave(*s, {"KOV"});
}

}  // namespace
}  // namespace kov::testing
