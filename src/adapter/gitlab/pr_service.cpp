// The GitLab adapter's pull-request service, over merge requests.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "adapter/gitlab/convert.hpp"
#include "adapter/gitlab/services.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitlab {

namespace {

// Same shape as the issue path but under merge_requests, keyed by the project-scoped iid: number
// 12 gives "projects/<id>/merge_requests/12".
std::string mrPath(Str owner, Str repo, std::int64_t number) {
  return "projects/" + projectID(owner, repo) + "/merge_requests/" + std::to_string(number);
}

// GitLab knows a draft by its title: "Draft:", "[Draft]" or "(Draft)" in
// front, in any letter case.
std::string draftTitle(const std::string& title) {
  // The check runs on a lower-cased copy, but the original title is what gets returned or
  // prefixed, so "DRAFT: Fix" stays as it is and "Fix bug" becomes "Draft: Fix bug".
  std::string lower = core::ToLower(title);
  for (const char* prefix : {"draft:", "[draft]", "(draft)"}) {
    // rfind starting at position 0 can only match at the start, which makes this a starts-with
    // test.
    if (lower.rfind(prefix, 0) == 0) return title;
  }
  return "Draft: " + title;
}

}  // namespace

Result<core::List<models::PullRequest>> prService::List(const Context& ctx, Str owner, Str repo,
                                                       models::PRListOptions opts) {
  url::Values q;
  if (opts.Page != 0) q.Set("page", std::to_string(opts.Page));
  // As for issues, only options that are set become parameters, and the shared state is mapped
  // through stateFilter.
  if (!opts.State.empty()) q.Set("state", stateFilter(opts.State.str()));
  if (!opts.Author.empty()) q.Set("author_username", opts.Author);
  if (!opts.Labels.empty()) q.Set("labels", core::Join(opts.Labels, ","));
  if (!opts.BaseBranch.empty()) q.Set("target_branch", opts.BaseBranch);
  if (!opts.Search.empty()) q.Set("search", opts.Search);
  if (!opts.SortBy.empty()) q.Set("order_by", opts.SortBy);
  if (!opts.SortDir.empty()) q.Set("sort", opts.SortDir);
  return rest::ConvertEach(
      a_->client().List(ctx, "projects/" + projectID(owner, repo) + "/merge_requests", q, opts.Limit),
      convertMergeRequest);
}

Result<models::PullRequest> prService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return a_->client().DoRecord(ctx, {.path = mrPath(owner, repo, number)}, convertMergeRequest);
}

Result<models::PullRequest> prService::write(const Context& ctx, const std::string& method, const std::string& path,
                                             const std::string& project, const models::PRCreateOptions& opts,
                                             bool create) {
  // Every name is looked up before anything is sent, so an unknown user or
  // milestone changes nothing.
  auto assignees = userIDs(ctx, a_->client(), opts.Assignees);
  if (!assignees) return assignees.err();
  auto reviewers = userIDs(ctx, a_->client(), opts.Reviewers);
  if (!reviewers) return reviewers.err();
  auto milestone = milestoneIfGiven(ctx, a_->client(), project, opts.Milestone);
  if (!milestone) return milestone.err();
  rest::JSONBody body;
  // A draft is asked for through the title prefix, and a title that already carries one is not
  // prefixed twice.
  body.Set("title", opts.IsDraft ? draftTitle(opts.Title) : opts.Title);
  body.Set("description", opts.Body);
  // A new merge request always sends both branches; an update never touches the source branch and
  // sends the target only when one is given.
  if (create) {
    body.Set("source_branch", opts.SourceBranch);
    body.Set("target_branch", opts.TargetBranch);
  } else if (!opts.TargetBranch.empty()) {
    body.Set("target_branch", opts.TargetBranch);
  }
  if (!opts.Labels.empty()) body.Set("labels", core::Join(opts.Labels, ","));
  // People and milestone are sent only when given, like labels, so an update leaves the ones it
  // doesn't mention alone.
  if (!opts.Assignees.empty()) body.Set("assignee_ids", *assignees);
  if (!opts.Reviewers.empty()) body.Set("reviewer_ids", *reviewers);
  if (*milestone) body.Set("milestone_id", **milestone);
  return a_->client().DoRecord(ctx, {.method = method, .path = path, .body = body.String()}, convertMergeRequest);
}

Result<models::PullRequest> prService::Create(const Context& ctx, Str owner, Str repo, models::PRCreateOptions opts) {
  std::string project = projectID(owner, repo);
  return write(ctx, "POST", "projects/" + project + "/merge_requests", project, opts, true);
}

Result<models::PullRequest> prService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                              models::PRCreateOptions opts) {
  return write(ctx, "PUT", mrPath(owner, repo, number), projectID(owner, repo), opts, false);
}

core::Error prService::setState(const Context& ctx, Str owner, Str repo, std::int64_t number, const char* event) {
  // The returned merge request is discarded and only the error is kept.
  return a_->client()
      .Do(ctx, {.method = "PUT",
                .path = mrPath(owner, repo, number),
                .body = rest::JSONBody().Set("state_event", event).String()})
      .err();
}

core::Error prService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return setState(ctx, owner, repo, number, "close");
}

core::Error prService::Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return setState(ctx, owner, repo, number, "reopen");
}

core::Error prService::Merge(const Context& ctx, Str owner, Str repo, std::int64_t number,
                             models::PRMergeOptions opts) {
  // GitLab merges with the project's merge method; squashing is the one
  // choice a single merge can make.
  const std::string& method = opts.Method.str();
  // Rebase is rejected as unsupported before any request is made; any other unknown name gets a
  // usage error listing the three choices.
  if (method == "rebase") return models::NotSupported(models::PlatformGitLab, "choosing the rebase merge method");
  if (!method.empty() && method != "merge" && method != "squash") {
    return core::Errorf("unknown merge method %q: use merge, squash or rebase", method);
  }
  // An empty method goes ahead as a plain merge, and the body then carries only the message and
  // the branch-removal flag when they are set, or nothing at all.
  rest::JSONBody body;
  if (!opts.CommitMessage.empty()) body.Set("merge_commit_message", opts.CommitMessage);
  if (opts.DeleteBranch) body.Set("should_remove_source_branch", true);
  // Only squash changes the body; "merge" sends the same body as an empty method.
  if (method == "squash") body.Set("squash", true);
  return a_->client()
      .Do(ctx, {.method = "PUT", .path = mrPath(owner, repo, number) + "/merge", .body = body.String()})
      .err();
}

Result<std::string> prService::Diff(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  // The /changes answer lists each changed file, and each becomes a header pair followed by
  // GitLab's hunk text: a file at a.c on both sides gives "--- a/a.c\n+++ b/a.c\n" and then its
  // diff.
  auto mr = a_->client().DoObject(ctx, {.path = mrPath(owner, repo, number) + "/changes"});
  if (!mr) return mr.err();
  std::string out;
  for (const auto& c : rest::Array(*mr, "changes")) {
    out += core::Sprintf("--- a/%s\n+++ b/%s\n", rest::Str(c, "old_path"), rest::Str(c, "new_path"));
    // The hunk text is appended as given, with no separator added between files.
    out += rest::Str(c, "diff");
  }
  return out;
}

Result<core::List<models::Comment>> prService::Comments(const Context& ctx, Str owner, Str repo,
                                                        std::int64_t number) {
  // Shared with issues; only the kind segment of the path differs.
  return notes(ctx, a_->client(), "merge_requests", owner, repo, number);
}

Result<models::Comment> prService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                              Str body) {
  return addNote(ctx, a_->client(), "merge_requests", owner, repo, number, body);
}

// Asks the named users for a review on top of those already asked: GitLab
// replaces the reviewer list with what it is sent, so the current reviewers
// are sent along.
core::Error prService::RequestReview(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                     std::vector<std::string> reviewers) {
  // Names are resolved before the merge request is read, so an unknown user stops the call before
  // anything is changed.
  auto ids = userIDs(ctx, a_->client(), reviewers);
  if (!ids) return ids.err();
  auto mr = a_->client().DoObject(ctx, {.path = mrPath(owner, repo, number)});
  if (!mr) return mr.err();
  std::vector<std::int64_t> all;
  for (const auto& r : rest::Array(*mr, "reviewers")) all.push_back(rest::Int(r, "id"));
  for (auto id : *ids) {
    // Existing reviewers keep their order and new IDs are appended once: current [5, 7] plus
    // requested [7, 9] sends [5, 7, 9].
    if (std::find(all.begin(), all.end(), id) == all.end()) all.push_back(id);
  }
  return a_->client()
      .Do(ctx, {.method = "PUT",
                .path = mrPath(owner, repo, number),
                .body = rest::JSONBody().Set("reviewer_ids", all).String()})
      .err();
}

}  // namespace kov::adapter::gitlab
