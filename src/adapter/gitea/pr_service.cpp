/*
 * Maps pull request operations onto the repository's "pulls" endpoints and converts answers with
 * convertPullRequest for the adapter's flavour. The flavour splits two paths: Create sends
 * reviewers in its body for Gitea but asks for them with RequestReview after creation for Forgejo,
 * and Merge names its body fields differently. List asks the server for closed pull requests when
 * merged ones are wanted and filters the converted records locally. Diff fetches the raw diff text
 * rather than a JSON record.
 */
#include "adapter/gitea/convert.hpp"

#include <nlohmann/json.hpp>
#include "adapter/gitea/common.hpp"
#include "adapter/gitea/services.hpp"
#include "core/strings.hpp"

namespace kov::adapter::gitea {

namespace {

// Copies a models::Strings into the std::vector form that labelIDs and the JSON body are given.
std::vector<std::string> strings(const models::Strings& l) { return std::vector<std::string>(l.begin(), l.end()); }

}  // namespace

Result<core::List<models::PullRequest>> prService::List(const Context& ctx, Str owner, Str repo,
                                                        models::PRListOptions opts) {
  auto path = repoPath(owner, repo, {"pulls"});
  if (!path) return path.err();
  url::Values q;
  // The API knows open, closed and all; merged pull requests are closed.
  if (!opts.State.empty()) q.Set("state", opts.State == models::PRStateMerged ? "closed" : opts.State.str());
  if (!opts.SortBy.empty()) q.Set("sort", opts.SortBy);
  auto items = rest::ConvertEach(listSome(ctx, a_->client(), *path, q, opts.Limit, opts.Page), convertPullRequest,
                                 a_->flavour());
  if (!items) return items.err();
  // Starting from Empty() means that a page whose items are all filtered out gives an empty list
  // rather than a nil one.
  auto out = core::List<models::PullRequest>::Empty();
  for (auto& pr : *items) {
    // Only the merged filter drops items here, so a page can hold fewer than Limit: of 10 closed
    // pull requests with 4 merged, 4 are returned.
    if (opts.State == models::PRStateMerged && pr.State != models::PRStateMerged) continue;
    out.push_back(std::move(pr));
  }
  return out;
}

Result<models::PullRequest> prService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  auto path = repoPath(owner, repo, {"pulls", std::to_string(number)});
  if (!path) return path.err();
  return a_->client().DoRecord(ctx, {.path = *path}, convertPullRequest, a_->flavour());
}

Result<models::PullRequest> prService::Create(const Context& ctx, Str owner, Str repo, models::PRCreateOptions opts) {
  auto path = repoPath(owner, repo, {"pulls"});
  if (!path) return path.err();
  // The API takes labels by id.
  auto labels = labelIDs(ctx, a_->client(), owner, repo, strings(opts.Labels));
  if (!labels) return labels.err();
  rest::JSONBody body;
  // head and base carry the source and target branch names.
  body.Set("head", opts.SourceBranch).Set("base", opts.TargetBranch).Set("title", opts.Title).Set("body", opts.Body);
  if (!opts.Assignees.empty()) body.Set("assignees", strings(opts.Assignees));
  if (!labels->empty()) body.Set("labels", *labels);
  // Forgejo takes no reviewers with the creation: they are asked for after.
  if (!opts.Reviewers.empty() && !a_->forgejo()) body.Set("reviewers", strings(opts.Reviewers));
  auto p = a_->client().DoRecord(ctx, {.method = "POST", .path = *path, .body = body.String()}, convertPullRequest,
                                 a_->flavour());
  if (!p) return p.err();
  models::PullRequest pr = std::move(*p);
  // For Forgejo the review request follows the creation; if it fails, its error is returned
  // instead of the pull request, which already exists on the server by then.
  if (!opts.Reviewers.empty() && a_->forgejo()) {
    if (auto err = RequestReview(ctx, owner, repo, pr.Number, strings(opts.Reviewers))) return err;
    // The creation's answer came before the review request, so the reviewers are rebuilt from the
    // requested logins, each User having only Login set.
    pr.Reviewers = core::List<models::User>::Empty();
    for (const auto& r : opts.Reviewers) {
      models::User u;
      u.Login = r;
      pr.Reviewers.push_back(u);
    }
  }
  return pr;
}

Result<models::PullRequest> prService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                              models::PRCreateOptions opts) {
  std::string what;
  auto p = updateItem(ctx, a_->client(), owner, repo, "pulls", number, opts.Title, opts.Body, what);
  if (!p) return p.err();
  return rest::Decode(*p, what, convertPullRequest, a_->flavour());
}

core::Error prService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return editItem(ctx, a_->client(), owner, repo, "pulls", number, rest::JSONBody().Set("state", "closed").String());
}

core::Error prService::Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return editItem(ctx, a_->client(), owner, repo, "pulls", number, rest::JSONBody().Set("state", "open").String());
}

core::Error prService::Merge(const Context& ctx, Str owner, Str repo, std::int64_t number, models::PRMergeOptions opts) {
  auto path = repoPath(owner, repo, {"pulls", std::to_string(number), "merge"});
  if (!path) return path.err();
  // Without a method, the string of MergeMethodMerge is sent.
  std::string method = opts.Method.empty() ? models::MergeMethodMerge.str() : opts.Method.str();
  rest::JSONBody body;
  // Gitea names the fields in snake case, Forgejo as in its Go form.
  if (a_->forgejo()) {
    body.Set("Do", method);
    // Forgejo always gets a title, "Merge pull request" when no message is given; Gitea gets the
    // title field only when a message is set.
    body.Set("MergeTitleField", opts.CommitMessage.empty() ? "Merge pull request" : opts.CommitMessage);
  } else {
    body.Set("do", method);
    if (!opts.CommitMessage.empty()) body.Set("merge_title_field", opts.CommitMessage);
  }
  // Only the error is kept; the answer's body is not read.
  return a_->client().Do(ctx, {.method = "POST", .path = *path, .body = body.String()}).err();
}

Result<std::string> prService::Diff(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  // ".diff" is joined to the number as one segment, giving a path ending in pulls/<number>.diff,
  // and the answer is asked for as text/plain.
  auto path = repoPath(owner, repo, {"pulls", std::to_string(number) + ".diff"});
  if (!path) return path.err();
  auto resp = a_->client().Do(ctx, {.path = *path, .accept = "text/plain"});
  if (!resp) return resp.err();
  // The body is returned unchanged, with no JSON parsing.
  return resp->body;
}

Result<core::List<models::Comment>> prService::Comments(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  // Comments of pull requests go through the same helper as those of issues, keyed by number.
  return listComments(ctx, *a_, owner, repo, number);
}

Result<models::Comment> prService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number, Str body) {
  return addComment(ctx, *a_, owner, repo, number, body);
}

core::Error prService::RequestReview(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                     std::vector<std::string> reviewers) {
  auto path = repoPath(owner, repo, {"pulls", std::to_string(number), "requested_reviewers"});
  if (!path) return path.err();
  // The reviewers are posted as one "reviewers" list, and only the error is returned.
  return a_->client()
      .Do(ctx, {.method = "POST", .path = *path, .body = rest::JSONBody().Set("reviewers", reviewers).String()})
      .err();
}

}  // namespace kov::adapter::gitea
