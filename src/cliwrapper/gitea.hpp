#pragma once
// The CLIWrapper over the Gitea tool, tea, for Gitea and Forgejo servers
// alike. tea is not pointed at a server by host or token: every run names
// one of the logins stored in tea with --login, and that login brings the
// server and the credentials. Repositories are always "owner/repo".
#include <memory>
#include <string>
#include <string_view>

#include "cliwrapper/cliwrapper.hpp"
#include "tools/tools.hpp"

namespace kov::cliwrapper {

class GiteaWrapper : public CLIWrapper {
 public:
  GiteaWrapper(std::shared_ptr<CLIExecutor> executor, std::string login)
      : executor_(std::move(executor)), login_(std::move(login)) {}

  core::Result<models::Issue> CreateIssue(const core::Context& ctx, const std::string& owner, const std::string& repo,
                                          const models::IssueCreateOptions* opts) override;
  core::Result<models::PullRequest> CreatePullRequest(const core::Context& ctx, const std::string& owner,
                                                      const std::string& repo,
                                                      const models::PRCreateOptions* opts) override;
  core::Result<models::User> GetCurrentUser(const core::Context& ctx) override;
  core::Result<models::Issue> GetIssue(const core::Context& ctx, const std::string& owner, const std::string& repo,
                                       std::int64_t number) override;
  // "gitea", for Forgejo servers too.
  models::PlatformType GetPlatform() override { return models::PlatformGitea; }
  core::Result<models::PullRequest> GetPullRequest(const core::Context& ctx, const std::string& owner,
                                                   const std::string& repo, std::int64_t number) override;
  core::Result<models::Release> GetRelease(const core::Context& ctx, const std::string& owner,
                                           const std::string& repo, const std::string& tag) override;
  core::Result<models::Repository> GetRepository(const core::Context& ctx, const std::string& owner,
                                                 const std::string& repo) override;
  core::Result<std::string> GetVersion() override { return executor_->GetVersion(); }
  // Whether the executable answers --version as the Gitea client does
  // (IsTeaVersionText): another program called tea is not taken.
  bool IsAvailable() override;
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
  const std::string& login() const { return login_; }

 private:
  std::shared_ptr<CLIExecutor> executor_;
  std::string login_;
};

// Whether a `tea --version` answer is the Gitea client's (tools' rule).
using tools::IsTeaVersionText;

}  // namespace kov::cliwrapper
