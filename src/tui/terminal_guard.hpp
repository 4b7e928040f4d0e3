#pragma once
// Puts the terminal back as the terminal UI found it (its mode and a
// visible cursor) on every way out: a normal return, and a terminating
// signal (interrupt, quit, terminate, hang-up) that arrives between two
// prompts, while an action runs. Inside a prompt the prompt's own guard
// restores the mode first and then hands the signal on to this one.
namespace kov::tui {

class TerminalGuard {
 public:
  TerminalGuard();
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
};

}  // namespace kov::tui
