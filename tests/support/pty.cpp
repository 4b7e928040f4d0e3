/*
 * Gives a test a pseudo-terminal (80x24) on which to run a program, type keys into it and read
 * what it prints. Output collects in out_. readUntil moves consumed_ past each match, so each wait
 * looks only at newer output, while readFor reads for a fixed time and marks everything consumed.
 * SpawnOnPty starts a child whose standard streams and controlling terminal are the slave side,
 * and WaitChild reaps it with a deadline.
 */
#include "support/pty.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "core/fs.hpp"

extern char** environ;

namespace kov::testing {

Pty::Pty() {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 24;
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  // Close-on-exec keeps both descriptors out of the spawned program; the child keeps the slave
  // only through dup2 onto 0-2, which clears the flag on the copies.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty() {
  closeSlave();
  if (master_ >= 0) ::close(master_);
}

void Pty::closeSlave() {
  // Closing the parent's copy lets reads on the master see the end once the child's copies close.
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

void Pty::write(std::string_view keys) { (void)core::WriteAll(master_, keys); }

bool Pty::readSome(std::chrono::milliseconds timeout) {
  pollfd p{master_, POLLIN, 0};
  int r = ::poll(&p, 1, int(timeout.count()));
  if (r <= 0) return false;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  // Zero or an error, such as the failure Linux gives once every slave copy is closed, is treated
  // as no data.
  if (n <= 0) return false;
  out_.append(buf, std::size_t(n));
  return true;
}

std::string Pty::readUntil(std::string_view needle, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Searching from consumed_ keeps output already matched by an earlier wait from satisfying
    // this one; the whole buffer is still returned.
    auto pos = out_.find(needle, consumed_);
    if (pos != std::string::npos) {
      consumed_ = pos + needle.size();
      return out_;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out_;
    if (!readSome(left)) {
      // Closed or timed out: one last check happens above.
      if (std::chrono::steady_clock::now() >= deadline) return out_;
      pollfd p{master_, POLLIN, 0};
      // A hangup or error on the master ends the wait early; otherwise the loop retries until the
      // deadline.
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) return out_;
    }
  }
}

std::string Pty::readFor(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readSome(left)) break;
  }
  consumed_ = out_.size();
  return out_;
}

pid_t SpawnOnPty(Pty& pty, const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  // The environment is built before fork, so the child only makes system calls before execve; an
  // extraEnv entry such as TERM=dumb replaces the inherited variable of the same name.
  std::vector<std::string> env;
  for (char** e = ::environ; *e; ++e) {
    std::string kv(*e);
    bool replaced = false;
    for (const auto& x : extraEnv) {
      if (kv.substr(0, kv.find('=')) == x.substr(0, x.find('='))) replaced = true;
    }
    if (!replaced) env.push_back(kv);
  }
  for (const auto& x : extraEnv) env.push_back(x);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, which lets TIOCSCTTY make the slave its
    // controlling terminal.
    setsid();
    int s = pty.slave();
    ioctl(s, TIOCSCTTY, 0);
    dup2(s, 0);
    dup2(s, 1);
    dup2(s, 2);
    execve(cargs[0], cargs.data(), cenv.data());
    _exit(127);
  }
  return pid;
}

// Polls every 5 ms; returns the exit code, 128 plus the signal number for a killed child, or -1
// after killing and reaping a child that outlived the timeout.
int WaitChild(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (true) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace kov::testing
