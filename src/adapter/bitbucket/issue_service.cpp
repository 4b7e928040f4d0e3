// The Bitbucket adapter's issue service.
#include <nlohmann/json.hpp>

#include "adapter/bitbucket/convert.hpp"
#include "adapter/bitbucket/services.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"

namespace kov::adapter::bitbucket {

namespace {

// Issue paths put the number in decimal under the repository's path, so owner "a", repo "b" and
// number 7 give repoPath("a", "b") + "/issues/7".
std::string issuePath(Str owner, Str repo, std::int64_t number) {
  return repoPath(owner, repo) + "/issues/" + std::to_string(number);
}

// Only the keys that are set: the API keeps what a body leaves out.
Json issueBody(const models::IssueCreateOptions& opts) {
  Json body = Json::object();
  if (!opts.Title.empty()) body["title"] = opts.Title;
  // The description is sent nested as content.raw, the same shape postComment uses for a comment's
  // text, and with title and body both empty the body is {}.
  if (!opts.Body.empty()) body["content"] = {{"raw", opts.Body}};
  return body;
}

}  // namespace

Result<core::List<models::Issue>> issueService::List(const Context& ctx, Str owner, Str repo,
                                                     models::IssueListOptions opts) {
  url::Values q;
  std::vector<std::string> filters;
  // Each state that issueStatesFor gives for opts.State becomes one "state = ..." clause, and the
  // clauses are ORed inside parentheses so that the later AND clauses apply to the whole group; a
  // state with no mapping adds no clause.
  if (auto states = issueStatesFor(opts.State.str()); !states.empty()) {
    std::vector<std::string> any;
    for (const auto& s : states) any.push_back(core::Sprintf("state = %q", s));
    filters.push_back("(" + core::Join(any, " OR ") + ")");
  }
  if (!opts.Author.empty()) filters.push_back(core::Sprintf("reporter.nickname = %q", opts.Author));
  if (!opts.Assignee.empty()) filters.push_back(core::Sprintf("assignee.nickname = %q", opts.Assignee));
  if (!opts.Search.empty()) filters.push_back(core::Sprintf("title ~ %q", opts.Search));
  // All clauses join with AND into the single q parameter; with no clauses q is not set at all and
  // the listing is unfiltered.
  if (!filters.empty()) q.Set("q", core::Join(filters, " AND "));
  // opts.Page only selects a starting page when it is above zero, and opts.Limit caps the item
  // count (see listPageOrAll).
  auto items = listPageOrAll(ctx, a_->client(), repoPath(owner, repo) + "/issues/", q, opts.Page, opts.Limit);
  return rest::ConvertEach(std::move(items), convertIssue);
}

Result<models::Issue> issueService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  // One request for the issue; convertIssue maps the record, and any failure goes through
  // wrapResult.
  return wrapResult(a_->client().DoRecord(ctx, {.path = issuePath(owner, repo, number)}, convertIssue));
}

Result<models::Issue> issueService::Create(const Context& ctx, Str owner, Str repo, models::IssueCreateOptions opts) {
  Json body = issueBody(opts);
  // The assignee is looked up before anything is created.
  if (!opts.Assignees.empty()) {
    // This is only reached with at least one name, so the null that assigneeOf gives for none
    // never goes into a create body; two or more names fail here.
    auto assignee = assigneeOf(ctx, opts.Assignees);
    if (!assignee) return assignee.err();
    body["assignee"] = *assignee;
  }
  return wrapResult(a_->client().DoRecord(
      ctx, {.method = "POST", .path = repoPath(owner, repo) + "/issues", .body = body.dump()}, convertIssue));
}

Result<models::Issue> issueService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                           models::IssueCreateOptions opts) {
  // Only the title and body that issueBody keeps are sent, so Assignees and the other options are
  // ignored here, and an all-empty opts sends {}.
  return wrapResult(a_->client().DoRecord(
      ctx, {.method = "PUT", .path = issuePath(owner, repo, number), .body = issueBody(opts).dump()}, convertIssue));
}

// Shared by Close, Reopen and SetAssignees: a PUT of a partial body to the issue in which only the
// error is kept and the response body is dropped.
core::Error issueService::put(const Context& ctx, Str owner, Str repo, std::int64_t number, const Json& body) {
  return wrapError(
      a_->client().Do(ctx, {.method = "PUT", .path = issuePath(owner, repo, number), .body = body.dump()}).err());
}

core::Error issueService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  // Closing is a plain update of state to "resolved", and Reopen below sets it to "new".
  return put(ctx, owner, repo, number, {{"state", "resolved"}});
}

core::Error issueService::Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return put(ctx, owner, repo, number, {{"state", "new"}});
}

Result<core::List<models::Comment>> issueService::Comments(const Context& ctx, Str owner, Str repo,
                                                           std::int64_t number) {
  // listComments passes no limit, so every page of comments is read.
  return listComments(ctx, a_->client(), issuePath(owner, repo, number) + "/comments");
}

Result<models::Comment> issueService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                                 Str body) {
  return postComment(ctx, a_->client(), issuePath(owner, repo, number) + "/comments", body);
}

// A Bitbucket issue has one assignee, named by UUID or account id; no
// names clears it.
core::Error issueService::SetAssignees(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                       std::vector<std::string> users) {
  // An empty list gives a JSON null, so the PUT sends {"assignee": null} and clears the assignee.
  auto assignee = assigneeOf(ctx, users);
  if (!assignee) return assignee.err();
  return put(ctx, owner, repo, number, {{"assignee", *assignee}});
}

Result<Json> issueService::assigneeOf(const Context& ctx, const std::vector<std::string>& users) {
  if (users.empty()) return Json(nullptr);
  // Two names such as "a" and "b" fail with "...; 2 were given (a, b)" before any request is sent.
  if (users.size() > 1) {
    return core::Errorf("a Bitbucket issue has one assignee; %d were given (%s)", users.size(),
                        core::Join(users, ", "));
  }
  // The single name is resolved by the adapter's UserRef, and its error is returned unchanged.
  return a_->UserRef(ctx, users[0]);
}

core::Error issueService::SetLabels(const Context&, Str, Str, std::int64_t, std::vector<std::string>) {
  // No request is sent, and the owner, repository, number and labels are unused.
  return models::NotSupported(models::PlatformBitbucket, "set labels");
}

}  // namespace kov::adapter::bitbucket
