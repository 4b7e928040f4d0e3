// The GitHub adapter's pull-request service.
#include "adapter/github/convert.hpp"

#include <nlohmann/json.hpp>
#include "adapter/github/services.hpp"
#include "adapter/rest/paging.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"

namespace kov::adapter::github {

namespace {

std::string prPath(Str owner, Str repo, std::int64_t number) {
  return repoPath(owner, repo) + "/pulls/" + std::to_string(number);
}

std::string issuePath(Str owner, Str repo, std::int64_t number) {
  return repoPath(owner, repo) + "/issues/" + std::to_string(number);
}

// A branch name as the path of its reference: each part between slashes
// escaped, the slashes kept.
std::string refPath(const std::string& branch) {
  std::string out;
  for (const auto& part : core::Split(branch, "/")) {
    if (!out.empty()) out += "/";
    out += url::PathEscape(part);
  }
  return out;
}

bool hasExtras(const models::PRCreateOptions& o) {
  return !o.Labels.empty() || !o.Assignees.empty() || !o.Reviewers.empty() || !o.Milestone.empty();
}

}  // namespace

// The pulls endpoint filters by state and base branch only; Author, Labels
// and Search have no parameter there.
Result<core::List<models::PullRequest>> prService::List(const Context& ctx, Str owner, Str repo,
                                                       models::PRListOptions opts) {
  url::Values q;
  // The API knows no merged state: merged pull requests are closed ones
  // with a merge time.
  bool merged = opts.State == models::PRStateMerged;
  q.Set("state", opts.State.empty() ? "open" : merged ? "closed" : opts.State.str());
  if (!opts.BaseBranch.empty()) q.Set("base", opts.BaseBranch);
  if (!opts.SortBy.empty()) q.Set("sort", opts.SortBy);
  if (!opts.SortDir.empty()) q.Set("direction", opts.SortDir);
  if (opts.Page != 0) q.Set("page", std::to_string(opts.Page));
  std::function<bool(const Json&)> keep;
  if (merged) keep = [](const Json& pr) { return !rest::Str(pr, "merged_at").empty(); };
  // No limit (0, or a negative one) caps nothing: every page is read, at
  // the largest page size for a limit of 0.
  if (opts.Limit == 0) q.Set("per_page", std::to_string(rest::MaxPageSize));
  return rest::ConvertEach(
      a_->client().List(ctx, repoPath(owner, repo) + "/pulls", q, opts.Limit, keep),
      convertPullRequest);
}

Result<models::PullRequest> prService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return a_->client().DoRecord(ctx, {.path = prPath(owner, repo, number)}, convertPullRequest);
}

core::Error prService::applyExtras(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                   const models::PRCreateOptions& opts, std::optional<std::int64_t> milestone) {
  // Labels, assignees and milestone belong to the pull request's issue.
  if (!opts.Labels.empty() || !opts.Assignees.empty() || milestone) {
    rest::JSONBody body;
    if (!opts.Labels.empty()) body.Set("labels", opts.Labels);
    if (!opts.Assignees.empty()) body.Set("assignees", opts.Assignees);
    if (milestone) body.Set("milestone", *milestone);
    auto r = a_->client().Do(ctx, {.method = "PATCH", .path = issuePath(owner, repo, number), .body = body.String()});
    if (!r) return core::Errorf("setting labels, assignees and milestone failed: %w", r.err());
  }
  if (!opts.Reviewers.empty()) {
    if (auto err = RequestReview(ctx, owner, repo, number, opts.Reviewers)) {
      return core::Errorf("requesting reviews failed: %w", err);
    }
  }
  return nullptr;
}

Result<models::PullRequest> prService::Create(const Context& ctx, Str owner, Str repo, models::PRCreateOptions opts) {
  // A milestone that does not exist stops the creation before anything is
  // made.
  std::optional<std::int64_t> milestone;
  if (!opts.Milestone.empty()) {
    auto m = resolveMilestone(ctx, a_->client(), owner, repo, opts.Milestone);
    if (!m) return m.err();
    milestone = *m;
  }
  auto body = rest::JSONBody()
                  .Set("title", opts.Title)
                  .Set("head", opts.SourceBranch)
                  .Set("base", opts.TargetBranch)
                  .Set("body", opts.Body)
                  .Set("draft", opts.IsDraft);
  auto created = a_->client().DoRecord(
      ctx, {.method = "POST", .path = repoPath(owner, repo) + "/pulls", .body = body.String()}, convertPullRequest);
  if (!created) return created.err();
  const models::PullRequest& pr = *created;
  if (!hasExtras(opts)) return pr;
  // From here on the pull request exists: a failure says so and is never
  // a reason to create it again.
  if (auto err = applyExtras(ctx, owner, repo, pr.Number, opts, milestone)) {
    return models::AfterChange(core::Errorf("pull request #%d was created (%s), but %w", pr.Number, pr.URL, err));
  }
  auto fresh = Get(ctx, owner, repo, pr.Number);
  if (!fresh) {
    return models::AfterChange(core::Errorf("pull request #%d was created (%s), but reading it back failed: %w",
                                            pr.Number, pr.URL, fresh.err()));
  }
  return fresh;
}

Result<models::PullRequest> prService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                              models::PRCreateOptions opts) {
  // The REST API cannot turn a pull request into a draft; one that is a
  // draft already may be updated with the flag set.
  if (opts.IsDraft) {
    auto current = Get(ctx, owner, repo, number);
    if (!current) return current.err();
    if (!current->IsDraft) {
      return core::Errorf("pull request #%d is not a draft, and GitHub's REST API cannot make it one", number);
    }
  }
  std::optional<std::int64_t> milestone;
  if (!opts.Milestone.empty()) {
    auto m = resolveMilestone(ctx, a_->client(), owner, repo, opts.Milestone);
    if (!m) return m.err();
    milestone = *m;
  }
  // No "state" here: editing a closed pull request leaves it closed.
  rest::JSONBody body;
  body.Set("title", opts.Title).Set("body", opts.Body);
  if (!opts.TargetBranch.empty()) body.Set("base", opts.TargetBranch);
  auto updated = a_->client().DoRecord(
      ctx, {.method = "PATCH", .path = prPath(owner, repo, number), .body = body.String()}, convertPullRequest);
  if (!updated) return updated.err();
  if (!hasExtras(opts)) return updated;
  if (auto err = applyExtras(ctx, owner, repo, number, opts, milestone)) {
    return core::Errorf("pull request #%d was updated, but %w", number, err);
  }
  return Get(ctx, owner, repo, number);
}

core::Error prService::setState(const Context& ctx, Str owner, Str repo, std::int64_t number, const char* state) {
  auto r = a_->client().Do(
      ctx, {.method = "PATCH", .path = prPath(owner, repo, number), .body = rest::JSONBody().Set("state", state).String()});
  return r.err();
}

core::Error prService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return setState(ctx, owner, repo, number, "closed");
}

core::Error prService::Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return setState(ctx, owner, repo, number, "open");
}

core::Error prService::Merge(const Context& ctx, Str owner, Str repo, std::int64_t number,
                             models::PRMergeOptions opts) {
  // The merge call cannot delete the source branch: learn where it lives
  // first and delete its reference once the merge went through.
  std::string headOwner, headRepo, headRef;
  if (opts.DeleteBranch) {
    auto pr = a_->client().DoObject(ctx, {.path = prPath(owner, repo, number)});
    if (!pr) return pr.err();
    if (const Json* head = rest::Member(*pr, "head")) {
      headRef = rest::Str(*head, "ref");
      if (const Json* hr = rest::Member(*head, "repo")) {
        headRepo = rest::Str(*hr, "name");
        if (const Json* o = rest::Member(*hr, "owner")) headOwner = rest::Str(*o, "login");
      }
    }
  }
  rest::JSONBody body;
  body.Set("commit_message", opts.CommitMessage.empty() ? std::string("Merge pull request") : opts.CommitMessage);
  if (!opts.Method.empty()) body.Set("merge_method", opts.Method.str());
  auto r = a_->client().Do(ctx, {.method = "PUT", .path = prPath(owner, repo, number) + "/merge", .body = body.String()});
  if (!r) return r.err();
  // A head repository that is gone (a deleted fork) took its branch along;
  // a fork's branch is its owner's and stays.
  if (!opts.DeleteBranch || headOwner.empty() || headRepo.empty() || headRef.empty()) return nullptr;
  if (!core::EqualFold(headOwner, owner) || !core::EqualFold(headRepo, repo)) return nullptr;
  auto del = a_->client().Do(
      ctx, {.method = "DELETE", .path = repoPath(headOwner, headRepo) + "/git/refs/heads/" + refPath(headRef)});
  // 422 "Reference does not exist": the repository deletes merged branches
  // itself.
  if (!del && http::StatusOf(del.err()) != 422) {
    return models::AfterChange(core::Errorf("pull request #%d was merged, but its branch %q was kept: deleting it failed: %w",
                                            number, headRef, del.err()));
  }
  return nullptr;
}

Result<std::string> prService::Diff(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  auto r = a_->client().Do(ctx, {.path = prPath(owner, repo, number), .accept = MediaTypeDiff});
  if (!r) return r.err();
  return r->body;
}

Result<core::List<models::Comment>> prService::Comments(const Context& ctx, Str owner, Str repo,
                                                        std::int64_t number) {
  return issueComments(ctx, a_->client(), owner, repo, number);
}

Result<models::Comment> prService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                              Str body) {
  return addIssueComment(ctx, a_->client(), owner, repo, number, body);
}

core::Error prService::RequestReview(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                     std::vector<std::string> reviewers) {
  rest::JSONBody body;
  if (!reviewers.empty()) body.Set("reviewers", reviewers);
  auto r = a_->client().Do(
      ctx, {.method = "POST", .path = prPath(owner, repo, number) + "/requested_reviewers", .body = body.String()});
  return r.err();
}

}  // namespace kov::adapter::github
