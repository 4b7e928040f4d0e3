#pragma once
// The hybrid adapter's six services (internal to the adapter). Each holds
// the wrapper, the REST adapter's service of its resource and the two
// switches as the adapter had them when the service was handed out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cliwrapper/cliwrapper.hpp"
#include "service/service.hpp"

namespace kov::adapter::hybrid {

using core::Context;
using core::Result;
using service::Str;

template <class RestService>
struct Route {
  std::shared_ptr<cliwrapper::CLIWrapper> cliWrapper;
  std::shared_ptr<RestService> restService;
  bool enableCLI = false;
  bool enableREST = false;

  bool tool() const { return enableCLI && cliWrapper; }
  bool rest() const { return enableREST && restService; }
};

class HybridPRService : public service::PRService {
 public:
  explicit HybridPRService(Route<service::PRService> r) : r_(std::move(r)) {}
  Result<models::Comment> AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number, Str body) override;
  core::Error Close(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<core::List<models::Comment>> Comments(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<models::PullRequest> Create(const Context& ctx, Str owner, Str repo, models::PRCreateOptions opts) override;
  Result<std::string> Diff(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<models::PullRequest> Get(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<core::List<models::PullRequest>> List(const Context& ctx, Str owner, Str repo,
                                               models::PRListOptions opts) override;
  core::Error Merge(const Context& ctx, Str owner, Str repo, std::int64_t number, models::PRMergeOptions opts) override;
  core::Error Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  core::Error RequestReview(const Context& ctx, Str owner, Str repo, std::int64_t number,
                            std::vector<std::string> reviewers) override;
  Result<models::PullRequest> Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                     models::PRCreateOptions opts) override;

 private:
  Route<service::PRService> r_;
};

class HybridIssueService : public service::IssueService {
 public:
  explicit HybridIssueService(Route<service::IssueService> r) : r_(std::move(r)) {}
  Result<models::Comment> AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number, Str body) override;
  core::Error Close(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<core::List<models::Comment>> Comments(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<models::Issue> Create(const Context& ctx, Str owner, Str repo, models::IssueCreateOptions opts) override;
  Result<models::Issue> Get(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<core::List<models::Issue>> List(const Context& ctx, Str owner, Str repo,
                                         models::IssueListOptions opts) override;
  core::Error Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  core::Error SetAssignees(const Context& ctx, Str owner, Str repo, std::int64_t number,
                           std::vector<std::string> users) override;
  core::Error SetLabels(const Context& ctx, Str owner, Str repo, std::int64_t number,
                        std::vector<std::string> labels) override;
  Result<models::Issue> Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                               models::IssueCreateOptions opts) override;

 private:
  Route<service::IssueService> r_;
};

class HybridReleaseService : public service::ReleaseService {
 public:
  explicit HybridReleaseService(Route<service::ReleaseService> r) : r_(std::move(r)) {}
  Result<models::Release> Create(const Context& ctx, Str owner, Str repo, models::ReleaseCreateOptions opts) override;
  core::Error Delete(const Context& ctx, Str owner, Str repo, Str tag) override;
  core::Error DownloadAsset(const Context& ctx, Str owner, Str repo, Str tag, Str assetName, Str destPath) override;
  Result<models::Release> Get(const Context& ctx, Str owner, Str repo, Str tag) override;
  Result<core::List<models::Release>> List(const Context& ctx, Str owner, Str repo,
                                           models::ReleaseListOptions opts) override;

 private:
  Route<service::ReleaseService> r_;
};

class HybridLabelService : public service::LabelService {
 public:
  explicit HybridLabelService(Route<service::LabelService> r) : r_(std::move(r)) {}
  Result<models::Label> Create(const Context& ctx, Str owner, Str repo, models::LabelCreateOptions opts) override;
  core::Error Delete(const Context& ctx, Str owner, Str repo, Str name) override;
  Result<core::List<models::Label>> List(const Context& ctx, Str owner, Str repo) override;

 private:
  Route<service::LabelService> r_;
};

class HybridRepoService : public service::RepoService, public service::RepoMirrorService {
 public:
  explicit HybridRepoService(Route<service::RepoService> r) : r_(std::move(r)) {}
  Result<core::List<models::User>> Contributors(const Context& ctx, Str owner, Str repo) override;
  Result<models::Repository> Create(const Context& ctx, models::RepoCreateOptions opts) override;
  core::Error Delete(const Context& ctx, Str owner, Str repo) override;
  Result<models::Repository> Fork(const Context& ctx, Str owner, Str repo, Str org) override;
  Result<models::Repository> Get(const Context& ctx, Str owner, Str repo) override;
  Result<core::List<models::Repository>> List(const Context& ctx, models::RepoListOptions opts) override;
  core::Error SetTopics(const Context& ctx, Str owner, Str repo, std::vector<std::string> topics) override;
  Result<core::List<std::string>> Topics(const Context& ctx, Str owner, Str repo) override;

  Result<models::RepoMirror> CreatePushMirror(const Context& ctx, Str owner, Str repo,
                                              models::RepoMirrorCreateOptions opts) override;
  core::Error DeletePushMirror(const Context& ctx, Str owner, Str repo, Str remoteName) override;
  Result<core::List<models::RepoMirror>> ListPushMirrors(const Context& ctx, Str owner, Str repo,
                                                         models::RepoMirrorListOptions opts) override;
  core::Error SyncMirror(const Context& ctx, Str owner, Str repo) override;

 private:
  // The REST side's mirror service, or null when the REST side is off or
  // offers none.
  std::shared_ptr<service::RepoMirrorService> mirrors() const;
  Route<service::RepoService> r_;
};

class HybridUserService : public service::UserService {
 public:
  explicit HybridUserService(Route<service::UserService> r) : r_(std::move(r)) {}
  Result<models::User> Get(const Context& ctx, Str login) override;
  Result<models::User> Me(const Context& ctx) override;

 private:
  Route<service::UserService> r_;
};

}  // namespace kov::adapter::hybrid
