#pragma once
// A program run in a real terminal: a tmux server of its own (its socket in
// a temp directory), one detached 200x60 session running a small shell
// script that records the terminal's mode (`stty -g`) before and after the
// program and the program's exit status. Keys go in with send-keys; the
// screen comes out with capture-pane. The server is killed at the end.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kov::testing {

// Whether tmux can be run here.
bool TmuxAvailable();

class TmuxSession {
 public:
  // Runs argv in dir (a temp directory that also holds the socket and the
  // records) with the current environment plus the NAME=value entries.
  TmuxSession(const std::string& dir, const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& cwd = "");
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Sends keys as tmux names them ("Enter", "C-c") or literal text (-l).
  void keys(const std::vector<std::string>& names);
  void text(const std::string& literal);
  // Pastes bytes as they are, as a terminal hands a paste to the program
  // (all at once; line feeds become carriage returns).
  void paste(const std::string& bytes);
  // Gives the terminal another size (the program gets SIGWINCH).
  void resize(int columns, int rows);
  // The screen with its scroll-back, trailing blank lines dropped.
  std::string screen() const;
  // Waits until the screen holds the text (true) or the time runs out.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Waits until the screen holds the text more often than `count` times.
  bool waitForCount(const std::string& text, std::size_t count,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // Waits until the screen satisfies the test.
  bool waitUntil(const std::function<bool(const std::string& screen)>& test,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // Whether the program has ended (its status is recorded).
  bool finished() const;
  bool waitFinished(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // The program's exit status as the shell saw it (128+n for a signal).
  int exitStatus() const;
  std::string sttyBefore() const;
  std::string sttyAfter() const;
  // The process id of the program while it runs (0 when not found).
  int programPid() const;

 private:
  std::string tmux(const std::vector<std::string>& args) const;
  std::string dir_;
  std::string socket_;
  int pastes_ = 0;
};

}  // namespace kov::testing
