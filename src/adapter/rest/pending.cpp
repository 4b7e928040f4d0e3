/*
 * Builds a placeholder for each service interface in which every operation fails with
 * NotAvailableYet, naming the operation and the platform. pendingBase holds the platform and gives
 * fail(). The two macros expand each service's operation-list macro into overrides that return
 * fail with the operation's label. Each factory returns its placeholder as the interface pointer,
 * and the PendingService base lets IsPending recognise it.
 */
#include "adapter/rest/pending.hpp"

#include "core/gofmt.hpp"

namespace kov::adapter::rest {

using core::Error;

// The operation label comes first and the platform second, e.g. "... is not available yet for
// <platform>".
core::Error NotAvailableYet(const std::string& operation, const std::string& platform) {
  return core::Errorf("%s is not available yet for %s", operation, platform);
}

namespace {

// Deriving from PendingService is what lets IsPending find every generated class by dynamic cast.
class pendingBase : public PendingService {
 public:
  explicit pendingBase(std::string platform) : platform_(std::move(platform)) {}

 protected:
  // Gets the label from each generated override and adds the platform this placeholder was built
  // for.
  Error fail(const char* operation) const { return NotAvailableYet(operation, platform_); }

 private:
  std::string platform_;
};

// One operation that fails with its label, from a list line of service.hpp.
#define KOV_PENDING_OPERATION_(Ret, Name, Params, Args, Label) \
  Ret Name Params override { return fail(Label); }

// The placeholder of service::Interface, every operation from its list.
#define KOV_PENDING_SERVICE_(Class, Interface, OPERATIONS) \
  class Class : public service::Interface, public pendingBase { \
   public: \
    using pendingBase::pendingBase; \
    OPERATIONS(KOV_PENDING_OPERATION_) \
  }

// Each line defines one class that derives from both the interface and pendingBase, with every
// operation in the list overridden.
KOV_PENDING_SERVICE_(pendingPR, PRService, KOV_PR_SERVICE_OPERATIONS);
KOV_PENDING_SERVICE_(pendingIssue, IssueService, KOV_ISSUE_SERVICE_OPERATIONS);
KOV_PENDING_SERVICE_(pendingRepo, RepoService, KOV_REPO_SERVICE_OPERATIONS);
KOV_PENDING_SERVICE_(pendingRelease, ReleaseService, KOV_RELEASE_SERVICE_OPERATIONS);
KOV_PENDING_SERVICE_(pendingCI, CIService, KOV_CI_SERVICE_OPERATIONS);
KOV_PENDING_SERVICE_(pendingLabel, LabelService, KOV_LABEL_SERVICE_OPERATIONS);
KOV_PENDING_SERVICE_(pendingOrg, OrgService, KOV_ORG_SERVICE_OPERATIONS);
KOV_PENDING_SERVICE_(pendingSSHKey, SSHKeyService, KOV_SSH_KEY_SERVICE_OPERATIONS);
KOV_PENDING_SERVICE_(pendingGist, GistService, KOV_GIST_SERVICE_OPERATIONS);
KOV_PENDING_SERVICE_(pendingBoard, BoardService, KOV_BOARD_SERVICE_OPERATIONS);

#undef KOV_PENDING_SERVICE_
#undef KOV_PENDING_OPERATION_

}  // namespace

// Each factory moves the platform name into its placeholder. The pointer it returns is both the
// interface and a PendingService.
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
