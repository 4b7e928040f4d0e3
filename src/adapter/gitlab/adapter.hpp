#pragma once
// The GitLab adapter: the platform interface over the GitLab REST API v4, for
// gitlab.com and self-managed servers alike. Merge requests serve as pull
// requests, notes as comments.
//
// New makes no request. Requests go to the API base URL only, with the
// token in the PRIVATE-TOKEN header; projects are named by their full path
// escaped as one path segment ("group%2Fsub%2Frepo").
#include <memory>
#include <string>

#include "adapter/gitlab/client.hpp"
#include "adapter/rest/adapter.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::gitlab {

class Adapter : public rest::BaseAdapter {
 public:
  Adapter(std::string host, std::string token, Client client);

  KOV_PLATFORM_RESOURCE_SERVICE_OVERRIDES
  std::shared_ptr<service::BoardService> Board() override;  // board_service.cpp

  models::Capabilities Features() const override;
  models::User ConvertUser(const Json& user) const override;
  // GET users?username=<login>: the first user found; models::ErrNotFound
  // ("user not found: <login>") when there is none.
  core::Result<models::User> UserByLogin(const core::Context& ctx, const std::string& login) override;
};

// Builds the adapter for a host (empty: gitlab.com), an API base URL (empty:
// "https://<host>/api/v4") and a token. Fails only when the base URL does
// not parse, with the parser's error.
core::Result<std::shared_ptr<Adapter>> New(const std::string& host, const std::string& apiBaseURL,
                                           const std::string& token);

// The project identifier of owner/repo as one escaped path segment.
std::string projectID(const std::string& owner, const std::string& repo);

}  // namespace kov::adapter::gitlab
