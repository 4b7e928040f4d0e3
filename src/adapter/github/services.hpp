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
#include "service/service.hpp"

namespace kov::adapter::github {

using core::Context;
using core::Result;
using service::Str;

// "repos/<owner>/<repo>", each part escaped as one path segment.
std::string repoPath(const std::string& owner, const std::string& repo);

// Lists through the pages of a listing: asks for pages of up to 100 when a
// limit is given and stops once it has that many (the extra items of the
// last page are dropped); without a limit it reads one page, or every page
// when allPages is set. The next page is the one the Link header names.
// With keep, only the items it accepts count (and the pages are as large as
// the API allows, since any number of items may be dropped).
Result<std::vector<Json>> listPages(const Context& ctx, const Client& client, const std::string& path,
                                    url::Values query, std::int64_t limit, bool allPages,
                                    const std::function<bool(const Json&)>& keep = nullptr);

// A milestone given as its number ("3") or its exact title, as the number
// the API takes; a title no milestone of the repository has fails with
// models::ErrNotFound.
Result<std::int64_t> resolveMilestone(const Context& ctx, const Client& client, const std::string& owner,
                                      const std::string& repo, const std::string& milestone);

class authService : public service::AuthService {
 public:
  explicit authService(std::shared_ptr<Adapter> a) : a_(std::move(a)) {}
  core::Error Login(const Context& ctx, Str host, Str token) override;
  core::Error Logout(const Context& ctx, Str host) override;
  Result<core::List<models::AuthEntry>> Status(const Context& ctx) override;
  Result<std::string> Token(const Context& ctx, Str host) override;
  // The authenticated user.
  Result<models::User> GetUser(const Context& ctx);

 private:
  std::shared_ptr<Adapter> a_;
};

class userService : public service::UserService {
 public:
  explicit userService(std::shared_ptr<Adapter> a) : a_(std::move(a)) {}
  Result<models::User> Get(const Context& ctx, Str login) override;
  Result<models::User> Me(const Context& ctx) override;

 private:
  std::shared_ptr<Adapter> a_;
};

class prService : public service::PRService {
 public:
  explicit prService(std::shared_ptr<Adapter> a) : a_(std::move(a)) {}
  Result<models::Comment> AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number, Str body) override;
  core::Error Close(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<core::List<models::Comment>> Comments(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<models::PullRequest> Create(const Context& ctx, Str owner, Str repo, models::PRCreateOptions opts) override;
  Result<std::string> Diff(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<models::PullRequest> Get(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<core::List<models::PullRequest>> List(const Context& ctx, Str owner, Str repo,
                                               models::PRListOptions opts) override;
  core::Error Merge(const Context& ctx, Str owner, Str repo, std::int64_t number, models::PRMergeOptions opts) override;
  core::Error Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  core::Error RequestReview(const Context& ctx, Str owner, Str repo, std::int64_t number,
                            std::vector<std::string> reviewers) override;
  Result<models::PullRequest> Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                     models::PRCreateOptions opts) override;

 private:
  core::Error setState(const Context& ctx, Str owner, Str repo, std::int64_t number, const char* state);
  // Labels, assignees, milestone and reviewers of a pull request just made
  // or changed, which the pull-request calls themselves cannot carry.
  core::Error applyExtras(const Context& ctx, Str owner, Str repo, std::int64_t number,
                          const models::PRCreateOptions& opts, std::optional<std::int64_t> milestone);
  std::shared_ptr<Adapter> a_;
};

class issueService : public service::IssueService {
 public:
  explicit issueService(std::shared_ptr<Adapter> a) : a_(std::move(a)) {}
  Result<models::Comment> AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number, Str body) override;
  core::Error Close(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<core::List<models::Comment>> Comments(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<models::Issue> Create(const Context& ctx, Str owner, Str repo, models::IssueCreateOptions opts) override;
  Result<models::Issue> Get(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  Result<core::List<models::Issue>> List(const Context& ctx, Str owner, Str repo,
                                         models::IssueListOptions opts) override;
  core::Error Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) override;
  core::Error SetAssignees(const Context& ctx, Str owner, Str repo, std::int64_t number,
                           std::vector<std::string> users) override;
  core::Error SetLabels(const Context& ctx, Str owner, Str repo, std::int64_t number,
                        std::vector<std::string> labels) override;
  Result<models::Issue> Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                               models::IssueCreateOptions opts) override;

 private:
  Result<models::Issue> write(const Context& ctx, const std::string& method, const std::string& path, Str owner,
                              Str repo, const models::IssueCreateOptions& opts);
  core::Error setState(const Context& ctx, Str owner, Str repo, std::int64_t number, const char* state);
  std::shared_ptr<Adapter> a_;
};

// Comments of an issue or pull request (the conversation), one page of the
// API's default size; shared by both services.
Result<core::List<models::Comment>> issueComments(const Context& ctx, const Client& client, Str owner, Str repo,
                                                  std::int64_t number);
Result<models::Comment> addIssueComment(const Context& ctx, const Client& client, Str owner, Str repo,
                                        std::int64_t number, Str body);

}  // namespace kov::adapter::github
