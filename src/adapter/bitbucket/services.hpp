#pragma once
// The Bitbucket adapter's services (internal to the adapter). Each holds the
// adapter it belongs to and nothing else; every failure of a request passes
// through wrapError.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapter/bitbucket/adapter.hpp"
#include "adapter/rest/json.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::bitbucket {

using core::Context;
using core::Result;
using service::Str;

// The values of a listing: up to limit items (0: every page), in pages as
// large as the client's API gives (rest::Client::List).
Result<rest::Listing> listAll(const Context& ctx, const Client& client, const std::string& path,
                              url::Values query = {}, std::int64_t limit = 0);
// A listing as its options ask for it: from page `page` on (in the API's own
// page size, up to limit items, every page without one) when page > 0, else
// listAll.
Result<rest::Listing> listPageOrAll(const Context& ctx, const Client& client, const std::string& path,
                                    url::Values query, std::int64_t page, std::int64_t limit);
// The comments of an issue or a pull request, every page of them, at `path`.
Result<core::List<models::Comment>> listComments(const Context& ctx, const Client& client, const std::string& path);
// A new comment of an issue or a pull request, posted to `path`.
Result<models::Comment> postComment(const Context& ctx, const Client& client, const std::string& path, Str body);

class authService : public rest::authService {
 public:
  explicit authService(std::shared_ptr<Adapter> a) : rest::authService(a), a_(std::move(a)) {}
  core::Error Login(const Context& ctx, Str host, Str token) override;
  Result<core::List<models::AuthEntry>> Status(const Context& ctx) override;
  // The adapter's token for its own host only (compared exactly).
  Result<std::string> Token(const Context& ctx, Str host) override;

 private:
  std::shared_ptr<Adapter> a_;
};

KOV_REST_SERVICE(prService, PRService, PR);

class issueService : public rest::AdapterService<Adapter, service::IssueService> {
 public:
  using AdapterService::AdapterService;
  KOV_ISSUE_SERVICE_OVERRIDES

 private:
  core::Error put(const Context& ctx, Str owner, Str repo, std::int64_t number, const Json& body);
  // The assignee a body names for the given users: null for none, one user
  // by UUID; more than one is refused.
  Result<Json> assigneeOf(const Context& ctx, const std::vector<std::string>& users);
};

KOV_REST_SERVICE(repoService, RepoService, REPO);

class ciService : public rest::AdapterService<Adapter, service::CIService> {
 public:
  using AdapterService::AdapterService;
  KOV_CI_SERVICE_OVERRIDES

 private:
  // The pipeline behind an identifier (a build number, or the number of a
  // UUID): GET of the build number, else a search of every page.
  Result<Json> find(const Context& ctx, Str owner, Str repo, std::int64_t id);
};

KOV_REST_SERVICE(gistService, GistService, GIST);
KOV_REST_SERVICE(sshKeyService, SSHKeyService, SSH_KEY);
KOV_REST_SERVICE(orgService, OrgService, ORG);

// What Bitbucket does not have: every operation is models::ErrNotSupported
// and sends nothing.
class releaseService : public service::ReleaseService {
 public:
  KOV_RELEASE_SERVICE_OVERRIDES
};
class labelService : public service::LabelService {
 public:
  KOV_LABEL_SERVICE_OVERRIDES
};
class boardService : public service::BoardService {
 public:
  KOV_BOARD_SERVICE_OVERRIDES
};

}  // namespace kov::adapter::bitbucket
