// Pull-request executors (merge requests on GitLab).
#include "core/gofmt.hpp"
#include "executor/executor.hpp"
#include "executor/internal.hpp"
#include "core/writer.hpp"
#include "models/errors.hpp"

namespace kov::executor {

namespace {

std::shared_ptr<service::PRService> prs(App& a) {
  return serviceOf(a, [](service::Platform& p) { return p.PR(); });
}

}  // namespace

Result<List<models::PullRequest>> ExecutePRList(const Context& ctx, App& a, const models::PRState& state,
                                                std::int64_t limit, bool showProgress) {
  const std::string command = "pr list";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  std::optional<Step> step;
  if (showProgress) step.emplace(core::Sprintf("Fetching %s pull requests for %s/%s", state, owner, repo));
  models::PRListOptions opts;
  opts.State = state;
  opts.Limit = limit;
  auto list = svc->List(ctx, owner, repo, opts);
  if (!list) {
    if (step) step->Failed("Failed to fetch pull requests: %v", list.err());
    return Fail(list.err(), command,
                core::Sprintf("Check if the repository %s/%s exists and you have access to it", owner, repo));
  }
  if (step) step->Succeed("Pull requests fetched");
  return list;
}

Result<models::PullRequest> ExecutePRView(const Context& ctx, App& a, std::int64_t number) {
  const std::string command = "pr view";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  auto pr = svc->Get(ctx, owner, repo, number);
  if (!pr) return Fail(pr.err(), command, core::Sprintf("Check if PR #%d exists in %s/%s", number, owner, repo));
  return pr;
}

Result<models::PullRequest> ExecutePRCreate(const Context& ctx, App& a, models::PRCreateOptions opts) {
  const std::string command = "pr create";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Creating pull request in %s/%s", owner, repo));
  auto pr = svc->Create(ctx, owner, repo, std::move(opts));
  if (!pr) {
    step.Failed("Failed to create pull request: %v", pr.err());
    return Fail(pr.err(), command, "Check that the source and target branches exist and you have push access");
  }
  step.Succeed("Pull request created");
  return pr;
}

Error ExecutePRClose(const Context& ctx, App& a, std::int64_t number, const std::string& comment) {
  const std::string command = "pr close";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Closing PR #%d in %s/%s", number, owner, repo));
  if (!comment.empty()) {
    // A comment that cannot be added does not stop the close.
    if (auto added = svc->AddComment(ctx, owner, repo, number, comment); !added) {
      step.Failed("Failed to add comment: %v", added.err());
    }
  }
  if (auto err = svc->Close(ctx, owner, repo, number)) {
    step.Failed("Failed to close pull request: %v", err);
    return Fail(err, command, core::Sprintf("Check if PR #%d exists and you have write access", number));
  }
  step.Succeed("Pull request closed");
  return {};
}

Error ExecutePRReopen(const Context& ctx, App& a, std::int64_t number) {
  const std::string command = "pr reopen";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Reopening PR #%d in %s/%s", number, owner, repo));
  if (auto err = svc->Reopen(ctx, owner, repo, number)) {
    step.Failed("Failed to reopen pull request: %v", err);
    return Fail(err, command, core::Sprintf("Check if PR #%d exists and is closed", number));
  }
  step.Succeed("Pull request reopened");
  return {};
}

Error ExecutePRMerge(const Context& ctx, App& a, std::int64_t number, models::PRMergeOptions opts) {
  const std::string command = "pr merge";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Merging PR #%d in %s/%s", number, owner, repo));
  if (auto err = svc->Merge(ctx, owner, repo, number, std::move(opts))) {
    // The merge happened and only a follow-up (deleting the branch) failed:
    // the merge is done, the rest is a warning.
    if (core::As<models::ErrAfterChange>(err)) {
      step.Succeed("Pull request merged");
      (void)core::Stderr()->Write("Warning: " + err.what() + "\n");
      return {};
    }
    step.Failed("Failed to merge pull request: %v", err);
    return Fail(err, command, core::Sprintf("Check if PR #%d is mergeable and you have write access", number));
  }
  step.Succeed("Pull request merged");
  return {};
}

Result<std::string> ExecutePRDiff(const Context& ctx, App& a, std::int64_t number) {
  const std::string command = "pr diff";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  auto diff = svc->Diff(ctx, owner, repo, number);
  if (!diff) return Fail(diff.err(), command, core::Sprintf("Check if PR #%d exists", number));
  return diff;
}

Result<List<models::Comment>> ExecutePRComments(const Context& ctx, App& a, std::int64_t number) {
  const std::string command = "pr comments";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  auto comments = svc->Comments(ctx, owner, repo, number);
  if (!comments) return Fail(comments.err(), command, core::Sprintf("Check if PR #%d exists", number));
  return comments;
}

Result<models::Comment> ExecutePRAddComment(const Context& ctx, App& a, std::int64_t number, const std::string& body) {
  const std::string command = "pr comment";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Adding comment to PR #%d", number));
  auto comment = svc->AddComment(ctx, owner, repo, number, body);
  if (!comment) {
    step.Failed("Failed to add comment: %v", comment.err());
    return Fail(comment.err(), command, core::Sprintf("Check if PR #%d exists and you have write access", number));
  }
  step.Succeed("Comment added");
  return comment;
}

Error ExecutePRRequestReview(const Context& ctx, App& a, std::int64_t number,
                             const std::vector<std::string>& reviewers) {
  const std::string command = "pr request-review";
  auto svc = prs(a);
  if (!svc) return notConnected(command);
  if (auto err = noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  Step step(core::Sprintf("Requesting review from %v for PR #%d", reviewers, number));
  if (auto err = svc->RequestReview(ctx, owner, repo, number, reviewers)) {
    step.Failed("Failed to request review: %v", err);
    return Fail(err, command, core::Sprintf("Check if PR #%d exists and reviewers are valid", number));
  }
  step.Succeed("Review requested");
  return {};
}

}  // namespace kov::executor
