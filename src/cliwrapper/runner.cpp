#include "cliwrapper/runner.hpp"

#include <map>
#include <mutex>

#include "core/secrets.hpp"
#include "core/strings.hpp"
#include "logger/logger.hpp"
#include "process/process.hpp"

namespace kov::cliwrapper {

CLIExecutor::CLIExecutor(std::string binaryPath) : binaryPath_(std::move(binaryPath)) {}

std::shared_ptr<CLIExecutor> NewCLIExecutor(std::string binaryPath) {
  return std::make_shared<CLIExecutor>(std::move(binaryPath));
}

void CLIExecutor::SetEnv(std::vector<std::string> env) {
  for (const auto& entry : env) {
    auto eq = entry.find('=');
    if (eq != std::string::npos && std::string_view(entry).substr(0, eq).ends_with("TOKEN")) {
      core::RememberSecret(std::string_view(entry).substr(eq + 1));
    }
  }
  env_ = std::move(env);
}

core::Result<std::string> CLIExecutor::Execute(const core::Context& ctx, const std::vector<std::string>& args) const {
  process::Command cmd;
  cmd.argv.reserve(args.size() + 1);
  cmd.argv.push_back(binaryPath_);
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  // The extra entries carry tokens: they go to the child and nowhere else.
  cmd.env = env_;
  cmd.unsetEnv = unsetEnv_;
  // Only the first word of the command line is logged: the rest may carry
  // titles and bodies the user typed.
  logger::Debug("Running CLI tool", "binary", binaryPath_, "command", args.empty() ? std::string() : args[0]);
  auto out = tools::RunExecutable(ctx.WithTimeout(timeout_), cmd);
  if (!out.ok()) {
    return core::MakeError<ExecutionError>(core::Errorf("CLI execution failed: %w (stderr: %s)", out.Err, out.Stderr),
                                           std::move(out.Stdout), std::move(out.Stderr));
  }
  return std::move(out.Stdout);
}

// One connection asks several times (wrapper factory, adapter factory,
// hybrid adapter, the tea version check); the probe runs once per
// executable and process, so a tool that hangs costs its deadline once.
bool CLIExecutor::IsAvailable() const { return !tools::ProbeVersion(binaryPath_, ProbeTimeout).err; }

core::Result<std::string> CLIExecutor::GetVersion() const {
  auto probe = tools::ProbeVersion(binaryPath_, ProbeTimeout);
  if (probe.err) return core::Errorf("failed to get version: %w", probe.err);
  return probe.text;
}

std::string decodeFailureText(const std::exception& e) {
  std::string text = e.what();
  // nlohmann's texts start with "[json.exception.<kind>.<id>] ".
  if (text.rfind("[json.exception.", 0) == 0) {
    auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

}  // namespace kov::cliwrapper
