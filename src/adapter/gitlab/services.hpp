#pragma once
// The GitLab adapter's services (internal to the adapter). Each holds the
// adapter it belongs to and nothing else.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/gitlab/adapter.hpp"
#include "adapter/rest/json.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::gitlab {

using core::Context;
using core::Result;
using service::Str;

// GET users?username=<name>: the first user found, or nothing.
Result<std::optional<Json>> findUser(const Context& ctx, const Client& client, const std::string& username);
// The IDs of the named users, in order; a name no user has fails with
// models::ErrNotFound before anything is changed.
Result<std::vector<std::int64_t>> userIDs(const Context& ctx, const Client& client,
                                          const std::vector<std::string>& names);
// The global ID of a project milestone (or one of its groups') given by
// exact title, or by its number within the project ("3"); models::ErrNotFound
// when there is none.
Result<std::int64_t> resolveMilestone(const Context& ctx, const Client& client, const std::string& project,
                                      const std::string& milestone);

// resolveMilestone for a milestone that is given; none (and no request) for
// an empty one.
Result<std::optional<std::int64_t>> milestoneIfGiven(const Context& ctx, const Client& client,
                                                     const std::string& project, const std::string& milestone);

// The shared state as GitLab's filter: "open" is "opened".
std::string stateFilter(const std::string& state);

KOV_REST_SERVICE(repoService, RepoService, REPO);

KOV_REST_SERVICE(releaseService, ReleaseService, RELEASE);

class prService : public rest::AdapterService<Adapter, service::PRService> {
 public:
  using AdapterService::AdapterService;
  KOV_PR_SERVICE_OVERRIDES

 private:
  Result<models::PullRequest> write(const Context& ctx, const std::string& method, const std::string& path,
                                    const std::string& project, const models::PRCreateOptions& opts, bool create);
  core::Error setState(const Context& ctx, Str owner, Str repo, std::int64_t number, const char* event);
};

class issueService : public rest::AdapterService<Adapter, service::IssueService> {
 public:
  using AdapterService::AdapterService;
  KOV_ISSUE_SERVICE_OVERRIDES

 private:
  Result<models::Issue> write(const Context& ctx, const std::string& method, const std::string& path,
                              const std::string& project, const models::IssueCreateOptions& opts);
  core::Error put(const Context& ctx, Str owner, Str repo, std::int64_t number, const std::string& body);
};

// The notes of a merge request or issue ("merge_requests" or "issues"):
// the API's first page, system notes included.
Result<core::List<models::Comment>> notes(const Context& ctx, const Client& client, const std::string& kind,
                                          Str owner, Str repo, std::int64_t number);
Result<models::Comment> addNote(const Context& ctx, const Client& client, const std::string& kind, Str owner,
                                Str repo, std::int64_t number, Str body);

}  // namespace kov::adapter::gitlab
