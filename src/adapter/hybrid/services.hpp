#pragma once
// The hybrid adapter's six services (internal to the adapter). Each holds
// the wrapper, the REST adapter's service of its resource and the two
// switches as the adapter had them when the service was handed out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cliwrapper/cliwrapper.hpp"
#include "service/overrides.hpp"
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

// The REST forwarders, one per service: every operation of the service
// passed on to the REST side, or the service's "not supported" error when
// the REST side is off. They are expanded from the operation lists of
// service.hpp (services.cpp); a hybrid service derives from its forwarder
// and overrides only the operations the tool serves.
#define KOV_HYBRID_FORWARDER_(Class, Interface, OPERATIONS) \
  class Class : public service::Interface { \
   public: \
    explicit Class(Route<service::Interface> r) : r_(std::move(r)) {} \
    OPERATIONS(KOV_SERVICE_OVERRIDE_) \
\
   protected: \
    Route<service::Interface> r_; \
  }

KOV_HYBRID_FORWARDER_(PRForwarder, PRService, KOV_PR_SERVICE_OPERATIONS);
KOV_HYBRID_FORWARDER_(IssueForwarder, IssueService, KOV_ISSUE_SERVICE_OPERATIONS);
KOV_HYBRID_FORWARDER_(ReleaseForwarder, ReleaseService, KOV_RELEASE_SERVICE_OPERATIONS);
KOV_HYBRID_FORWARDER_(LabelForwarder, LabelService, KOV_LABEL_SERVICE_OPERATIONS);
KOV_HYBRID_FORWARDER_(RepoForwarder, RepoService, KOV_REPO_SERVICE_OPERATIONS);
KOV_HYBRID_FORWARDER_(UserForwarder, UserService, KOV_USER_SERVICE_OPERATIONS);

#undef KOV_HYBRID_FORWARDER_

// Listing, reading and creating go through the tool first.
class HybridPRService : public PRForwarder {
 public:
  using PRForwarder::PRForwarder;
  Result<core::List<models::PullRequest>> List(const Context& ctx, Str owner, Str repo,
                                               models::PRListOptions opts) override;
  Result<models::PullRequest> Get(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<models::PullRequest> Create(const Context& ctx, Str owner, Str repo, models::PRCreateOptions opts) override;
};

// Listing, reading and creating go through the tool first.
class HybridIssueService : public IssueForwarder {
 public:
  using IssueForwarder::IssueForwarder;
  Result<core::List<models::Issue>> List(const Context& ctx, Str owner, Str repo,
                                         models::IssueListOptions opts) override;
  Result<models::Issue> Get(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<models::Issue> Create(const Context& ctx, Str owner, Str repo, models::IssueCreateOptions opts) override;
};

// Listing and reading go through the tool first.
class HybridReleaseService : public ReleaseForwarder {
 public:
  using ReleaseForwarder::ReleaseForwarder;
  Result<core::List<models::Release>> List(const Context& ctx, Str owner, Str repo,
                                           models::ReleaseListOptions opts) override;
  Result<models::Release> Get(const Context& ctx, Str owner, Str repo, Str tag) override;
};

// Listing goes through the tool first.
class HybridLabelService : public LabelForwarder {
 public:
  using LabelForwarder::LabelForwarder;
  Result<core::List<models::Label>> List(const Context& ctx, Str owner, Str repo) override;
};

// Listing and reading go through the tool first; push mirrors are the REST
// side's, when it offers them.
class HybridRepoService : public RepoForwarder, public service::RepoMirrorService {
 public:
  using RepoForwarder::RepoForwarder;
  Result<core::List<models::Repository>> List(const Context& ctx, models::RepoListOptions opts) override;
  Result<models::Repository> Get(const Context& ctx, Str owner, Str repo) override;
  KOV_REPO_MIRROR_SERVICE_OVERRIDES

 private:
  // The REST side's mirror service, or null when the REST side is off or
  // offers none.
  std::shared_ptr<service::RepoMirrorService> mirrors() const;
};

// The authenticated user goes through the tool first.
class HybridUserService : public UserForwarder {
 public:
  using UserForwarder::UserForwarder;
  Result<models::User> Me(const Context& ctx) override;
};

}  // namespace kov::adapter::hybrid
