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

class HybridPRService : public service::PRService {
 public:
  explicit HybridPRService(Route<service::PRService> r) : r_(std::move(r)) {}
  KOV_PR_SERVICE_OVERRIDES

 private:
  Route<service::PRService> r_;
};

class HybridIssueService : public service::IssueService {
 public:
  explicit HybridIssueService(Route<service::IssueService> r) : r_(std::move(r)) {}
  KOV_ISSUE_SERVICE_OVERRIDES

 private:
  Route<service::IssueService> r_;
};

class HybridReleaseService : public service::ReleaseService {
 public:
  explicit HybridReleaseService(Route<service::ReleaseService> r) : r_(std::move(r)) {}
  KOV_RELEASE_SERVICE_OVERRIDES

 private:
  Route<service::ReleaseService> r_;
};

class HybridLabelService : public service::LabelService {
 public:
  explicit HybridLabelService(Route<service::LabelService> r) : r_(std::move(r)) {}
  KOV_LABEL_SERVICE_OVERRIDES

 private:
  Route<service::LabelService> r_;
};

class HybridRepoService : public service::RepoService, public service::RepoMirrorService {
 public:
  explicit HybridRepoService(Route<service::RepoService> r) : r_(std::move(r)) {}
  KOV_REPO_SERVICE_OVERRIDES
  KOV_REPO_MIRROR_SERVICE_OVERRIDES

 private:
  // The REST side's mirror service, or null when the REST side is off or
  // offers none.
  std::shared_ptr<service::RepoMirrorService> mirrors() const;
  Route<service::RepoService> r_;
};

class HybridUserService : public service::UserService {
 public:
  explicit HybridUserService(Route<service::UserService> r) : r_(std::move(r)) {}
  KOV_USER_SERVICE_OVERRIDES

 private:
  Route<service::UserService> r_;
};

}  // namespace kov::adapter::hybrid
