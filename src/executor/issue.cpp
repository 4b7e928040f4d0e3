// Issue executors.
#include "core/gofmt.hpp"
#include "executor/issue.hpp"
#include "executor/perform.hpp"
#include "executor/internal.hpp"
#include "logger/logger.hpp"

namespace kov::executor {

namespace {

constexpr ServiceOf<service::IssueService> issues = &service::Platform::Issue;

}  // namespace

Result<List<models::Issue>> ExecuteIssueList(const Context& ctx, App& a, const models::IssueState& state,
                                             std::int64_t limit) {
  auto [owner, repo] = a.GetOwnerRepo();
  models::IssueListOptions opts;
  opts.State = state;
  opts.Limit = limit;
  return Perform(a, issues, Outcome{"issue list"}, [&](service::IssueService& svc) {
    logger::Debug("Executing issue list", "state", state, "limit", limit);
    auto list = svc.List(ctx, owner, repo, opts);
    if (list) logger::Debug("Issue list completed", "count", list->size());
    return list;
  });
}

Result<models::Issue> ExecuteIssueView(const Context& ctx, App& a, std::int64_t number) {
  auto [owner, repo] = a.GetOwnerRepo();
  return Perform(a, issues, Outcome{"issue view"},
                 [&](service::IssueService& svc) { return svc.Get(ctx, owner, repo, number); });
}

Result<models::Issue> ExecuteIssueCreate(const Context& ctx, App& a, models::IssueCreateOptions opts) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{"issue create", core::Sprintf("Creating issue in %s/%s", owner, repo), "Issue created",
            "Failed to create issue: %v", "Check that you have write access to the repository"};
  return Perform(a, issues, o,
                 [&](service::IssueService& svc) { return svc.Create(ctx, owner, repo, std::move(opts)); });
}

Error ExecuteIssueClose(const Context& ctx, App& a, std::int64_t number, const std::string& comment) {
  return closeItem(ctx, a, issues, kIssueWords, number, comment);
}

Error ExecuteIssueReopen(const Context& ctx, App& a, std::int64_t number) {
  return reopenItem(ctx, a, issues, kIssueWords, number);
}

Result<List<models::Comment>> ExecuteIssueComments(const Context& ctx, App& a, std::int64_t number) {
  return itemComments(ctx, a, issues, kIssueWords, number);
}

Result<models::Comment> ExecuteIssueAddComment(const Context& ctx, App& a, std::int64_t number,
                                               const std::string& body) {
  return addItemComment(ctx, a, issues, kIssueWords, number, body);
}

namespace {

// Setting the labels or the assignees of an issue: the call and its words
// ("%d" takes the number).
struct SetNames {
  const char* command;
  const char* spinner;
  const char* success;
  const char* failure;
  const char* suggestion;
  Error (service::IssueService::*set)(const Context&, const std::string&, const std::string&, std::int64_t,
                                      std::vector<std::string>);
};

const SetNames kSetLabels{"issue labels", "Setting labels on issue #%d", "Labels updated", "Failed to set labels: %v",
                          "Check if issue #%d exists and labels are valid", &service::IssueService::SetLabels};
const SetNames kSetAssignees{"issue assign", "Assigning users to issue #%d", "Assignees updated",
                             "Failed to set assignees: %v", "Check if issue #%d exists and assignees are valid",
                             &service::IssueService::SetAssignees};

Error setNames(const Context& ctx, App& a, std::int64_t number, const std::vector<std::string>& names,
               const SetNames& s) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{s.command, core::Sprintf(s.spinner, number), s.success, s.failure, core::Sprintf(s.suggestion, number)};
  return Perform(a, issues, o,
                 [&](service::IssueService& svc) { return (svc.*s.set)(ctx, owner, repo, number, names); });
}

}  // namespace

Error ExecuteIssueSetLabels(const Context& ctx, App& a, std::int64_t number, const std::vector<std::string>& labels) {
  return setNames(ctx, a, number, labels, kSetLabels);
}

Error ExecuteIssueSetAssignees(const Context& ctx, App& a, std::int64_t number, const std::vector<std::string>& users) {
  return setNames(ctx, a, number, users, kSetAssignees);
}

}  // namespace kov::executor
