#pragma once
// The operations of each service interface as member declarations, for a
// class that implements all of them: KOV_PR_SERVICE_OVERRIDES inside a
// class derived from service::PRService declares every operation with
// `override`, so an implementation writes out only its own members. Names
// are fully qualified, so the macros work in any namespace. Keep them in
// step with service.hpp (a missing or changed operation fails to compile).
#include "service/service.hpp"

// service::AuthService
#define KOV_AUTH_SERVICE_OVERRIDES \
  ::kov::core::Error Login(const ::kov::core::Context& ctx, ::kov::service::Str host, \
      ::kov::service::Str token) override; \
  ::kov::core::Error Logout(const ::kov::core::Context& ctx, ::kov::service::Str host) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::AuthEntry>> Status(const ::kov::core::Context& ctx) override; \
  ::kov::core::Result<std::string> Token(const ::kov::core::Context& ctx, ::kov::service::Str host) override;

// service::BoardService
#define KOV_BOARD_SERVICE_OVERRIDES \
  ::kov::core::Error AddIssue(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      ::kov::service::Str boardID, std::int64_t issueNumber) override; \
  ::kov::core::Result<::kov::models::Board> Get(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::service::Str boardID) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::BoardItem>> Items(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo, ::kov::service::Str boardID, \
      ::kov::models::BoardItemListOptions opts) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::Board>> List(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo, ::kov::models::BoardListOptions opts) override; \
  ::kov::core::Error MoveItem(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      ::kov::service::Str boardID, ::kov::service::Str itemID, ::kov::models::BoardMoveOptions opts) override;

// service::CIService
#define KOV_CI_SERVICE_OVERRIDES \
  ::kov::core::Error Cancel(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      std::int64_t pipelineID) override; \
  ::kov::core::Result<::kov::models::Pipeline> Get(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t pipelineID) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::Pipeline>> List(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo, ::kov::models::PipelineListOptions opts) override; \
  ::kov::core::Result<std::string> Logs(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t pipelineID) override; \
  ::kov::core::Result<::kov::models::Pipeline> Retry(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t pipelineID) override; \
  ::kov::core::Result<::kov::models::Pipeline> Status(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::service::Str ref) override; \
  ::kov::core::Result<::kov::models::Pipeline> Trigger(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::service::Str ref) override;

// service::GistService
#define KOV_GIST_SERVICE_OVERRIDES \
  ::kov::core::Result<::kov::models::Gist> Create(const ::kov::core::Context& ctx, \
      ::kov::models::GistCreateOptions opts) override; \
  ::kov::core::Error Delete(const ::kov::core::Context& ctx, ::kov::service::Str gistID) override; \
  ::kov::core::Result<::kov::models::Gist> Get(const ::kov::core::Context& ctx, \
      ::kov::service::Str gistID) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::Gist>> List(const ::kov::core::Context& ctx, \
      ::kov::models::GistListOptions opts) override;

// What issues and pull requests share: comments, closing and reopening.
#define KOV_ITEM_DISCUSSION_OVERRIDES_ \
  ::kov::core::Result<::kov::models::Comment> AddComment(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t number, ::kov::service::Str body) override; \
  ::kov::core::Error Close(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      std::int64_t number) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::Comment>> Comments(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number) override; \
  ::kov::core::Error Reopen(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      std::int64_t number) override;

// service::IssueService
#define KOV_ISSUE_SERVICE_OVERRIDES \
  KOV_ITEM_DISCUSSION_OVERRIDES_ \
  ::kov::core::Result<::kov::models::Issue> Create(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::models::IssueCreateOptions opts) override; \
  ::kov::core::Result<::kov::models::Issue> Get(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t number) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::Issue>> List(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo, ::kov::models::IssueListOptions opts) override; \
  ::kov::core::Error SetAssignees(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t number, std::vector<std::string> users) override; \
  ::kov::core::Error SetLabels(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      std::int64_t number, std::vector<std::string> labels) override; \
  ::kov::core::Result<::kov::models::Issue> Update(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t number, ::kov::models::IssueCreateOptions opts) override;

// service::LabelService
#define KOV_LABEL_SERVICE_OVERRIDES \
  ::kov::core::Result<::kov::models::Label> Create(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::models::LabelCreateOptions opts) override; \
  ::kov::core::Error Delete(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      ::kov::service::Str name) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::Label>> List(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo) override;

// service::OrgService
#define KOV_ORG_SERVICE_OVERRIDES \
  ::kov::core::Result<::kov::models::Organization> Get(const ::kov::core::Context& ctx, \
      ::kov::service::Str name) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::Organization>> List(const ::kov::core::Context& ctx, \
      ::kov::models::OrgListOptions opts) override;

// service::PRService
#define KOV_PR_SERVICE_OVERRIDES \
  KOV_ITEM_DISCUSSION_OVERRIDES_ \
  ::kov::core::Result<::kov::models::PullRequest> Create(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::models::PRCreateOptions opts) override; \
  ::kov::core::Result<std::string> Diff(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t number) override; \
  ::kov::core::Result<::kov::models::PullRequest> Get(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t number) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::PullRequest>> List(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo, ::kov::models::PRListOptions opts) override; \
  ::kov::core::Error Merge(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      std::int64_t number, ::kov::models::PRMergeOptions opts) override; \
  ::kov::core::Error RequestReview(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t number, std::vector<std::string> reviewers) override; \
  ::kov::core::Result<::kov::models::PullRequest> Update(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, std::int64_t number, ::kov::models::PRCreateOptions opts) override;

// service::ReleaseService
#define KOV_RELEASE_SERVICE_OVERRIDES \
  ::kov::core::Result<::kov::models::Release> Create(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::models::ReleaseCreateOptions opts) override; \
  ::kov::core::Error Delete(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      ::kov::service::Str tag) override; \
  ::kov::core::Error DownloadAsset(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::service::Str tag, ::kov::service::Str assetName, \
      ::kov::service::Str destPath) override; \
  ::kov::core::Result<::kov::models::Release> Get(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::service::Str tag) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::Release>> List(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo, ::kov::models::ReleaseListOptions opts) override;

// service::RepoService
#define KOV_REPO_SERVICE_OVERRIDES \
  ::kov::core::Result<::kov::core::List<::kov::models::User>> Contributors(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo) override; \
  ::kov::core::Result<::kov::models::Repository> Create(const ::kov::core::Context& ctx, \
      ::kov::models::RepoCreateOptions opts) override; \
  ::kov::core::Error Delete(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo) override; \
  ::kov::core::Result<::kov::models::Repository> Fork(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::service::Str org) override; \
  ::kov::core::Result<::kov::models::Repository> Get(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::Repository>> List(const ::kov::core::Context& ctx, \
      ::kov::models::RepoListOptions opts) override; \
  ::kov::core::Error SetTopics(const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
      std::vector<std::string> topics) override; \
  ::kov::core::Result<::kov::core::List<std::string>> Topics(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo) override;

// service::SSHKeyService
#define KOV_SSH_KEY_SERVICE_OVERRIDES \
  ::kov::core::Result<::kov::models::SSHKey> Add(const ::kov::core::Context& ctx, \
      ::kov::models::SSHKeyAddOptions opts) override; \
  ::kov::core::Error Delete(const ::kov::core::Context& ctx, std::int64_t keyID) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::SSHKey>> List(const ::kov::core::Context& ctx) override;

// service::UserService
#define KOV_USER_SERVICE_OVERRIDES \
  ::kov::core::Result<::kov::models::User> Get(const ::kov::core::Context& ctx, ::kov::service::Str login) override; \
  ::kov::core::Result<::kov::models::User> Me(const ::kov::core::Context& ctx) override;

// service::RepoMirrorService
#define KOV_REPO_MIRROR_SERVICE_OVERRIDES \
  ::kov::core::Result<::kov::models::RepoMirror> CreatePushMirror(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo, ::kov::models::RepoMirrorCreateOptions opts) override; \
  ::kov::core::Error DeletePushMirror(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo, ::kov::service::Str remoteName) override; \
  ::kov::core::Result<::kov::core::List<::kov::models::RepoMirror>> ListPushMirrors(const ::kov::core::Context& ctx, \
      ::kov::service::Str owner, ::kov::service::Str repo, ::kov::models::RepoMirrorListOptions opts) override; \
  ::kov::core::Error SyncMirror(const ::kov::core::Context& ctx, ::kov::service::Str owner, \
      ::kov::service::Str repo) override;

// service::Platform: the accessors of the resource services (all but Auth,
// User and Board), for an adapter that serves each of them.
#define KOV_PLATFORM_RESOURCE_SERVICE_OVERRIDES \
  std::shared_ptr<::kov::service::PRService> PR() override; \
  std::shared_ptr<::kov::service::IssueService> Issue() override; \
  std::shared_ptr<::kov::service::RepoService> Repo() override; \
  std::shared_ptr<::kov::service::CIService> CI() override; \
  std::shared_ptr<::kov::service::ReleaseService> Release() override; \
  std::shared_ptr<::kov::service::LabelService> Label() override; \
  std::shared_ptr<::kov::service::OrgService> Org() override; \
  std::shared_ptr<::kov::service::SSHKeyService> SSHKey() override; \
  std::shared_ptr<::kov::service::GistService> Gist() override;
