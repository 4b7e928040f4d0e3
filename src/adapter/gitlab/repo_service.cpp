// The GitLab adapter's repository service (over projects) and release
// service.
#include <nlohmann/json.hpp>

#include "adapter/gitlab/convert.hpp"
#include "adapter/gitlab/services.hpp"
#include "adapter/rest/download.hpp"
#include "adapter/rest/paging.hpp"
#include "core/gofmt.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitlab {

namespace {

// Every project request is addressed through projectID, so Get, Delete, Fork and the release calls
// share one path form.
std::string projectPath(Str owner, Str repo) { return "projects/" + projectID(owner, repo); }

}  // namespace

Result<models::Repository> repoService::Get(const Context& ctx, Str owner, Str repo) {
  return a_->client().DoRecord(ctx, {.path = projectPath(owner, repo)}, convertProject);
}

// Without an owner: the projects the token's user is a member of. With one:
// that namespace's projects, a group's (subgroups included) or else a
// user's; never a search over every namespace.
Result<core::List<models::Repository>> repoService::List(const Context& ctx, models::RepoListOptions opts) {
  url::Values q;
  if (opts.Page != 0) q.Set("page", std::to_string(opts.Page));
  if (!opts.Visibility.empty()) q.Set("visibility", opts.Visibility);
  if (!opts.Sort.empty()) q.Set("sort", opts.Sort);
  // Archived has three states; when it is unset no filter is sent at all.
  if (opts.Archived) q.Set("archived", *opts.Archived ? "true" : "false");
  if (!opts.Language.empty()) q.Set("with_programming_language", opts.Language);
  const auto& client = a_->client();
  std::string path = "projects";
  if (opts.Owner.empty()) {
    q.Set("membership", "true");
  } else {
    // Looking up the namespace first decides whether Owner names a group or a user.
    auto ns = client.DoObject(ctx, {.path = "namespaces/" + url::PathEscape(opts.Owner)});
    // The final else is reached both on a 404 and on a namespace whose kind is neither "group" nor
    // "user", and both fall back to the user's projects.
    if (ns && rest::Str(*ns, "kind") == "group") {
      path = "groups/" + url::PathEscape(opts.Owner) + "/projects";
      q.Set("include_subgroups", "true");
    } else if (ns && rest::Str(*ns, "kind") == "user") {
      path = "users/" + url::PathEscape(opts.Owner) + "/projects";
    } else if (!ns && http::StatusOf(ns.err()) != 404) {
      return ns.err();
    } else {
      // Not a namespace the token may look up: a user's public projects.
      path = "users/" + url::PathEscape(opts.Owner) + "/projects";
    }
  }
  return rest::ConvertEach(client.List(ctx, path, q, opts.Limit), convertProject);
}

Result<models::Repository> repoService::Create(const Context& ctx, models::RepoCreateOptions opts) {
  rest::JSONBody body;
  body.Set("name", opts.Name);
  body.Set("description", opts.Description);
  // Visibility is always sent, so Private false makes the project public instead of leaving the
  // instance default.
  body.Set("visibility", opts.Private ? "private" : "public");
  if (opts.InitReadme) body.Set("initialize_with_readme", true);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = "projects", .body = body.String()}, convertProject);
}

core::Error repoService::Delete(const Context& ctx, Str owner, Str repo) {
  return a_->client().Do(ctx, {.method = "DELETE", .path = projectPath(owner, repo)}).err();
}

Result<models::Repository> repoService::Fork(const Context& ctx, Str owner, Str repo, Str org) {
  rest::JSONBody body;
  // With no org the body carries no namespace, and GitLab forks into the token user's own
  // namespace.
  if (!org.empty()) body.Set("namespace", org);
  return a_->client().DoRecord(
      ctx, {.method = "POST", .path = projectPath(owner, repo) + "/fork", .body = body.String()}, convertProject);
}

Result<core::List<std::string>> repoService::Topics(const Context& ctx, Str owner, Str repo) {
  // Topics are read from the full project object; no separate topics endpoint is used.
  return a_->client().DoRecord(ctx, {.path = projectPath(owner, repo)}, [](const Json& p) {
    auto out = core::List<std::string>::Empty();
    for (auto& t : rest::Strings(p, "topics")) out.push_back(std::move(t));
    return out;
  });
}

core::Error repoService::SetTopics(const Context& ctx, Str owner, Str repo, std::vector<std::string> topics) {
  // The whole list is sent, replacing the project's topics.
  return a_->client()
      .Do(ctx, {.method = "PUT", .path = projectPath(owner, repo), .body = rest::JSONBody().Set("topics", topics).String()})
      .err();
}

Result<core::List<models::User>> repoService::Contributors(const Context& ctx, Str owner, Str repo) {
  // A single DoList request on the project's users, not the paged List used elsewhere, converted
  // as embedded users.
  return rest::ConvertEach(a_->client().DoList(ctx, {.path = projectPath(owner, repo) + "/users"}),
                           [](const Json& m) { return convertUser(m); });
}

// --- releases ---

Result<core::List<models::Release>> releaseService::List(const Context& ctx, Str owner, Str repo,
                                                         models::ReleaseListOptions opts) {
  url::Values q;
  if (opts.Page != 0) q.Set("page", std::to_string(opts.Page));
  // Without a limit: every page, at the largest page size.
  std::int64_t limit = opts.Limit > 0 ? opts.Limit : 0;
  if (limit == 0) q.Set("per_page", std::to_string(rest::MaxPageSize));
  return rest::ConvertEach(a_->client().List(ctx, projectPath(owner, repo) + "/releases", q, limit),
                           convertRelease);
}

Result<models::Release> releaseService::Get(const Context& ctx, Str owner, Str repo, Str tag) {
  // The tag is escaped as a single path segment before it is appended.
  return a_->client().DoRecord(ctx, {.path = projectPath(owner, repo) + "/releases/" + url::PathEscape(tag)},
                               convertRelease);
}

Result<models::Release> releaseService::Create(const Context& ctx, Str owner, Str repo,
                                               models::ReleaseCreateOptions opts) {
  rest::JSONBody body;
  body.Set("name", opts.Name);
  body.Set("tag_name", opts.TagName);
  body.Set("description", opts.Body);
  // Target is sent as "ref", the branch or commit that GitLab creates the tag from when the tag
  // does not exist yet.
  body.Set("ref", opts.Target);
  return a_->client().DoRecord(
      ctx, {.method = "POST", .path = projectPath(owner, repo) + "/releases", .body = body.String()}, convertRelease);
}

core::Error releaseService::Delete(const Context& ctx, Str owner, Str repo, Str tag) {
  return a_->client()
      .Do(ctx, {.method = "DELETE", .path = projectPath(owner, repo) + "/releases/" + url::PathEscape(tag)})
      .err();
}

// A release link may point anywhere; the token goes with it only when it
// is on the API's own host (a project's uploads), never elsewhere.
core::Error releaseService::DownloadAsset(const Context& ctx, Str owner, Str repo, Str tag, Str assetName,
                                          Str destPath) {
  // The release is fetched again to find the asset's link. The first asset whose name matches
  // exactly is downloaded, and no match gives "asset not found".
  auto rel = Get(ctx, owner, repo, tag);
  if (!rel) return rel.err();
  for (const auto& a : rel->Assets) {
    if (a.Name != assetName) continue;
    return rest::DownloadToFile(ctx, a_->client(), a.DownloadURL, "", destPath);
  }
  return core::Errorf("asset not found: %s", assetName);
}

}  // namespace kov::adapter::gitlab
