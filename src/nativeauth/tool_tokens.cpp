#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/types.hpp"
#include "nativeauth/nativeauth.hpp"
#include "tools/tools.hpp"

namespace kov::nativeauth {

namespace {

// `--hostname <host>` unless the host is empty or the public service's.
void addHostname(std::vector<std::string>& args, const std::string& host, std::string_view publicHost) {
  if (host.empty() || host == publicHost) return;
  args.push_back("--hostname");
  args.push_back(host);
}

process::Output run(const std::string& tool, const std::vector<std::string>& args, bool combined = false) {
  tools::RunOptions opts;
  opts.combineOutput = combined;
  return tools::RunTool(core::Context::Background(), tool, args, opts);
}

std::vector<std::string> trimmedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const auto& l : core::Split(text, "\n")) lines.emplace_back(core::TrimSpace(l));
  return lines;
}

}  // namespace

core::Result<std::string> getGHAuthTokenForHost(const std::string& host, const std::string& user) {
  std::vector<std::string> args{"auth", "token"};
  addHostname(args, host, models::PublicGitHubHost);
  if (!user.empty()) {
    args.push_back("--user");
    args.push_back(user);
  }
  auto out = run("gh", args);
  if (!out.ok()) return core::Errorf("failed to get token from gh CLI: %w", out.Err);
  return std::string(core::TrimSpace(out.Stdout));
}

core::Result<std::string> getGHCurrentUser(const std::string& host) {
  std::vector<std::string> args{"auth", "status"};
  addHostname(args, host, models::PublicGitHubHost);
  auto out = run("gh", args, true);
  if (!out.ok()) return core::Errorf("failed to get user from gh CLI: %w", out.Err);
  // "✓ Logged in to github.com account alice (keyring)"
  for (const auto& line : trimmedLines(out.Stdout)) {
    if (!core::Contains(line, "Logged in to")) continue;
    auto at = line.find("account");
    if (at == std::string::npos) continue;
    std::string_view rest = core::TrimSpace(std::string_view(line).substr(at + 7));
    rest = core::TrimSpace(rest.substr(0, rest.find('(')));
    if (!rest.empty()) return std::string(rest);
  }
  return core::Errorf("no authenticated GitHub user found for host %s", host);
}

core::Result<std::string> getGlabAuthToken(const std::string& host) {
  std::vector<std::string> args{"auth", "status", "-t"};
  addHostname(args, host, models::PublicGitLabHost);
  auto out = run("glab", args);
  if (!out.ok()) return core::Errorf("failed to get token from glab CLI: %w", out.Err);
  return std::string(core::TrimSpace(out.Stdout));
}

core::Result<std::string> getGlabCurrentUser(const std::string& host) {
  std::vector<std::string> args{"auth", "status"};
  addHostname(args, host, models::PublicGitLabHost);
  auto out = run("glab", args, true);
  if (!out.ok()) return core::Errorf("failed to get user from glab CLI: %w", out.Err);
  for (const auto& line : trimmedLines(out.Stdout)) {
    // "username: alice"
    if (core::ToLower(line.substr(0, 9)) == "username:") {
      std::string user(core::TrimSpace(std::string_view(line).substr(9)));
      if (!user.empty()) return user;
      continue;
    }
    // "✓ Logged in to gitlab.com as alice (/home/alice/.config/glab-cli/config.yml)"
    auto as = line.find(" as ");
    if (as == std::string::npos || line.find(" as ", as + 4) != std::string::npos) continue;
    auto words = core::Fields(std::string_view(line).substr(as + 4));
    if (!words.empty()) return words.front();
  }
  return core::Errorf("no authenticated GitLab user found for host %s", host);
}

}  // namespace kov::nativeauth
