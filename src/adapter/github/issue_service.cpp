// The GitHub adapter's issue service.
#include "adapter/github/convert.hpp"

#include <nlohmann/json.hpp>
#include "adapter/github/services.hpp"
#include "core/gofmt.hpp"

namespace kov::adapter::github {

namespace {

// The issue number is written in decimal after "/issues/".
std::string issuePath(Str owner, Str repo, std::int64_t number) {
  return repoPath(owner, repo) + "/issues/" + std::to_string(number);
}

// An issue object (the answer is known to be one) as a record.
models::Issue toIssue(const Json& j) {
  // Absent only for a non-object; the default Issue then stands in, so the conversion never fails
  // here.
  auto issue = ConvertGithubIssueToIssue(&j);
  return issue ? *issue : models::Issue{};
}

}  // namespace

Result<core::List<models::Issue>> issueService::List(const Context& ctx, Str owner, Str repo,
                                                     models::IssueListOptions opts) {
  // Limit goes both into the query as per_page and to List as its cap. The issues endpoint also
  // returns pull requests, which come out with IsPR set.
  auto items = a_->client().List(ctx, repoPath(owner, repo) + "/issues", ConvertGithubIssueListOptions(&opts),
                                 opts.Limit);
  // A failed listing passes through as the error; otherwise each item goes through toIssue.
  return rest::ConvertEach(std::move(items), toIssue);
}

Result<models::Issue> issueService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return a_->client().DoRecord(ctx, {.path = issuePath(owner, repo, number)}, toIssue);
}

Result<models::Issue> issueService::write(const Context& ctx, const std::string& method, const std::string& path,
                                          Str owner, Str repo, const models::IssueCreateOptions& opts) {
  rest::JSONBody body;
  // The title is always sent, even when empty. The other fields are sent only when set, so an
  // update cannot clear a body, labels or assignees by passing them empty.
  body.Set("title", opts.Title);
  if (!opts.Body.empty()) body.Set("body", opts.Body);
  if (!opts.Labels.empty()) body.Set("labels", opts.Labels);
  if (!opts.Assignees.empty()) body.Set("assignees", opts.Assignees);
  // The milestone is resolved before anything is written, so an unknown title fails with NotFound
  // and no issue is created or changed. "3" is sent as 3 without a lookup.
  if (!opts.Milestone.empty()) {
    auto m = resolveMilestone(ctx, a_->client(), owner, repo, opts.Milestone);
    if (!m) return m.err();
    body.Set("milestone", *m);
  }
  // Create posts to the issues list and Update patches the issue; both get the stored issue back.
  return a_->client().DoRecord(ctx, {.method = method, .path = path, .body = body.String()}, toIssue);
}

Result<models::Issue> issueService::Create(const Context& ctx, Str owner, Str repo, models::IssueCreateOptions opts) {
  // The new issue's number is only known from the answer, so the list path is used.
  return write(ctx, "POST", repoPath(owner, repo) + "/issues", owner, repo, opts);
}

// No "state" here: editing a closed issue leaves it closed.
Result<models::Issue> issueService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                           models::IssueCreateOptions opts) {
  return write(ctx, "PATCH", issuePath(owner, repo, number), owner, repo, opts);
}

core::Error issueService::setState(const Context& ctx, Str owner, Str repo, std::int64_t number, const char* state) {
  // Sends {"state": state} and returns only the error; the answered issue is not read.
  auto r = a_->client().Do(ctx, {.method = "PATCH",
                                 .path = issuePath(owner, repo, number),
                                 .body = rest::JSONBody().Set("state", state).String()});
  return r.err();
}

core::Error issueService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return setState(ctx, owner, repo, number, "closed");
}

core::Error issueService::Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return setState(ctx, owner, repo, number, "open");
}

Result<core::List<models::Comment>> issueService::Comments(const Context& ctx, Str owner, Str repo,
                                                           std::int64_t number) {
  // The same helper serves pull requests, since their comments live on the issue.
  return issueComments(ctx, a_->client(), owner, repo, number);
}

Result<models::Comment> issueService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                                 Str body) {
  // Posts to the issue's comments and returns the created comment.
  return addIssueComment(ctx, a_->client(), owner, repo, number, body);
}

core::Error issueService::SetLabels(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                    std::vector<std::string> labels) {
  // The labels are sent as a bare JSON array, and PUT replaces the issue's whole label set with
  // it.
  auto r = a_->client().Do(ctx, {.method = "PUT",
                                 .path = issuePath(owner, repo, number) + "/labels",
                                 .body = rest::JSONStringArray(labels)});
  return r.err();
}

core::Error issueService::SetAssignees(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                       std::vector<std::string> users) {
  // The issue's assignee list is replaced (an empty list clears it), as on
  // the other platforms; the /assignees endpoint would only add.
  auto r = a_->client().Do(ctx, {.method = "PATCH",
                                 .path = issuePath(owner, repo, number),
                                 .body = rest::JSONBody().Set("assignees", users).String()});
  // Only the error is returned; the updated issue is not read.
  return r.err();
}

}  // namespace kov::adapter::github
