#pragma once
// Runs a program (the built kov, git, a script) as a child process with a
// given environment and standard input, capturing both outputs.
#include <chrono>
#include <string>
#include <vector>

namespace kov::testing {

struct RunResult {
  int exitCode = -1;  // -1 when killed or not started
  bool timedOut = false;
  std::string out;
  std::string err;
  // The program's peak resident memory (and that of the children it waited
  // for), as wait4 reports it.
  long maxRSSKiB = 0;
};

struct RunOptions {
  std::string input;                      // written to standard input, then closed
  bool inputFromDevNull = false;          // standard input is /dev/null instead of a pipe
  std::vector<std::string> extraEnv;      // NAME=value, replacing inherited ones
  std::vector<std::string> unsetEnv;      // names removed from the environment
  std::string cwd;                        // empty: the current directory
  std::chrono::milliseconds timeout{30000};
};

RunResult Run(const std::vector<std::string>& argv, const RunOptions& opts = {});

// Runs the built kov binary with the given arguments.
RunResult RunKov(const std::vector<std::string>& args, const RunOptions& opts = {});

// Runs git with the arguments (in the current directory); a failure throws
// std::runtime_error with git's standard error, for set-up steps that must
// not fail.
RunResult Git(std::vector<std::string> args);

// The path of the built kov binary.
std::string KovBinary();

}  // namespace kov::testing
