/*
 * Starts a child process and collects its output. The child's environment is the current one,
 * minus `unsetEnv`, plus `extraEnv`. The child gets a process group of its own and pipes for all
 * three standard streams, and is found by path or by a PATH search. The parent polls in one loop:
 * it feeds `input` and drains both outputs until both close or the deadline passes. It then reaps
 * the child with wait4 for the exit status and peak memory. `RunKov` and `Git` build their
 * argument lists and call `Run`.
 */
#include "support/run.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

extern char** environ;

namespace kov::testing {

// KOV_BINARY has to be defined when this file is compiled.
std::string KovBinary() { return KOV_BINARY; }

RunResult Run(const std::vector<std::string>& argv, const RunOptions& opts) {
  RunResult res;
  std::map<std::string, std::string> env;
  for (char** e = ::environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    // Entries without '=' are dropped; the map keeps each name once, so a later duplicate
    // overwrites an earlier one.
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Names are removed before extras are applied, so a name both unset and given in `extraEnv` ends
  // up set.
  for (const auto& n : opts.unsetEnv) env.erase(n);
  for (const auto& kv : opts.extraEnv) {
    auto eq = kv.find('=');
    // An extra entry without '=' sets the variable to the empty string.
    env[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
  }
  std::vector<std::string> envStrings;
  for (auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // execve takes non-const char pointers, hence the copy of the const arguments.
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);

  int in[2], out[2], err[2];
  // With O_CLOEXEC every pipe end closes in the executed program. Copies made by dup2 do not
  // inherit the flag, so only descriptors 0, 1 and 2 reach it.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return res;
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own lets the time-out kill the child and everything it started with one
    // `kill(-pid, ...)`.
    setpgid(0, 0);
    if (opts.inputFromDevNull) {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
    } else {
      dup2(in[0], 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(127);
    // execve returns only on failure. A name containing '/' skips the PATH search below and exits
    // with 127.
    execve(args[0], args.data(), envp.data());
    // Not a path: look it up on the child's PATH.
    std::string path = env.count("PATH") ? env["PATH"] : "/usr/bin:/bin";
    std::size_t start = 0;
    // Each colon-separated PATH entry is tried in order; `start <= path.size()` keeps an empty
    // last entry after a trailing colon.
    while (std::strchr(args[0], '/') == nullptr && start <= path.size()) {
      std::size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      std::string cand = path.substr(start, end - start) + "/" + args[0];
      execve(cand.c_str(), args.data(), envp.data());
      start = end + 1;
    }
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Without this, writing input to a child that exited without reading it would kill the test
  // process by SIGPIPE; write fails with EPIPE instead. The setting stays for the whole process.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  // With no input, standard input is closed at once, so the child reads end of file and does not
  // wait.
  if (opts.input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + opts.timeout;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({out[0], POLLIN, 0});
    if (errOpen) fds.push_back({err[0], POLLIN, 0});
    if (in[1] >= 0) fds.push_back({in[1], POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      res.timedOut = true;
      // The child is killed, so WIFEXITED is false below and `exitCode` stays -1.
      kill(-pid, SIGKILL);
      break;
    }
    // The wait is capped at one second, so the deadline is checked again at least that often.
    int n = poll(fds.data(), fds.size(), int(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) break;
    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == in[1]) {
        // A partial write only advances `written`; the pipe closes once all input is sent or a
        // write fails.
        ssize_t w = write(in[1], opts.input.data() + written, opts.input.size() - written);
        if (w > 0) written += std::size_t(w);
        if (w < 0 || written == opts.input.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(p.fd, buf, sizeof buf);
      // End of file or a read error stops polling that stream; the loop ends when both outputs are
      // closed.
      if (r <= 0) {
        if (p.fd == out[0]) outOpen = false;
        else errOpen = false;
        continue;
      }
      (p.fd == out[0] ? res.out : res.err).append(buf, std::size_t(r));
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  struct rusage ru {};
  // wait4 blocks until the child has exited and also reports its peak resident size, in KiB on
  // Linux.
  wait4(pid, &status, 0, &ru);
  if (WIFEXITED(status)) res.exitCode = WEXITSTATUS(status);
  res.maxRSSKiB = ru.ru_maxrss;
  return res;
}

RunResult RunKov(const std::vector<std::string>& args, const RunOptions& opts) {
  std::vector<std::string> argv{KovBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, opts);
}

RunResult Git(std::vector<std::string> args) {
  args.insert(args.begin(), "git");
  auto r = Run(args);
  // A kill or time-out leaves `exitCode` at -1 and so throws too.
  if (r.exitCode != 0) throw std::runtime_error("git failed: " + r.err);
  return r;
}

}  // namespace kov::testing
