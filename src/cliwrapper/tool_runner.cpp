/*
 * Builds the runners and environments used for the platform tools. NewToolRunner looks the tool up
 * once, when the runner is made, and wraps a CLIExecutor holding that path, the time limit and the
 * names to remove; GHEnvironment produces the NAME=value list a caller hands to SetEnv, and
 * WrapGHProjectError words failures of gh project commands.
 */
#include "cliwrapper/tool_runner.hpp"

#include "cliwrapper/runner.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/types.hpp"
#include "tools/tools.hpp"

namespace kov::cliwrapper {

namespace {

class executorRunner : public ToolRunner {
 public:
  executorRunner(std::string tool, std::string path, core::Duration timeout, std::vector<std::string> unset)
      : tool_(std::move(tool)), exec_(std::move(path)) {
    // The limit and the removed names are set once here and apply to every later Execute.
    exec_.SetTimeout(timeout);
    exec_.SetUnsetEnv(std::move(unset));
  }

  core::Result<std::string> Execute(const core::Context& ctx, const std::vector<std::string>& args) override {
    // An empty path means the lookup found nothing: no process starts, and the result has
    // Execute's outer text with an empty stderr but is a plain error, not an ExecutionError.
    if (exec_.BinaryPath().empty()) {
      return core::Errorf("CLI execution failed: %w (stderr: %s)",
                          core::Errorf("exec: %q: executable file not found in $PATH", tool_), "");
    }
    return exec_.Execute(ctx, args);
  }
  // Short-circuits, so a tool that was not found is never probed.
  bool IsAvailable() override { return !exec_.BinaryPath().empty() && exec_.IsAvailable(); }
  void SetEnv(std::vector<std::string> env) override { exec_.SetEnv(std::move(env)); }

 private:
  std::string tool_;
  CLIExecutor exec_;
};

}  // namespace

std::shared_ptr<ToolRunner> NewToolRunner(const std::string& tool, core::Duration timeout,
                                          std::vector<std::string> unset) {
  return std::make_shared<executorRunner>(tool, tools::FindTool(tool), timeout, std::move(unset));
}

std::vector<std::string> GHEnvironment(std::string_view host, const std::string& token, bool namePublicHost) {
  std::vector<std::string> env;
  // Host "" with namePublicHost false and token t gives only GH_TOKEN=t; an enterprise host h
  // gives GH_HOST=h, GH_TOKEN=t and GH_ENTERPRISE_TOKEN=t; an empty token adds no token entries.
  bool enterprise = !host.empty() && host != models::PublicGitHubHost;
  if (enterprise) {
    env.push_back("GH_HOST=" + std::string(host));
  } else if (namePublicHost) {
    env.push_back("GH_HOST=" + std::string(models::PublicGitHubHost));
  }
  if (!token.empty()) {
    env.push_back("GH_TOKEN=" + token);
    if (enterprise) env.push_back("GH_ENTERPRISE_TOKEN=" + token);
  }
  return env;
}

core::Error WrapGHProjectError(const char* action, const core::Error& err) {
  // Only an error text containing "required scopes" gets the hint; both branches keep err in the
  // chain through %w.
  if (core::Contains(err.what(), "required scopes")) {
    return core::Errorf("%s failed: %w. Run 'gh auth refresh -s project' to grant project scope", action, err);
  }
  return core::Errorf("%s failed: %w", action, err);
}

}  // namespace kov::cliwrapper
