#include "cliwrapper/cliwrapper.hpp"

#include "cliwrapper/gitea.hpp"
#include "cliwrapper/github.hpp"
#include "cliwrapper/gitlab.hpp"
#include "cliwrapper/tool_runner.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "hostname/hostname.hpp"
#include "logger/logger.hpp"
#include "platform/platform.hpp"
#include "url/url.hpp"

namespace kov::cliwrapper {

namespace {

std::shared_ptr<CLIWrapper> newGitHubWrapper(const std::string& binaryPath, const std::string& host,
                                             const std::string& token) {
  auto executor = NewCLIExecutor(binaryPath);
  // The host is always named, github.com included: a GH_HOST the user set
  // for another server would otherwise send the request, and maybe the
  // token, there.
  executor->SetEnv(GHEnvironment(host, token, /*namePublicHost=*/true));
  return std::make_shared<GitHubWrapper>(std::move(executor), host);
}

std::shared_ptr<CLIWrapper> newGitLabWrapper(const std::string& binaryPath, const std::string& host,
                                             const std::string& token) {
  auto executor = NewCLIExecutor(binaryPath);
  std::vector<std::string> env;
  // The host is always named, gitlab.com included: a GITLAB_HOST the user
  // set for another server would otherwise send the request, and the token,
  // there.
  std::string server = "https://" + (host.empty() ? std::string(models::PublicGitLabHost) : host);
  env.push_back("GITLAB_HOST=" + server);
  env.push_back("GL_HOST=" + server);
  if (!token.empty()) {
    env.push_back("GITLAB_TOKEN=" + token);
    env.push_back("GLAB_TOKEN=" + token);
  }
  executor->SetEnv(std::move(env));
  return std::make_shared<GitLabWrapper>(std::move(executor), host);
}

std::string accountOrHost(const std::string& login, const std::string& host) {
  if (!login.empty()) return login;
  if (!host.empty()) return host;
  return std::string(models::PublicGiteaHost);
}

std::shared_ptr<CLIWrapper> newGiteaWrapper(const std::string& binaryPath, const std::string& host,
                                            const std::string& login) {
  // No environment and no token: the login names server and credentials.
  return std::make_shared<GiteaWrapper>(NewCLIExecutor(binaryPath), accountOrHost(login, host), host);
}

}  // namespace

bool HasWrapper(const models::PlatformType& kind) {
  const platform::Facts* row = platform::Find(kind);
  if (!row || row->tool.empty()) return false;
  return row->toolFamily == models::PlatformGitHub.str() || row->toolFamily == models::PlatformGitLab.str() ||
         row->toolFamily == models::PlatformGitea.str();
}

core::Result<std::shared_ptr<CLIWrapper>> NewCLIWrapperForHost(const models::PlatformType& kind,
                                                                const std::string& binaryPath, const std::string& host,
                                                                const std::string& login, const std::string& token) {
  if (binaryPath.empty()) return core::NewError("binary path is required");
  if (!CLIExecutor(binaryPath).IsAvailable()) return core::Errorf("CLI binary not available: %s", binaryPath);
  const platform::Facts* row = platform::Find(kind);
  if (!row || row->tool.empty()) return core::Errorf("unsupported platform: %v", kind.str());
  if (row->toolFamily == models::PlatformGitHub.str()) return newGitHubWrapper(binaryPath, host, token);
  if (row->toolFamily == models::PlatformGitLab.str()) return newGitLabWrapper(binaryPath, host, token);
  if (row->toolFamily == models::PlatformGitea.str()) {
    auto wrapper = newGiteaWrapper(binaryPath, host, login);
    // Another program installed as tea (Debian's tea is a text editor) may
    // exit 0 on --version without being the Gitea client.
    if (!wrapper->IsAvailable()) return core::Errorf("CLI binary not available: %s", binaryPath);
    return wrapper;
  }
  return core::Errorf("unsupported platform: %v", kind.str());
}

std::string parseCreatedURL(std::string_view output) {
  auto isURL = [](std::string_view s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; };
  std::string_view text = core::TrimSpace(output);
  for (const auto& line : core::Split(text, "\n")) {
    std::string_view trimmed = core::TrimSpace(line);
    if (isURL(trimmed)) return std::string(trimmed);
  }
  auto words = core::Fields(text);
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    if (isURL(*it)) return *it;
  }
  return "";
}

std::int64_t numberFromCreatedURL(std::string_view url) {
  url = url.substr(0, url.find_first_of("?# \t"));
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  auto slash = url.rfind('/');
  if (slash == std::string_view::npos) return 0;
  std::string_view last = url.substr(slash + 1);
  if (last.empty() || last.size() > 18) return 0;
  std::int64_t n = 0;
  for (char c : last) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

void appendListFlags(std::vector<std::string>& args, std::string_view state, std::int64_t limit,
                     std::string_view limitFlag) {
  if (!state.empty()) args.insert(args.end(), {"--state", std::string(state)});
  if (limit > 0) args.insert(args.end(), {std::string(limitFlag), std::to_string(limit)});
}

bool ListsWhole(const models::PlatformType& family, std::int64_t limit) {
  if (limit <= 0) return false;
  const platform::Facts* row = platform::Find(family);
  if (!row) return false;
  // The largest page of GitLab's API, and of a Gitea or Forgejo server
  // as it comes (its MAX_RESPONSE_ITEMS).
  if (row->toolFamily == models::PlatformGitLab.str()) return limit <= 100;
  if (row->toolFamily == models::PlatformGitea.str()) return limit <= 50;
  return true;
}

namespace {

void appendFlag(std::vector<std::string>& args, std::string_view flag, const std::string& value) {
  if (!value.empty()) args.insert(args.end(), {std::string(flag), value});
}

// What a failed run had written on standard output.
std::string_view printedBeforeFailing(const core::Error& err) {
  auto failed = core::As<ExecutionError>(err);
  return failed ? std::string_view(failed->Stdout()) : std::string_view();
}

// The new item's address in what a failed run wrote on standard error, or
// "". An error text may hold other links (a help page, another item), and
// the address of an item that already exists (the tool refused to make a
// second one) is not the new item's.
std::string createdAddressInErrors(const core::Error& err, const ItemAddress& address) {
  auto failed = core::As<ExecutionError>(err);
  if (!failed || core::Contains(core::ToLower(failed->Stderr()), "already exists")) return "";
  for (auto word : core::Fields(failed->Stderr())) {
    // The end of a sentence or a bracket around the address is no part of it.
    std::string_view url = word;
    while (!url.empty() && std::string_view("([<'\"").find(url.front()) != std::string_view::npos) url.remove_prefix(1);
    while (!url.empty() && std::string_view(".,;:)]>'\"").find(url.back()) != std::string_view::npos) {
      url.remove_suffix(1);
    }
    if (address.Matches(url)) return std::string(url);
  }
  return "";
}

// Runs a create command; the record gets the address the tool printed and
// the number at its end. A tool that printed the address and then failed
// (a follow-up step of its own, its time limit) made the item: the item is
// what is reported, not the failure.
template <class R>
core::Result<R> runCreation(const CLIExecutor& executor, const core::Context& ctx,
                            const std::vector<std::string>& args, const ItemAddress& address, R record) {
  auto out = executor.Execute(ctx, args);
  if (out) {
    record.URL = parseCreatedURL(*out);
  } else {
    record.URL = parseCreatedURL(printedBeforeFailing(out.err()));
    if (record.URL.empty()) record.URL = createdAddressInErrors(out.err(), address);
    if (record.URL.empty()) return out.err();
    logger::Warn("The tool failed after printing the created item's address", "binary", executor.BinaryPath(),
                 "url", record.URL);
  }
  record.Number = numberFromCreatedURL(record.URL);
  return record;
}

}  // namespace

core::Result<models::PullRequest> runPRCreation(const CLIExecutor& executor, const core::Context& ctx,
                                                std::vector<std::string> args, const models::PRCreateOptions& opts,
                                                const CreateFlags& flags, const ItemAddress& address) {
  appendFlag(args, "--title", opts.Title);
  appendFlag(args, flags.body, opts.Body);
  appendFlag(args, flags.source, opts.SourceBranch);
  appendFlag(args, flags.target, opts.TargetBranch);
  return runCreation(executor, ctx, args, address,
                     models::PullRequest{.Title = opts.Title,
                                         .Body = opts.Body,
                                         .SourceBranch = opts.SourceBranch,
                                         .TargetBranch = opts.TargetBranch});
}

core::Result<models::Issue> runIssueCreation(const CLIExecutor& executor, const core::Context& ctx,
                                             std::vector<std::string> args, const models::IssueCreateOptions& opts,
                                             const CreateFlags& flags, const ItemAddress& address) {
  appendFlag(args, "--title", opts.Title);
  appendFlag(args, flags.body, opts.Body);
  return runCreation(executor, ctx, args, address, models::Issue{.Title = opts.Title, .Body = opts.Body});
}

bool ItemAddress::Matches(std::string_view text) const {
  auto u = url::Parse(text);
  if (!u || (u->Scheme != "https" && u->Scheme != "http") || u->User || !u->Opaque.empty()) return false;
  if (!hostname::SameServer(u->Host, host.empty() ? publicHost : host, u->Scheme)) return false;
  // The path as written, segment by segment: "/<owner>/<repo>/<kind>/<number>"
  // and nothing around it (an owner's nested groups are segments of their
  // own; an escaped "/" inside a segment is no separator).
  std::string escaped = u->EscapedPath();
  std::string_view path = escaped;
  if (!path.starts_with('/')) return false;
  path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  auto segments = core::Split(path, "/");
  if (segments.empty() || numberFromCreatedURL("/" + segments.back()) <= 0) return false;
  segments.pop_back();
  for (auto& segment : segments) {
    auto plain = url::PathUnescape(segment);
    if (!plain) return false;
    segment = std::move(*plain);
  }
  auto names = core::Split(owner, "/");
  names.push_back(repo);
  for (std::string_view kind : kinds) {
    auto words = core::Split(kind, "/");
    if (segments.size() != names.size() + words.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < names.size(); ++i) same = core::EqualFold(segments[i], names[i]);
    for (std::size_t i = 0; same && i < words.size(); ++i) same = segments[names.size() + i] == words[i];
    if (same) return true;
  }
  return false;
}

bool MayHaveCreated(const core::Error& err) {
  if (!err) return false;
  if (core::Is(err, core::DeadlineExceeded()) || core::Is(err, core::Canceled())) return true;
  return !core::TrimSpace(printedBeforeFailing(err)).empty();
}

void completeRepository(models::Repository& r, std::string_view owner, std::string_view name) {
  if (r.Owner.empty()) r.Owner = owner;
  if (r.Name.empty()) r.Name = name;
  if (!r.FullName.empty()) return;
  r.FullName = r.Owner.empty() ? r.Name : r.Owner + "/" + r.Name;
}

models::PRState normalizePRState(std::string_view state) {
  std::string s = core::ToLower(state);
  if (s == "opened") s = "open";
  return models::PRState(s);
}

models::IssueState normalizeIssueState(std::string_view state) {
  std::string s = core::ToLower(state);
  if (s == "opened") s = "open";
  return models::IssueState(s);
}

}  // namespace kov::cliwrapper
