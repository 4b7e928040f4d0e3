#pragma once
// The platforms' own command-line tools as a source of records: one
// CLIWrapper per tool (gh for GitHub, glab for GitLab, tea for Gitea and
// Forgejo) over a
// CLIExecutor, and the factory that checks a tool answers and points it at a
// host with a token or a login.
//
// Wrappers ask for JSON with fixed field lists and map it onto the domain
// records; only the fields a wrapper maps are set (no ID, labels or
// assignees). Creations read the new item's URL from the tool's text output.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cliwrapper/runner.hpp"
#include "core/context.hpp"
#include "core/result.hpp"
#include "models/options.hpp"
#include "models/records.hpp"
#include "models/types.hpp"

namespace kov::cliwrapper {

// One platform tool. Options arrive by pointer: a missing list-options
// record counts as an empty one; a create operation without its record
// fails before the tool runs.
class CLIWrapper {
 public:
  virtual ~CLIWrapper() = default;
  virtual core::Result<models::Issue> CreateIssue(const core::Context& ctx, const std::string& owner,
                                                  const std::string& repo,
                                                  const models::IssueCreateOptions* opts) = 0;
  virtual core::Result<models::PullRequest> CreatePullRequest(const core::Context& ctx, const std::string& owner,
                                                              const std::string& repo,
                                                              const models::PRCreateOptions* opts) = 0;
  virtual core::Result<models::User> GetCurrentUser(const core::Context& ctx) = 0;
  virtual core::Result<models::Issue> GetIssue(const core::Context& ctx, const std::string& owner,
                                               const std::string& repo, std::int64_t number) = 0;
  // The platform kind of the tool's family: "gitea" for tea, which serves
  // Forgejo as well.
  virtual models::PlatformType GetPlatform() = 0;
  virtual core::Result<models::PullRequest> GetPullRequest(const core::Context& ctx, const std::string& owner,
                                                           const std::string& repo, std::int64_t number) = 0;
  virtual core::Result<models::Release> GetRelease(const core::Context& ctx, const std::string& owner,
                                                   const std::string& repo, const std::string& tag) = 0;
  virtual core::Result<models::Repository> GetRepository(const core::Context& ctx, const std::string& owner,
                                                         const std::string& repo) = 0;
  virtual core::Result<std::string> GetVersion() = 0;
  virtual bool IsAvailable() = 0;
  virtual core::Result<std::vector<models::Issue>> ListIssues(const core::Context& ctx, const std::string& owner,
                                                              const std::string& repo,
                                                              const models::IssueListOptions* opts) = 0;
  virtual core::Result<std::vector<models::Label>> ListLabels(const core::Context& ctx, const std::string& owner,
                                                              const std::string& repo) = 0;
  virtual core::Result<std::vector<models::PullRequest>> ListPullRequests(const core::Context& ctx,
                                                                          const std::string& owner,
                                                                          const std::string& repo,
                                                                          const models::PRListOptions* opts) = 0;
  virtual core::Result<std::vector<models::Release>> ListReleases(const core::Context& ctx,
                                                                  const std::string& owner,
                                                                  const std::string& repo,
                                                                  const models::ReleaseListOptions* opts) = 0;
  virtual core::Result<std::vector<models::Repository>> ListRepositories(const core::Context& ctx,
                                                                         const models::RepoListOptions* opts) = 0;
};

// The record operations of CLIWrapper as member declarations, for a wrapper
// that runs every one of them (keep in step with CLIWrapper).
#define KOV_CLIWRAPPER_RECORD_OVERRIDES \
  ::kov::core::Result<::kov::models::Issue> CreateIssue(const ::kov::core::Context& ctx, const std::string& owner, \
      const std::string& repo, const ::kov::models::IssueCreateOptions* opts) override; \
  ::kov::core::Result<::kov::models::PullRequest> CreatePullRequest(const ::kov::core::Context& ctx, \
      const std::string& owner, const std::string& repo, const ::kov::models::PRCreateOptions* opts) override; \
  ::kov::core::Result<::kov::models::User> GetCurrentUser(const ::kov::core::Context& ctx) override; \
  ::kov::core::Result<::kov::models::Issue> GetIssue(const ::kov::core::Context& ctx, const std::string& owner, \
      const std::string& repo, std::int64_t number) override; \
  ::kov::core::Result<::kov::models::PullRequest> GetPullRequest(const ::kov::core::Context& ctx, \
      const std::string& owner, const std::string& repo, std::int64_t number) override; \
  ::kov::core::Result<::kov::models::Release> GetRelease(const ::kov::core::Context& ctx, const std::string& owner, \
      const std::string& repo, const std::string& tag) override; \
  ::kov::core::Result<::kov::models::Repository> GetRepository(const ::kov::core::Context& ctx, \
      const std::string& owner, const std::string& repo) override; \
  ::kov::core::Result<std::vector<::kov::models::Issue>> ListIssues(const ::kov::core::Context& ctx, \
      const std::string& owner, const std::string& repo, const ::kov::models::IssueListOptions* opts) override; \
  ::kov::core::Result<std::vector<::kov::models::Label>> ListLabels(const ::kov::core::Context& ctx, \
      const std::string& owner, const std::string& repo) override; \
  ::kov::core::Result<std::vector<::kov::models::PullRequest>> ListPullRequests(const ::kov::core::Context& ctx, \
      const std::string& owner, const std::string& repo, const ::kov::models::PRListOptions* opts) override; \
  ::kov::core::Result<std::vector<::kov::models::Release>> ListReleases(const ::kov::core::Context& ctx, \
      const std::string& owner, const std::string& repo, const ::kov::models::ReleaseListOptions* opts) override; \
  ::kov::core::Result<std::vector<::kov::models::Repository>> ListRepositories(const ::kov::core::Context& ctx, \
      const ::kov::models::RepoListOptions* opts) override;

// What every tool's wrapper has: the runner of its executable.
class ToolWrapper : public CLIWrapper {
 public:
  explicit ToolWrapper(std::shared_ptr<CLIExecutor> executor) : executor_(std::move(executor)) {}

  core::Result<std::string> GetVersion() override { return executor_->GetVersion(); }
  bool IsAvailable() override { return executor_->IsAvailable(); }

  const CLIExecutor& executor() const { return *executor_; }

 protected:
  std::shared_ptr<CLIExecutor> executor_;
};

// A wrapper of the tool of a platform kind over the executable at
// binaryPath (a bare name or a path), pointed at host:
//   - "binary path is required" for an empty path;
//   - "CLI binary not available: %s" when `<path> --version` fails;
//   - "unsupported platform: %v" for a kind whose platform has no tool.
// gh gets the host as GH_HOST (github.com for an empty host) and the token
// as GH_TOKEN (and, for a host other than github.com, also as
// GH_ENTERPRISE_TOKEN, the variable gh reads an enterprise host's token
// from). glab gets GITLAB_HOST and GL_HOST ("https://" and the host,
// gitlab.com for an empty host) and the token as GITLAB_TOKEN and GLAB_TOKEN.
// tea gets no environment and no token, only a login: the login given, else
// the host, else gitea.com; a tea whose --version is not the Gitea client's
// counts as not available.
//
// The login is for tea only.
core::Result<std::shared_ptr<CLIWrapper>> NewCLIWrapperForHost(const models::PlatformType& kind, const std::string& binaryPath,
                                                                const std::string& host, const std::string& login,
                                                                const std::string& token);

// Whether the kind's tool (gh, glab, tea) has a wrapper here.
bool HasWrapper(const models::PlatformType& kind);

// The URL of a newly created item in a tool's output: the first line that
// starts with http:// or https:// (trimmed, whole), else the last such word;
// "" when there is none.
std::string parseCreatedURL(std::string_view output);

// The number at the end of a created item's address
// ("https://github.com/o/r/issues/7" gives 7, a trailing slash, query or
// fragment and words after the address ignored); 0 when the address ends in no number.
std::int64_t numberFromCreatedURL(std::string_view url);

// Adds "--state <state>" (when given) and "<limitFlag> <limit>" (when
// positive) to a list command.
void appendListFlags(std::vector<std::string>& args, std::string_view state, std::int64_t limit,
                     std::string_view limitFlag);

// Whether one run of a list command of the tool of this family (a
// wrapper's GetPlatform()) gives a listing of `limit` items whole: gh reads
// pages up to any limit itself, while glab's --per-page and tea's --limit
// are one page of the API (100 and 50 items at most). A listing without a
// limit (0 or less) is every item, which no tool gives (each lists its
// default page).
bool ListsWhole(const models::PlatformType& family, std::int64_t limit);

// The flags of a tool's create command for the options' title, body and
// branches.
struct CreateFlags {
  std::string_view body;
  std::string_view source = {}, target = {};
};

// The address a tool gives an item it creates:
// "http(s)://<host>/<owner>/<repo>/<kind>/<number>", exactly: the tool's
// host and port (as hostname::SameServer compares them for the address's
// scheme: its default port written or left out, on either side), the
// owner's segments (a GitLab group and its subgroups), the repository, one of the item's
// kinds ("pull", "-/merge_requests", ...) and the number, with nothing
// before or between them. Owner and repository are compared without regard
// to case, as the platforms name them; the kind is compared as written.
struct ItemAddress {
  std::string host;  // "" is the public host below
  std::string_view publicHost;
  std::string owner, repo;
  std::vector<std::string_view> kinds;

  bool Matches(std::string_view url) const;
};

// Runs a create command (args, then the options given, as flags) and
// returns what was created: the options, and the address and number the
// tool printed. A tool that exited non-zero still gives the created record
// when it had printed an address on standard output, or the new item's
// address (as `address` describes it) on standard error; an error text's
// other links (a help page) and the address of an item that "already
// exists" are not the new item's.
core::Result<models::PullRequest> runPRCreation(const CLIExecutor& executor, const core::Context& ctx,
                                                std::vector<std::string> args, const models::PRCreateOptions& opts,
                                                const CreateFlags& flags, const ItemAddress& address);
core::Result<models::Issue> runIssueCreation(const CLIExecutor& executor, const core::Context& ctx,
                                             std::vector<std::string> args, const models::IssueCreateOptions& opts,
                                             const CreateFlags& flags, const ItemAddress& address);

// Whether a creation through a tool that failed may have made the item
// anyway, so that it must not be sent again another way: the run was
// stopped (its time limit, a cancellation), or the tool had written to
// standard output before it failed. A tool that failed with nothing on
// standard output made nothing.
bool MayHaveCreated(const core::Error& err);

// A repository read through a tool, made whole where the answer leaves
// parts out: the owner and name the request named (when it named them), and
// the full name "owner/name" (the name alone when no owner is known).
void completeRepository(models::Repository& r, std::string_view owner = {}, std::string_view name = {});

// A listing without bodies, for a tool whose list answers carry them only
// in part: a body is read from a single item's answer only.
template <class R>
std::vector<R> withoutBodies(std::vector<R> records) {
  for (auto& r : records) r.Body.clear();
  return records;
}

// A tool's state word as the records' state value: lower case, GitLab's
// "opened" as "open".
models::PRState normalizePRState(std::string_view state);
models::IssueState normalizeIssueState(std::string_view state);

}  // namespace kov::cliwrapper
