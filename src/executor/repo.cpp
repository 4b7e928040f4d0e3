// Repository, release, browse and status executors.
#include "config/validate.hpp"
#include "core/gofmt.hpp"
#include "executor/repo.hpp"
#include "executor/perform.hpp"
#include "logger/logger.hpp"
#include "util/browser.hpp"

namespace kov::executor {

namespace {

// The Platform accessors that Perform uses to reach the repository and release services.
constexpr ServiceOf<service::RepoService> repos = &service::Platform::Repo;
constexpr ServiceOf<service::ReleaseService> releases = &service::Platform::Release;

// The repository service of the connected adapter, for the calls that need
// no current repository (listing, creation, browsing a named one).
std::shared_ptr<service::RepoService> repoService(App& a) {
  // Returns null when no adapter is connected, and each caller turns that into notConnected.
  auto adapter = a.GetAdapter();
  return adapter ? adapter->Repo() : nullptr;
}

}  // namespace

Result<models::Repository> ExecuteRepoView(const Context& ctx, App& a, std::string owner, std::string repo) {
  // Each empty argument is filled separately from the App. For example, owner "" with repo "x"
  // becomes the App's owner with "x".
  auto [appOwner, appRepo] = a.GetOwnerRepo();
  if (owner.empty()) owner = appOwner;
  if (repo.empty()) repo = appRepo;
  // When still empty after filling, the error names the owner/repo form before any validation or
  // service call.
  if (owner.empty() || repo.empty()) return Error(RequiredError("owner and repo are required", "owner/repo"));
  // Validation uses the App's host and platform name, and its error is wrapped as "repo view".
  if (auto err = config::ValidateRepoInfo(owner, repo, a.GetHost(), a.GetPlatform().str())) {
    return Error(Fail(err, "repo view"));
  }
  auto svc = repoService(a);
  if (!svc) return notConnected("repo view");
  auto r = svc->Get(ctx, owner, repo);
  if (!r) {
    return Error(Fail(r.err(), "repo view",
                      core::Sprintf("Check if the repository %s/%s exists and you have access to it", owner, repo)));
  }
  return r;
}

Result<List<models::Repository>> ExecuteRepoList(const Context& ctx, App& a, std::int64_t limit,
                                                 const std::string& owner) {
  auto svc = repoService(a);
  if (!svc) return notConnected("repo list");
  logger::Debug("Executing repo list", "owner", owner, "limit", limit);
  // An empty owner and the limit go to the service as given.
  auto list = svc->List(ctx, {.Owner = owner, .Limit = limit});
  if (!list) return Error(Fail(list.err(), "repo list"));
  return list;
}

Result<models::Repository> ExecuteRepoCreate(const Context& ctx, App& a, models::RepoCreateOptions opts) {
  if (opts.Name.empty()) return Error(RequiredError("repository name is required", "name"));
  auto svc = repoService(a);
  if (!svc) return notConnected("repo create");
  auto r = svc->Create(ctx, std::move(opts));
  if (!r) return Error(Fail(r.err(), "repo create"));
  return r;
}

Result<List<models::Release>> ExecuteReleaseList(const Context& ctx, App& a, bool includeDrafts,
                                                 bool includePrerelease, std::int64_t limit) {
  auto [owner, repo] = a.GetOwnerRepo();
  // Always the first page; paging beyond it is left to the service's handling of Limit.
  models::ReleaseListOptions opts{.IncludeDrafts = includeDrafts, .IncludePrerelease = includePrerelease,
                                  .Limit = limit, .Page = 0};
  // An Outcome with only the command name: listing and viewing releases set no progress, success,
  // failure or hint text.
  return Perform(a, releases, Outcome{"release list"},
                 [&](service::ReleaseService& svc) { return svc.List(ctx, owner, repo, opts); });
}

Result<models::Release> ExecuteReleaseView(const Context& ctx, App& a, const std::string& tag) {
  auto [owner, repo] = a.GetOwnerRepo();
  return Perform(a, releases, Outcome{"release view"},
                 [&](service::ReleaseService& svc) { return svc.Get(ctx, owner, repo, tag); });
}

Result<models::Release> ExecuteReleaseCreate(const Context& ctx, App& a, models::ReleaseCreateOptions opts) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{"release create", core::Sprintf("Creating release %s in %s/%s", opts.TagName, owner, repo),
            "Release created", "Failed to create release: %v", "Check that the tag exists and you have write access"};
  // opts is moved into Create after TagName has already been formatted into the progress message.
  return Perform(a, releases, o,
                 [&](service::ReleaseService& svc) { return svc.Create(ctx, owner, repo, std::move(opts)); });
}

Error ExecuteReleaseDelete(const Context& ctx, App& a, const std::string& tag) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{"release delete", core::Sprintf("Deleting release %s from %s/%s", tag, owner, repo), "Release deleted",
            "Failed to delete release: %v", core::Sprintf("Check if release %s exists and you have write access", tag)};
  return Perform(a, releases, o, [&](service::ReleaseService& svc) { return svc.Delete(ctx, owner, repo, tag); });
}

Error ExecuteReleaseDownload(const Context& ctx, App& a, const std::string& tag, const std::string& asset,
                             const std::string& dest) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{"release download", core::Sprintf("Downloading %s from release %s", asset, tag), "Download complete",
            "Failed to download asset: %v", core::Sprintf("Check if release %s and asset %s exist", tag, asset)};
  return Perform(a, releases, o,
                 [&](service::ReleaseService& svc) { return svc.DownloadAsset(ctx, owner, repo, tag, asset, dest); });
}

// Takes a Platform rather than an App, so it uses the given owner and repository with no fallback
// or validation.
Error ExecuteBrowse(const Context& ctx, service::Platform& p, const std::string& owner, const std::string& repo) {
  auto svc = p.Repo();
  auto r = svc->Get(ctx, owner, repo);
  // A failed lookup is wrapped as "browse". Otherwise the opener's own error, or none, is
  // returned.
  if (!r) return Fail(r.err(), "browse");
  return util::OpenBrowser(r->URL);
}

Result<StatusInfo> ExecuteStatus(const Context& ctx, App& a) {
  // Detection runs first, because the owner, repository, remote and platform read next come from
  // it.
  if (auto err = a.DetectPlatform()) return Error(Fail(err, "status"));
  auto [owner, repo] = a.GetOwnerRepo();
  if (owner.empty() || repo.empty()) return Error(RequiredError("could not determine owner/repo", "owner/repo"));
  return StatusInfo{owner, repo, a.GetDetectedRemote(), a.GetPlatform()};
}

}  // namespace kov::executor
