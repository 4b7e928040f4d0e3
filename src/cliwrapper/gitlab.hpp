#pragma once
// The CLIWrapper over GitLab's own tool, glab. Repository-scoped commands
// name the project with -R: "owner/repo" on gitlab.com, the project's full
// https address on any other host. The host and token reach glab only
// through the runner's environment (GITLAB_HOST, GL_HOST, GITLAB_TOKEN,
// GLAB_TOKEN), never on its command line.
#include <memory>
#include <string>

#include "cliwrapper/cliwrapper.hpp"

namespace kov::cliwrapper {

class GitLabWrapper : public CLIWrapper {
 public:
  // host: empty means gitlab.com.
  GitLabWrapper(std::shared_ptr<CLIExecutor> executor, std::string host)
      : executor_(std::move(executor)), host_(std::move(host)) {}

  core::Result<models::Issue> CreateIssue(const core::Context& ctx, const std::string& owner, const std::string& repo,
                                          const models::IssueCreateOptions* opts) override;
  core::Result<models::PullRequest> CreatePullRequest(const core::Context& ctx, const std::string& owner,
                                                      const std::string& repo,
                                                      const models::PRCreateOptions* opts) override;
  core::Result<models::User> GetCurrentUser(const core::Context& ctx) override;
  core::Result<models::Issue> GetIssue(const core::Context& ctx, const std::string& owner, const std::string& repo,
                                       std::int64_t number) override;
  models::PlatformType GetPlatform() override { return models::PlatformGitLab; }
  core::Result<models::PullRequest> GetPullRequest(const core::Context& ctx, const std::string& owner,
                                                   const std::string& repo, std::int64_t number) override;
  core::Result<models::Release> GetRelease(const core::Context& ctx, const std::string& owner,
                                           const std::string& repo, const std::string& tag) override;
  core::Result<models::Repository> GetRepository(const core::Context& ctx, const std::string& owner,
                                                 const std::string& repo) override;
  core::Result<std::string> GetVersion() override { return executor_->GetVersion(); }
  bool IsAvailable() override { return executor_->IsAvailable(); }
  core::Result<std::vector<models::Issue>> ListIssues(const core::Context& ctx, const std::string& owner,
                                                      const std::string& repo,
                                                      const models::IssueListOptions* opts) override;
  core::Result<std::vector<models::Label>> ListLabels(const core::Context& ctx, const std::string& owner,
                                                      const std::string& repo) override;
  core::Result<std::vector<models::PullRequest>> ListPullRequests(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo,
                                                                  const models::PRListOptions* opts) override;
  core::Result<std::vector<models::Release>> ListReleases(const core::Context& ctx, const std::string& owner,
                                                          const std::string& repo,
                                                          const models::ReleaseListOptions* opts) override;
  core::Result<std::vector<models::Repository>> ListRepositories(const core::Context& ctx,
                                                                 const models::RepoListOptions* opts) override;

  const CLIExecutor& executor() const { return *executor_; }
  const std::string& host() const { return host_; }
  // The -R value for owner and repo.
  std::string repoTarget(const std::string& owner, const std::string& repo) const;

 private:
  std::shared_ptr<CLIExecutor> executor_;
  std::string host_;
};

}  // namespace kov::cliwrapper
