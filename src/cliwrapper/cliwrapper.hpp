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

// A tool's state word as the records' state value: lower case, GitLab's
// "opened" as "open".
models::PRState normalizePRState(std::string_view state);
models::IssueState normalizeIssueState(std::string_view state);

}  // namespace kov::cliwrapper
