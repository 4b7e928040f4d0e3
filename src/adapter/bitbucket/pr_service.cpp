// The Bitbucket adapter's pull-request service.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "adapter/bitbucket/convert.hpp"
#include "adapter/bitbucket/services.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"

namespace kov::adapter::bitbucket {

namespace {

// Pull-request paths put the number in decimal, so number 12 gives repoPath(owner, repo) +
// "/pullrequests/12".
std::string prPath(Str owner, Str repo, std::int64_t number) {
  return repoPath(owner, repo) + "/pullrequests/" + std::to_string(number);
}

Json branchRef(const std::string& name) {
  // An empty name gives {} rather than a branch with an empty name, so Create still sends the
  // source and destination keys.
  if (name.empty()) return Json::object();
  return Json{{"branch", {{"name", name}}}};
}

// The API's merge strategy for a merge method; empty for one it has none
// for.
std::string mergeStrategy(const std::string& method) {
  // "" and "merge" map to "merge_commit" and "squash" maps to "squash"; anything else, "rebase" or
  // a typo alike, gives "" for Merge to sort out.
  if (method.empty() || method == "merge") return "merge_commit";
  if (method == "squash") return "squash";
  return "";
}

}  // namespace

Result<rest::Listing> listAll(const Context& ctx, const Client& client, const std::string& path,
                              url::Values query, std::int64_t limit) {
  // Paging and the limit are left to Client::List, and only the result is passed through
  // wrapResult.
  return wrapResult(client.List(ctx, path, std::move(query), limit));
}

Result<rest::Listing> listPageOrAll(const Context& ctx, const Client& client, const std::string& path,
                                    url::Values query, std::int64_t page, std::int64_t limit) {
  // query is a copy, so the page setting stays local; a page of zero or less adds nothing and the
  // listing starts at the first page.
  if (page > 0) query.Set("page", std::to_string(page));
  return listAll(ctx, client, path, std::move(query), limit);
}

Result<core::List<models::Comment>> listComments(const Context& ctx, const Client& client, const std::string& path) {
  return rest::ConvertEach(listAll(ctx, client, path), convertComment);
}

Result<models::Comment> postComment(const Context& ctx, const Client& client, const std::string& path, Str body) {
  // The text goes nested as content.raw.
  Json b = {{"content", {{"raw", body}}}};
  auto c = wrapResult(client.DoRecord(ctx, {.method = "POST", .path = path, .body = b.dump()}, convertComment));
  // Issue comments are answered with 201 and no body: the comment is made,
  // and its text is the one sent.
  if (c && c->ID == 0 && c->Body.empty()) c->Body = body;
  return c;
}

Result<core::List<models::PullRequest>> prService::List(const Context& ctx, Str owner, Str repo,
                                                       models::PRListOptions opts) {
  url::Values q;
  // The API's states are upper case; "all" is every one of them.
  const std::string& state = opts.State.str();
  if (state == "all") {
    // Add repeats the state key once per value, where Set would keep only the last one.
    for (const char* s : {"OPEN", "MERGED", "DECLINED", "SUPERSEDED"}) q.Add("state", s);
  } else if (state == "closed") {
    // "closed" asks for DECLINED and SUPERSEDED only, not MERGED.
    q.Add("state", "DECLINED");
    q.Add("state", "SUPERSEDED");
  } else if (!state.empty()) {
    // Any other non-empty state is sent as one value in upper case, so "open" becomes "OPEN"; an
    // empty state sends no state parameter.
    q.Set("state", core::ToUpper(state));
  }
  std::vector<std::string> filters;
  if (!opts.Author.empty()) filters.push_back(core::Sprintf("author.nickname = %q", opts.Author));
  if (!opts.BaseBranch.empty()) filters.push_back(core::Sprintf("destination.branch.name = %q", opts.BaseBranch));
  if (!opts.Search.empty()) filters.push_back(core::Sprintf("title ~ %q", opts.Search));
  // The author, base-branch and title clauses join with AND into q, which is left out when there
  // are none.
  if (!filters.empty()) q.Set("q", core::Join(filters, " AND "));
  // This listing goes through a_->pullClient(), while every other call in this file uses
  // a_->client().
  auto items = listPageOrAll(ctx, a_->pullClient(), repoPath(owner, repo) + "/pullrequests/", q, opts.Page,
                             opts.Limit);
  return rest::ConvertEach(std::move(items), convertPullRequest);
}

Result<models::PullRequest> prService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return wrapResult(a_->client().DoRecord(ctx, {.path = prPath(owner, repo, number)}, convertPullRequest));
}

Result<models::PullRequest> prService::Create(const Context& ctx, Str owner, Str repo, models::PRCreateOptions opts) {
  // Drafts are refused before any reviewer lookup or request.
  if (opts.IsDraft) return models::NotSupported(models::PlatformBitbucket, "draft pull requests");
  // Reviewers are named by UUID; every name is looked up before anything
  // is created.
  Json reviewers = Json::array();
  for (const auto& name : opts.Reviewers) {
    auto ref = a_->UserRef(ctx, name);
    if (!ref) return ref.err();
    reviewers.push_back(*ref);
  }
  // Title and description are always sent, even when empty, unlike Update.
  Json body = {{"title", opts.Title},
               {"description", opts.Body},
               {"source", branchRef(opts.SourceBranch)},
               {"destination", branchRef(opts.TargetBranch)}};
  // The reviewers key is left out when no reviewers are named.
  if (!reviewers.empty()) body["reviewers"] = reviewers;
  return wrapResult(a_->client().DoRecord(
      ctx, {.method = "POST", .path = repoPath(owner, repo) + "/pullrequests/", .body = body.dump()},
      convertPullRequest));
}

Result<models::PullRequest> prService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                              models::PRCreateOptions opts) {
  // Only what is given changes: the API keeps the fields a body leaves out.
  Json body = Json::object();
  // Only the title, the description and the destination branch can change here, since the source
  // branch is never sent; with all three empty the body is {}.
  if (!opts.Title.empty()) body["title"] = opts.Title;
  if (!opts.Body.empty()) body["description"] = opts.Body;
  if (!opts.TargetBranch.empty()) body["destination"] = branchRef(opts.TargetBranch);
  return wrapResult(a_->client().DoRecord(
      ctx, {.method = "PUT", .path = prPath(owner, repo, number), .body = body.dump()}, convertPullRequest));
}

core::Error prService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  // Closing declines the pull request by POSTing an empty JSON object to its decline path.
  return wrapError(
      a_->client().Do(ctx, {.method = "POST", .path = prPath(owner, repo, number) + "/decline", .body = "{}"}).err());
}

core::Error prService::Reopen(const Context&, Str, Str, std::int64_t) {
  // Reopen returns NotSupported and sends no request.
  return models::NotSupported(models::PlatformBitbucket, "reopen pull request");
}

core::Error prService::Merge(const Context& ctx, Str owner, Str repo, std::int64_t number,
                             models::PRMergeOptions opts) {
  std::string strategy = mergeStrategy(opts.Method.str());
  if (strategy.empty()) {
    // "rebase" gets its own NotSupported error, while any other unmapped name, such as
    // "fast-forward", is reported as unknown.
    if (opts.Method.str() == "rebase") {
      return models::NotSupported(models::PlatformBitbucket, "the rebase merge method");
    }
    return core::Errorf("unknown merge method %q: use merge, squash or rebase", opts.Method.str());
  }
  // The body always names its type and strategy, and the message goes in only when set.
  Json body = {{"type", "pullrequest"}, {"merge_strategy", strategy}};
  if (!opts.CommitMessage.empty()) body["message"] = opts.CommitMessage;
  // Left out, the pull request's own choice applies.
  if (opts.DeleteBranch) body["close_source_branch"] = true;
  // Only the error of the merge request is returned.
  return wrapError(a_->client()
                       .Do(ctx, {.method = "POST", .path = prPath(owner, repo, number) + "/merge", .body = body.dump()})
                       .err());
}

Result<std::string> prService::Diff(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  // The API answers with a redirect to the diff of the two commits.
  auto resp = a_->client().Do(ctx, {.path = prPath(owner, repo, number) + "/diff", .accept = "text/plain"});
  if (!resp) return wrapError(resp.err());
  return resp->body;
}

Result<core::List<models::Comment>> prService::Comments(const Context& ctx, Str owner, Str repo,
                                                        std::int64_t number) {
  // The listing path ends in "/comments/", while AddComment posts to ".../comments" with no
  // trailing slash.
  return listComments(ctx, a_->client(), prPath(owner, repo, number) + "/comments/");
}

Result<models::Comment> prService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                              Str body) {
  return postComment(ctx, a_->client(), prPath(owner, repo, number) + "/comments", body);
}

// Adds the named users to the pull request's reviewers (the ones it has
// stay).
core::Error prService::RequestReview(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                     std::vector<std::string> reviewers) {
  // An empty list succeeds at once with no request.
  if (reviewers.empty()) return nullptr;
  std::vector<Json> wanted;
  // Every name is resolved before the pull request is read, so one unknown user stops the call
  // with nothing changed.
  for (const auto& name : reviewers) {
    auto ref = a_->UserRef(ctx, name);
    if (!ref) return ref.err();
    wanted.push_back(*ref);
  }
  // The pull request is read first so that its current reviewers can be sent back together with
  // the new ones.
  auto pr = a_->client().DoObject(ctx, {.path = prPath(owner, repo, number)});
  if (!pr) return wrapError(pr.err());
  Json all = Json::array();
  // Two refs match when the first has a non-empty uuid or account_id equal to the other's,
  // ignoring case, so uuid "ABC" matches "abc".
  auto same = [](const Json& a, const Json& b) {
    for (const char* key : {"uuid", "account_id"}) {
      std::string x = rest::Str(a, key), y = rest::Str(b, key);
      if (!x.empty() && core::EqualFold(x, y)) return true;
    }
    return false;
  };
  // Only refs with no match already in the list are added, so existing reviewers come first, then
  // new ones, with no duplicates.
  auto add = [&](const Json& who) {
    for (const auto& have : all) {
      if (same(have, who)) return;
    }
    all.push_back(who);
  };
  // Existing reviewers are cut down to their uuid, or to their account_id when there is no uuid;
  // one with neither is dropped.
  for (const auto& r : rest::Array(*pr, "reviewers")) {
    if (!rest::Str(r, "uuid").empty()) add(Json{{"uuid", rest::Str(r, "uuid")}});
    else if (!rest::Str(r, "account_id").empty()) add(Json{{"account_id", rest::Str(r, "account_id")}});
  }
  for (const auto& w : wanted) add(w);
  // The body holds only the current title, sent back unchanged, and the merged reviewer list.
  Json body = {{"title", rest::Str(*pr, "title")}, {"reviewers", all}};
  return wrapError(
      a_->client().Do(ctx, {.method = "PUT", .path = prPath(owner, repo, number), .body = body.dump()}).err());
}

}  // namespace kov::adapter::bitbucket
