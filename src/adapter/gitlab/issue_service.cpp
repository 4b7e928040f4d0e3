// The GitLab adapter's issue service.
#include "adapter/gitlab/convert.hpp"

#include <nlohmann/json.hpp>
#include "adapter/gitlab/services.hpp"
#include "core/strings.hpp"

namespace kov::adapter::gitlab {

namespace {

// Builds the path of one issue from its project-scoped number: number 7 gives
// "projects/<id>/issues/7". Get, Update and put all go through it.
std::string issuePath(Str owner, Str repo, std::int64_t number) {
  return "projects/" + projectID(owner, repo) + "/issues/" + std::to_string(number);
}

}  // namespace

Result<core::List<models::Issue>> issueService::List(const Context& ctx, Str owner, Str repo,
                                                     models::IssueListOptions opts) {
  // Only options that are set become query parameters, so GitLab's own defaults apply to the rest;
  // Limit goes to the client's List instead of being sent as a parameter.
  url::Values q;
  if (opts.Page != 0) q.Set("page", std::to_string(opts.Page));
  if (!opts.State.empty()) q.Set("state", stateFilter(opts.State.str()));
  if (!opts.Author.empty()) q.Set("author_username", opts.Author);
  if (!opts.Assignee.empty()) q.Set("assignee_username", opts.Assignee);
  if (!opts.Search.empty()) q.Set("search", opts.Search);
  if (!opts.SortBy.empty()) q.Set("order_by", opts.SortBy);
  if (!opts.SortDir.empty()) q.Set("sort", opts.SortDir);
  // Labels are joined with commas, so {"bug", "ui"} is sent as "bug,ui".
  if (!opts.Labels.empty()) q.Set("labels", core::Join(opts.Labels, ","));
  return rest::ConvertEach(a_->client().List(ctx, "projects/" + projectID(owner, repo) + "/issues", q, opts.Limit),
                           convertIssue);
}

Result<models::Issue> issueService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return a_->client().DoRecord(ctx, {.path = issuePath(owner, repo, number)}, convertIssue);
}

Result<models::Issue> issueService::write(const Context& ctx, const std::string& method, const std::string& path,
                                          const std::string& project, const models::IssueCreateOptions& opts) {
  // Both lookups happen before the body is built, so an unknown assignee or milestone returns its
  // error and nothing is written.
  auto assignees = userIDs(ctx, a_->client(), opts.Assignees);
  if (!assignees) return assignees.err();
  auto milestone = milestoneIfGiven(ctx, a_->client(), project, opts.Milestone);
  if (!milestone) return milestone.err();
  rest::JSONBody body;
  body.Set("title", opts.Title).Set("description", opts.Body);
  if (!opts.Labels.empty()) body.Set("labels", core::Join(opts.Labels, ","));
  // Title and description are always sent, but labels, assignees and milestone only when given, so
  // an Update that leaves them empty keeps the ones already on the issue.
  if (!opts.Assignees.empty()) body.Set("assignee_ids", *assignees);
  if (*milestone) body.Set("milestone_id", **milestone);
  return a_->client().DoRecord(ctx, {.method = method, .path = path, .body = body.String()}, convertIssue);
}

Result<models::Issue> issueService::Create(const Context& ctx, Str owner, Str repo, models::IssueCreateOptions opts) {
  // The project ID is worked out once and used both for the path and for resolving the milestone.
  std::string project = projectID(owner, repo);
  return write(ctx, "POST", "projects/" + project + "/issues", project, opts);
}

Result<models::Issue> issueService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                           models::IssueCreateOptions opts) {
  return write(ctx, "PUT", issuePath(owner, repo, number), projectID(owner, repo), opts);
}

core::Error issueService::put(const Context& ctx, Str owner, Str repo, std::int64_t number, const std::string& body) {
  // Only the error is kept; the updated issue in the response is discarded.
  return a_->client().Do(ctx, {.method = "PUT", .path = issuePath(owner, repo, number), .body = body}).err();
}

core::Error issueService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  // Closing and reopening are PUTs on the issue itself carrying a "state_event", not calls to
  // separate endpoints.
  return put(ctx, owner, repo, number, rest::JSONBody().Set("state_event", "close").String());
}

core::Error issueService::Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return put(ctx, owner, repo, number, rest::JSONBody().Set("state_event", "reopen").String());
}

Result<core::List<models::Comment>> issueService::Comments(const Context& ctx, Str owner, Str repo,
                                                           std::int64_t number) {
  return notes(ctx, a_->client(), "issues", owner, repo, number);
}

Result<models::Comment> issueService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                                 Str body) {
  return addNote(ctx, a_->client(), "issues", owner, repo, number, body);
}

core::Error issueService::SetLabels(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                    std::vector<std::string> labels) {
  // The whole list is sent, so the issue's labels become exactly these.
  return put(ctx, owner, repo, number, rest::JSONBody().Set("labels", core::Join(labels, ",")).String());
}

core::Error issueService::SetAssignees(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                       std::vector<std::string> users) {
  // Names are resolved first; an empty list resolves to no IDs, and that empty ID list is still
  // sent.
  auto ids = userIDs(ctx, a_->client(), users);
  if (!ids) return ids.err();
  return put(ctx, owner, repo, number, rest::JSONBody().Set("assignee_ids", *ids).String());
}

}  // namespace kov::adapter::gitlab
