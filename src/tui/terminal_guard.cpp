// The terminal UI's guard over the terminal's mode.
#include "tui/terminal_guard.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "process/process.hpp"
#include "prompt/terminal.hpp"

namespace kov::tui {

namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

volatile sig_atomic_t g_haveMode = 0;
volatile sig_atomic_t g_showCursor = 0;
termios g_saved{};
termios g_quiet{};
struct sigaction g_old[NSIG];

void restore() {
  if (g_haveMode) ::tcsetattr(0, TCSANOW, &g_saved);
  if (g_showCursor) {
    static const char show[] = "\x1b[?25h";
    ssize_t n = ::write(1, show, sizeof show - 1);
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
  restore();
  if (sig == SIGTSTP) {
    // Stopped with the terminal as the shell expects it; continued, quiet
    // again.
    prompt::StopUntilContinued(onSignal);
    if (g_haveMode) ::tcsetattr(0, TCSANOW, &g_quiet);
    errno = savedErrno;
    return;
  }
  // Then the signal takes its course as it would have without the UI.
  sigaction(sig, &g_old[sig], nullptr);
  unblock(sig);
  raise(sig);
  errno = savedErrno;
}

// A child that shares the terminal gets it as the user had it.
void handOver(bool lent) {
  if (g_haveMode) ::tcsetattr(0, TCSANOW, lent ? &g_saved : &g_quiet);
}

}  // namespace

TerminalGuard::TerminalGuard() {
  g_haveMode = ::isatty(0) == 1 && ::tcgetattr(0, &g_saved) == 0;
  g_showCursor = ::isatty(1) == 1;
  for (int sig : kSignals) {
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, &g_old[sig]);
    // A signal the caller chose to ignore stays ignored.
    if (g_old[sig].sa_handler == SIG_IGN) sigaction(sig, &g_old[sig], nullptr);
  }
  if (g_haveMode) {
    // No echo and no line editing by the terminal: keys typed while an
    // action runs wait unseen for the next question.
    g_quiet = g_saved;
    g_quiet.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON);
    g_quiet.c_cc[VMIN] = 1;
    g_quiet.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &g_quiet);
    previousHandOver_ = process::TerminalHandOver;
    process::TerminalHandOver = &handOver;
  }
}

TerminalGuard::~TerminalGuard() {
  if (g_haveMode) process::TerminalHandOver = previousHandOver_;
  for (int sig : kSignals) sigaction(sig, &g_old[sig], nullptr);
  restore();
  g_haveMode = 0;
  g_showCursor = 0;
}

}  // namespace kov::tui
