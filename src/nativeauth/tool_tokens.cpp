/*
 * Runs the gh and glab command-line tools for one host to read a stored token or the signed-in
 * user. Every query goes through ask, which appends `--hostname <host>` and any further arguments
 * and sets the tool's host variables for the child process from ToolHostEnvironment. An empty host
 * is first replaced by the public GitHub or GitLab host. User lookups run `auth status` and scan
 * its trimmed lines, skipping lines that name a different host. A token is the trimmed standard
 * output, and a failed run becomes an error that wraps the tool's own error.
 */
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "hostname/hostname.hpp"
#include "models/types.hpp"
#include "nativeauth/nativeauth.hpp"
#include "tools/tools.hpp"

namespace kov::nativeauth {

namespace {

// The host a lookup is made for: the public service's for an empty host.
std::string lookupHost(const std::string& host, std::string_view publicHost) {
  return host.empty() ? std::string(publicHost) : host;
}

// Asks a tool about one host: `<command...> --hostname <host> <rest...>`,
// with the tool's host variables set to that host for the child.
process::Output ask(const std::string& tool, std::vector<std::string> command, const std::string& host,
                    const std::vector<std::string>& rest = {}, bool combined = false) {
  std::vector<std::string> args = std::move(command);
  // The host flag goes before rest, so a user lookup runs `auth token --hostname github.com --user
  // alice`.
  args.insert(args.end(), {"--hostname", host});
  args.insert(args.end(), rest.begin(), rest.end());
  tools::RunOptions opts;
  opts.env = ToolHostEnvironment(tool, host);
  opts.combineOutput = combined;
  return tools::AskTool(core::Context::Background(), tool, args, opts);
}

std::vector<std::string> trimmedLines(const std::string& text) {
  std::vector<std::string> lines;
  // Lines keep their order; white space is trimmed from both ends of each one, so a trailing
  // carriage return or indentation never reaches the matching below.
  for (const auto& l : core::Split(text, "\n")) lines.emplace_back(core::TrimSpace(l));
  return lines;
}

bool sameHost(std::string_view a, std::string_view b) {
  std::string x = hostname::NormalizeHost(a);
  // An empty normalized first host never matches, even against an empty second host; otherwise
  // case is ignored.
  return !x.empty() && core::EqualFold(x, hostname::NormalizeHost(b));
}

// The host a "Logged in to <host> ..." line names; none for another line.
std::optional<std::string_view> loggedInHost(std::string_view line) {
  constexpr std::string_view kLoggedIn = "Logged in to ";
  auto at = line.find(kLoggedIn);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + kLoggedIn.size());
  // The host runs to the next space, or to the end of the line when there is none: "✓ Logged in to
  // github.com account alice" gives "github.com".
  return rest.substr(0, rest.find(' '));
}

}  // namespace

std::vector<std::string> ToolHostEnvironment(std::string_view tool, const std::string& host) {
  if (tool == "gh") return {"GH_HOST=" + host};
  if (tool == "glab") return {"GITLAB_HOST=https://" + host, "GL_HOST=https://" + host};
  return {};
}

core::Result<std::string> GetGHAuthTokenForHost(const std::string& host, const std::string& user) {
  std::vector<std::string> rest;
  // Without a user, no --user flag is passed at all.
  if (!user.empty()) rest = {"--user", user};
  auto out = ask("gh", {"auth", "token"}, lookupHost(host, models::PublicGitHubHost), rest);
  if (!out.ok()) return core::Errorf("failed to get token from gh CLI: %w", out.Err);
  // Trimming drops the trailing line feed, which would otherwise become part of the token.
  return std::string(core::TrimSpace(out.Stdout));
}

core::Result<std::string> GetGHAuthStatus(const std::string& host) {
  // Passing true merges standard error into Stdout, so the report is read whole whichever stream
  // the tool writes it to.
  auto out = ask("gh", {"auth", "status"}, lookupHost(host, models::PublicGitHubHost), {}, true);
  // The tool's error is returned as is; GetGHCurrentUser wraps it.
  if (!out.ok()) return out.Err;
  return std::move(out.Stdout);
}

std::vector<std::string> GHStatusUsers(const std::string& report, const std::string& host) {
  const std::string named = lookupHost(host, models::PublicGitHubHost);
  std::vector<std::string> users;
  // "✓ Logged in to github.com account alice (keyring)"
  for (const auto& line : trimmedLines(report)) {
    auto reported = loggedInHost(line);
    // Lines without "Logged in to ", and lines for any other host, are skipped.
    if (!reported || !sameHost(*reported, named)) continue;
    auto at = line.find("account", line.find("Logged in to "));
    if (at == std::string::npos) continue;
    // Adding 7 skips the word "account"; the name runs up to "(" or the end of the line, trimmed,
    // so the example line gives "alice".
    std::string_view rest = core::TrimSpace(std::string_view(line).substr(at + 7));
    rest = core::TrimSpace(rest.substr(0, rest.find('(')));
    if (!rest.empty()) users.emplace_back(rest);
  }
  return users;
}

core::Result<std::string> GetGHCurrentUser(const std::string& host) {
  auto report = GetGHAuthStatus(host);
  if (!report) return core::Errorf("failed to get user from gh CLI: %w", report.err());
  auto users = GHStatusUsers(*report, host);
  // When gh lists several accounts for the host, the first one in report order is used.
  if (!users.empty()) return users.front();
  return core::Errorf("no authenticated GitHub user found for host %s", host);
}

core::Result<std::string> GetGlabAuthToken(const std::string& host) {
  // Only standard output is read here; its trimmed text is the token.
  auto out = ask("glab", {"auth", "status", "-t"}, lookupHost(host, models::PublicGitLabHost));
  if (!out.ok()) return core::Errorf("failed to get token from glab CLI: %w", out.Err);
  return std::string(core::TrimSpace(out.Stdout));
}

core::Result<std::string> GetGlabCurrentUser(const std::string& host) {
  const std::string named = lookupHost(host, models::PublicGitLabHost);
  auto out = ask("glab", {"auth", "status"}, named, {}, true);
  if (!out.ok()) return core::Errorf("failed to get user from glab CLI: %w", out.Err);
  for (const auto& line : trimmedLines(out.Stdout)) {
    // "username: alice"
    if (core::ToLower(line.substr(0, 9)) == "username:") {
      std::string user(core::TrimSpace(std::string_view(line).substr(9)));
      if (!user.empty()) return user;
      continue;
    }
    // "✓ Logged in to gitlab.com as alice (/home/alice/.config/glab-cli/config.yml)"
    if (auto reported = loggedInHost(line); reported && !sameHost(*reported, named)) continue;
    auto as = line.find(" as ");
    // A line holding " as " twice is skipped; otherwise the first word after it is the user, so
    // the example gives "alice".
    if (as == std::string::npos || line.find(" as ", as + 4) != std::string::npos) continue;
    auto words = core::Fields(std::string_view(line).substr(as + 4));
    if (!words.empty()) return words.front();
  }
  return core::Errorf("no authenticated GitLab user found for host %s", host);
}

}  // namespace kov::nativeauth
