#pragma once
// The built kov run in a real terminal (tmux) in the working copy of a
// ForgeE2E fixture, with helpers that drive its menus and questions: each
// step does something and waits for the next question to appear, never for
// a fixed time.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/forge_fixture.hpp"
#include "support/tmux.hpp"

namespace kov::testing {

inline const std::string kSelectHelp = " [Use arrows to move, type to filter]";

// The question lines on the screen ("? <message> ..."): an answered
// question stays as one such line, the open one is the last.
inline std::vector<std::string> questions(const std::string& screen) {
  std::vector<std::string> out;
  for (const auto& line : core::Split(screen, "\n")) {
    if (line.starts_with("? ")) out.push_back(line);
  }
  return out;
}

class TerminalUITest : public ForgeE2E {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  }

  // kov started on a terminal of its own in the working copy.
  std::unique_ptr<TmuxSession> start(const Words& args = {}, const Words& extraEnv = {}) {
    Words argv = {KovBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    Words envs = {"TERM=xterm-256color"};
    envs.insert(envs.end(), extraEnv.begin(), extraEnv.end());
    // Each run keeps its socket and records in a directory of its own, so
    // that a test may start the program more than once.
    std::string dir = env.root() + "/tmux-" + std::to_string(++runs_);
    std::filesystem::create_directories(dir);
    return std::make_unique<TmuxSession>(dir, argv, envs, repoDir());
  }

  // Does what `act` does and waits for the next question, which must begin
  // with `next` (a menu: its title).
  static bool then(TmuxSession& s, const std::function<void()>& act, const std::string& next) {
    std::size_t before = questions(s.screen()).size();
    act();
    return s.waitUntil(
        [&](const std::string& screen) {
          auto q = questions(screen);
          return q.size() > before && q.back().starts_with("? " + next);
        },
        std::chrono::seconds(20));
  }
  // Waits for the first menu of the run.
  static bool opened(TmuxSession& s, const std::string& title) {
    return s.waitUntil([&](const std::string& screen) {
      auto q = questions(screen);
      return !q.empty() && q.back().starts_with("? " + title + kSelectHelp);
    });
  }
  static bool menu(TmuxSession& s, const std::function<void()>& act, const std::string& title) {
    return then(s, act, title + kSelectHelp);
  }

  // Chooses an option by typing its shortcut (the filter leaves only that
  // option) and Enter.
  static std::function<void()> choose(TmuxSession& s, const std::string& shortcut) {
    return [&s, shortcut] {
      s.text(shortcut);
      s.keys({"Enter"});
    };
  }
  // Types a whole answer and Enter.
  static std::function<void()> answer(TmuxSession& s, const std::string& text) {
    return [&s, text] {
      if (!text.empty()) s.text(text);
      s.keys({"Enter"});
    };
  }
  // Types the lines of a multi-line answer, then the empty line that ends it.
  static std::function<void()> lines(TmuxSession& s, const std::vector<std::string>& ls) {
    return [&s, ls] {
      for (const auto& l : ls) {
        s.text(l);
        s.keys({"Enter"});
      }
      s.keys({"Enter"});
    };
  }
  static std::function<void()> interrupt(TmuxSession& s) {
    return [&s] { s.keys({"C-c"}); };
  }

  // The screen text after the last answered question that begins with
  // `question` ("? Labels [1] List Labels"): what the answer brought.
  static std::string after(const std::string& screen, const std::string& question) {
    std::size_t at = std::string::npos;
    for (std::size_t pos = screen.find(question); pos != std::string::npos; pos = screen.find(question, pos + 1)) {
      if (pos == 0 || screen[pos - 1] == '\n') at = pos;
    }
    if (at == std::string::npos) return "";
    auto end = screen.find('\n', at);
    return end == std::string::npos ? "" : screen.substr(end + 1);
  }

  // Goes back to the main menu with the interrupt key, one menu at a time
  // (the titles on the way), leaves, and checks the terminal was left as
  // it was found.
  static void leave(TmuxSession& s, const std::vector<std::string>& menusOnTheWay) {
    for (const auto& title : menusOnTheWay) ASSERT_TRUE(menu(s, interrupt(s), title)) << s.screen();
    s.keys({"C-c"});
    expectLeftCleanly(s, 0);
  }

  static void expectLeftCleanly(TmuxSession& s, int status) {
    ASSERT_TRUE(s.waitFinished()) << s.screen();
    EXPECT_EQ(s.exitStatus(), status) << s.screen();
    EXPECT_FALSE(s.sttyBefore().empty());
    EXPECT_EQ(s.sttyAfter(), s.sttyBefore());
  }

 private:
  int runs_ = 0;
};

}  // namespace kov::testing
