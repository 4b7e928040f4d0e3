#include "adapter/hybrid/services.hpp"

#include <string_view>
#include <type_traits>

#include "core/gofmt.hpp"
#include "errors/kov_error.hpp"
#include "platform/platform.hpp"
#include "models/errors.hpp"

namespace kov::adapter::hybrid {

namespace {

// The no-route errors: a plain "not supported" for pull requests, issues,
// releases and labels; the structured category-6 error for repositories and
// users.
core::Error notSupported() { return core::NewError("not supported"); }
core::Error notSupportedIn(std::string_view what) { return errors::ErrNotSupported(what); }

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<core::List<T>> : std::true_type {};

// A wrapper's answer as the service's result: lists become present lists
// (an empty answer is an empty list, not an absent one).
template <class T, class From>
T fromTool(From&& v) {
  if constexpr (IsList<T>::value) {
    auto out = T::Empty();
    for (auto& item : v) out.push_back(std::move(item));
    return out;
  } else {
    return std::forward<From>(v);
  }
}

// The tool, then REST when the tool fails; the tool's error is dropped.
template <class T, class R, class Tool, class Rest, class NoRoute>
Result<T> toolFirst(const Route<R>& r, Tool&& tool, Rest&& rest, NoRoute&& noRoute) {
  if (r.tool()) {
    auto got = tool(*r.cliWrapper);
    if (got) return fromTool<T>(std::move(*got));
  }
  if (r.rest()) return rest(*r.restService);
  return noRoute();
}

// REST only.
template <class R, class Rest, class NoRoute>
auto restOnly(const Route<R>& r, Rest&& rest, NoRoute&& noRoute) -> decltype(rest(*r.restService)) {
  if (r.rest()) return rest(*r.restService);
  return noRoute();
}

std::string toolName(const models::PlatformType& kind) {
  const platform::Facts* row = platform::Find(kind);
  return row && !row->tool.empty() ? std::string(row->tool) : "the platform's tool";
}

// A tool run that was stopped because its time ran out (or the caller gave
// up): what it did on the platform is unknown.
bool endedByContext(const core::Error& err) {
  return core::Is(err, core::DeadlineExceeded()) || core::Is(err, core::Canceled());
}

// A creation through the tool first. It goes to REST without trying the
// tool when the tool cannot carry everything asked for. It goes to REST
// after a tool failure only when the tool made nothing (it failed with
// nothing on standard output); after a run that was stopped, or one that
// had begun to answer, the failure is reported, so an item is never made
// twice. (A tool that printed the new item's address and then failed gives
// the item: the wrapper reports it as created.)
template <class T, class R, class Tool, class Rest>
Result<T> createToolFirst(const Route<R>& r, bool toolCarriesAll, std::string_view what, Tool&& tool, Rest&& rest) {
  if (r.tool() && toolCarriesAll) {
    auto got = tool(*r.cliWrapper);
    if (got) return std::move(*got);
    if (cliwrapper::MayHaveCreated(got.err())) {
      const char* how = endedByContext(got.err()) ? "did not finish" : "failed after it had started";
      return models::AfterChange(core::Errorf("creating the %s through %s %s; it may have been created anyway: %w",
                                              what, toolName(r.cliWrapper->GetPlatform()), how, got.err()));
    }
  }
  if (r.rest()) return rest(*r.restService);
  return notSupported();
}

// The tools' create commands carry title, body and branches only.
bool toolCarriesAll(const models::PRCreateOptions& o) {
  return !o.IsDraft && o.Labels.empty() && o.Assignees.empty() && o.Reviewers.empty() && o.Milestone.empty();
}
bool toolCarriesAll(const models::IssueCreateOptions& o) {
  return o.Labels.empty() && o.Assignees.empty() && o.Milestone.empty();
}

using W = cliwrapper::CLIWrapper;

}  // namespace

// --- pull requests ---

Result<core::List<models::PullRequest>> HybridPRService::List(const Context& ctx, Str owner, Str repo,
                                                              models::PRListOptions opts) {
  return toolFirst<core::List<models::PullRequest>>(
      r_,
      [&](W& w) {
        auto copy = opts;
        return w.ListPullRequests(ctx, owner, repo, &copy);
      },
      [&](service::PRService& s) { return s.List(ctx, owner, repo, opts); }, notSupported);
}

Result<models::PullRequest> HybridPRService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return toolFirst<models::PullRequest>(
      r_, [&](W& w) { return w.GetPullRequest(ctx, owner, repo, number); },
      [&](service::PRService& s) { return s.Get(ctx, owner, repo, number); }, notSupported);
}

Result<models::PullRequest> HybridPRService::Create(const Context& ctx, Str owner, Str repo,
                                                    models::PRCreateOptions opts) {
  return createToolFirst<models::PullRequest>(
      r_, toolCarriesAll(opts), "pull request",
      [&](W& w) {
        auto copy = opts;
        return w.CreatePullRequest(ctx, owner, repo, &copy);
      },
      [&](service::PRService& s) { return s.Create(ctx, owner, repo, opts); });
}

Result<models::PullRequest> HybridPRService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                                    models::PRCreateOptions opts) {
  return restOnly(
      r_, [&](service::PRService& s) { return s.Update(ctx, owner, repo, number, std::move(opts)); }, notSupported);
}

core::Error HybridPRService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return restOnly(r_, [&](service::PRService& s) { return s.Close(ctx, owner, repo, number); }, notSupported);
}

core::Error HybridPRService::Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return restOnly(r_, [&](service::PRService& s) { return s.Reopen(ctx, owner, repo, number); }, notSupported);
}

core::Error HybridPRService::Merge(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                   models::PRMergeOptions opts) {
  return restOnly(
      r_, [&](service::PRService& s) { return s.Merge(ctx, owner, repo, number, std::move(opts)); }, notSupported);
}

Result<std::string> HybridPRService::Diff(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return restOnly(r_, [&](service::PRService& s) { return s.Diff(ctx, owner, repo, number); }, notSupported);
}

Result<core::List<models::Comment>> HybridPRService::Comments(const Context& ctx, Str owner, Str repo,
                                                              std::int64_t number) {
  return restOnly(r_, [&](service::PRService& s) { return s.Comments(ctx, owner, repo, number); }, notSupported);
}

Result<models::Comment> HybridPRService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                                    Str body) {
  return restOnly(
      r_, [&](service::PRService& s) { return s.AddComment(ctx, owner, repo, number, body); }, notSupported);
}

core::Error HybridPRService::RequestReview(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                           std::vector<std::string> reviewers) {
  return restOnly(
      r_, [&](service::PRService& s) { return s.RequestReview(ctx, owner, repo, number, std::move(reviewers)); },
      notSupported);
}

// --- issues ---

Result<core::List<models::Issue>> HybridIssueService::List(const Context& ctx, Str owner, Str repo,
                                                           models::IssueListOptions opts) {
  return toolFirst<core::List<models::Issue>>(
      r_,
      [&](W& w) {
        auto copy = opts;
        return w.ListIssues(ctx, owner, repo, &copy);
      },
      [&](service::IssueService& s) { return s.List(ctx, owner, repo, opts); }, notSupported);
}

Result<models::Issue> HybridIssueService::Get(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return toolFirst<models::Issue>(
      r_, [&](W& w) { return w.GetIssue(ctx, owner, repo, number); },
      [&](service::IssueService& s) { return s.Get(ctx, owner, repo, number); }, notSupported);
}

Result<models::Issue> HybridIssueService::Create(const Context& ctx, Str owner, Str repo,
                                                 models::IssueCreateOptions opts) {
  return createToolFirst<models::Issue>(
      r_, toolCarriesAll(opts), "issue",
      [&](W& w) {
        auto copy = opts;
        return w.CreateIssue(ctx, owner, repo, &copy);
      },
      [&](service::IssueService& s) { return s.Create(ctx, owner, repo, opts); });
}

Result<models::Issue> HybridIssueService::Update(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                                 models::IssueCreateOptions opts) {
  return restOnly(
      r_, [&](service::IssueService& s) { return s.Update(ctx, owner, repo, number, std::move(opts)); },
      notSupported);
}

core::Error HybridIssueService::Close(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return restOnly(r_, [&](service::IssueService& s) { return s.Close(ctx, owner, repo, number); }, notSupported);
}

core::Error HybridIssueService::Reopen(const Context& ctx, Str owner, Str repo, std::int64_t number) {
  return restOnly(r_, [&](service::IssueService& s) { return s.Reopen(ctx, owner, repo, number); }, notSupported);
}

Result<core::List<models::Comment>> HybridIssueService::Comments(const Context& ctx, Str owner, Str repo,
                                                                 std::int64_t number) {
  return restOnly(
      r_, [&](service::IssueService& s) { return s.Comments(ctx, owner, repo, number); }, notSupported);
}

Result<models::Comment> HybridIssueService::AddComment(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                                       Str body) {
  return restOnly(
      r_, [&](service::IssueService& s) { return s.AddComment(ctx, owner, repo, number, body); }, notSupported);
}

core::Error HybridIssueService::SetAssignees(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                             std::vector<std::string> users) {
  return restOnly(
      r_, [&](service::IssueService& s) { return s.SetAssignees(ctx, owner, repo, number, std::move(users)); },
      notSupported);
}

core::Error HybridIssueService::SetLabels(const Context& ctx, Str owner, Str repo, std::int64_t number,
                                          std::vector<std::string> labels) {
  return restOnly(
      r_, [&](service::IssueService& s) { return s.SetLabels(ctx, owner, repo, number, std::move(labels)); },
      notSupported);
}

// --- releases ---

Result<core::List<models::Release>> HybridReleaseService::List(const Context& ctx, Str owner, Str repo,
                                                               models::ReleaseListOptions opts) {
  return toolFirst<core::List<models::Release>>(
      r_,
      [&](W& w) {
        auto copy = opts;
        return w.ListReleases(ctx, owner, repo, &copy);
      },
      [&](service::ReleaseService& s) { return s.List(ctx, owner, repo, opts); }, notSupported);
}

Result<models::Release> HybridReleaseService::Get(const Context& ctx, Str owner, Str repo, Str tag) {
  return toolFirst<models::Release>(
      r_, [&](W& w) { return w.GetRelease(ctx, owner, repo, tag); },
      [&](service::ReleaseService& s) { return s.Get(ctx, owner, repo, tag); }, notSupported);
}

Result<models::Release> HybridReleaseService::Create(const Context& ctx, Str owner, Str repo,
                                                     models::ReleaseCreateOptions opts) {
  return restOnly(
      r_, [&](service::ReleaseService& s) { return s.Create(ctx, owner, repo, std::move(opts)); }, notSupported);
}

core::Error HybridReleaseService::Delete(const Context& ctx, Str owner, Str repo, Str tag) {
  return restOnly(r_, [&](service::ReleaseService& s) { return s.Delete(ctx, owner, repo, tag); }, notSupported);
}

core::Error HybridReleaseService::DownloadAsset(const Context& ctx, Str owner, Str repo, Str tag, Str assetName,
                                                Str destPath) {
  return restOnly(
      r_, [&](service::ReleaseService& s) { return s.DownloadAsset(ctx, owner, repo, tag, assetName, destPath); },
      notSupported);
}

// --- labels ---

Result<core::List<models::Label>> HybridLabelService::List(const Context& ctx, Str owner, Str repo) {
  return toolFirst<core::List<models::Label>>(
      r_, [&](W& w) { return w.ListLabels(ctx, owner, repo); },
      [&](service::LabelService& s) { return s.List(ctx, owner, repo); }, notSupported);
}

Result<models::Label> HybridLabelService::Create(const Context& ctx, Str owner, Str repo,
                                                 models::LabelCreateOptions opts) {
  return restOnly(
      r_, [&](service::LabelService& s) { return s.Create(ctx, owner, repo, std::move(opts)); }, notSupported);
}

core::Error HybridLabelService::Delete(const Context& ctx, Str owner, Str repo, Str name) {
  return restOnly(r_, [&](service::LabelService& s) { return s.Delete(ctx, owner, repo, name); }, notSupported);
}

// --- repositories ---

Result<core::List<models::Repository>> HybridRepoService::List(const Context& ctx, models::RepoListOptions opts) {
  return toolFirst<core::List<models::Repository>>(
      r_,
      [&](W& w) {
        auto copy = opts;
        return w.ListRepositories(ctx, &copy);
      },
      [&](service::RepoService& s) { return s.List(ctx, opts); },
      [] { return notSupportedIn("repo list in hybrid mode"); });
}

Result<models::Repository> HybridRepoService::Get(const Context& ctx, Str owner, Str repo) {
  return toolFirst<models::Repository>(
      r_, [&](W& w) { return w.GetRepository(ctx, owner, repo); },
      [&](service::RepoService& s) { return s.Get(ctx, owner, repo); },
      [] { return notSupportedIn("repo get in hybrid mode"); });
}

Result<models::Repository> HybridRepoService::Create(const Context& ctx, models::RepoCreateOptions opts) {
  return restOnly(
      r_, [&](service::RepoService& s) { return s.Create(ctx, std::move(opts)); },
      [] { return Result<models::Repository>(notSupportedIn("repo create in hybrid mode")); });
}

core::Error HybridRepoService::Delete(const Context& ctx, Str owner, Str repo) {
  return restOnly(
      r_, [&](service::RepoService& s) { return s.Delete(ctx, owner, repo); },
      [] { return notSupportedIn("repo delete in hybrid mode"); });
}

Result<models::Repository> HybridRepoService::Fork(const Context& ctx, Str owner, Str repo, Str org) {
  return restOnly(
      r_, [&](service::RepoService& s) { return s.Fork(ctx, owner, repo, org); },
      [] { return Result<models::Repository>(notSupportedIn("repo fork in hybrid mode")); });
}

Result<core::List<std::string>> HybridRepoService::Topics(const Context& ctx, Str owner, Str repo) {
  return restOnly(
      r_, [&](service::RepoService& s) { return s.Topics(ctx, owner, repo); },
      [] { return Result<core::List<std::string>>(notSupportedIn("repo topics in hybrid mode")); });
}

core::Error HybridRepoService::SetTopics(const Context& ctx, Str owner, Str repo, std::vector<std::string> topics) {
  return restOnly(
      r_, [&](service::RepoService& s) { return s.SetTopics(ctx, owner, repo, std::move(topics)); },
      [] { return notSupportedIn("repo set topics in hybrid mode"); });
}

Result<core::List<models::User>> HybridRepoService::Contributors(const Context& ctx, Str owner, Str repo) {
  return restOnly(
      r_, [&](service::RepoService& s) { return s.Contributors(ctx, owner, repo); },
      [] { return Result<core::List<models::User>>(notSupportedIn("repo contributors in hybrid mode")); });
}

std::shared_ptr<service::RepoMirrorService> HybridRepoService::mirrors() const {
  if (!r_.rest()) return nullptr;
  return service::AsRepoMirrorService(r_.restService);
}

namespace {
core::Error mirrorNotSupported() { return notSupportedIn("repo mirror in hybrid mode"); }
}  // namespace

Result<core::List<models::RepoMirror>> HybridRepoService::ListPushMirrors(const Context& ctx, Str owner, Str repo,
                                                                          models::RepoMirrorListOptions opts) {
  auto m = mirrors();
  if (!m) return mirrorNotSupported();
  return m->ListPushMirrors(ctx, owner, repo, std::move(opts));
}

Result<models::RepoMirror> HybridRepoService::CreatePushMirror(const Context& ctx, Str owner, Str repo,
                                                               models::RepoMirrorCreateOptions opts) {
  auto m = mirrors();
  if (!m) return mirrorNotSupported();
  return m->CreatePushMirror(ctx, owner, repo, std::move(opts));
}

core::Error HybridRepoService::DeletePushMirror(const Context& ctx, Str owner, Str repo, Str remoteName) {
  auto m = mirrors();
  if (!m) return mirrorNotSupported();
  return m->DeletePushMirror(ctx, owner, repo, remoteName);
}

core::Error HybridRepoService::SyncMirror(const Context& ctx, Str owner, Str repo) {
  auto m = mirrors();
  if (!m) return mirrorNotSupported();
  return m->SyncMirror(ctx, owner, repo);
}

// --- users ---

Result<models::User> HybridUserService::Me(const Context& ctx) {
  return toolFirst<models::User>(
      r_, [&](W& w) { return w.GetCurrentUser(ctx); }, [&](service::UserService& s) { return s.Me(ctx); },
      [] { return notSupportedIn("user service in hybrid mode"); });
}

Result<models::User> HybridUserService::Get(const Context& ctx, Str login) {
  return restOnly(
      r_, [&](service::UserService& s) { return s.Get(ctx, login); },
      [] { return Result<models::User>(notSupportedIn("user service in hybrid mode")); });
}

}  // namespace kov::adapter::hybrid
