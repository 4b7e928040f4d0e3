// The terminal UI's guard over a pseudo-terminal, in a child process of its
// own group (so that a stop stops it): a stop hands the terminal back as it
// was found until the program is continued, and a continue takes back the
// mode of the moment, the guard's quiet mode or a prompt's raw mode inside
// it.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "prompt/terminal.hpp"
#include "support/pty.hpp"
#include "tui/terminal_guard.hpp"

namespace kov::tui {
namespace {

using kov::testing::Pty;
using namespace std::chrono_literals;

std::optional<termios> modeOf(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return std::nullopt;
  return t;
}
// The ordinary mode: lines edited by the terminal, echoed, keys as signals.
bool cooked(const termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG); }
// The guard's mode between questions: no echo, no line editing, the
// interrupt key still a signal.
bool quiet(const termios& t) { return !(t.c_lflag & (ICANON | ECHO)) && (t.c_lflag & ISIG); }
// A prompt's raw mode: not even the keys' signals.
bool raw(const termios& t) { return !(t.c_lflag & (ICANON | ECHO | ISIG)); }

// Waits until the terminal's mode passes the test, or ten seconds pass.
bool waitForMode(int fd, const std::function<bool(const termios&)>& test) {
  auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    if (auto t = modeOf(fd); t && test(*t)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(TerminalGuard, AStopHandsTheTerminalBackUntilContinued) {
  struct Case {
    const char* name;
    bool inPrompt;  // a prompt's raw mode is on inside the guard
    std::function<bool(const termios&)> working;
  };
  const Case cases[] = {
      {"between questions", false, quiet},
      {"inside a question", true, raw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(cooked(*modeOf(pty.slave())));
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A group of its own whose parent is in the session: not orphaned, so
      // the stop takes effect.
      ::setpgid(0, 0);
      ::dup2(pty.slave(), 0);
      ::dup2(pty.slave(), 1);
      ::close(go[1]);
      {
        TerminalGuard guard;
        std::optional<prompt::TermMode> question;
        if (c.inPrompt) question.emplace(0, 1, prompt::TermMode::Raw);
        char b;
        while (::read(go[0], &b, 1) < 0) {
        }
      }
      ::_exit(0);
    }
    ::close(go[0]);
    ASSERT_TRUE(waitForMode(pty.slave(), c.working));
    // Twice: the handler is in place again after the first continue.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(::kill(pid, SIGTSTP), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
      ASSERT_TRUE(WIFSTOPPED(status));
      EXPECT_TRUE(cooked(*modeOf(pty.slave())));
      ASSERT_EQ(::kill(pid, SIGCONT), 0);
      EXPECT_TRUE(waitForMode(pty.slave(), c.working));
    }
    // Leaving puts the terminal back as it was found.
    (void)::write(go[1], "x", 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(cooked(*modeOf(pty.slave())));
  }
}

}  // namespace
}  // namespace kov::tui
