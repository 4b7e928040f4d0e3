#pragma once
// The terminal under a prompt: raw (or no-echo) mode that is undone on every
// way out, signals included; key reading; and a screen area that can be
// redrawn in place.
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::prompt {

// Puts a terminal into raw mode (or only turns echo off) for its lifetime.
// While active, a terminating signal restores the terminal before the
// signal takes its course; a stop (Ctrl-Z from elsewhere) restores it and
// a continue re-enters the mode.
class TermMode {
 public:
  enum Kind { Raw, NoEcho };
  TermMode(int fd, int outFd, Kind kind);
  ~TermMode();
  TermMode(const TermMode&) = delete;
  TermMode& operator=(const TermMode&) = delete;
  // The failure to change the mode, if any (the guard is then inert).
  const core::Error& err() const { return err_; }

 private:
  core::Error err_;
  bool active_ = false;
};

// While alive, SIGINT makes blocking reads return with the interrupt
// error instead of ending the process.
class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  static bool Interrupted();
};

enum class KeyKind {
  Rune,
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  Tab,
  Interrupt,
  EndOfInput,
  ClearLine,
  Escape,
  Ignore,
};

struct Key {
  KeyKind kind = KeyKind::Ignore;
  char32_t rune = 0;
};

// Reads one key from a terminal in raw mode. A closed input is EndOfInput.
core::Result<Key> ReadKey(int fd);

// Reads one line (without its end) from a descriptor, a byte at a time so
// that nothing after the line is consumed. At the end of input with nothing
// read: EOF. A caught interrupt: the interrupt error.
core::Result<std::string> ReadLine(int fd);

// The columns a text takes on screen (escape sequences take none).
std::size_t DisplayWidth(std::string_view s);

// A block of lines drawn at the cursor and redrawn in place.
class Screen {
 public:
  explicit Screen(int fd);
  // Replaces what was drawn with these lines and puts the cursor at the
  // given line and column (in display columns).
  void Draw(const std::vector<std::string>& lines, std::size_t cursorLine, std::size_t cursorCol);
  // Draws the final lines and moves below them.
  void Finish(const std::vector<std::string>& lines);
  void HideCursor();
  void ShowCursor();

 private:
  std::size_t rows(std::string_view line) const;
  int fd_;
  std::size_t width_;
  std::size_t cursorRow_ = 0;  // rows from the top of the block
  bool hidden_ = false;
};

}  // namespace kov::prompt
