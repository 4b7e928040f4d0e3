#pragma once
// A platform tool behind a small interface, for code that runs the tool's
// commands itself and reads their output (the GitHub board service, the
// project executors); their tests hand in a fake.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/result.hpp"

namespace kov::cliwrapper {

class ToolRunner {
 public:
  virtual ~ToolRunner() = default;
  // Runs the tool with the arguments (argv, never a shell); its standard
  // output, or "CLI execution failed: %w (stderr: %s)".
  virtual core::Result<std::string> Execute(const core::Context& ctx, const std::vector<std::string>& args) = 0;
  // Whether the tool answers `--version`.
  virtual bool IsAvailable() = 0;
  // NAME=value entries for the later runs, replacing inherited variables.
  virtual void SetEnv(std::vector<std::string> env) = 0;
};

// The runner of a tool found through tools::FindTool (a tool found nowhere
// is never available and never run), each run limited to timeout. unset:
// inherited variables the tool never sees (an entry of SetEnv with the same
// name is still set).
std::shared_ptr<ToolRunner> NewToolRunner(const std::string& tool, core::Duration timeout,
                                          std::vector<std::string> unset = {});

// The environment that points gh at host with token: GH_HOST (for the
// public host only when namePublicHost), GH_TOKEN when there is a token,
// and GH_ENTERPRISE_TOKEN too for any other host, since gh reads an
// enterprise host's token from there alone.
std::vector<std::string> GHEnvironment(std::string_view host, const std::string& token, bool namePublicHost);

// A failed `gh project` run as "<action> failed: ...", with the advice to
// grant the project scope when gh complains about missing scopes.
core::Error WrapGHProjectError(const char* action, const core::Error& err);

}  // namespace kov::cliwrapper
