// SIGINT turned into the cancellation of a context: the handler only writes
// a byte to a pipe; a watcher thread reads it and cancels. Closing the pipe
// ends the watcher.
#include "process/interrupt_scope.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kov::process {

namespace {

// The pipe of the innermost scope.
volatile sig_atomic_t g_writeEnd = -1;

void onInterrupt(int) {
  int savedErrno = errno;
  if (g_writeEnd >= 0) {
    char b = 'i';
    ssize_t n = ::write(g_writeEnd, &b, 1);
    (void)n;
  }
  errno = savedErrno;
}

}  // namespace

InterruptScope::InterruptScope(core::Context ctx) : ctx_(std::move(ctx)) {
  if (::pipe2(pipe_, O_CLOEXEC) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return;  // the interrupt key keeps its usual meaning
  }
  // A full pipe drops the byte: one is enough.
  ::fcntl(pipe_[1], F_SETFL, ::fcntl(pipe_[1], F_GETFL) | O_NONBLOCK);
  watcher_ = std::thread([this] {
    for (;;) {
      char b = 0;
      ssize_t n = ::read(pipe_[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mu_);
      interrupted_.store(true);
      ctx_.Cancel();
    }
  });
  struct sigaction sa{};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  installed_ = ::sigaction(SIGINT, &sa, &previous_) == 0;
  // An interrupt the program was told to ignore stays ignored.
  if (installed_ && previous_.sa_handler == SIG_IGN) {
    ::sigaction(SIGINT, &previous_, nullptr);
    installed_ = false;
  }
  if (installed_) {
    previousWriteEnd_ = g_writeEnd;
    g_writeEnd = pipe_[1];
  }
}

InterruptScope::~InterruptScope() {
  if (installed_) {
    g_writeEnd = previousWriteEnd_;
    ::sigaction(SIGINT, &previous_, nullptr);
  }
  // Closing the write end ends the watcher's read.
  if (pipe_[1] >= 0) ::close(pipe_[1]);
  if (watcher_.joinable()) watcher_.join();
  if (pipe_[0] >= 0) ::close(pipe_[0]);
}

void InterruptScope::Rearm(core::Context ctx) {
  std::lock_guard<std::mutex> lock(mu_);
  ctx_ = std::move(ctx);
  interrupted_.store(false);
}

}  // namespace kov::process
