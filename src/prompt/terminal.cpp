#include "prompt/terminal.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utf8proc.h>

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
  if (sig == SIGTSTP) {
    // Stop with the terminal as the user's shell expects it; when
    // continued, take the prompt's mode back.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    unblock(SIGTSTP);
    raise(SIGTSTP);
    installHandler(SIGTSTP);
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

}  // namespace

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
  active_ = true;
}

TermMode::~TermMode() {
  if (!active_) return;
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

// Reads one byte; 0 at the end of input, -1 on error.
int readByte(int fd, unsigned char& c) {
  while (true) {
    ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return 1;
    if (n == 0) return 0;
    if (errno == EINTR) {
      if (InterruptCatcher::Interrupted()) return -2;
      continue;
    }
    return -1;
  }
}

// Whether another byte arrives soon (the rest of an escape sequence).
bool byteWaiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 30) > 0;
}

}  // namespace

core::Result<Key> ReadKey(int fd) {
  unsigned char c;
  int r = readByte(fd, c);
  if (r == 0) return Key{KeyKind::EndOfInput, 0};
  if (r == -2) return ErrInterrupt();
  if (r < 0) return core::Errorf("read: %s", core::ErrnoText(errno));
  switch (c) {
    case '\r':
    case '\n':
      return Key{KeyKind::Enter, 0};
    case 0x7f:
    case 0x08:
      return Key{KeyKind::Backspace, 0};
    case 0x03:
      return Key{KeyKind::Interrupt, 0};
    case 0x04:
      return Key{KeyKind::EndOfInput, 0};
    case '\t':
      return Key{KeyKind::Tab, 0};
    case 0x01:
      return Key{KeyKind::Home, 0};
    case 0x05:
      return Key{KeyKind::End, 0};
    case 0x02:
      return Key{KeyKind::Left, 0};
    case 0x06:
      return Key{KeyKind::Right, 0};
    case 0x10:
      return Key{KeyKind::Up, 0};
    case 0x0e:
      return Key{KeyKind::Down, 0};
    case 0x15:
      return Key{KeyKind::ClearLine, 0};
    default:
      break;
  }
  if (c == 0x1b) {
    if (!byteWaiting(fd)) return Key{KeyKind::Escape, 0};
    unsigned char b;
    if (readByte(fd, b) != 1) return Key{KeyKind::Escape, 0};
    if (b != '[' && b != 'O') return Key{KeyKind::Ignore, 0};
    std::string params;
    unsigned char f = 0;
    while (true) {
      if (readByte(fd, f) != 1) return Key{KeyKind::Ignore, 0};
      if (f >= 0x40 && f <= 0x7e) break;
      params += char(f);
      if (params.size() > 16) return Key{KeyKind::Ignore, 0};
    }
    switch (f) {
      case 'A':
        return Key{KeyKind::Up, 0};
      case 'B':
        return Key{KeyKind::Down, 0};
      case 'C':
        return Key{KeyKind::Right, 0};
      case 'D':
        return Key{KeyKind::Left, 0};
      case 'H':
        return Key{KeyKind::Home, 0};
      case 'F':
        return Key{KeyKind::End, 0};
      case '~':
        if (params == "3") return Key{KeyKind::Delete, 0};
        if (params == "1" || params == "7") return Key{KeyKind::Home, 0};
        if (params == "4" || params == "8") return Key{KeyKind::End, 0};
        return Key{KeyKind::Ignore, 0};
      default:
        return Key{KeyKind::Ignore, 0};
    }
  }
  if (c < 0x20) return Key{KeyKind::Ignore, 0};
  // A UTF-8 sequence: read its continuation bytes.
  std::string bytes(1, char(c));
  std::size_t need = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
  while (bytes.size() < need) {
    unsigned char cont;
    if (readByte(fd, cont) != 1) break;
    bytes += char(cont);
  }
  auto d = core::DecodeRune(bytes);
  return Key{KeyKind::Rune, d.rune};
}

core::Result<std::string> ReadLine(int fd) {
  std::string line;
  bool any = false;
  while (true) {
    if (InterruptCatcher::Interrupted()) return ErrInterrupt();
    unsigned char c;
    int r = readByte(fd, c);
    if (r == -2) return ErrInterrupt();
    if (r < 0) return core::Errorf("read: %s", core::ErrnoText(errno));
    if (r == 0) {
      if (!any) return core::ErrEOF();
      break;
    }
    any = true;
    if (c == '\n') break;
    line += char(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::size_t DisplayWidth(std::string_view s) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7e)) ++i;
      ++i;
      continue;
    }
    auto d = core::DecodeRune(s, i);
    if (d.size == 0) break;
    int cw = utf8proc_charwidth(utf8proc_int32_t(d.rune));
    if (cw > 0) w += std::size_t(cw);
    i += d.size;
  }
  return w;
}

Screen::Screen(int fd) : fd_(fd) {
  winsize ws{};
  width_ = (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) ? ws.ws_col : 80;
}

std::size_t Screen::rows(std::string_view line) const {
  std::size_t w = DisplayWidth(line);
  return w == 0 ? 1 : (w - 1) / width_ + 1;
}

void Screen::Draw(const std::vector<std::string>& lines, std::size_t cursorLine, std::size_t cursorCol) {
  std::string s;
  if (cursorRow_ > 0) s += core::Sprintf("\x1b[%dA", cursorRow_);
  s += "\r\x1b[J";
  std::size_t total = 0, targetRow = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) s += "\r\n";
    s += lines[i];
    if (i < cursorLine) targetRow += rows(lines[i]);
    total += rows(lines[i]);
  }
  targetRow += cursorCol / width_;
  std::size_t targetCol = cursorCol % width_;
  std::size_t endRow = total ? total - 1 : 0;
  if (targetRow > endRow) targetRow = endRow;
  if (endRow > targetRow) s += core::Sprintf("\x1b[%dA", endRow - targetRow);
  s += "\r";
  if (targetCol > 0) s += core::Sprintf("\x1b[%dC", targetCol);
  cursorRow_ = targetRow;
  (void)core::WriteAll(fd_, s);
}

void Screen::Finish(const std::vector<std::string>& lines) {
  std::size_t last = lines.empty() ? 0 : lines.size() - 1;
  Draw(lines, last, lines.empty() ? 0 : DisplayWidth(lines[last]));
  (void)core::WriteAll(fd_, "\r\n");
  cursorRow_ = 0;
  if (hidden_) ShowCursor();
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
