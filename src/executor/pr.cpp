// Pull-request executors (merge requests on GitLab).
#include "core/gofmt.hpp"
#include "executor/pr.hpp"
#include "executor/perform.hpp"
#include "executor/internal.hpp"
#include "models/errors.hpp"

namespace kov::executor {

namespace {

// The Platform accessor passed to every Perform call and to the shared item helpers below, so each
// executor here reaches the same pull-request service.
constexpr ServiceOf<service::PRService> prs = &service::Platform::PR;

// The base of a pull request created without one: the repository's default
// branch, as the platform reports it. Nothing is created when it cannot be
// read.
Result<std::string> defaultBranch(const Context& ctx, App& a, const std::string& owner, const std::string& repo) {
  // A missing adapter and an adapter without a repository service both end in the same refusal,
  // asking for --base rather than guessing a base.
  auto adapter = a.GetAdapter();
  auto repos = adapter ? adapter->Repo() : nullptr;
  if (!repos) {
    return core::Errorf("the default branch of %s/%s cannot be read here: name the target branch with --base", owner,
                        repo);
  }
  auto got = repos->Get(ctx, owner, repo);
  if (!got) {
    return core::Errorf("could not read the default branch of %s/%s (name the target branch with --base): %w", owner,
                        repo, got.err());
  }
  // An empty default branch is refused here so that Create is never handed an empty target branch.
  if (got->DefaultBranch.empty()) {
    return core::Errorf("%s/%s has no default branch: name the target branch with --base", owner, repo);
  }
  return got->DefaultBranch;
}

}  // namespace

Result<List<models::PullRequest>> ExecutePRList(const Context& ctx, App& a, const models::PRState& state,
                                                std::int64_t limit, bool showProgress) {
  auto [owner, repo] = a.GetOwnerRepo();
  // With showProgress false the progress text is the empty string; the other messages and the hint
  // stay the same.
  Outcome o{"pr list", showProgress ? core::Sprintf("Fetching %s pull requests for %s/%s", state, owner, repo) : "",
            "Pull requests fetched", "Failed to fetch pull requests: %v",
            core::Sprintf("Check if the repository %s/%s exists and you have access to it", owner, repo)};
  // State and limit go to the service unchanged; no range check is made on limit here.
  models::PRListOptions opts;
  opts.State = state;
  opts.Limit = limit;
  return Perform(a, prs, o, [&](service::PRService& svc) { return svc.List(ctx, owner, repo, opts); });
}

Result<models::PullRequest> ExecutePRView(const Context& ctx, App& a, std::int64_t number) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{"pr view", "", "", "", core::Sprintf("Check if PR #%d exists in %s/%s", number, owner, repo)};
  return Perform(a, prs, o, [&](service::PRService& svc) { return svc.Get(ctx, owner, repo, number); });
}

Result<models::PullRequest> ExecutePRCreate(const Context& ctx, App& a, models::PRCreateOptions opts) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{"pr create", core::Sprintf("Creating pull request in %s/%s", owner, repo), "Pull request created",
            "Failed to create pull request: %v",
            "Check that the source and target branches exist and you have push access"};
  // The default branch is looked up inside the callback, so it runs only when the callback runs. A
  // lookup failure is the callback's result and Create is then not called.
  return Perform(a, prs, o, [&](service::PRService& svc) -> Result<models::PullRequest> {
    if (opts.TargetBranch.empty()) {
      auto base = defaultBranch(ctx, a, owner, repo);
      if (!base) return base.err();
      opts.TargetBranch = *base;
    }
    // opts is moved because the callback is its last user.
    return svc.Create(ctx, owner, repo, std::move(opts));
  });
}

// Close and reopen use the shared item helpers with prs and kPRWords, the same pair the two
// comment executors pass.
Error ExecutePRClose(const Context& ctx, App& a, std::int64_t number, const std::string& comment) {
  return closeItem(ctx, a, prs, kPRWords, number, comment);
}

Error ExecutePRReopen(const Context& ctx, App& a, std::int64_t number) {
  return reopenItem(ctx, a, prs, kPRWords, number);
}

Error ExecutePRMerge(const Context& ctx, App& a, std::int64_t number, models::PRMergeOptions opts) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{"pr merge", core::Sprintf("Merging PR #%d in %s/%s", number, owner, repo), "Pull request merged",
            "Failed to merge pull request: %v",
            core::Sprintf("Check if PR #%d is mergeable and you have write access", number)};
  // Receives an ErrAfterChange taken out of the merge result, so the command can still succeed
  // when only a follow-up step failed.
  Error followUp;
  auto err = Perform(a, prs, o, [&](service::PRService& svc) {
    Error merged = svc.Merge(ctx, owner, repo, number, std::move(opts));
    // The merge happened and only a follow-up (deleting the branch) failed:
    // the merge is done, the rest is a warning.
    if (core::As<models::ErrAfterChange>(merged)) std::swap(followUp, merged);
    // After the swap, merged holds the empty error that followUp started with. For example, a
    // merge that succeeds but whose branch deletion fails leaves that failure in followUp and
    // returns success to Perform.
    return merged;
  });
  // Written only after Perform has returned. The write's own result is discarded, so a failed
  // warning write does not change the outcome.
  if (followUp) (void)a.IO()->ErrOut->Write("Warning: " + followUp.what() + "\n");
  return err;
}

Result<std::string> ExecutePRDiff(const Context& ctx, App& a, std::int64_t number) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{"pr diff", "", "", "", core::Sprintf("Check if PR #%d exists", number)};
  return Perform(a, prs, o, [&](service::PRService& svc) { return svc.Diff(ctx, owner, repo, number); });
}

// Listing and adding comments go through the same shared helpers as close and reopen.
Result<List<models::Comment>> ExecutePRComments(const Context& ctx, App& a, std::int64_t number) {
  return itemComments(ctx, a, prs, kPRWords, number);
}

Result<models::Comment> ExecutePRAddComment(const Context& ctx, App& a, std::int64_t number, const std::string& body) {
  return addItemComment(ctx, a, prs, kPRWords, number, body);
}

Error ExecutePRRequestReview(const Context& ctx, App& a, std::int64_t number,
                             const std::vector<std::string>& reviewers) {
  auto [owner, repo] = a.GetOwnerRepo();
  // The reviewer list is formatted with %v into the progress message.
  Outcome o{"pr request-review", core::Sprintf("Requesting review from %v for PR #%d", reviewers, number),
            "Review requested", "Failed to request review: %v",
            core::Sprintf("Check if PR #%d exists and reviewers are valid", number)};
  return Perform(a, prs, o,
                 [&](service::PRService& svc) { return svc.RequestReview(ctx, owner, repo, number, reviewers); });
}

}  // namespace kov::executor
