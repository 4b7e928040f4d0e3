// Issue executors.
#include "core/gofmt.hpp"
#include "executor/executor.hpp"
#include "executor/internal.hpp"
#include "logger/logger.hpp"

namespace kov::executor {

namespace {

std::shared_ptr<service::IssueService> issues(App& a) {
  return serviceOf(a, [](service::Platform& p) { return p.Issue(); });
}

}  // namespace

Result<List<models::Issue>> ExecuteIssueList(const Context& ctx, App& a, const models::IssueState& state,
                                             std::int64_t limit) {
  const std::string command = "issue list";
  auto svc = issues(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  logger::Debug("Executing issue list", "state", state, "limit", limit);
  models::IssueListOptions opts;
  opts.State = state;
  opts.Limit = limit;
  auto list = svc->List(ctx, owner, repo, opts);
  if (!list) return Fail(list.err(), command);
  logger::Debug("Issue list completed", "count", list->size());
  return list;
}

Result<models::Issue> ExecuteIssueView(const Context& ctx, App& a, std::int64_t number) {
  const std::string command = "issue view";
  auto svc = issues(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  auto issue = svc->Get(ctx, owner, repo, number);
  if (!issue) return Fail(issue.err(), command);
  return issue;
}

Result<models::Issue> ExecuteIssueCreate(const Context& ctx, App& a, models::IssueCreateOptions opts) {
  const std::string command = "issue create";
  auto svc = issues(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Creating issue in %s/%s", owner, repo));
  auto issue = svc->Create(ctx, owner, repo, std::move(opts));
  if (!issue) {
    step.Failed("Failed to create issue: %v", issue.err());
    return Fail(issue.err(), command, "Check that you have write access to the repository");
  }
  step.Succeed("Issue created");
  return issue;
}

Error ExecuteIssueClose(const Context& ctx, App& a, std::int64_t number, const std::string& comment) {
  const std::string command = "issue close";
  auto svc = issues(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Closing issue #%d in %s/%s", number, owner, repo));
  if (!comment.empty()) {
    // A comment that cannot be added does not stop the close.
    if (auto added = svc->AddComment(ctx, owner, repo, number, comment); !added) {
      step.Failed("Failed to add comment: %v", added.err());
    }
  }
  if (auto err = svc->Close(ctx, owner, repo, number)) {
    step.Failed("Failed to close issue: %v", err);
    return Fail(err, command, core::Sprintf("Check if issue #%d exists and you have write access", number));
  }
  step.Succeed("Issue closed");
  return {};
}

Error ExecuteIssueReopen(const Context& ctx, App& a, std::int64_t number) {
  const std::string command = "issue reopen";
  auto svc = issues(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Reopening issue #%d in %s/%s", number, owner, repo));
  if (auto err = svc->Reopen(ctx, owner, repo, number)) {
    step.Failed("Failed to reopen issue: %v", err);
    return Fail(err, command, core::Sprintf("Check if issue #%d exists and is closed", number));
  }
  step.Succeed("Issue reopened");
  return {};
}

Result<List<models::Comment>> ExecuteIssueComments(const Context& ctx, App& a, std::int64_t number) {
  const std::string command = "issue comments";
  auto svc = issues(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  auto comments = svc->Comments(ctx, owner, repo, number);
  if (!comments) return Fail(comments.err(), command, core::Sprintf("Check if issue #%d exists", number));
  return comments;
}

Result<models::Comment> ExecuteIssueAddComment(const Context& ctx, App& a, std::int64_t number,
                                               const std::string& body) {
  const std::string command = "issue comment";
  auto svc = issues(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Adding comment to issue #%d", number));
  auto comment = svc->AddComment(ctx, owner, repo, number, body);
  if (!comment) {
    step.Failed("Failed to add comment: %v", comment.err());
    return Fail(comment.err(), command,
                core::Sprintf("Check if issue #%d exists and you have write access", number));
  }
  step.Succeed("Comment added");
  return comment;
}

Error ExecuteIssueSetLabels(const Context& ctx, App& a, std::int64_t number, const std::vector<std::string>& labels) {
  const std::string command = "issue labels";
  auto svc = issues(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Setting labels on issue #%d", number));
  if (auto err = svc->SetLabels(ctx, owner, repo, number, labels)) {
    step.Failed("Failed to set labels: %v", err);
    return Fail(err, command, core::Sprintf("Check if issue #%d exists and labels are valid", number));
  }
  step.Succeed("Labels updated");
  return {};
}

Error ExecuteIssueSetAssignees(const Context& ctx, App& a, std::int64_t number, const std::vector<std::string>& users) {
  const std::string command = "issue assign";
  auto svc = issues(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Assigning users to issue #%d", number));
  if (auto err = svc->SetAssignees(ctx, owner, repo, number, users)) {
    step.Failed("Failed to set assignees: %v", err);
    return Fail(err, command, core::Sprintf("Check if issue #%d exists and assignees are valid", number));
  }
  step.Succeed("Assignees updated");
  return {};
}

}  // namespace kov::executor
