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

// "set topics" for SetTopics: an operation's name in lower-case words.
std::string lowerWords(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out += ' ';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// What each forwarder answers for an operation when the REST side is off.
core::Error plainNoRoute(std::string_view) { return notSupported(); }
core::Error repoNoRoute(std::string_view operation) {
  return notSupportedIn("repo " + lowerWords(operation) + " in hybrid mode");
}
core::Error userNoRoute(std::string_view) { return notSupportedIn("user service in hybrid mode"); }
core::Error mirrorNoRoute(std::string_view) { return notSupportedIn("repo mirror in hybrid mode"); }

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

// A listing through the tool first when one run of it gives the listing
// whole (cliwrapper::ListsWhole); straight to REST otherwise, which reads
// the pages up to the limit, or every page without one.
template <class T, class R, class Tool, class Rest, class NoRoute>
Result<T> listToolFirst(const Route<R>& r, std::int64_t limit, Tool&& tool, Rest&& rest, NoRoute&& noRoute) {
  if (r.tool() && !cliwrapper::ListsWhole(r.cliWrapper->GetPlatform(), limit)) {
    if (r.rest()) return rest(*r.restService);
    return noRoute();
  }
  return toolFirst<T>(r, std::forward<Tool>(tool), std::forward<Rest>(rest), std::forward<NoRoute>(noRoute));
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
// twice. (A tool that printed the new item's address, on standard output or
// standard error, and then failed gives the item: the wrapper reports it as
// created.)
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

// --- the REST forwarders, from the operation lists ---

// Class's operation Name: passed on to the REST side, else NoRoute's error.
#define KOV_FORWARD_TO_REST_(Class, NoRoute, Ret, Name, Params, Args) \
  Ret Class::Name Params { \
    if (r_.rest()) return r_.restService->Name Args; \
    return NoRoute(#Name); \
  }
#define KOV_FORWARD_PR_(Ret, Name, Params, Args, Label) \
  KOV_FORWARD_TO_REST_(PRForwarder, plainNoRoute, Ret, Name, Params, Args)
#define KOV_FORWARD_ISSUE_(Ret, Name, Params, Args, Label) \
  KOV_FORWARD_TO_REST_(IssueForwarder, plainNoRoute, Ret, Name, Params, Args)
#define KOV_FORWARD_RELEASE_(Ret, Name, Params, Args, Label) \
  KOV_FORWARD_TO_REST_(ReleaseForwarder, plainNoRoute, Ret, Name, Params, Args)
#define KOV_FORWARD_LABEL_(Ret, Name, Params, Args, Label) \
  KOV_FORWARD_TO_REST_(LabelForwarder, plainNoRoute, Ret, Name, Params, Args)
#define KOV_FORWARD_REPO_(Ret, Name, Params, Args, Label) \
  KOV_FORWARD_TO_REST_(RepoForwarder, repoNoRoute, Ret, Name, Params, Args)
#define KOV_FORWARD_USER_(Ret, Name, Params, Args, Label) \
  KOV_FORWARD_TO_REST_(UserForwarder, userNoRoute, Ret, Name, Params, Args)
// Push mirrors go to the REST side's mirror service, when it has one.
#define KOV_FORWARD_MIRROR_(Ret, Name, Params, Args, Label) \
  Ret HybridRepoService::Name Params { \
    if (auto m = mirrors()) return m->Name Args; \
    return mirrorNoRoute(#Name); \
  }

KOV_PR_SERVICE_OPERATIONS(KOV_FORWARD_PR_)
KOV_ISSUE_SERVICE_OPERATIONS(KOV_FORWARD_ISSUE_)
KOV_RELEASE_SERVICE_OPERATIONS(KOV_FORWARD_RELEASE_)
KOV_LABEL_SERVICE_OPERATIONS(KOV_FORWARD_LABEL_)
KOV_REPO_SERVICE_OPERATIONS(KOV_FORWARD_REPO_)
KOV_USER_SERVICE_OPERATIONS(KOV_FORWARD_USER_)
KOV_REPO_MIRROR_SERVICE_OPERATIONS(KOV_FORWARD_MIRROR_)

#undef KOV_FORWARD_MIRROR_
#undef KOV_FORWARD_USER_
#undef KOV_FORWARD_REPO_
#undef KOV_FORWARD_LABEL_
#undef KOV_FORWARD_RELEASE_
#undef KOV_FORWARD_ISSUE_
#undef KOV_FORWARD_PR_
#undef KOV_FORWARD_TO_REST_

// --- pull requests ---

Result<core::List<models::PullRequest>> HybridPRService::List(const Context& ctx, Str owner, Str repo,
                                                              models::PRListOptions opts) {
  return listToolFirst<core::List<models::PullRequest>>(
      r_, opts.Limit,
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

// --- issues ---

Result<core::List<models::Issue>> HybridIssueService::List(const Context& ctx, Str owner, Str repo,
                                                           models::IssueListOptions opts) {
  return listToolFirst<core::List<models::Issue>>(
      r_, opts.Limit,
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

// --- releases ---

Result<core::List<models::Release>> HybridReleaseService::List(const Context& ctx, Str owner, Str repo,
                                                               models::ReleaseListOptions opts) {
  return listToolFirst<core::List<models::Release>>(
      r_, opts.Limit,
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

// --- labels ---

Result<core::List<models::Label>> HybridLabelService::List(const Context& ctx, Str owner, Str repo) {
  return toolFirst<core::List<models::Label>>(
      r_, [&](W& w) { return w.ListLabels(ctx, owner, repo); },
      [&](service::LabelService& s) { return s.List(ctx, owner, repo); }, notSupported);
}

// --- repositories ---

Result<core::List<models::Repository>> HybridRepoService::List(const Context& ctx, models::RepoListOptions opts) {
  return listToolFirst<core::List<models::Repository>>(
      r_, opts.Limit,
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

std::shared_ptr<service::RepoMirrorService> HybridRepoService::mirrors() const {
  if (!r_.rest()) return nullptr;
  return service::AsRepoMirrorService(r_.restService);
}

// --- users ---

Result<models::User> HybridUserService::Me(const Context& ctx) {
  return toolFirst<models::User>(
      r_, [&](W& w) { return w.GetCurrentUser(ctx); }, [&](service::UserService& s) { return s.Me(ctx); },
      [] { return notSupportedIn("user service in hybrid mode"); });
}

}  // namespace kov::adapter::hybrid
