#pragma once
// The built kov run in a real terminal (tmux) in the working copy of a
// ForgeE2E fixture, with helpers that drive its menus and questions: each
// step does something and waits for the next question to appear, never for
// a fixed time.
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
    return std::make_unique<TmuxSession>(env.root(), argv, envs, repoDir());
  }

  // Does what `act` does and waits for the next question, which must begin
  // with `next` (a menu: its title).
  static bool then(TmuxSession& s, const std::function<void()>& act, const std::string& next) {
    std::size_t before = questions(s.screen()).size();
    act();
    return s.waitUntil([&](const std::string& screen) {
      auto q = questions(screen);
      return q.size() > before && q.back().starts_with("? " + next);
    });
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
  static std::function<void()> interrupt(TmuxSession& s) {
    return [&s] { s.keys({"C-c"}); };
  }

  static void expectLeftCleanly(TmuxSession& s, int status) {
    ASSERT_TRUE(s.waitFinished()) << s.screen();
    EXPECT_EQ(s.exitStatus(), status) << s.screen();
    EXPECT_FALSE(s.sttyBefore().empty());
    EXPECT_EQ(s.sttyAfter(), s.sttyBefore());
  }
};

}  // namespace kov::testing
