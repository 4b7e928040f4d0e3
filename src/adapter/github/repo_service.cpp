// The GitHub adapter's repository and release services.
#include <nlohmann/json.hpp>

#include "adapter/github/convert.hpp"
#include "adapter/github/services.hpp"
#include "adapter/rest/download.hpp"
#include "adapter/rest/paging.hpp"
#include "core/gofmt.hpp"

namespace kov::adapter::github {

namespace {

std::string releaseByTagPath(Str owner, Str repo, Str tag) {
  // The tag is escaped with url::PathEscape, like the owner and repository in repoPath.
  return repoPath(owner, repo) + "/releases/tags/" + url::PathEscape(tag);
}

}  // namespace

Result<models::Repository> repoService::Get(const Context& ctx, Str owner, Str repo) {
  return a_->client().DoRecord(ctx, {.path = repoPath(owner, repo)}, convertRepository);
}

// The listing stops at the limit (pages of at most 100); language and fork
// filters are applied to what is read and count towards the limit.
Result<core::List<models::Repository>> repoService::List(const Context& ctx, models::RepoListOptions opts) {
  url::Values q;
  // A page goes out only when set. Visibility is sent only for the signed-in user's own listing;
  // naming an Owner switches to users/<owner>/repos and drops it.
  if (opts.Page != 0) q.Set("page", std::to_string(opts.Page));
  if (!opts.Type.empty()) q.Set("type", opts.Type);
  if (!opts.Sort.empty()) q.Set("sort", opts.Sort);
  std::string path = "user/repos";
  if (opts.Owner.empty()) {
    if (!opts.Visibility.empty()) q.Set("visibility", opts.Visibility);
  } else {
    path = "users/" + url::PathEscape(opts.Owner) + "/repos";
  }
  std::function<bool(const Json&)> keep;
  // keep stays empty, and so every record is kept, unless a filter is set. Language must match
  // exactly, and Fork filters only when it holds a value: Language "Go" with Fork false keeps
  // non-fork repositories whose language is "Go".
  if (!opts.Language.empty() || opts.Fork) {
    keep = [&](const Json& r) {
      if (!opts.Language.empty() && rest::Str(r, "language") != opts.Language) return false;
      if (opts.Fork && rest::Bool(r, "fork") != *opts.Fork) return false;
      return true;
    };
  }
  return rest::ConvertEach(a_->client().List(ctx, path, q, opts.Limit, keep), convertRepository);
}

Result<models::Repository> repoService::Create(const Context& ctx, models::RepoCreateOptions opts) {
  rest::JSONBody body;
  // Name, description and private always go out; auto_init and the templates go out only when
  // asked for.
  body.Set("name", opts.Name);
  body.Set("description", opts.Description);
  body.Set("private", opts.Private);
  if (opts.InitReadme) body.Set("auto_init", true);
  if (!opts.GitIgnoreTemplate.empty()) body.Set("gitignore_template", opts.GitIgnoreTemplate);
  if (!opts.LicenseTemplate.empty()) body.Set("license_template", opts.LicenseTemplate);
  // An Org posts to orgs/<org>/repos; otherwise the repository is made for the signed-in user.
  std::string path = opts.Org.empty() ? "user/repos" : "orgs/" + url::PathEscape(opts.Org) + "/repos";
  return a_->client().DoRecord(ctx, {.method = "POST", .path = path, .body = body.String()}, convertRepository);
}

core::Error repoService::Delete(const Context& ctx, Str owner, Str repo) {
  // Only the error is kept; the answer's body is dropped.
  return a_->client().Do(ctx, {.method = "DELETE", .path = repoPath(owner, repo)}).err();
}

// GitHub answers 202 Accepted while it makes the fork; the answer already
// describes the new repository.
Result<models::Repository> repoService::Fork(const Context& ctx, Str owner, Str repo, Str org) {
  rest::JSONBody body;
  // Without an org the body has no organization member, and GitHub forks into the signed-in
  // account.
  if (!org.empty()) body.Set("organization", org);
  return a_->client().DoRecord(
      ctx, {.method = "POST", .path = repoPath(owner, repo) + "/forks", .body = body.String()}, convertRepository);
}

Result<core::List<std::string>> repoService::Topics(const Context& ctx, Str owner, Str repo) {
  return a_->client().DoRecord(ctx, {.path = repoPath(owner, repo) + "/topics"}, [](const Json& r) {
    auto out = core::List<std::string>::Empty();
    for (auto& t : rest::Strings(r, "names")) out.push_back(std::move(t));
    return out;
  });
}

core::Error repoService::SetTopics(const Context& ctx, Str owner, Str repo, std::vector<std::string> topics) {
  // The PUT replaces the whole topic set, so an empty vector removes every topic.
  return a_->client()
      .Do(ctx, {.method = "PUT",
                .path = repoPath(owner, repo) + "/topics",
                .body = rest::JSONBody().Set("names", topics).String()})
      .err();
}

Result<core::List<models::User>> repoService::Contributors(const Context& ctx, Str owner, Str repo) {
  // A limit of 0 reads every page. Each contributor goes through convertUser, which takes a
  // pointer.
  return rest::ConvertEach(a_->client().List(ctx, repoPath(owner, repo) + "/contributors", {}, 0),
                           [](const Json& c) { return convertUser(&c); });
}

// --- releases ---

Result<core::List<models::Release>> releaseService::List(const Context& ctx, Str owner, Str repo,
                                                         models::ReleaseListOptions opts) {
  url::Values q;
  if (opts.Page != 0) q.Set("page", std::to_string(opts.Page));
  std::function<bool(const Json&)> keep;
  // keep is built only when drafts or prereleases are to be left out. It captures opts by
  // reference and is used only inside the List call below.
  if (!opts.IncludeDrafts || !opts.IncludePrerelease) {
    keep = [&](const Json& r) {
      if (!opts.IncludeDrafts && rest::Bool(r, "draft")) return false;
      if (!opts.IncludePrerelease && rest::Bool(r, "prerelease")) return false;
      return true;
    };
  }
  // Without a limit: every page, at the largest page size.
  std::int64_t limit = opts.Limit > 0 ? opts.Limit : 0;
  if (limit == 0) q.Set("per_page", std::to_string(rest::MaxPageSize));
  auto items = rest::ConvertEach(a_->client().List(ctx, repoPath(owner, repo) + "/releases", q, limit, keep),
                                 ConvertGithubReleaseToRelease);
  // %w keeps the API's error reachable through the wrapper.
  if (!items) return core::Errorf("failed to list releases: %w", items.err());
  return items;
}

Result<Json> releaseService::byTag(const Context& ctx, Str owner, Str repo, Str tag) {
  // Get, Delete and DownloadAsset all start with this one lookup, and a failure is wrapped with
  // the tag it looked for.
  auto r = a_->client().DoObject(ctx, {.path = releaseByTagPath(owner, repo, tag)});
  if (!r) return core::Errorf("failed to get release by tag %s: %w", tag, r.err());
  return r;
}

Result<models::Release> releaseService::Get(const Context& ctx, Str owner, Str repo, Str tag) {
  auto r = byTag(ctx, owner, repo, tag);
  if (!r) return r.err();
  // The "GET <path>" text labels a decoding failure with the request that fetched the object.
  return rest::Decode(*r, "GET " + releaseByTagPath(owner, repo, tag), ConvertGithubReleaseToRelease);
}

Result<models::Release> releaseService::Create(const Context& ctx, Str owner, Str repo,
                                               models::ReleaseCreateOptions opts) {
  rest::JSONBody body;
  body.Set("tag_name", opts.TagName);
  body.Set("name", opts.Name);
  body.Set("body", opts.Body);
  body.Set("draft", opts.IsDraft);
  body.Set("prerelease", opts.IsPrerelease);
  // target_commitish goes out only when Target is set; otherwise the API chooses the commit.
  if (!opts.Target.empty()) body.Set("target_commitish", opts.Target);
  auto r = a_->client().DoRecord(
      ctx, {.method = "POST", .path = repoPath(owner, repo) + "/releases", .body = body.String()},
      ConvertGithubReleaseToRelease);
  if (!r) return core::Errorf("failed to create release: %w", r.err());
  return r;
}

core::Error releaseService::Delete(const Context& ctx, Str owner, Str repo, Str tag) {
  // There are two requests: the tag is looked up to learn the release's numeric id, and then that
  // id is deleted. A tag with no release fails at the lookup, so nothing is deleted.
  auto r = byTag(ctx, owner, repo, tag);
  if (!r) return r.err();
  auto del = a_->client().Do(
      ctx, {.method = "DELETE", .path = repoPath(owner, repo) + "/releases/" + std::to_string(rest::Int(*r, "id"))});
  if (!del) return core::Errorf("failed to delete release: %w", del.err());
  return {};
}

// The asset is fetched through the API's asset endpoint, which serves
// private repositories' assets too: the token goes to the API host only and
// the redirect to the storage host carries no credential.
core::Error releaseService::DownloadAsset(const Context& ctx, Str owner, Str repo, Str tag, Str assetName,
                                          Str destPath) {
  auto r = byTag(ctx, owner, repo, tag);
  if (!r) return r.err();
  // The first asset whose name matches exactly is downloaded. When none matches, the result is
  // "asset not found".
  for (const auto& a : rest::Array(*r, "assets")) {
    if (rest::Str(a, "name") != assetName) continue;
    std::string url = a_->client().URLFor(
        {.path = repoPath(owner, repo) + "/releases/assets/" + std::to_string(rest::Int(a, "id"))});
    return rest::DownloadToFile(ctx, a_->client(), url, "application/octet-stream", destPath);
  }
  return core::Errorf("asset not found: %s", assetName);
}

}  // namespace kov::adapter::github
