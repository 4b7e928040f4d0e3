#pragma once
// The terminal while the terminal UI runs. Between its questions (while an
// action runs) the terminal does not echo what is typed: keys pressed then
// are kept for the next question instead of landing raw in the output; the
// interrupt key still sends its signal.
//
// The terminal is put back as the terminal UI found it (its mode and a
// visible cursor) on every way out: a normal return, and a terminating
// signal (interrupt, quit, terminate, hang-up) that arrives between two
// prompts, while an action runs. A stop (Ctrl-Z) puts it back too and a
// continue takes the quiet mode again. A child that shares the terminal (an
// interactive tool) gets it as the user had it while it runs. Inside a
// prompt the prompt's own guard restores the mode first and then hands the
// signal on to this one.
#include <functional>

namespace kov::tui {

class TerminalGuard {
 public:
  TerminalGuard();
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

 private:
  std::function<void(bool)> previousHandOver_;
};

}  // namespace kov::tui
