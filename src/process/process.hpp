#pragma once
// Child processes: argv (never a shell), extra environment, captured
// standard output and error up to a limit, standard input given or empty,
// and a deadline from the Context at which the child's whole process group
// is killed.
//
// Every run goes through the replaceable Run, so tests can put a fake in its
// place; Start runs the same in the background for callers that await a
// child with a time-out and may leave it behind.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::process {

// The most a child may write to standard output and standard error
// together before it counts as failed: a tool that prints without end (or
// answers with hundreds of megabytes) is stopped here instead of being held
// whole in memory.
inline constexpr std::size_t MaxOutputBytes = std::size_t{32} << 20;

struct Command {
  Command() = default;
  explicit Command(std::vector<std::string> args) : argv(std::move(args)) {}

  // argv[0] is a path, or a bare name looked up on PATH.
  std::vector<std::string> argv;
  // NAME=value entries added to the inherited environment; an entry replaces
  // an inherited variable of the same name.
  std::vector<std::string> env;
  // Names removed from the inherited environment.
  std::vector<std::string> unsetEnv;
  // Standard input; nothing given means an empty input.
  std::optional<std::string> stdinData;
  // Working directory; empty means the process's own.
  std::string dir;
  // Standard error goes into Stdout, interleaved as written.
  bool combineOutput = false;
  // The child shares the terminal: it inherits the three standard streams
  // and the process group, and nothing is captured.
  bool interactive = false;
  // The limit of the captured output (both streams together); past it the
  // child's process group is killed and the run fails with
  // OutputLimitError.
  std::size_t maxOutput = MaxOutputBytes;
};

// Called with true before a child that shares the terminal (interactive)
// starts and with false once it ended: the terminal UI, which keeps the
// terminal quiet between its questions, gives the child the terminal as the
// user had it and takes it back afterwards. Empty: nothing is done.
//
// Process-wide on purpose: the terminal is one per process, and the hook is
// installed by whoever holds it (the terminal UI's guard) for every child
// that shares it, whichever layer starts that child.
inline std::function<void(bool lent)> TerminalHandOver;

struct Output {
  std::string Stdout;
  std::string Stderr;
  int ExitCode = -1;  // -1 when the child was not started or died of a signal
  core::Error Err;    // none when the child exited with status 0
  bool ok() const { return !Err; }
};

// A child that exited with a non-zero status ("exit status 1") or died of a
// signal ("signal: killed"). When the child was killed because the context
// ended, the context's error is the cause, so core::Is(err,
// core::DeadlineExceeded()) tells a time-out.
class ExitError : public core::ErrorDetail {
 public:
  ExitError(int code, int signal, core::Error cause) : code_(code), signal_(signal), cause_(std::move(cause)) {}
  std::string Error() const override;
  core::Error Unwrap() const override { return cause_; }
  int ExitCode() const { return code_; }
  int Signal() const { return signal_; }

 private:
  int code_;
  int signal_;
  core::Error cause_;
};

// A program that could not be started: `exec: "gh": executable file not
// found in $PATH`.
class ExecError : public core::ErrorDetail {
 public:
  ExecError(std::string name, core::Error cause) : name_(std::move(name)), cause_(std::move(cause)) {}
  std::string Error() const override;
  core::Error Unwrap() const override { return cause_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  core::Error cause_;
};

// A child that wrote more than its command's output limit: `exec: "tea":
// output exceeds 32 MiB`. The run's captured output is dropped.
class OutputLimitError : public core::ErrorDetail {
 public:
  OutputLimitError(std::string name, std::size_t limit) : name_(std::move(name)), limit_(limit) {}
  std::string Error() const override;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::size_t limit_;
};

// "executable file not found in $PATH"
const core::Error& ErrNotFound();

// The executable a bare name stands for on PATH (absolute directories
// only), or the name itself when it holds a "/" and is executable.
core::Result<std::string> LookPath(const std::string& name);

// Runs a command to its end or to the context's end.
Output RunCommand(const core::Context& ctx, const Command& cmd);
// The same; the name the callers use.
inline Output Run(const core::Context& ctx, const Command& cmd) { return RunCommand(ctx, cmd); }

// A way of running a command: RunCommand, or a replacement a caller (a test)
// hands to the code that runs commands. An empty Runner means RunCommand.
using Runner = std::function<Output(const core::Context&, const Command&)>;

// A command running in the background (through a Runner).
class Running {
 public:
  // Blocks for at most d; true when the command has ended.
  bool WaitFor(core::Duration d);
  // Blocks until the command has ended and returns its output.
  Output Wait();
  // Ends the command (its process group is killed); Wait then returns.
  void Cancel();

  struct State;
  explicit Running(std::shared_ptr<State> s) : s_(std::move(s)) {}

 private:
  std::shared_ptr<State> s_;
};

// Starts cmd on a thread of its own, run by runner (RunCommand when empty).
// The caller may drop the handle: the command then runs on until it ends or
// ctx does.
Running Start(const core::Context& ctx, Command cmd, Runner runner = {});

}  // namespace kov::process
