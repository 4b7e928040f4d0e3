#pragma once
// The GitHub adapter's services (internal to the adapter). Each holds the
// adapter it belongs to and nothing else.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapter/github/adapter.hpp"
#include "adapter/rest/json.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::github {

using core::Context;
using core::Result;
using service::Str;

// "repos/<owner>/<repo>", each part escaped as one path segment.
std::string repoPath(const std::string& owner, const std::string& repo);

// A milestone given as its number ("3") or its exact title, as the number
// the API takes; a title no milestone of the repository has fails with
// models::ErrNotFound.
Result<std::int64_t> resolveMilestone(const Context& ctx, const Client& client, const std::string& owner,
                                      const std::string& repo, const std::string& milestone);

class prService : public rest::AdapterService<Adapter, service::PRService> {
 public:
  using AdapterService::AdapterService;
  KOV_PR_SERVICE_OVERRIDES

 private:
  core::Error setState(const Context& ctx, Str owner, Str repo, std::int64_t number, const char* state);
  // Labels, assignees, milestone and reviewers of a pull request just made
  // or changed, which the pull-request calls themselves cannot carry.
  core::Error applyExtras(const Context& ctx, Str owner, Str repo, std::int64_t number,
                          const models::PRCreateOptions& opts, std::optional<std::int64_t> milestone);
};

class issueService : public rest::AdapterService<Adapter, service::IssueService> {
 public:
  using AdapterService::AdapterService;
  KOV_ISSUE_SERVICE_OVERRIDES

 private:
  Result<models::Issue> write(const Context& ctx, const std::string& method, const std::string& path, Str owner,
                              Str repo, const models::IssueCreateOptions& opts);
  core::Error setState(const Context& ctx, Str owner, Str repo, std::int64_t number, const char* state);
};

KOV_REST_SERVICE(repoService, RepoService, REPO);

class releaseService : public rest::AdapterService<Adapter, service::ReleaseService> {
 public:
  using AdapterService::AdapterService;
  KOV_RELEASE_SERVICE_OVERRIDES

 private:
  Result<Json> byTag(const Context& ctx, Str owner, Str repo, Str tag);
};

// Comments of an issue or pull request (the conversation), one page of the
// API's default size; shared by both services.
Result<core::List<models::Comment>> issueComments(const Context& ctx, const Client& client, Str owner, Str repo,
                                                  std::int64_t number);
Result<models::Comment> addIssueComment(const Context& ctx, const Client& client, Str owner, Str repo,
                                        std::int64_t number, Str body);

}  // namespace kov::adapter::github
