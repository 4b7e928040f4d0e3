#pragma once
// The interfaces through which the rest of the program works on a hosting
// platform without knowing which one it is. Declarations only.
//
// Every operation takes a Context first; repository-scoped ones take owner
// and repository next; options records come last, by value. An operation
// that a platform cannot offer returns models::ErrNotSupported.
#include <cstdint>
#include <functional>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/list.hpp"
#include "core/result.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::service {

using core::Context;
using core::Error;
using core::Result;
using Str = const std::string&;

class AuthService {
 public:
  virtual ~AuthService() = default;
  virtual Error Login(const Context& ctx, Str host, Str token) = 0;
  virtual Error Logout(const Context& ctx, Str host) = 0;
  virtual Result<core::List<models::AuthEntry>> Status(const Context& ctx) = 0;
  virtual Result<std::string> Token(const Context& ctx, Str host) = 0;
};

class BoardService {
 public:
  virtual ~BoardService() = default;
  virtual Error AddIssue(const Context& ctx, Str owner, Str repo, Str boardID, std::int64_t issueNumber) = 0;
  virtual Result<models::Board> Get(const Context& ctx, Str owner, Str repo, Str boardID) = 0;
  virtual Result<core::List<models::BoardItem>> Items(const Context& ctx, Str owner, Str repo, Str boardID,
                                                models::BoardItemListOptions opts) = 0;
  virtual Result<core::List<models::Board>> List(const Context& ctx, Str owner, Str repo,
                                           models::BoardListOptions opts) = 0;
  virtual Error MoveItem(const Context& ctx, Str owner, Str repo, Str boardID, Str itemID,
                         models::BoardMoveOptions opts) = 0;
};

class CIService {
 public:
  virtual ~CIService() = default;
  virtual Error Cancel(const Context& ctx, Str owner, Str repo, std::int64_t pipelineID) = 0;
  virtual Result<models::Pipeline> Get(const Context& ctx, Str owner, Str repo, std::int64_t pipelineID) = 0;
  virtual Result<core::List<models::Pipeline>> List(const Context& ctx, Str owner, Str repo,
                                              models::PipelineListOptions opts) = 0;
  virtual Result<std::string> Logs(const Context& ctx, Str owner, Str repo, std::int64_t pipelineID) = 0;
  virtual Result<models::Pipeline> Retry(const Context& ctx, Str owner, Str repo, std::int64_t pipelineID) = 0;
  virtual Result<models::Pipeline> Status(const Context& ctx, Str owner, Str repo, Str ref) = 0;
  virtual Result<models::Pipeline> Trigger(const Context& ctx, Str owner, Str repo, Str ref) = 0;
};

class GistService {
 public:
  virtual ~GistService() = default;
  virtual Result<models::Gist> Create(const Context& ctx, models::GistCreateOptions opts) = 0;
  virtual Error Delete(const Context& ctx, Str gistID) = 0;
  virtual Result<models::Gist> Get(const Context& ctx, Str gistID) = 0;
  virtual Result<core::List<models::Gist>> List(const Context& ctx, models::GistListOptions opts) = 0;
};

class IssueService {
 public:
  virtual ~IssueService() = default;
  virtual Result<models::Comment> AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                             Str body) = 0;
  virtual Error Close(const Context& ctx, Str owner, Str repo, std::int64_t number) = 0;
  virtual Result<core::List<models::Comment>> Comments(const Context& ctx, Str owner, Str repo, std::int64_t number) = 0;
  virtual Result<models::Issue> Create(const Context& ctx, Str owner, Str repo, models::IssueCreateOptions opts) = 0;
  virtual Result<models::Issue> Get(const Context& ctx, Str owner, Str repo, std::int64_t number) = 0;
  virtual Result<core::List<models::Issue>> List(const Context& ctx, Str owner, Str repo,
                                           models::IssueListOptions opts) = 0;
  virtual Error Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) = 0;
  virtual Error SetAssignees(const Context& ctx, Str owner, Str repo, std::int64_t number,
                             std::vector<std::string> users) = 0;
  virtual Error SetLabels(const Context& ctx, Str owner, Str repo, std::int64_t number,
                          std::vector<std::string> labels) = 0;
  virtual Result<models::Issue> Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                       models::IssueCreateOptions opts) = 0;
};

class LabelService {
 public:
  virtual ~LabelService() = default;
  virtual Result<models::Label> Create(const Context& ctx, Str owner, Str repo, models::LabelCreateOptions opts) = 0;
  virtual Error Delete(const Context& ctx, Str owner, Str repo, Str name) = 0;
  virtual Result<core::List<models::Label>> List(const Context& ctx, Str owner, Str repo) = 0;
};

class OrgService {
 public:
  virtual ~OrgService() = default;
  virtual Result<models::Organization> Get(const Context& ctx, Str name) = 0;
  virtual Result<core::List<models::Organization>> List(const Context& ctx, models::OrgListOptions opts) = 0;
};

class PRService {
 public:
  virtual ~PRService() = default;
  virtual Result<models::Comment> AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                             Str body) = 0;
  virtual Error Close(const Context& ctx, Str owner, Str repo, std::int64_t number) = 0;
  virtual Result<core::List<models::Comment>> Comments(const Context& ctx, Str owner, Str repo, std::int64_t number) = 0;
  virtual Result<models::PullRequest> Create(const Context& ctx, Str owner, Str repo,
                                             models::PRCreateOptions opts) = 0;
  virtual Result<std::string> Diff(const Context& ctx, Str owner, Str repo, std::int64_t number) = 0;
  virtual Result<models::PullRequest> Get(const Context& ctx, Str owner, Str repo, std::int64_t number) = 0;
  virtual Result<core::List<models::PullRequest>> List(const Context& ctx, Str owner, Str repo,
                                                 models::PRListOptions opts) = 0;
  virtual Error Merge(const Context& ctx, Str owner, Str repo, std::int64_t number,
                      models::PRMergeOptions opts) = 0;
  virtual Error Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) = 0;
  virtual Error RequestReview(const Context& ctx, Str owner, Str repo, std::int64_t number,
                              std::vector<std::string> reviewers) = 0;
  virtual Result<models::PullRequest> Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                             models::PRCreateOptions opts) = 0;
};

class ReleaseService {
 public:
  virtual ~ReleaseService() = default;
  virtual Result<models::Release> Create(const Context& ctx, Str owner, Str repo,
                                         models::ReleaseCreateOptions opts) = 0;
  virtual Error Delete(const Context& ctx, Str owner, Str repo, Str tag) = 0;
  virtual Error DownloadAsset(const Context& ctx, Str owner, Str repo, Str tag, Str assetName, Str destPath) = 0;
  virtual Result<models::Release> Get(const Context& ctx, Str owner, Str repo, Str tag) = 0;
  virtual Result<core::List<models::Release>> List(const Context& ctx, Str owner, Str repo,
                                             models::ReleaseListOptions opts) = 0;
};

class RepoService {
 public:
  virtual ~RepoService() = default;
  virtual Result<core::List<models::User>> Contributors(const Context& ctx, Str owner, Str repo) = 0;
  virtual Result<models::Repository> Create(const Context& ctx, models::RepoCreateOptions opts) = 0;
  virtual Error Delete(const Context& ctx, Str owner, Str repo) = 0;
  // An empty organisation forks into the authenticated user's own account.
  virtual Result<models::Repository> Fork(const Context& ctx, Str owner, Str repo, Str org) = 0;
  virtual Result<models::Repository> Get(const Context& ctx, Str owner, Str repo) = 0;
  virtual Result<core::List<models::Repository>> List(const Context& ctx, models::RepoListOptions opts) = 0;
  virtual Error SetTopics(const Context& ctx, Str owner, Str repo, std::vector<std::string> topics) = 0;
  virtual Result<core::List<std::string>> Topics(const Context& ctx, Str owner, Str repo) = 0;
};

class SSHKeyService {
 public:
  virtual ~SSHKeyService() = default;
  virtual Result<models::SSHKey> Add(const Context& ctx, models::SSHKeyAddOptions opts) = 0;
  virtual Error Delete(const Context& ctx, std::int64_t keyID) = 0;
  virtual Result<core::List<models::SSHKey>> List(const Context& ctx) = 0;
};

class UserService {
 public:
  virtual ~UserService() = default;
  virtual Result<models::User> Get(const Context& ctx, Str login) = 0;
  // The authenticated user.
  virtual Result<models::User> Me(const Context& ctx) = 0;
};

// Push mirrors: offered by some repository services besides RepoService.
// Callers find it with AsRepoMirrorService on the service from Repo().
class RepoMirrorService {
 public:
  virtual ~RepoMirrorService() = default;
  virtual Result<models::RepoMirror> CreatePushMirror(const Context& ctx, Str owner, Str repo,
                                                      models::RepoMirrorCreateOptions opts) = 0;
  virtual Error DeletePushMirror(const Context& ctx, Str owner, Str repo, Str remoteName) = 0;
  virtual Result<core::List<models::RepoMirror>> ListPushMirrors(const Context& ctx, Str owner, Str repo,
                                                           models::RepoMirrorListOptions opts) = 0;
  // Asks the platform to push all mirrors now.
  virtual Error SyncMirror(const Context& ctx, Str owner, Str repo) = 0;
};

// One connected adapter.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::shared_ptr<AuthService> Auth() = 0;
  virtual std::shared_ptr<BoardService> Board() = 0;
  virtual std::shared_ptr<CIService> CI() = 0;
  virtual models::Capabilities Capabilities() = 0;
  virtual std::shared_ptr<GistService> Gist() = 0;
  virtual std::string Host() = 0;
  virtual std::shared_ptr<IssueService> Issue() = 0;
  virtual std::shared_ptr<LabelService> Label() = 0;
  virtual std::shared_ptr<OrgService> Org() = 0;
  virtual std::shared_ptr<PRService> PR() = 0;
  virtual std::shared_ptr<ReleaseService> Release() = 0;
  virtual std::shared_ptr<RepoService> Repo() = 0;
  virtual std::shared_ptr<SSHKeyService> SSHKey() = 0;
  virtual models::PlatformType Type() = 0;
  virtual std::shared_ptr<UserService> User() = 0;
};

// CI services that hand a job's log over as it downloads, so that a large
// log is never held whole. Callers find it with AsCILogStreamer on the
// service from CI().
class CILogStreamer {
 public:
  virtual ~CILogStreamer() = default;
  virtual Error StreamLogs(const Context& ctx, Str owner, Str repo, std::int64_t jobID,
                           const std::function<Error(std::string_view chunk)>& sink) = 0;

  // The whole log as one text, as StreamLogs hands it over (a streaming
  // service's Logs).
  Result<std::string> CollectLogs(const Context& ctx, Str owner, Str repo, std::int64_t jobID) {
    std::string text;
    Error err = StreamLogs(ctx, owner, repo, jobID, [&](std::string_view chunk) {
      text.append(chunk);
      return Error();
    });
    if (err) return err;
    return text;
  }
};

inline std::shared_ptr<CILogStreamer> AsCILogStreamer(const std::shared_ptr<CIService>& ci) {
  return std::dynamic_pointer_cast<CILogStreamer>(ci);
}

// The run-time check for push mirrors: the same repository service object,
// seen as a RepoMirrorService, or null when it offers none.
inline std::shared_ptr<RepoMirrorService> AsRepoMirrorService(const std::shared_ptr<RepoService>& repo) {
  return std::dynamic_pointer_cast<RepoMirrorService>(repo);
}

}  // namespace kov::service
