#include "prompt/terminal.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/utf8.hpp"

namespace kov::prompt {

const core::Error& ErrInterrupt();

namespace {

// What the signal handlers need to put the terminal back. Only one prompt
// runs at a time.
struct ModeState {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  int outFd = -1;
  termios saved{};
  termios mode{};
};
ModeState g_mode;

constexpr int kRawSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
struct sigaction g_old[NSIG];
bool g_installed[NSIG];

void installHandler(int sig);

void restoreTerminal() {
  if (g_mode.active) {
    ::tcsetattr(g_mode.fd, TCSANOW, &g_mode.saved);
    static const char show[] = "\x1b[?25h";
    ssize_t n = ::write(g_mode.outFd, show, sizeof show - 1);
    (void)n;
  }
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void onSignal(int sig) {
  int savedErrno = errno;
  restoreTerminal();
  if (sig == SIGTSTP && g_old[sig].sa_handler != SIG_DFL && g_old[sig].sa_handler != SIG_IGN &&
      !(g_old[sig].sa_flags & SA_SIGINFO)) {
    // A handler that was there before (the terminal UI's, which puts the
    // terminal as it found it and stops) does the stopping; it returns when
    // the program is continued.
    g_old[sig].sa_handler(sig);
    installHandler(SIGTSTP);
  } else if (sig == SIGTSTP) {
    // Stop with the terminal as the user's shell expects it; when
    // continued, take the prompt's mode back.
    StopUntilContinued(onSignal);
  } else {
    // Let the signal take its course as it would have without the prompt.
    sigaction(sig, &g_old[sig], nullptr);
    unblock(sig);
    raise(sig);
    installHandler(sig);
  }
  if (g_mode.active) ::tcsetattr(g_mode.fd, TCSANOW, &g_mode.mode);
  errno = savedErrno;
}

void installHandler(int sig) {
  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

volatile sig_atomic_t g_interrupted = 0;
struct sigaction g_oldInt;

void onInterrupt(int) { g_interrupted = 1; }

// A change of the terminal's size while a prompt is in raw mode: the handler
// writes a byte to a pipe that the key reader watches.
int g_winch[2] = {-1, -1};
struct sigaction g_oldWinch;
volatile sig_atomic_t g_watchingSize = 0;

void onResize(int) {
  int savedErrno = errno;
  if (g_winch[1] >= 0) {
    char b = 'w';
    ssize_t n = ::write(g_winch[1], &b, 1);
    (void)n;
  }
  errno = savedErrno;
}

void drainResizes() {
  char buf[64];
  while (g_winch[0] >= 0 && ::read(g_winch[0], buf, sizeof buf) > 0) {
  }
}

void watchResizes() {
  if (g_winch[0] < 0 && ::pipe2(g_winch, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_winch[0] = g_winch[1] = -1;
    return;
  }
  drainResizes();
  struct sigaction sa{};
  sa.sa_handler = onResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &g_oldWinch);
  g_watchingSize = 1;
}

void unwatchResizes() {
  if (!g_watchingSize) return;
  sigaction(SIGWINCH, &g_oldWinch, nullptr);
  g_watchingSize = 0;
}

}  // namespace

void StopUntilContinued(void (*handler)(int)) {
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  unblock(SIGTSTP);
  raise(SIGTSTP);
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

TermMode::TermMode(int fd, int outFd, Kind kind) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    err_ = core::Errorf("cannot read terminal mode: %s", core::ErrnoText(errno));
    return;
  }
  termios mode = saved;
  if (kind == Raw) {
    mode.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    mode.c_cflag |= CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
  } else {
    mode.c_lflag &= ~tcflag_t(ECHO);
    mode.c_lflag |= ECHONL;
  }
  g_mode.fd = fd;
  g_mode.outFd = outFd;
  g_mode.saved = saved;
  g_mode.mode = mode;
  for (int sig : kRawSignals) {
    // With echo off the interrupt key stays a signal that the reader
    // catches itself.
    if (kind == NoEcho && sig == SIGINT) continue;
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    g_old[sig] = old;
    g_installed[sig] = true;
    installHandler(sig);
  }
  g_mode.active = 1;
  if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
    err_ = core::Errorf("cannot set terminal mode: %s", core::ErrnoText(errno));
    g_mode.active = 0;
  }
  if (kind == Raw && !err_) watchResizes();
  active_ = true;
}

TermMode::~TermMode() {
  if (!active_) return;
  unwatchResizes();
  if (g_mode.active) ::tcsetattr(g_mode.fd, TCSANOW, &g_mode.saved);
  g_mode.active = 0;
  for (int sig : kRawSignals) {
    if (g_installed[sig]) {
      sigaction(sig, &g_old[sig], nullptr);
      g_installed[sig] = false;
    }
  }
}

InterruptCatcher::InterruptCatcher() {
  g_interrupted = 0;
  struct sigaction sa{};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked read returns
  sigaction(SIGINT, &sa, &g_oldInt);
}

InterruptCatcher::~InterruptCatcher() {
  sigaction(SIGINT, &g_oldInt, nullptr);
  g_interrupted = 0;
}

bool InterruptCatcher::Interrupted() { return g_interrupted != 0; }

namespace {

constexpr unsigned char ESC = 0x1b;
// The longest escape sequence taken whole; a longer one is dropped as far as
// it came.
constexpr std::size_t kMaxSequence = 4096;
// How long the rest of an escape sequence may take to arrive after its ESC.
constexpr int kEscapeWaitMs = 50;

DecodedKey keyOf(KeyKind kind, std::size_t size) { return DecodedKey{Key{kind, 0}, size}; }
DecodedKey needMore() { return DecodedKey{Key{}, 0}; }

bool between(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

// The key of a cursor or editing sequence by its final byte (and for "~"
// its first parameter); anything else is Ignore.
KeyKind sequenceKey(unsigned char final, std::string_view params) {
  switch (final) {
    case 'A':
      return KeyKind::Up;
    case 'B':
      return KeyKind::Down;
    case 'C':
      return KeyKind::Right;
    case 'D':
      return KeyKind::Left;
    case 'H':
      return KeyKind::Home;
    case 'F':
      return KeyKind::End;
    case '~': {
      auto first = params.substr(0, params.find(';'));
      if (first == "3") return KeyKind::Delete;
      if (first == "1" || first == "7") return KeyKind::Home;
      if (first == "4" || first == "8") return KeyKind::End;
      return KeyKind::Ignore;
    }
    default:
      return KeyKind::Ignore;
  }
}

// ESC [ parameters intermediates final.
DecodedKey decodeCSI(std::string_view in, bool complete) {
  std::size_t i = 2;
  while (i < in.size() && between(in[i], 0x30, 0x3f)) ++i;
  std::size_t paramsEnd = i;
  while (i < in.size() && between(in[i], 0x20, 0x2f)) ++i;
  if (i == in.size()) return complete || i >= kMaxSequence ? keyOf(KeyKind::Ignore, i) : needMore();
  unsigned char final = in[i];
  // A byte that cannot be in the sequence ends it and starts the next key.
  if (!between(final, 0x40, 0x7e)) return keyOf(KeyKind::Ignore, i);
  bool plain = paramsEnd == i;  // no intermediates
  return keyOf(plain ? sequenceKey(final, in.substr(2, paramsEnd - 2)) : KeyKind::Ignore, i + 1);
}

// ESC O final.
DecodedKey decodeSS3(std::string_view in, bool complete) {
  if (in.size() < 3) return complete ? keyOf(KeyKind::Ignore, in.size()) : needMore();
  if (!between(in[2], 0x40, 0x7e)) return keyOf(KeyKind::Ignore, 2);
  return keyOf(sequenceKey(in[2], ""), 3);
}

// ESC ] (and ESC P, X, ^, _) text ended by BEL or ESC \.
DecodedKey decodeString(std::string_view in, bool complete) {
  for (std::size_t i = 2; i < in.size(); ++i) {
    if (in[i] == '\a') return keyOf(KeyKind::Ignore, i + 1);
    if (static_cast<unsigned char>(in[i]) == ESC) {
      if (i + 1 == in.size()) return complete ? keyOf(KeyKind::Ignore, i) : needMore();
      // Any escape but the terminator ends the string unfinished; it is a
      // key of its own.
      return keyOf(KeyKind::Ignore, in[i + 1] == '\\' ? i + 2 : i);
    }
  }
  return complete || in.size() >= kMaxSequence ? keyOf(KeyKind::Ignore, in.size()) : needMore();
}

// ESC intermediates final (character set choices and the like).
DecodedKey decodeNF(std::string_view in, bool complete) {
  std::size_t i = 1;
  while (i < in.size() && between(in[i], 0x20, 0x2f)) ++i;
  if (i == in.size()) return complete || i >= kMaxSequence ? keyOf(KeyKind::Ignore, i) : needMore();
  if (!between(in[i], 0x30, 0x7e)) return keyOf(KeyKind::Ignore, i);
  return keyOf(KeyKind::Ignore, i + 1);
}

DecodedKey decodeEscape(std::string_view in, bool complete) {
  if (in.size() == 1) return complete ? keyOf(KeyKind::Escape, 1) : needMore();
  unsigned char b = in[1];
  switch (b) {
    case '[':
      return decodeCSI(in, complete);
    case 'O':
      return decodeSS3(in, complete);
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      return decodeString(in, complete);
    default:
      break;
  }
  if (between(b, 0x20, 0x2f)) return decodeNF(in, complete);
  // Alt and a key, and the other two-byte escapes.
  if (between(b, 0x30, 0x7e)) return keyOf(KeyKind::Ignore, 2);
  // ESC before a control character, DEL or a non-ASCII byte: the Escape key,
  // and that byte starts the next key.
  return keyOf(KeyKind::Escape, 1);
}

DecodedKey decodeControl(std::string_view in) {
  switch (static_cast<unsigned char>(in[0])) {
    case '\r':
      return keyOf(KeyKind::Enter, in.size() > 1 && in[1] == '\n' ? 2 : 1);
    case '\n':
      return keyOf(KeyKind::Enter, 1);
    case 0x7f:
    case 0x08:
      return keyOf(KeyKind::Backspace, 1);
    case 0x03:
      return keyOf(KeyKind::Interrupt, 1);
    case 0x04:
      return keyOf(KeyKind::EndOfInput, 1);
    case '\t':
      return keyOf(KeyKind::Tab, 1);
    case 0x01:
      return keyOf(KeyKind::Home, 1);
    case 0x05:
      return keyOf(KeyKind::End, 1);
    case 0x02:
      return keyOf(KeyKind::Left, 1);
    case 0x06:
      return keyOf(KeyKind::Right, 1);
    case 0x10:
      return keyOf(KeyKind::Up, 1);
    case 0x0e:
      return keyOf(KeyKind::Down, 1);
    case 0x15:
      return keyOf(KeyKind::ClearLine, 1);
    default:
      return keyOf(KeyKind::Ignore, 1);
  }
}

DecodedKey decodeUTF8(std::string_view in, bool complete) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  unsigned char c = p[0];
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // the range of the second byte
  char32_t r = 0;
  if (between(c, 0xc2, 0xdf)) {
    need = 2;
    r = c & 0x1f;
  } else if (between(c, 0xe0, 0xef)) {
    need = 3;
    r = c & 0x0f;
    if (c == 0xe0) lo = 0xa0;  // no overlong forms
    if (c == 0xed) hi = 0x9f;  // no surrogates
  } else if (between(c, 0xf0, 0xf4)) {
    need = 4;
    r = c & 0x07;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;  // nothing above U+10FFFF
  } else {
    // A continuation byte on its own, or a byte never found in UTF-8.
    return DecodedKey{Key{KeyKind::Rune, core::RuneError}, 1};
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i == in.size()) return complete ? DecodedKey{Key{KeyKind::Rune, core::RuneError}, i} : needMore();
    unsigned char b = p[i];
    if (!between(b, i == 1 ? lo : 0x80, i == 1 ? hi : 0xbf)) {
      // The sequence ends here; this byte is the start of the next key.
      return DecodedKey{Key{KeyKind::Rune, core::RuneError}, i};
    }
    r = r << 6 | (b & 0x3f);
  }
  // C1 control characters are no text.
  if (r < 0xa0) return keyOf(KeyKind::Ignore, need);
  return DecodedKey{Key{KeyKind::Rune, r}, need};
}

}  // namespace

DecodedKey DecodeKey(std::string_view in, bool complete) {
  if (in.empty()) return needMore();
  unsigned char c = in[0];
  if (c == ESC) return decodeEscape(in, complete);
  if (c < 0x20 || c == 0x7f) return decodeControl(in);
  if (c < 0x80) return DecodedKey{Key{KeyKind::Rune, c}, 1};
  return decodeUTF8(in, complete);
}

namespace {

// Bytes read from a terminal and not yet taken as keys. Only one terminal is
// read at a time; reading another (or the same descriptor number now naming
// another file) drops them.
struct PendingInput {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string bytes;
  std::size_t taken = 0;

  std::string_view view() const { return std::string_view(bytes).substr(taken); }
  void take(std::size_t n) {
    taken += n;
    if (taken == bytes.size()) {
      bytes.clear();
      taken = 0;
    } else if (taken > 65536 && taken * 2 > bytes.size()) {
      bytes.erase(0, taken);
      taken = 0;
    }
  }
};
PendingInput g_pending;

PendingInput& pendingFor(int fd) {
  struct stat st{};
  bool known = ::fstat(fd, &st) == 0;
  if (g_pending.fd != fd || !known || st.st_dev != g_pending.dev || st.st_ino != g_pending.ino) {
    g_pending = PendingInput{};
    g_pending.fd = fd;
    if (known) {
      g_pending.dev = st.st_dev;
      g_pending.ino = st.st_ino;
    }
  }
  return g_pending;
}

enum class Filled { Data, TimedOut, Closed, Resized, Interrupted, Failed };

// Waits up to timeoutMs (-1: no limit) for bytes and appends what is there.
Filled fill(int fd, int timeoutMs, bool watchSize, int& error) {
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {g_winch[0], POLLIN, 0}};
    nfds_t n = watchSize && g_watchingSize && g_winch[0] >= 0 ? 2 : 1;
    int r = ::poll(fds, n, timeoutMs);
    if (r < 0) {
      if (errno == EINTR) {
        if (InterruptCatcher::Interrupted()) return Filled::Interrupted;
        continue;
      }
      error = errno;
      return Filled::Failed;
    }
    if (r == 0) return Filled::TimedOut;
    if (n == 2 && (fds[1].revents & POLLIN)) {
      drainResizes();
      return Filled::Resized;
    }
    if (fds[0].revents & POLLNVAL) {
      error = EBADF;
      return Filled::Failed;
    }
    char buf[4096];
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got > 0) {
      g_pending.bytes.append(buf, std::size_t(got));
      return Filled::Data;
    }
    if (got == 0) return Filled::Closed;
    if (errno == EINTR) {
      if (InterruptCatcher::Interrupted()) return Filled::Interrupted;
      continue;
    }
    if (errno == EAGAIN) continue;
    if (errno == EIO) return Filled::Closed;  // the terminal hung up
    error = errno;
    return Filled::Failed;
  }
}

}  // namespace

KeyReader::KeyReader(int fd) : fd_(fd) { pendingFor(fd); }

core::Result<Key> KeyReader::Read() {
  PendingInput& p = g_pending;
  while (true) {
    int error = 0;
    if (!p.view().empty()) {
      auto d = DecodeKey(p.view(), false);
      if (d.size) {
        p.take(d.size);
        return d.key;
      }
      // The start of a key: wait for the rest (an escape sequence only
      // briefly, as a lone ESC is a key of its own).
      bool escape = static_cast<unsigned char>(p.view()[0]) == ESC;
      switch (fill(fd_, escape ? kEscapeWaitMs : -1, false, error)) {
        case Filled::Data:
          continue;
        case Filled::Interrupted:
          return ErrInterrupt();
        case Filled::Failed:
          return core::Errorf("read: %s", core::ErrnoText(error));
        default:
          d = DecodeKey(p.view(), true);
          p.take(d.size);
          return d.key;
      }
    }
    switch (fill(fd_, -1, true, error)) {
      case Filled::Data:
        continue;
      case Filled::Closed:
        return Key{KeyKind::EndOfInput, 0};
      case Filled::Resized:
        return Key{KeyKind::Resize, 0};
      case Filled::Interrupted:
        return ErrInterrupt();
      case Filled::Failed:
        return core::Errorf("read: %s", core::ErrnoText(error));
      case Filled::TimedOut:
        continue;
    }
  }
}

bool KeyReader::Ready() {
  if (!g_pending.view().empty()) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

core::Result<Key> ReadKey(int fd) { return KeyReader(fd).Read(); }

core::Result<std::string> ReadLine(int fd) {
  PendingInput& pending = pendingFor(fd);
  std::string line;
  bool any = false;
  while (true) {
    if (InterruptCatcher::Interrupted()) return ErrInterrupt();
    unsigned char c;
    if (!pending.view().empty()) {
      c = static_cast<unsigned char>(pending.view()[0]);
      pending.take(1);
    } else {
      ssize_t n = ::read(fd, &c, 1);
      if (n < 0) {
        if (errno == EINTR) {
          if (InterruptCatcher::Interrupted()) return ErrInterrupt();
          continue;
        }
        return core::Errorf("read: %s", core::ErrnoText(errno));
      }
      if (n == 0) {
        if (!any) return core::ErrEOF();
        break;
      }
    }
    any = true;
    if (c == '\n') break;
    line += char(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

// The length of the escape sequence at s[i] (a CSI to its final byte,
// anything else two bytes), within s.
std::size_t escapeLength(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size()) return s.size() - i;
  if (s[i + 1] != '[') return 2;
  std::size_t j = i + 2;
  while (j < s.size() && !between(s[j], 0x40, 0x7e)) ++j;
  return j < s.size() ? j + 1 - i : s.size() - i;
}

// Whether an escape sequence or a character cluster starts at s[k] (or k is
// the end of s): text laid out from there lands as it does in the whole.
bool unitStart(std::string_view s, std::size_t k) {
  std::size_t i = 0;
  while (i < k && i < s.size()) i += s[i] == '\x1b' ? escapeLength(s, i) : core::NextGrapheme(s, i).size;
  return i == k;
}

}  // namespace

std::size_t DisplayWidth(std::string_view s) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b') {
      i += escapeLength(s, i);
      continue;
    }
    auto g = core::NextGrapheme(s, i);
    w += std::size_t(g.width);
    i += g.size;
  }
  return w;
}

// ---------------------------------------------------------------------------
// Screen

Screen::Screen(int fd) : fd_(fd) { readSize(); }

void Screen::readSize() {
  winsize ws{};
  bool known = ::ioctl(fd_, TIOCGWINSZ, &ws) == 0;
  width_ = known && ws.ws_col > 0 ? ws.ws_col : 80;
  height_ = known && ws.ws_row > 0 ? ws.ws_row : 24;
}

void Screen::layOut(Line& line, std::size_t from, std::uint32_t startRow) const {
  const std::string& s = line.text;
  std::uint32_t row = startRow, col = 0;
  std::int32_t sgr = -1;
  std::size_t i = 0;
  if (from > 0) {
    // Go on from the character (or escape sequence) before the first byte
    // laid out again: laid out once more from where it was drawn, it lands
    // there again.
    i = from - 1;
    while (i > 0 && !line.cells[i].start) --i;
    row = line.cells[i].row;
    col = line.cells[i].col;
    sgr = line.cells[i].sgr;
  }
  line.cells.resize(i);
  line.cells.reserve(s.size() + 1);
  while (i < s.size()) {
    if (s[i] == '\x1b') {
      std::size_t n = escapeLength(s, i);
      Cell at{row, col, sgr, true, true};
      if (col >= width_) at = Cell{row + 1, 0, sgr, true, true};
      line.cells.push_back(at);
      at.cut = at.start = false;
      for (std::size_t k = 1; k < n; ++k) line.cells.push_back(at);
      // A colour set here is in effect until it is reset.
      if (n >= 3 && s[i + 1] == '[' && s[i + n - 1] == 'm') {
        std::string_view params = std::string_view(s).substr(i + 2, n - 3);
        sgr = params.empty() || params == "0" ? -1 : std::int32_t(i);
      }
      i += n;
      continue;
    }
    // A character cluster (an emoji sequence, a flag, a letter and its
    // marks) moves to the next row whole.
    auto g = core::NextGrapheme(s, i);
    int w = g.width;
    if (w > 0 && col + std::uint32_t(w) > width_) {
      ++row;
      col = 0;
    }
    Cell at{row, col, sgr, w > 0, true};
    if (col >= width_) at = Cell{row + 1, 0, sgr, w > 0, true};
    line.cells.push_back(at);
    at.cut = at.start = false;
    for (std::size_t k = 1; k < g.size; ++k) line.cells.push_back(at);
    col += std::uint32_t(w);
    i += g.size;
  }
  // A line that ends at the right margin is followed by a line end of its
  // own, so that the cursor is past it (and not left at the margin).
  line.full = col >= width_ && !s.empty();
  line.cells.push_back(line.full ? Cell{row + 1, 0, sgr, true, true} : Cell{row, col, sgr, true, true});
}

std::uint32_t Screen::firstVisibleRow() const { return maxRow_ >= height_ ? maxRow_ - (height_ - 1) : 0; }

std::size_t Screen::cutBefore(const Line& line, std::size_t byte) const {
  if (byte >= line.cells.size()) byte = line.cells.size() - 1;
  while (byte > 0 && !line.cells[byte].cut) --byte;
  return byte;
}

void Screen::moveTo(std::string& out, std::uint32_t row, std::uint32_t col) {
  if (row < row_) out += core::Sprintf("\x1b[%dA", row_ - row);
  if (row > row_) out += core::Sprintf("\x1b[%dB", row - row_);
  if (col != col_) {
    out += "\r";
    if (col > 0) out += core::Sprintf("\x1b[%dC", col);
  }
  row_ = row;
  col_ = col;
}

void Screen::writeFrom(std::string& out, std::size_t li, std::size_t byte) {
  for (std::size_t j = li; j < lines_.size(); ++j) {
    const Line& l = lines_[j];
    std::size_t from = j == li ? byte : 0;
    if (j > li) out += "\r\n";
    if (from < l.text.size()) {
      // The colour in effect where the writing starts.
      if (std::int32_t sgr = l.cells[from].sgr; sgr >= 0 && std::size_t(sgr) < from) {
        out.append(l.text, std::size_t(sgr), escapeLength(l.text, std::size_t(sgr)));
      }
      out.append(l.text, from, std::string::npos);
    }
    // What was drawn before on the rest of the row goes.
    if (l.full) {
      if (from < l.text.size()) out += "\r\n";
    } else {
      out += "\x1b[K";
    }
  }
  const Cell& end = lines_.back().cells.back();
  row_ = end.row;
  col_ = end.col;
  maxRow_ = std::max(maxRow_, row_);
}

void Screen::clearRowsBelow(std::string& out, std::uint32_t through) {
  // Row by row rather than to the end of the screen: a terminal may keep a
  // copy of a screen cleared from its top (tmux does).
  if (through <= row_) return;
  std::uint32_t row = row_, col = col_;
  for (std::uint32_t r = row_ + 1; r <= through; ++r) out += "\x1b[B\x1b[2K";
  row_ = through;
  moveTo(out, row, col);
  // moveTo writes the column only when it changed: CSI B kept it.
}

void Screen::Draw(const std::vector<std::string>& linesIn, std::size_t cursorLine, std::size_t cursorByte) {
  static const std::vector<std::string> kEmpty{""};
  const auto& next = linesIn.empty() ? kEmpty : linesIn;
  std::string out;
  const bool first = lines_.empty();
  const std::size_t had = lines_.size();
  const std::uint32_t oldEnd = first ? 0 : std::max(lines_.back().cells.back().row, row_);

  // The first line that differs from what is drawn, and where in it.
  std::size_t li = 0, byte = 0;
  if (!redrawAll_) {
    while (li < had && li < next.size() && lines_[li].text == next[li]) ++li;
  }
  const bool changed = redrawAll_ || li < had || li < next.size();
  if (changed) {
    if (redrawAll_ || first) {
      li = 0;
    } else if (li < had && li < next.size()) {
      const std::string& was = lines_[li].text;
      const std::string& now = next[li];
      std::size_t k = std::mismatch(was.begin(), was.end(), now.begin(), now.end()).first - was.begin();
      k = cutBefore(lines_[li], k);
      // A mark, or an emoji joined on, that makes one cluster with what comes
      // before is drawn with it.
      while (k > 0 && !unitStart(now, k)) k = cutBefore(lines_[li], k - 1);
      byte = k;
    } else {
      // Lines added or taken away: from the end of the last line kept.
      li = li - 1;
      byte = lines_[li].text.size();
    }
    // Lay out the new lines from there on.
    lines_.resize(next.size());
    for (std::size_t j = li; j < next.size(); ++j) {
      std::uint32_t startRow = j == 0 ? 0 : lines_[j - 1].cells.back().row + 1;
      bool keep = j == li && byte > 0 && !redrawAll_ && !first;
      lines_[j].text = next[j];
      layOut(lines_[j], keep ? byte : 0, startRow);
    }
    if (redrawAll_ || first) byte = 0;
    byte = std::min(byte, lines_[li].text.size());

    std::uint32_t visible = firstVisibleRow();
    const Cell& at = lines_[li].cells[byte];
    if (first) out += "\r";
    if (at.row >= visible) {
      moveTo(out, at.row, at.col);
    } else {
      // The change begins above the top of the terminal: what scrolled away
      // stays; the rows still shown are written again.
      moveTo(out, visible, 0);
      while (li < lines_.size() && lines_[li].cells.back().row < visible) ++li;
      if (li < lines_.size()) {
        const auto& cells = lines_[li].cells;
        auto it = std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.cut && c.row >= visible; });
        byte = std::size_t(it - cells.begin());
        while (row_ < it->row) {
          out += "\x1b[2K\r\n";
          ++row_;
          col_ = 0;
        }
        moveTo(out, it->row, it->col);
      }
    }
    if (li < lines_.size()) {
      writeFrom(out, li, byte);
      below_ = false;
    } else {
      // All that is left of the block is above the top of the terminal: the
      // cursor stays on the first row shown, cleared.
      out += "\x1b[2K";
      below_ = true;
    }
    clearRowsBelow(out, oldEnd);
    redrawAll_ = false;
  }

  // The cursor.
  cursorLine = std::min(cursorLine, lines_.size() - 1);
  const Line& cl = lines_[cursorLine];
  const Cell& target = cl.cells[cutBefore(cl, cursorByte)];
  std::uint32_t visible = firstVisibleRow();
  if (target.row < visible || below_) {
    moveTo(out, visible, 0);
  } else {
    moveTo(out, target.row, target.col);
  }
  cursorLine_ = cursorLine;
  cursorByte_ = cursorByte;
  if (!out.empty()) (void)core::WriteAll(fd_, out);
}

void Screen::Finish(const std::vector<std::string>& lines) {
  std::size_t last = lines.empty() ? 0 : lines.size() - 1;
  Draw(lines, last, lines.empty() ? 0 : lines[last].size());
  if (!lines_.back().full && !below_) (void)core::WriteAll(fd_, "\r\n");
  lines_.clear();
  row_ = col_ = maxRow_ = 0;
  redrawAll_ = below_ = false;
  if (hidden_) ShowCursor();
}

void Screen::Resized() {
  readSize();
  if (lines_.empty()) return;
  // The terminal rewrapped the block for its new width and kept the cursor
  // at the same character: lay the block out the same way to know where
  // the cursor is now.
  for (std::size_t j = 0; j < lines_.size(); ++j) {
    layOut(lines_[j], 0, j == 0 ? 0 : lines_[j - 1].cells.back().row + 1);
  }
  const Line& cl = lines_[std::min(cursorLine_, lines_.size() - 1)];
  const Cell& at = cl.cells[cutBefore(cl, cursorByte_)];
  row_ = at.row;
  col_ = at.col;
  // At most the end of the block is at the bottom of the terminal.
  maxRow_ = std::max(row_, lines_.back().cells.back().row);
  redrawAll_ = true;
}

void Screen::HideCursor() {
  (void)core::WriteAll(fd_, "\x1b[?25l");
  hidden_ = true;
}

void Screen::ShowCursor() {
  (void)core::WriteAll(fd_, "\x1b[?25h");
  hidden_ = false;
}

}  // namespace kov::prompt
