/*
 * Maps the issue operations onto the repository's "issues" endpoints. Each method builds its path
 * with repoPath and returns that error at once if it fails, then sends one request through the
 * adapter's client and converts the JSON answer with convertIssue for the adapter's flavour.
 * Create first turns label names into ids with labelIDs, so it makes a lookup before its POST.
 * Edits go through the shared updateItem and editItem helpers under the "issues" kind, comments
 * through listComments and addComment, and SetLabels is refused without any request.
 */
#include "adapter/gitea/convert.hpp"

#include <nlohmann/json.hpp>
#include "adapter/gitea/common.hpp"
#include "adapter/gitea/services.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitea {

Result<core::List<models::Issue>> issueService::List(const Context& ctx, Str owner, Str repo,
                                                     models::IssueListOptions opts) {
  auto path = repoPath(owner, repo, {"issues"});
  if (!path) return path.err();
  url::Values q;
  // Without it the server lists pull requests among the issues.
  q.Set("type", "issues");
  // State is sent in its string form only when it is set; an empty option leaves the filter to the
  // server.
  if (!opts.State.empty()) q.Set("state", opts.State.str());
  if (!opts.Author.empty()) q.Set("created_by", opts.Author);
  if (!opts.Assignee.empty()) q.Set("assigned_by", opts.Assignee);
  if (!opts.Labels.empty()) q.Set("labels", core::Join(opts.Labels, ","));
  if (!opts.Search.empty()) q.Set("q", opts.Search);
  // Limit and Page are handed to listSome unchanged, and each listed item is converted with
  // convertIssue under the adapter's flavour.
  return rest::ConvertEach(listSome(ctx, a_->client(), *path, q, opts.Limit, opts.Page), convertIssue, a_->flavour());
}

Result<models::Issue> issueService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  auto path = repoPath(owner, repo, {"issues", std::to_string(number)});
  if (!path) return path.err();
  return a_->client().DoRecord(ctx, {.path = *path}, convertIssue, a_->flavour());
}

Result<models::Issue> issueService::Create(const Context& ctx, Str owner, Str repo, models::IssueCreateOptions opts) {
  // A title made only of whitespace counts as empty, and it is refused before any request is made.
  if (core::TrimSpace(opts.Title).empty()) return core::NewError("title is empty");
  auto path = repoPath(owner, repo, {"issues"});
  if (!path) return path.err();
  // The API takes labels by id.
  auto labels = labelIDs(ctx, a_->client(), owner, repo, opts.Labels);
  // Any error from the label lookup stops the creation before the POST is sent.
  if (!labels) return labels.err();
  rest::JSONBody body;
  body.Set("title", opts.Title).Set("body", opts.Body);
  // Assignees and labels are set only when non-empty, so an empty list adds no field to the body.
  if (!opts.Assignees.empty()) body.Set("assignees", std::vector<std::string>(opts.Assignees.begin(), opts.Assignees.end()));
  if (!labels->empty()) body.Set("labels", *labels);
  // "closed" is sent as false, so the issue is asked for in the open state.
  body.Set("closed", false);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = *path, .body = body.String()}, convertIssue,
                               a_->flavour());
}

Result<models::Issue> issueService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                           models::IssueCreateOptions opts) {
  std::string what;
  // updateItem gets both Title and Body and fills `what`, an out parameter that Decode then
  // receives together with the object updateItem returned.
  auto i = updateItem(ctx, a_->client(), owner, repo, "issues", number, opts.Title, opts.Body, what);
  if (!i) return i.err();
  return rest::Decode(*i, what, convertIssue, a_->flavour());
}

core::Error issueService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  // Closing and reopening are both edits of the "state" field through editItem; only the JSON body
  // differs.
  return editItem(ctx, a_->client(), owner, repo, "issues", number, rest::JSONBody().Set("state", "closed").String());
}

core::Error issueService::Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return editItem(ctx, a_->client(), owner, repo, "issues", number, rest::JSONBody().Set("state", "open").String());
}

core::Error issueService::SetAssignees(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                       std::vector<std::string> users) {
  // The given list is sent as the whole "assignees" field of the edit.
  return editItem(ctx, a_->client(), owner, repo, "issues", number, rest::JSONBody().Set("assignees", users).String());
}

core::Error issueService::SetLabels(const Context&, Str, Str, std::int64_t, std::vector<std::string>) {
  // No request is made; the error names the platform through a_->Type().
  return models::NotSupported(a_->Type(), "SetLabels by name (use label IDs)");
}

Result<core::List<models::Comment>> issueService::Comments(const Context& ctx, Str owner, Str repo,
                                                           std::int64_t number) {
  // Issues and pull requests share this helper, keyed by number; prService::Comments makes the
  // same call.
  return listComments(ctx, *a_, owner, repo, number);
}

Result<models::Comment> issueService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                                 Str body) {
  return addComment(ctx, *a_, owner, repo, number, body);
}

}  // namespace kov::adapter::gitea
