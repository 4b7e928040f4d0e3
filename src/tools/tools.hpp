#pragma once
// How the program runs git and the platforms' own command-line tools (gh,
// glab, tea): always by argv through the process runner, never through a
// shell, and always with a deadline (DefaultTimeout when the caller's
// context has none), so a hanging tool cannot hang the program.
//
// Within one run of the program a platform tool costs its deadline at most
// once: a tool executable that was stopped at a deadline is not started
// again (RunTool and RunExecutable fail at once with HungToolError), its
// `--version` probe runs once (ProbeVersion), and inside an AnswerScope a
// question asked again (AskTool) gets the answer the tool gave before.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/error.hpp"
#include "process/process.hpp"

namespace kov::tools {

// The deadline of a tool run whose caller gives none.
inline constexpr core::Duration DefaultTimeout = core::Second * 10;
// The deadline of the availability check (`<tool> --version`).
inline constexpr core::Duration ProbeTimeout = core::Second * 5;

// ctx itself when it has a deadline; otherwise ctx with DefaultTimeout.
core::Context WithDefaultDeadline(const core::Context& ctx);

struct RunOptions {
  std::vector<std::string> env;  // NAME=value, replacing inherited ones
  std::optional<std::string> stdinData;
  std::string dir;
  bool combineOutput = false;  // standard error into Stdout
  bool interactive = false;    // the tool shares the terminal
  // What runs the command; empty: process::RunCommand. A test that watches
  // or fakes the runs hands its own to the code under test.
  process::Runner runner;
};

// --- git ---

// The environment that keeps git and its credential helpers from asking
// anything on the terminal: GIT_TERMINAL_PROMPT=0, GCM_INTERACTIVE=never,
// GIT_ASKPASS=true.
std::vector<std::string> GitNoPromptEnv();
// {"-c", "safe.directory=<working directory>"}, or nothing when the working
// directory cannot be determined.
std::vector<std::string> SafeDirectoryArgs();
// Runs `git <args>` (git found on PATH).
process::Output RunGit(const core::Context& ctx, const std::vector<std::string>& args, const RunOptions& opts = {});

// --- gh, glab, tea ---

// Where a platform tool is installed: the bare name on PATH, then
// /usr/local/bin, then /usr/bin; empty when it is nowhere. When
// KOV_TOOL_DIRS is set, only its directories (colon-separated) are searched.
// Tests set KOV_TOOL_DIRS (testing::TempEnv does, for the tests themselves
// and for the kov binary they start) so that a tool installed on the machine
// never runs.
std::string FindToolOnSystem(const std::string& name);
// The lookup every caller goes through (FindToolOnSystem).
inline std::string FindTool(const std::string& name) { return FindToolOnSystem(name); }

// Whether `<tool> --version` succeeds (within ProbeTimeout; ProbeVersion).
bool IsToolAvailable(const std::string& name);

// Runs a platform tool found by FindTool; a tool that is not found fails
// with `exec: "<name>": executable file not found in $PATH`. A tool that
// hit a deadline earlier in this process is not started again.
process::Output RunTool(const core::Context& ctx, const std::string& name, const std::vector<std::string>& args,
                        const RunOptions& opts = {});

// RunTool for a question whose answer does not change while a command runs
// (a token, the logged-in user, the list of logins): inside an AnswerScope
// the same question (tool, arguments, extra environment, options) is put
// to the tool once and asked again gets the same answer; outside any scope
// it is RunTool. An answer cut short by the caller's context is not kept.
process::Output AskTool(const core::Context& ctx, const std::string& name, const std::vector<std::string>& args,
                        const RunOptions& opts = {});

// The span of one command (a command line, an action of the terminal UI)
// for AskTool: while a scope lives, the answers given inside it are kept;
// a scope opened inside another starts with nothing kept and gives the outer
// one back when it ends. Scopes are opened and closed on one thread.
class AnswerScope {
 public:
  AnswerScope();
  ~AnswerScope();
  AnswerScope(const AnswerScope&) = delete;
  AnswerScope& operator=(const AnswerScope&) = delete;

  struct Answers;

 private:
  std::shared_ptr<Answers> previous_;
};

// Forgets the answers kept in the innermost scope (after something that
// changes what a tool holds, such as a login through the tool).
void ForgetAnswers();

// Runs a command whose argv[0] is a platform tool's executable (a path or a
// bare name), keeping track of tools that hang: a run stopped at its
// context's deadline marks the executable, and a later run of a marked
// executable fails at once with HungToolError. Every run of gh, glab and
// tea goes through here (RunTool, the wrappers' runner, the version probe).
// The command runs through runner (process::RunCommand when empty).
process::Output RunExecutable(const core::Context& ctx, const process::Command& cmd,
                              const process::Runner& runner = {});

// Whether the executable was stopped at a deadline earlier in this process.
bool HasHung(const std::string& executable);

// The failure of a run that was not started because the tool hung before:
// `"gh" did not answer in time earlier; not asked again`.
class HungToolError : public core::ErrorDetail {
 public:
  explicit HungToolError(std::string name) : name_(std::move(name)) {}
  std::string Error() const override;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// What `<executable> --version` answered: its trimmed standard output, or
// the run's error.
struct VersionProbe {
  std::string text;
  core::Error err;
};

// Runs `<executable> --version` (the inherited environment only, within
// timeout) once per executable and process; later calls get the first
// answer.
VersionProbe ProbeVersion(const std::string& executable, core::Duration timeout = ProbeTimeout);

// Whether a `tea --version` answer is the Gitea client's: its first line
// begins with "tea version " ("tea version Version: 0.9.2 golang: 1.21",
// "tea version 0.8.0 built with go1.16"). Debian's text editor of the same
// name, or anything else installed as tea, answers otherwise or not at all.
bool IsTeaVersionText(std::string_view text);

}  // namespace kov::tools
