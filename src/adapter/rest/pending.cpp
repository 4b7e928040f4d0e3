#include "adapter/rest/pending.hpp"

#include "core/gofmt.hpp"

namespace kov::adapter::rest {

using core::Context;
using core::Error;
using core::Result;
using service::Str;

core::Error NotAvailableYet(const std::string& operation, const std::string& platform) {
  return core::Errorf("%s is not available yet for %s", operation, platform);
}

namespace {

class pendingBase : public PendingService {
 public:
  explicit pendingBase(std::string platform) : platform_(std::move(platform)) {}

 protected:
  Error fail(const std::string& operation) const { return NotAvailableYet(operation, platform_); }

 private:
  std::string platform_;
};

// What pull requests and issues share (comments, closing, reopening), each
// operation named after the item: "pull request close", "issue comments".
template <class Interface>
class pendingItem : public Interface, public pendingBase {
 public:
  pendingItem(std::string platform, std::string item) : pendingBase(std::move(platform)), item_(std::move(item)) {}
  Result<models::Comment> AddComment(const Context&, Str, Str, std::int64_t, Str) override {
    return fail(item_ + " comment");
  }
  Error Close(const Context&, Str, Str, std::int64_t) override { return fail(item_ + " close"); }
  Result<core::List<models::Comment>> Comments(const Context&, Str, Str, std::int64_t) override {
    return fail(item_ + " comments");
  }
  Error Reopen(const Context&, Str, Str, std::int64_t) override { return fail(item_ + " reopen"); }

 private:
  std::string item_;
};

class pendingPR : public pendingItem<service::PRService> {
 public:
  explicit pendingPR(std::string platform) : pendingItem(std::move(platform), "pull request") {}
  Result<models::PullRequest> Create(const Context&, Str, Str, models::PRCreateOptions) override {
    return fail("pull request create");
  }
  Result<std::string> Diff(const Context&, Str, Str, std::int64_t) override { return fail("pull request diff"); }
  Result<models::PullRequest> Get(const Context&, Str, Str, std::int64_t) override { return fail("pull request view"); }
  Result<core::List<models::PullRequest>> List(const Context&, Str, Str, models::PRListOptions) override {
    return fail("pull request list");
  }
  Error Merge(const Context&, Str, Str, std::int64_t, models::PRMergeOptions) override {
    return fail("pull request merge");
  }
  Error RequestReview(const Context&, Str, Str, std::int64_t, std::vector<std::string>) override {
    return fail("pull request review request");
  }
  Result<models::PullRequest> Update(const Context&, Str, Str, std::int64_t, models::PRCreateOptions) override {
    return fail("pull request edit");
  }
};

class pendingIssue : public pendingItem<service::IssueService> {
 public:
  explicit pendingIssue(std::string platform) : pendingItem(std::move(platform), "issue") {}
  Result<models::Issue> Create(const Context&, Str, Str, models::IssueCreateOptions) override {
    return fail("issue create");
  }
  Result<models::Issue> Get(const Context&, Str, Str, std::int64_t) override { return fail("issue view"); }
  Result<core::List<models::Issue>> List(const Context&, Str, Str, models::IssueListOptions) override {
    return fail("issue list");
  }
  Error SetAssignees(const Context&, Str, Str, std::int64_t, std::vector<std::string>) override {
    return fail("issue assignees update");
  }
  Error SetLabels(const Context&, Str, Str, std::int64_t, std::vector<std::string>) override {
    return fail("issue labels update");
  }
  Result<models::Issue> Update(const Context&, Str, Str, std::int64_t, models::IssueCreateOptions) override {
    return fail("issue edit");
  }
};

class pendingRepo : public service::RepoService, public pendingBase {
 public:
  using pendingBase::pendingBase;
  Result<core::List<models::User>> Contributors(const Context&, Str, Str) override { return fail("repository contributors"); }
  Result<models::Repository> Create(const Context&, models::RepoCreateOptions) override {
    return fail("repository create");
  }
  Error Delete(const Context&, Str, Str) override { return fail("repository delete"); }
  Result<models::Repository> Fork(const Context&, Str, Str, Str) override { return fail("repository fork"); }
  Result<models::Repository> Get(const Context&, Str, Str) override { return fail("repository view"); }
  Result<core::List<models::Repository>> List(const Context&, models::RepoListOptions) override {
    return fail("repository list");
  }
  Error SetTopics(const Context&, Str, Str, std::vector<std::string>) override { return fail("repository topics update"); }
  Result<core::List<std::string>> Topics(const Context&, Str, Str) override { return fail("repository topics"); }
};

class pendingRelease : public service::ReleaseService, public pendingBase {
 public:
  using pendingBase::pendingBase;
  Result<models::Release> Create(const Context&, Str, Str, models::ReleaseCreateOptions) override {
    return fail("release create");
  }
  Error Delete(const Context&, Str, Str, Str) override { return fail("release delete"); }
  Error DownloadAsset(const Context&, Str, Str, Str, Str, Str) override { return fail("release asset download"); }
  Result<models::Release> Get(const Context&, Str, Str, Str) override { return fail("release view"); }
  Result<core::List<models::Release>> List(const Context&, Str, Str, models::ReleaseListOptions) override {
    return fail("release list");
  }
};

class pendingCI : public service::CIService, public pendingBase {
 public:
  using pendingBase::pendingBase;
  Error Cancel(const Context&, Str, Str, std::int64_t) override { return fail("pipeline cancel"); }
  Result<models::Pipeline> Get(const Context&, Str, Str, std::int64_t) override { return fail("pipeline view"); }
  Result<core::List<models::Pipeline>> List(const Context&, Str, Str, models::PipelineListOptions) override {
    return fail("pipeline list");
  }
  Result<std::string> Logs(const Context&, Str, Str, std::int64_t) override { return fail("pipeline logs"); }
  Result<models::Pipeline> Retry(const Context&, Str, Str, std::int64_t) override { return fail("pipeline retry"); }
  Result<models::Pipeline> Status(const Context&, Str, Str, Str) override { return fail("pipeline status"); }
  Result<models::Pipeline> Trigger(const Context&, Str, Str, Str) override { return fail("pipeline trigger"); }
};

class pendingLabel : public service::LabelService, public pendingBase {
 public:
  using pendingBase::pendingBase;
  Result<models::Label> Create(const Context&, Str, Str, models::LabelCreateOptions) override {
    return fail("label create");
  }
  Error Delete(const Context&, Str, Str, Str) override { return fail("label delete"); }
  Result<core::List<models::Label>> List(const Context&, Str, Str) override { return fail("label list"); }
};

class pendingOrg : public service::OrgService, public pendingBase {
 public:
  using pendingBase::pendingBase;
  Result<models::Organization> Get(const Context&, Str) override { return fail("organization view"); }
  Result<core::List<models::Organization>> List(const Context&, models::OrgListOptions) override {
    return fail("organization list");
  }
};

class pendingSSHKey : public service::SSHKeyService, public pendingBase {
 public:
  using pendingBase::pendingBase;
  Result<models::SSHKey> Add(const Context&, models::SSHKeyAddOptions) override { return fail("SSH key add"); }
  Error Delete(const Context&, std::int64_t) override { return fail("SSH key delete"); }
  Result<core::List<models::SSHKey>> List(const Context&) override { return fail("SSH key list"); }
};

class pendingGist : public service::GistService, public pendingBase {
 public:
  using pendingBase::pendingBase;
  Result<models::Gist> Create(const Context&, models::GistCreateOptions) override { return fail("gist create"); }
  Error Delete(const Context&, Str) override { return fail("gist delete"); }
  Result<models::Gist> Get(const Context&, Str) override { return fail("gist view"); }
  Result<core::List<models::Gist>> List(const Context&, models::GistListOptions) override { return fail("gist list"); }
};

class pendingBoard : public service::BoardService, public pendingBase {
 public:
  using pendingBase::pendingBase;
  Error AddIssue(const Context&, Str, Str, Str, std::int64_t) override { return fail("board add issue"); }
  Result<models::Board> Get(const Context&, Str, Str, Str) override { return fail("board view"); }
  Result<core::List<models::BoardItem>> Items(const Context&, Str, Str, Str, models::BoardItemListOptions) override {
    return fail("board items");
  }
  Result<core::List<models::Board>> List(const Context&, Str, Str, models::BoardListOptions) override {
    return fail("board list");
  }
  Error MoveItem(const Context&, Str, Str, Str, Str, models::BoardMoveOptions) override { return fail("board move"); }
};

}  // namespace

std::shared_ptr<service::PRService> PendingPRService(std::string p) { return std::make_shared<pendingPR>(std::move(p)); }
std::shared_ptr<service::IssueService> PendingIssueService(std::string p) {
  return std::make_shared<pendingIssue>(std::move(p));
}
std::shared_ptr<service::RepoService> PendingRepoService(std::string p) { return std::make_shared<pendingRepo>(std::move(p)); }
std::shared_ptr<service::ReleaseService> PendingReleaseService(std::string p) {
  return std::make_shared<pendingRelease>(std::move(p));
}
std::shared_ptr<service::CIService> PendingCIService(std::string p) { return std::make_shared<pendingCI>(std::move(p)); }
std::shared_ptr<service::LabelService> PendingLabelService(std::string p) {
  return std::make_shared<pendingLabel>(std::move(p));
}
std::shared_ptr<service::OrgService> PendingOrgService(std::string p) { return std::make_shared<pendingOrg>(std::move(p)); }
std::shared_ptr<service::SSHKeyService> PendingSSHKeyService(std::string p) {
  return std::make_shared<pendingSSHKey>(std::move(p));
}
std::shared_ptr<service::GistService> PendingGistService(std::string p) { return std::make_shared<pendingGist>(std::move(p)); }
std::shared_ptr<service::BoardService> PendingBoardService(std::string p) {
  return std::make_shared<pendingBoard>(std::move(p));
}

}  // namespace kov::adapter::rest
