#pragma once
// Services whose REST side is not written yet for an adapter. Every
// operation fails with "<operation> is not available yet for <platform>",
// the operation named by the label of its line in service.hpp's lists;
// this is not models::ErrNotSupported, which would claim the platform
// itself lacks the feature. An adapter hands these out until its own
// service replaces them.
#include <memory>
#include <string>

#include "service/service.hpp"

namespace kov::adapter::rest {

// "%s is not available yet for %s"
core::Error NotAvailableYet(const std::string& operation, const std::string& platform);

// What every placeholder service is besides its service interface.
class PendingService {
 public:
  virtual ~PendingService() = default;
};

// Whether a service is a placeholder (and so not served).
template <class S>
bool IsPending(const std::shared_ptr<S>& service) {
  return !service || std::dynamic_pointer_cast<const PendingService>(service) != nullptr;
}

std::shared_ptr<service::PRService> PendingPRService(std::string platform);
std::shared_ptr<service::IssueService> PendingIssueService(std::string platform);

std::shared_ptr<service::RepoService> PendingRepoService(std::string platform);
std::shared_ptr<service::ReleaseService> PendingReleaseService(std::string platform);
std::shared_ptr<service::CIService> PendingCIService(std::string platform);
std::shared_ptr<service::LabelService> PendingLabelService(std::string platform);
std::shared_ptr<service::OrgService> PendingOrgService(std::string platform);
std::shared_ptr<service::SSHKeyService> PendingSSHKeyService(std::string platform);
std::shared_ptr<service::GistService> PendingGistService(std::string platform);
std::shared_ptr<service::BoardService> PendingBoardService(std::string platform);

}  // namespace kov::adapter::rest
