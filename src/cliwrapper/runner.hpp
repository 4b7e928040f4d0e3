#pragma once
// The runner of one platform tool executable (gh, glab, tea): argv only,
// extra environment entries replacing inherited ones, a time limit per run,
// and the tool's JSON answers decoded into the wrappers' small records.
//
// Secrets reach a tool only through the extra environment; they never appear
// on its command line, in a log line or in an error text made here.
#include <memory>
#include <string>
#include <vector>

#include <stdexcept>

#include <nlohmann/json_fwd.hpp>

#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/error.hpp"
#include "core/gofmt.hpp"
#include "core/result.hpp"
#include "tools/tools.hpp"

namespace kov::cliwrapper {

using Json = nlohmann::json;

// The limit of one Execute run, unless SetTimeout says otherwise.
inline constexpr core::Duration DefaultTimeout = core::Second * 30;
// The limit of the `--version` availability probe (tests shorten it).
inline core::Duration ProbeTimeout = tools::ProbeTimeout;

class CLIExecutor {
 public:
  // binaryPath: a bare name (looked up on PATH when run) or a path used as
  // it is.
  explicit CLIExecutor(std::string binaryPath);

  const std::string& BinaryPath() const { return binaryPath_; }
  core::Duration Timeout() const { return timeout_; }
  const std::vector<std::string>& Env() const { return env_; }

  void SetTimeout(core::Duration d) { timeout_ = d; }
  // NAME=value entries added to every Execute run, each replacing an
  // inherited variable of the same name; an empty list clears them. The
  // values of token variables become secrets of the run, so a tool that
  // echoes its token shows the mask.
  void SetEnv(std::vector<std::string> env);
  // Names removed from the inherited environment of every Execute run (an
  // entry of SetEnv with the same name is still set).
  void SetUnsetEnv(std::vector<std::string> names) { unsetEnv_ = std::move(names); }

  // Runs `<binaryPath> args...` with empty standard input, within the time
  // limit (and ctx). Standard output on success; otherwise an
  // ExecutionError, "CLI execution failed: %w (stderr: %s)" wrapping the
  // run's error (a time-out keeps core::DeadlineExceeded() in the chain).
  core::Result<std::string> Execute(const core::Context& ctx, const std::vector<std::string>& args) const;

  // Execute, then the whole output decoded as one JSON value into target
  // (through the target's from_json); "failed to parse JSON output: %w".
  // Both are defined in cliwrapper/decode.hpp, which brings the JSON library.
  template <class T>
  core::Error ExecuteJSON(const core::Context& ctx, T& target, const std::vector<std::string>& args) const;
  // The same for a JSON array; "failed to parse JSON array: %w".
  template <class T>
  core::Error ExecuteJSONSlice(const core::Context& ctx, std::vector<T>& target,
                               const std::vector<std::string>& args) const;

  // Whether `<binaryPath> --version` exits with status 0. The probe runs
  // with the inherited environment only and a short deadline
  // (ProbeTimeout), so a tool that hangs counts as unavailable. The probe
  // runs once per executable path and process; later questions get its
  // answer.
  bool IsAvailable() const;
  // The trimmed output of `<binaryPath> --version` (the same probe);
  // "failed to get version: %w" when it fails.
  core::Result<std::string> GetVersion() const;

 private:
  std::string binaryPath_;
  core::Duration timeout_ = DefaultTimeout;
  std::vector<std::string> env_;
  std::vector<std::string> unsetEnv_;
};

// The error of a failed Execute run. Its text and chain are the run's
// error; it also keeps what the tool had written on standard output and
// standard error before it failed (a creation may print the new item's
// address on either and still exit non-zero).
class ExecutionError : public core::ErrorDetail {
 public:
  ExecutionError(core::Error err, std::string stdoutText, std::string stderrText = {})
      : err_(std::move(err)), stdout_(std::move(stdoutText)), stderr_(std::move(stderrText)) {}
  std::string Error() const override { return err_.what(); }
  core::Error Unwrap() const override { return err_; }
  const std::string& Stdout() const { return stdout_; }
  const std::string& Stderr() const { return stderr_; }

 private:
  core::Error err_;
  std::string stdout_;
  std::string stderr_;
};

// A runner with the path, DefaultTimeout and no extra environment.
std::shared_ptr<CLIExecutor> NewCLIExecutor(std::string binaryPath);

// A JSON value that does not fit the record it is read into.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a decoding failure, without the JSON library's own prefix.
std::string decodeFailureText(const std::exception& e);

}  // namespace kov::cliwrapper
