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
  auto out = process::Run(ctx.WithTimeout(timeout_), cmd);
  if (!out.ok()) return core::Errorf("CLI execution failed: %w (stderr: %s)", out.Err, out.Stderr);
  return std::move(out.Stdout);
}

namespace {

// What `<path> --version` answered: its trimmed output, or the run's error.
struct versionProbe {
  std::string text;
  core::Error err;
};

// One connection asks several times (wrapper factory, adapter factory,
// hybrid adapter, the tea version check); the answer for an executable is
// kept for the process, so a tool that hangs costs its deadline once.
versionProbe probeVersion(const std::string& binaryPath) {
  static std::mutex mu;
  static std::map<std::string, versionProbe> known;
  {
    std::lock_guard<std::mutex> lk(mu);
    if (auto it = known.find(binaryPath); it != known.end()) return it->second;
  }
  auto out = process::Run(core::Context::Background().WithTimeout(ProbeTimeout),
                          process::Command({binaryPath, "--version"}));
  versionProbe probe;
  if (out.ok()) {
    probe.text = std::string(core::TrimSpace(out.Stdout));
  } else {
    probe.err = out.Err ? out.Err : core::NewError("failed");
  }
  std::lock_guard<std::mutex> lk(mu);
  known[binaryPath] = probe;
  return probe;
}

}  // namespace

bool CLIExecutor::IsAvailable() const { return !probeVersion(binaryPath_).err; }

core::Result<std::string> CLIExecutor::GetVersion() const {
  auto probe = probeVersion(binaryPath_);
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
