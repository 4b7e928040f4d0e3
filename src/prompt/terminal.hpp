#pragma once
// The terminal under a prompt: raw (or no-echo) mode that is undone on every
// way out, signals included; key reading; and a screen area that can be
// redrawn in place.
#include <cstdint>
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

// From inside a handler of SIGTSTP (Ctrl-Z), once the handler has put the
// terminal as the user's shell expects it: stops the process as the signal's
// default action would, and returns when it is continued, with handler
// installed again for the next stop. Safe in a signal handler; the prompt's
// guard and the terminal UI's both stop through it.
void StopUntilContinued(void (*handler)(int));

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
  // The terminal changed its size (not a key: what is shown is drawn again).
  Resize,
};

struct Key {
  KeyKind kind = KeyKind::Ignore;
  char32_t rune = 0;
};

// One key decoded from the front of the bytes typed. size is the number of
// bytes the key takes; 0 when the bytes are the start of a key that needs
// more of them. With `complete` no more bytes follow for now: a lone ESC is
// the Escape key and a cut UTF-8 sequence is U+FFFD.
//
// No byte is swallowed: a byte that cannot continue a UTF-8 sequence ends it
// (the sequence so far is U+FFFD) and starts the next key; an invalid byte is
// U+FFFD. Escape sequences (CSI, SS3, OSC and the other string sequences,
// two-byte escapes) are taken whole: the cursor keys and the editing keys
// among them are keys, everything else is Ignore, so no part of one ends up
// in an answer. Control characters (C0 and C1) that are no editing key are
// Ignore. CR LF is one Enter.
struct DecodedKey {
  Key key;
  std::size_t size = 0;
};
DecodedKey DecodeKey(std::string_view bytes, bool complete);

// Reads keys from a terminal in raw mode. Bytes are read as they arrive, many
// at a time; what was read and not yet decoded stays for the next reader of
// the same terminal (a paste that answers one question and the next).
class KeyReader {
 public:
  explicit KeyReader(int fd);
  // The next key; blocks until one is there. A closed input is EndOfInput; a
  // caught interrupt the interrupt error. While a Raw TermMode is alive, a
  // change of the terminal's size is a Resize key.
  core::Result<Key> Read();
  // Whether a key (or the start of one) can be read without waiting.
  bool Ready();

 private:
  int fd_;
};

// Reads one key from a terminal in raw mode (a KeyReader's Read).
core::Result<Key> ReadKey(int fd);

// Reads one line (without its end) from a descriptor, a byte at a time so
// that nothing after the line is consumed. At the end of input with nothing
// read: EOF. A caught interrupt: the interrupt error.
core::Result<std::string> ReadLine(int fd);

// The columns a text takes on screen, counted per character cluster
// (core::NextGrapheme); escape sequences take none.
std::size_t DisplayWidth(std::string_view s);

// A block of lines drawn at the cursor and redrawn in place. Only what
// changed since the last drawing is written: the block is compared with what
// was drawn, the cursor moves to the first difference and the rest is
// written from there. Rows that scrolled off the top of the terminal cannot
// be reached again; they are left as they are, so a block taller than the
// terminal never leaves a second copy of itself in the scroll-back.
class Screen {
 public:
  explicit Screen(int fd);
  // Replaces what was drawn with these lines and puts the cursor in the
  // given line before the byte at cursorByte (a byte offset in that line).
  void Draw(const std::vector<std::string>& lines, std::size_t cursorLine, std::size_t cursorByte);
  // Draws the final lines and moves below them.
  void Finish(const std::vector<std::string>& lines);
  // The terminal changed its size (and rewrapped what it shows): the next
  // Draw draws the whole block again for the new width.
  void Resized();
  void HideCursor();
  void ShowCursor();

  // Where a byte of a line is on screen, as rows from the top of the block
  // and a column.
  struct Cell {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    // Where the colour in effect at this byte was set (an SGR sequence in the
    // line), or -1.
    std::int32_t sgr = -1;
    // Whether drawing may start at this byte (the start of a character
    // cluster that takes room, or of an escape sequence).
    bool cut = false;
    // Whether a character cluster or an escape sequence starts at this byte.
    bool start = false;
  };

 private:
  struct Line {
    std::string text;
    std::vector<Cell> cells;  // one per byte, and one for the end
    bool full = false;        // ends exactly at the right margin
  };
  void readSize();
  // Lays out text from its byte `from` on, the cells before it kept.
  void layOut(Line& line, std::size_t from, std::uint32_t startRow) const;
  std::uint32_t firstVisibleRow() const;
  std::size_t cutBefore(const Line& line, std::size_t byte) const;
  void moveTo(std::string& out, std::uint32_t row, std::uint32_t col);
  void writeFrom(std::string& out, std::size_t line, std::size_t byte);
  // Clears the rows below the cursor through the given row (what an
  // earlier, taller drawing left there); the cursor stays.
  void clearRowsBelow(std::string& out, std::uint32_t through);

  int fd_;
  std::uint32_t width_ = 80;
  std::uint32_t height_ = 24;
  std::vector<Line> lines_;  // what is drawn
  std::uint32_t row_ = 0;    // the cursor, from the top of the block
  std::uint32_t col_ = 0;
  std::uint32_t maxRow_ = 0;  // the lowest row the block reached
  std::size_t cursorLine_ = 0;
  std::size_t cursorByte_ = 0;
  bool redrawAll_ = false;
  bool below_ = false;  // the cursor is below a block that scrolled away
  bool hidden_ = false;
};

}  // namespace kov::prompt
