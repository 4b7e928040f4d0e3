#pragma once
// How the program runs git and the platforms' own command-line tools (gh,
// glab, tea): always by argv through the process runner, never through a
// shell, and always with a deadline (DefaultTimeout when the caller's
// context has none), so a hanging tool cannot hang the program.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/duration.hpp"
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
// Tests replace it (and set KOV_TOOL_DIRS for the kov binary) so that a tool
// installed on the machine never runs.
std::string FindToolOnSystem(const std::string& name);
inline std::function<std::string(const std::string& name)> FindTool = &FindToolOnSystem;

// Whether `<tool> --version` succeeds (within ProbeTimeout).
bool IsToolAvailable(const std::string& name);

// Runs a platform tool found by FindTool; a tool that is not found fails
// with `exec: "<name>": executable file not found in $PATH`.
process::Output RunTool(const core::Context& ctx, const std::string& name, const std::vector<std::string>& args,
                        const RunOptions& opts = {});

// Whether a `tea --version` answer is the Gitea client's: its first line
// begins with "tea version " ("tea version Version: 0.9.2 golang: 1.21",
// "tea version 0.8.0 built with go1.16"). Debian's text editor of the same
// name, or anything else installed as tea, answers otherwise or not at all.
bool IsTeaVersionText(std::string_view text);

}  // namespace kov::tools
