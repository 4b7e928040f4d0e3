/*
 * Runs child programs through posix_spawn with a rebuilt environment. RunCommand looks the program
 * up and spawns it, in its own process group unless interactive, with pipes for its streams. It
 * then polls in short slices to feed input and collect output until the pipes close, the context
 * ends or the output limit is passed; in the last two cases it kills the child or its group. It
 * finally reaps the child into an Output. Start runs a Runner on a detached thread and shares the
 * result through a State guarded by a mutex and a condition variable.
 */
#include "process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"

extern char** environ;

namespace kov::process {

std::string ExitError::Error() const {
  // A positive signal reads as "signal: " and strsignal's text in lower case, or "signal N" when
  // strsignal gives null; otherwise the exit code is shown.
  if (signal_ > 0) {
    const char* name = ::strsignal(signal_);
    return "signal: " + core::ToLower(name ? name : ("signal " + std::to_string(signal_)));
  }
  return "exit status " + std::to_string(code_);
}

std::string ExecError::Error() const { return "exec: " + core::Quote(name_) + ": " + cause_.what(); }

std::string OutputLimitError::Error() const {
  // A limit of 32<<20 is an exact multiple of 1 MiB and reads "32 MiB"; a limit of 1000 reads
  // "1000 bytes".
  std::string size = limit_ % (1 << 20) == 0 ? std::to_string(limit_ >> 20) + " MiB" : std::to_string(limit_) + " bytes";
  return "exec: " + core::Quote(name_) + ": output exceeds " + size;
}

const core::Error& ErrNotFound() {
  static const core::Error e = core::NewError("executable file not found in $PATH");
  return e;
}

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st{};
  // Directories are refused first, because access with X_OK accepts a searchable directory.
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

// Inherited variables come first, minus those named in unsetEnv or set again in cmd.env. Then come
// the cmd.env entries whose name appears nowhere later in cmd.env. Example: env {"A=1","A=2"}
// drops any inherited A and adds only "A=2".
std::vector<std::string> buildEnv(const Command& cmd) {
  std::vector<std::string> out;
  auto nameOf = [](const std::string& kv) { return kv.substr(0, kv.find('=')); };
  auto dropped = [&](const std::string& name) {
    for (const auto& u : cmd.unsetEnv) {
      if (u == name) return true;
    }
    for (const auto& e : cmd.env) {
      if (nameOf(e) == name) return true;
    }
    return false;
  };
  for (char** e = ::environ; e && *e; ++e) {
    std::string kv(*e);
    if (!dropped(nameOf(kv))) out.push_back(std::move(kv));
  }
  // A later extra entry of the same name wins over an earlier one.
  for (std::size_t i = 0; i < cmd.env.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < cmd.env.size(); ++j) {
      if (nameOf(cmd.env[j]) == nameOf(cmd.env[i])) later = true;
    }
    if (!later) out.push_back(cmd.env[i]);
  }
  return out;
}

// Blocks SIGPIPE on the calling thread while a child's input is written, so
// a child that exits without reading does not end this process; a SIGPIPE
// raised meanwhile is consumed.
class SigpipeGuard {
 public:
  // wasPending_ records whether a SIGPIPE was already pending before the block, so the destructor
  // only consumes signals raised while the guard lived.
  SigpipeGuard() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_);
  }
  ~SigpipeGuard() {
    if (!wasPending_) {
      struct timespec zero{};
      // A zero timeout makes sigtimedwait return at once, so pending SIGPIPEs are drained before
      // the old mask comes back and none is delivered then.
      while (sigtimedwait(&pipeSet_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipeSet_{}, old_{};
  bool wasPending_ = false;
};

// Resetting to -1 makes a later close of the same variable do nothing, which the many closeFd
// calls on one descriptor rely on.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

constexpr int kPollSliceMs = 25;

// The wait is the 25 ms slice, shortened to the milliseconds left before the deadline plus one and
// never below zero. Example: 7 ms left gives 8; a passed deadline gives 0.
int pollTimeout(const core::Context& ctx) {
  int ms = kPollSliceMs;
  if (auto rem = ctx.Remaining()) {
    auto left = rem->Milliseconds() + 1;
    if (left < ms) ms = left < 0 ? 0 : static_cast<int>(left);
  }
  return ms;
}

struct Spawned {
  pid_t pid = -1;
  // The parent's ends: the write end of the child's input and the read ends of its output. Each is
  // -1 when not opened, for example when interactive, without stdin data, or with combined output.
  int in = -1, out = -1, err = -1;  // our ends
  core::Error error;
};

Spawned spawn(const Command& cmd, const std::string& path) {
  Spawned s;
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  // Closes every pipe end opened so far and records the failing step and errno in s, whose pid
  // stays -1.
  auto fail = [&](const char* op, int e) {
    for (int* p : {inPipe, outPipe, errPipe}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
    s.error = core::NewError(core::PathError(op, path, e));
    return s;
  };
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  if (!cmd.interactive) {
    // Without stdin data the child reads /dev/null and no input pipe exists, so s.in stays -1.
    if (cmd.stdinData) {
      if (::pipe2(inPipe, O_CLOEXEC) != 0) return fail("pipe", errno);
    } else {
      inPipe[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (inPipe[0] < 0) return fail("open", errno);
    }
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return fail("pipe", errno);
    if (!cmd.combineOutput && ::pipe2(errPipe, O_CLOEXEC) != 0) return fail("pipe", errno);
  }
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  // The child starts with an empty signal mask and default dispositions for the listed signals, so
  // the block set by SigpipeGuard and any ignored disposition here do not carry over.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  if (!cmd.interactive) {
    // Its own process group, so a deadline ends the child and everything
    // it started.
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child lead a new group whose id is its pid, which kill(-pid) targets
    // later.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, cmd.combineOutput ? outPipe[1] : errPipe[1], 2);
  }
  posix_spawnattr_setflags(&attr, flags);
  if (!cmd.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, cmd.dir.c_str());

  std::vector<std::string> envStrings = buildEnv(cmd);
  std::vector<char*> envp, argv;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawn takes non-const char pointers, so argv is copied; envStrings and args must live
  // until the call returns.
  std::vector<std::string> args = cmd.argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int rc = ::posix_spawn(&s.pid, path.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    s.pid = -1;
    // posix_spawn reports a missing working directory as ENOENT, just like a missing program; the
    // directory check reports chdir as the failed step instead.
    if (!cmd.dir.empty() && rc == ENOENT && !core::FileExists(cmd.dir)) {
      return fail("chdir", rc);
    }
    return fail("fork/exec", rc);
  }
  closeFd(inPipe[0]);
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  s.in = inPipe[1];
  s.out = outPipe[0];
  s.err = errPipe[0];
  // A non-blocking input lets each write take only what fits in the pipe, so a child that stops
  // reading cannot stall the loop.
  if (s.in >= 0) ::fcntl(s.in, F_SETFL, ::fcntl(s.in, F_GETFL) | O_NONBLOCK);
  return s;
}

}  // namespace

core::Result<std::string> LookPath(const std::string& name) {
  // A name with a slash is used as it is; starting it reports what is wrong.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  for (const auto& dir : core::Split(path ? path : "", ":")) {
    // Relative entries (and the empty one, meaning ".") are skipped: a
    // command named by the user's PATH must not come from the directory the
    // program happens to run in.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return core::MakeError<ExecError>(name, ErrNotFound());
}

Output RunCommand(const core::Context& ctx, const Command& cmd) {
  Output res;
  if (cmd.argv.empty()) {
    res.Err = core::NewError("exec: no command");
    return res;
  }
  if (auto err = ctx.Err()) {
    res.Err = err;
    return res;
  }
  auto path = LookPath(cmd.argv[0]);
  if (!path) {
    res.Err = path.err();
    return res;
  }
  // Created before spawning and kept until return, so every write to the child's input happens
  // with SIGPIPE blocked.
  SigpipeGuard guard;
  struct Lent {
    bool on;
    // The terminal is handed over only for interactive children and only when a hook is installed;
    // the destructor takes it back on every return path.
    explicit Lent(bool interactive) : on(interactive && TerminalHandOver) {
      if (on) TerminalHandOver(true);
    }
    ~Lent() {
      if (on) TerminalHandOver(false);
    }
  } lent(cmd.interactive);
  Spawned s = spawn(cmd, *path);
  if (s.error) {
    res.Err = s.error;
    return res;
  }

  core::Error ctxErr;
  bool overLimit = false;
  // Interactive children share this process's group, so only the child is killed; others are
  // killed with their whole group through the negative pid.
  auto killChild = [&] {
    if (cmd.interactive) {
      ::kill(s.pid, SIGKILL);
    } else {
      ::kill(-s.pid, SIGKILL);
    }
  };

  std::size_t written = 0;
  const std::string input = cmd.stdinData.value_or("");
  // Empty input closes the write end at once, so the child sees end of input immediately.
  if (s.in >= 0 && input.empty()) closeFd(s.in);
  int status = 0;
  bool exited = false;
  while (s.out >= 0 || s.err >= 0 || s.in >= 0) {
    if ((ctxErr = ctx.Err())) break;
    if (!exited && ::waitpid(s.pid, &status, WNOHANG) == s.pid) {
      // The child is gone; what it wrote is in the pipes. Something it
      // left running (a credential cache daemon, say) may hold them open:
      // read what is there and stop, leaving it alone.
      exited = true;
      closeFd(s.in);
    }
    pollfd fds[3];
    int n = 0;
    if (s.out >= 0) fds[n++] = {s.out, POLLIN, 0};
    if (s.err >= 0) fds[n++] = {s.err, POLLIN, 0};
    if (s.in >= 0) fds[n++] = {s.in, POLLOUT, 0};
    if (n == 0) break;
    int r = ::poll(fds, static_cast<nfds_t>(n), pollTimeout(ctx));
    if (r < 0 && errno != EINTR) break;
    // A poll time-out after the child exited means the pipes held nothing more, which ends the
    // loop even when a descendant keeps them open.
    if (r == 0 && exited) break;
    for (int i = 0; i < n && r > 0; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == s.in) {
        ssize_t w = ::write(s.in, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A write error other than EAGAIN or EINTR, such as EPIPE with SIGPIPE blocked, or a
        // complete write closes the input.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) closeFd(s.in);
        continue;
      }
      char buf[65536];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      bool isOut = fds[i].fd == s.out;
      // Zero is end of file; a read error other than EAGAIN or EINTR closes that stream the same
      // way.
      if (got <= 0) {
        closeFd(isOut ? s.out : s.err);
        continue;
      }
      // Both streams are counted together before appending, so kept output never exceeds
      // maxOutput. Example: with maxOutput 100 and 90 bytes kept, a 20-byte read sets overLimit.
      if (res.Stdout.size() + res.Stderr.size() + static_cast<std::size_t>(got) > cmd.maxOutput) {
        overLimit = true;
        break;
      }
      (isOut ? res.Stdout : res.Stderr).append(buf, static_cast<std::size_t>(got));
    }
    if (overLimit) break;
  }
  // A child already reaped is not signalled again.
  if ((ctxErr || overLimit) && !exited) killChild();
  closeFd(s.in);
  closeFd(s.out);
  closeFd(s.err);

  while (!exited) {
    // After a kill the wait blocks. Otherwise it checks every 5 ms and rechecks the context, so a
    // deadline reached now still kills the child.
    pid_t w = ::waitpid(s.pid, &status, ctxErr || overLimit ? 0 : WNOHANG);
    if (w == s.pid) break;
    if (w < 0 && errno != EINTR) {
      res.Err = core::NewError("wait: " + core::ErrnoText(errno));
      return res;
    }
    if (w == 0) {
      if ((ctxErr = ctx.Err())) {
        killChild();
        continue;
      }
      struct timespec ts{0, 5 * 1000 * 1000};
      ::nanosleep(&ts, nullptr);
    }
  }
  if (overLimit) {
    // What was read is not kept: the caller gets the failure, not a piece
    // of an answer nobody can use.
    std::string().swap(res.Stdout);
    std::string().swap(res.Stderr);
    // A child that exited normally keeps its exit code.
    if (WIFEXITED(status)) res.ExitCode = WEXITSTATUS(status);
    // Names the program by its last path component: "/usr/bin/tea" gives "tea", and a bare name
    // stays whole because npos plus one is zero.
    std::string name = cmd.argv[0].substr(cmd.argv[0].rfind('/') + 1);
    res.Err = core::MakeError<OutputLimitError>(name, cmd.maxOutput);
    return res;
  }
  // A child that finished before the context ended has its own result.
  if (exited) ctxErr = nullptr;
  if (WIFEXITED(status)) {
    res.ExitCode = WEXITSTATUS(status);
    // Passing ctxErr as the cause lets callers tell a deadline kill from an ordinary failure
    // through Unwrap.
    if (res.ExitCode != 0) res.Err = core::MakeError<ExitError>(res.ExitCode, 0, ctxErr);
  } else if (WIFSIGNALED(status)) {
    // ExitCode stays -1 for a child that died of a signal.
    res.Err = core::MakeError<ExitError>(-1, WTERMSIG(status), ctxErr);
  }
  // A context error without an exit failure is still reported as the run's error.
  if (ctxErr && !res.Err) res.Err = ctxErr;
  return res;
}

// Shared by the Running handle and the worker thread. done and out are written under mu and waited
// on through cv, and ctx is the context Cancel ends.
struct Running::State {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Output out;
  core::Context ctx;
};

bool Running::WaitFor(core::Duration d) {
  std::unique_lock<std::mutex> lk(s_->mu);
  // Returns false on time-out; the predicate guards against spurious wake-ups.
  return s_->cv.wait_for(lk, d.chrono(), [&] { return s_->done; });
}

Output Running::Wait() {
  std::unique_lock<std::mutex> lk(s_->mu);
  s_->cv.wait(lk, [&] { return s_->done; });
  // Returns a copy, so later calls to Wait return the same output.
  return s_->out;
}

void Running::Cancel() { s_->ctx.Cancel(); }

Running Start(const core::Context& ctx, Command cmd, Runner runner) {
  auto state = std::make_shared<Running::State>();
  // The run gets a context derived with WithCancel, so Cancel on the handle acts on that context
  // rather than on ctx itself.
  state->ctx = ctx.WithCancel();
  if (!runner) runner = &RunCommand;
  // The thread holds state through a shared pointer, so dropping the Running handle leaves state
  // alive until the thread ends; cmd is moved into the thread.
  std::thread([state, runner, cmd = std::move(cmd)] {
    Output out = runner(state->ctx, cmd);
    {
      std::lock_guard<std::mutex> lk(state->mu);
      state->out = std::move(out);
      state->done = true;
    }
    // Notifies after the lock is released, waking every Wait and WaitFor at once.
    state->cv.notify_all();
  }).detach();
  return Running(state);
}

}  // namespace kov::process
