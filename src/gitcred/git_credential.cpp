#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/secrets.hpp"
#include "gitcred/gitcred.hpp"
#include "logger/logger.hpp"
#include "process/process.hpp"
#include "tools/tools.hpp"

namespace kov::gitcred {

namespace {

// How often a waiting Fill looks at its caller's context.
constexpr core::Duration kFillWaitSlice = core::Millisecond * 10;

// The environment of git's credential exchanges.
std::vector<std::string> credentialEnv() {
  auto env = tools::GitNoPromptEnv();
  env.push_back(core::Sprintf("%s=1", FromKOVVariable));
  return env;
}

// Git gets FillProcessTimeout, or the caller's remaining time when that is longer. It is built on
// Background, so the caller's cancellation never reaches git.
core::Context fillProcessContext(const core::Context& caller) {
  core::Duration limit = FillProcessTimeout;
  if (auto rem = caller.Remaining(); rem && *rem > limit) limit = *rem;
  return core::Context::Background().WithTimeout(limit);
}

core::Result<Credential> fillResult(const process::Output& out) {
  // A failed run returns an error carrying both git's error and its stderr.
  if (!out.ok()) {
    logger::Debug("Git credential fill command failed", "error", out.Err.what(), "stderr", out.Stderr);
    return core::Errorf("git credential fill failed: %w (stderr: %s)", out.Err, out.Stderr);
  }
  auto cred = ParseCredentialOutput(out.Stdout);
  if (!cred) {
    logger::Debug("Failed to parse credential output", "error", cred.err().what());
    return cred.err();
  }
  // Only the output's length is logged, since the output holds the secret.
  logger::Debug("Git credential fill command succeeded", "output_length", out.Stdout.size());
  return cred;
}

core::Error configureUsername(const std::string& host, const std::string& user, bool local) {
  if (host.empty() || user.empty()) return core::NewError("host and username are required");
  std::vector<std::string> args;
  if (local) {
    // safe.directory is set to the working directory through -c, so git accepts a repository there
    // even when it is owned by another user.
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return core::NewError("getwd: " + core::ErrnoText(errno));
    args = {"-c", std::string("safe.directory=") + buf, "config", "--local"};
  } else {
    // A failure to prepare the global config is only logged, and the write is still attempted.
    if (auto err = EnsurePrivateGlobalConfig()) logger::Debug("Could not create the global git configuration", "error", err);
    args = {"config", "--global"};
  }
  args.push_back("credential.https://" + host + ".username");
  args.push_back(user);
  tools::RunOptions opts;
  opts.env = tools::GitNoPromptEnv();
  auto out = tools::RunGit(core::Context::Background(), args, opts);
  if (!out.ok()) return core::Errorf("git config username failed: %w (stderr: %s)", out.Err, out.Stderr);
  return {};
}

}  // namespace

bool StartedForKOV() {
  // Only the exact value "1" counts.
  const char* v = std::getenv(FromKOVVariable);
  return v && std::string_view(v) == "1";
}

core::Result<Credential> Fill(const core::Context& ctx, const std::string& host, const std::string& protocol,
                              const std::string& user) {
  logger::Debug("Starting git credential fill", "host", host, "protocol", protocol, "username", user);
  // The empty password leaves the password line out of the request.
  auto input = BuildCredentialInput(host, protocol, user, "");
  if (!input) return input.err();
  logger::Debug("Built credential input", "input_length", input->size());

  process::Command cmd({"git", "credential", "fill"});
  cmd.stdinData = *input;
  cmd.env = credentialEnv();
  logger::Debug("Running git credential fill command");
  // Git runs on its own context: when the caller stops waiting, git is left
  // to finish (a helper may be storing something) within its own limit.
  process::Running running = process::Start(fillProcessContext(ctx), std::move(cmd));
  while (true) {
    core::Duration slice = kFillWaitSlice;
    // The wait slice shrinks to the caller's remaining time and is clamped at zero. For example, 4
    // ms left gives a 4 ms slice, and an expired deadline gives 0.
    if (auto rem = ctx.Remaining(); rem && *rem < slice) slice = *rem < core::Duration{} ? core::Duration{} : *rem;
    // Completion is checked before the caller's context, so git finishing within the last slice
    // still returns its result.
    if (running.WaitFor(slice)) return fillResult(running.Wait());
    // Only the caller stops waiting here; git keeps running on its own context.
    if (ctx.Err()) {
      logger::Debug("Git credential fill timed out");
      return core::NewError("git credential fill timed out");
    }
  }
}

core::Error Approve(const core::Context& ctx, const std::string& host, const std::string& protocol,
                    const std::string& user, const std::string& password, const process::Runner& runner) {
  // An empty password is refused before it is remembered or git is run.
  if (password.empty()) return core::NewError("password/token is required");
  // Handed to git: a helper that fails and echoes it, alone or in a
  // credential's address, shows the mask.
  core::RememberAddressSecret(password);
  auto input = BuildCredentialInput(host, protocol, user, password);
  if (!input) return input.err();
  tools::RunOptions opts;
  opts.stdinData = *input;
  opts.env = credentialEnv();
  // The caller's runner decides how git is run for the approval.
  opts.runner = runner;
  auto out = tools::RunGit(ctx, {"credential", "approve"}, opts);
  if (!out.ok()) return core::Errorf("git credential approve failed: %w (stderr: %s)", out.Err, out.Stderr);
  return {};
}

core::Error ConfigureLocalUsername(const std::string& host, const std::string& user) {
  // Both Configure functions share one body and differ only in the local flag.
  return configureUsername(host, user, true);
}

core::Error ConfigureGlobalUsername(const std::string& host, const std::string& user) {
  return configureUsername(host, user, false);
}

}  // namespace kov::gitcred
