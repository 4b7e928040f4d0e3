/*
 * Builds the hybrid platform, which hands out services that route each call between a CLI wrapper
 * and a REST platform. The constructor and the two setters keep the enable flags in line with what
 * exists: CLI only when the wrapper is present and available, REST only when a REST platform is
 * present. Each service accessor builds a new service object from a Route. The Route holds the
 * wrapper, the matching REST service and a copy of the current flags, so a later SetEnable call
 * does not change services already handed out.
 */
#include "adapter/hybrid/adapter.hpp"

#include "adapter/hybrid/services.hpp"

namespace kov::adapter::hybrid {

HybridAdapter::HybridAdapter(std::shared_ptr<cliwrapper::CLIWrapper> wrapper, std::shared_ptr<service::Platform> rest,
                             models::PlatformType platform)
    : cliWrapper_(std::move(wrapper)), restAdapter_(std::move(rest)), platform_(std::move(platform)) {
  // The host comes from the REST platform; without one it keeps its default value.
  if (restAdapter_) host_ = restAdapter_->Host();
  enableCLI_ = cliWrapper_ && cliWrapper_->IsAvailable();
  enableREST_ = restAdapter_ != nullptr;
}

std::shared_ptr<HybridAdapter> NewHybridAdapter(std::shared_ptr<cliwrapper::CLIWrapper> wrapper,
                                                std::shared_ptr<service::Platform> rest,
                                                models::PlatformType platform) {
  return std::make_shared<HybridAdapter>(std::move(wrapper), std::move(rest), std::move(platform));
}

// Enabling cannot switch on a CLI that is missing or unavailable, while disabling always works.
void HybridAdapter::SetEnableCLI(bool enable) { enableCLI_ = enable && cliWrapper_ && cliWrapper_->IsAvailable(); }

void HybridAdapter::SetEnableREST(bool enable) { enableREST_ = enable && restAdapter_; }

models::Capabilities HybridAdapter::Capabilities() {
  // Capabilities come from the REST platform alone; without one, the set is empty.
  return restAdapter_ ? restAdapter_->Capabilities() : models::Capabilities{};
}

namespace {

template <class S>
Route<S> routeOf(const std::shared_ptr<cliwrapper::CLIWrapper>& w, std::shared_ptr<S> rest, bool cli, bool restOn) {
  return Route<S>{w, std::move(rest), cli, restOn};
}

}  // namespace

std::shared_ptr<service::PRService> HybridAdapter::PR() {
  // With no REST platform the route carries a null REST service.
  return std::make_shared<HybridPRService>(
      routeOf(cliWrapper_, restAdapter_ ? restAdapter_->PR() : nullptr, enableCLI_, enableREST_));
}

std::shared_ptr<service::IssueService> HybridAdapter::Issue() {
  return std::make_shared<HybridIssueService>(
      routeOf(cliWrapper_, restAdapter_ ? restAdapter_->Issue() : nullptr, enableCLI_, enableREST_));
}

std::shared_ptr<service::ReleaseService> HybridAdapter::Release() {
  return std::make_shared<HybridReleaseService>(
      routeOf(cliWrapper_, restAdapter_ ? restAdapter_->Release() : nullptr, enableCLI_, enableREST_));
}

std::shared_ptr<service::RepoService> HybridAdapter::Repo() {
  return std::make_shared<HybridRepoService>(
      routeOf(cliWrapper_, restAdapter_ ? restAdapter_->Repo() : nullptr, enableCLI_, enableREST_));
}

std::shared_ptr<service::LabelService> HybridAdapter::Label() {
  return std::make_shared<HybridLabelService>(
      routeOf(cliWrapper_, restAdapter_ ? restAdapter_->Label() : nullptr, enableCLI_, enableREST_));
}

std::shared_ptr<service::UserService> HybridAdapter::User() {
  return std::make_shared<HybridUserService>(
      routeOf(cliWrapper_, restAdapter_ ? restAdapter_->User() : nullptr, enableCLI_, enableREST_));
}

// The services the tool has no part in.
std::shared_ptr<service::AuthService> HybridAdapter::Auth() { return restAdapter_ ? restAdapter_->Auth() : nullptr; }
// These pass the REST platform's service through unchanged, or null when there is none, and ignore
// the enable flags.
std::shared_ptr<service::BoardService> HybridAdapter::Board() {
  return restAdapter_ ? restAdapter_->Board() : nullptr;
}
std::shared_ptr<service::CIService> HybridAdapter::CI() { return restAdapter_ ? restAdapter_->CI() : nullptr; }
std::shared_ptr<service::GistService> HybridAdapter::Gist() { return restAdapter_ ? restAdapter_->Gist() : nullptr; }
std::shared_ptr<service::OrgService> HybridAdapter::Org() { return restAdapter_ ? restAdapter_->Org() : nullptr; }
std::shared_ptr<service::SSHKeyService> HybridAdapter::SSHKey() {
  return restAdapter_ ? restAdapter_->SSHKey() : nullptr;
}

}  // namespace kov::adapter::hybrid
