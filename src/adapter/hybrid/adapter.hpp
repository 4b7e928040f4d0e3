#pragma once
// The hybrid adapter: a platform's own tool (gh, glab, tea) and its REST
// adapter joined into one Platform.
//
// Reads (list and view of pull requests, issues, releases and repositories,
// label listing, the current user) and the creation of pull requests and
// issues go to the tool first; when the tool fails they go to REST, and the
// tool's error is dropped. Everything else, and the CI, gist, board,
// organisation, SSH-key and auth services, is the REST adapter's.
//
// Two limits on creations, where a fall-back could do harm:
//   - options the tool's command line does not carry (draft, labels,
//     assignees, reviewers, milestone) send the creation straight to REST,
//     so nothing the user asked for is dropped;
//   - a tool run that ends because its time ran out, or that fails after
//     writing to standard output, is reported, not retried through REST:
//     the tool may have created the item already. A tool that printed the
//     new item's address and then failed gives that item as created; one
//     that failed with nothing on standard output falls back to REST.
#include <memory>
#include <string>

#include "cliwrapper/cliwrapper.hpp"
#include "service/service.hpp"

namespace kov::adapter::hybrid {

class HybridAdapter : public service::Platform {
 public:
  // The tool side is on when a wrapper is given and answers --version; the
  // REST side when a REST adapter is given. The host is the REST adapter's
  // ("" without one).
  HybridAdapter(std::shared_ptr<cliwrapper::CLIWrapper> wrapper, std::shared_ptr<service::Platform> rest,
                models::PlatformType platform);

  // On only with a wrapper that answers --version (asked again each time).
  void SetEnableCLI(bool enable);
  // On only with a REST adapter.
  void SetEnableREST(bool enable);
  bool CLIEnabled() const { return enableCLI_; }
  bool RESTEnabled() const { return enableREST_; }

  // Services handed out keep the switches as they are at that moment.
  std::shared_ptr<service::AuthService> Auth() override;
  std::shared_ptr<service::BoardService> Board() override;
  std::shared_ptr<service::CIService> CI() override;
  // The REST adapter's; all false without one.
  models::Capabilities Capabilities() override;
  std::shared_ptr<service::GistService> Gist() override;
  std::string Host() override { return host_; }
  std::shared_ptr<service::IssueService> Issue() override;
  std::shared_ptr<service::LabelService> Label() override;
  std::shared_ptr<service::OrgService> Org() override;
  std::shared_ptr<service::PRService> PR() override;
  std::shared_ptr<service::ReleaseService> Release() override;
  // Also a service::RepoMirrorService: push mirrors go to the REST
  // repository service when it offers them, and are otherwise refused with
  // the category-6 "repo mirror in hybrid mode is not supported".
  std::shared_ptr<service::RepoService> Repo() override;
  std::shared_ptr<service::SSHKeyService> SSHKey() override;
  models::PlatformType Type() override { return platform_; }
  std::shared_ptr<service::UserService> User() override;

  const std::shared_ptr<cliwrapper::CLIWrapper>& wrapper() const { return cliWrapper_; }
  const std::shared_ptr<service::Platform>& restAdapter() const { return restAdapter_; }

 private:
  std::shared_ptr<cliwrapper::CLIWrapper> cliWrapper_;
  std::shared_ptr<service::Platform> restAdapter_;
  models::PlatformType platform_;
  std::string host_;
  bool enableCLI_ = false;
  bool enableREST_ = false;
};

// The adapter over a wrapper and a REST adapter (either may be null). It
// does not fail; without a REST adapter the pass-through services are null.
std::shared_ptr<HybridAdapter> NewHybridAdapter(std::shared_ptr<cliwrapper::CLIWrapper> wrapper,
                                                std::shared_ptr<service::Platform> rest,
                                                models::PlatformType platform);

}  // namespace kov::adapter::hybrid
