/*
 * Maps glab's JSON answers onto the shared models and builds the glab command lines for merge
 * requests, issues, projects, releases, labels and the signed-in user. The merge request, issue,
 * project, release and user shapes each name the JSON keys read into each model field. Every
 * GitLabWrapper method builds an argv, runs it through the shared executor with RunForRecord or
 * RunForRecords against one shape, and returns either the decoded records or the run's error
 * unchanged. List results then pass through withoutBodies, repositories through
 * completeRepository, and creations go through runPRCreation or runIssueCreation instead.
 */
#include "cliwrapper/gitlab.hpp"

#include <string>

#include "cliwrapper/decode.hpp"
#include "core/gofmt.hpp"

namespace kov::cliwrapper {

namespace {

using namespace decode;

// glab's answers (the GitLab API's records) and where they land. States
// are the records' lower-case values ("opened" reads "open"), so output
// looks the same whichever way a record came.

// The author's name is checked, not kept.
Shape<models::User> author() {
  // Built anew on each call, so the merge request, issue and release shapes each hold their own
  // copy; only username lands in the record.
  return {"an author", {into("username", &models::User::Login), Checked<std::string>{"name"}}};
}

const Shape<models::PullRequest>& mergeRequestShape() {
  using R = models::PullRequest;
  // A function-local static is initialised once on first use, and the language guarantees that
  // single initialisation even with concurrent callers; every later call returns the same object
  // by reference.
  static const Shape<R> shape{"a merge request",
                              {
                                  into("iid", &R::Number),
                                  into("title", &R::Title),
                                  textAs("state", &R::State, &normalizePRState),
                                  nested("author", &R::Author, author()),
                                  into("description", &R::Body),
                                  into("source_branch", &R::SourceBranch),
                                  into("target_branch", &R::TargetBranch),
                                  into("web_url", &R::URL),
                                  into("created_at", &R::CreatedAt),
                                  into("updated_at", &R::UpdatedAt),
                              },
                              {"iid"}};
  return shape;
}

const Shape<models::Issue>& issueShape() {
  using R = models::Issue;
  static const Shape<R> shape{"an issue",
                              {
                                  into("iid", &R::Number),
                                  into("title", &R::Title),
                                  textAs("state", &R::State, &normalizeIssueState),
                                  nested("author", &R::Author, author()),
                                  into("description", &R::Body),
                                  into("web_url", &R::URL),
                                  into("created_at", &R::CreatedAt),
                                  into("updated_at", &R::UpdatedAt),
                              },
                              {"iid"}};
  return shape;
}

// Only the exact text "private" counts as private; any other visibility, such as "internal" or
// "public", gives false.
bool isPrivateVisibility(std::string_view visibility) { return visibility == "private"; }

const Shape<models::Repository>& projectShape() {
  using R = models::Repository;
  // The namespace object has no field of its own in the record: its full_path is read straight
  // into Owner of the same Repository, while name_with_namespace is checked but not stored.
  static const Shape<R> shape{"a project",
                              {
                                  into("name", &R::Name),
                                  Checked<std::string>{"name_with_namespace"},
                                  into("path_with_namespace", &R::FullName),
                                  nested("namespace", Shape<R>{"a namespace", {into("full_path", &R::Owner)}}),
                                  into("default_branch", &R::DefaultBranch),
                                  into("description", &R::Description),
                                  textAs("visibility", &R::IsPrivate, &isPrivateVisibility),
                                  into("star_count", &R::Stars),
                                  into("forks_count", &R::Forks),
                                  into("created_at", &R::CreatedAt),
                                  into("last_activity_at", &R::UpdatedAt),
                              }};
  return shape;
}

const Shape<models::Release>& releaseShape() {
  using R = models::Release;
  static const Shape<R> shape{"a release",
                              {
                                  into("tag_name", &R::TagName),
                                  into("name", &R::Name),
                                  into("description", &R::Body),
                                  nested("author", &R::Author, author()),
                                  into("created_at", &R::CreatedAt),
                              }};
  return shape;
}

const Shape<models::User>& userShape() {
  using R = models::User;
  static const Shape<R> shape{"a user",
                              {
                                  into("username", &R::Login),
                                  into("name", &R::Name),
                                  into("email", &R::Email),
                                  into("avatar_url", &R::AvatarURL),
                              }};
  return shape;
}

}  // namespace

std::string GitLabWrapper::repoTarget(const std::string& owner, const std::string& repo) const {
  if (host_.empty() || host_ == models::PublicGitLabHost) return core::Sprintf("%s/%s", owner, repo);
  return core::Sprintf("https://%s/%s/%s", host_, owner, repo);
}

core::Result<std::vector<models::PullRequest>> GitLabWrapper::ListPullRequests(const core::Context& ctx,
                                                                              const std::string& owner,
                                                                              const std::string& repo,
                                                                              const models::PRListOptions* opts) {
  std::vector<std::string> args{"mr", "list", "-R", repoTarget(owner, repo), "--output", "json"};
  // With null opts no state or limit flags are added; otherwise the limit is passed under
  // "--per-page", the flag name given for glab here.
  if (opts) appendListFlags(args, opts->State.str(), opts->Limit, "--per-page");
  auto mrs = RunForRecords(*executor_, ctx, mergeRequestShape(), args);
  if (!mrs) return mrs.err();
  // Listed records go through withoutBodies, while GetPullRequest returns its single record
  // without that step.
  return withoutBodies(std::move(*mrs));
}

core::Result<models::PullRequest> GitLabWrapper::GetPullRequest(const core::Context& ctx, const std::string& owner,
                                                                const std::string& repo, std::int64_t number) {
  // The number comes right after "view", before -R, so glab reads it as the merge request to show.
  return RunForRecord(*executor_, ctx, mergeRequestShape(),
                      {"mr", "view", std::to_string(number), "-R", repoTarget(owner, repo), "--output", "json"});
}

core::Result<models::PullRequest> GitLabWrapper::CreatePullRequest(const core::Context& ctx, const std::string& owner,
                                                                   const std::string& repo,
                                                                   const models::PRCreateOptions* opts) {
  // A null opts fails here without starting any process.
  if (!opts) return core::NewError("MR create options are required");
  // The flag names tell runPRCreation how glab spells body, source and target; the last group
  // gives it the host, the public host name, owner, repo and the two path forms of a merge request
  // address, "-/merge_requests" and "merge_requests".
  return runPRCreation(*executor_, ctx, {"mr", "create", "-R", repoTarget(owner, repo)}, *opts,
                       {.body = "--description", .source = "--source", .target = "--target"},
                       {host_, models::PublicGitLabHost, owner, repo, {"-/merge_requests", "merge_requests"}});
}

core::Result<std::vector<models::Issue>> GitLabWrapper::ListIssues(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo,
                                                                  const models::IssueListOptions* opts) {
  std::vector<std::string> args{"issue", "list", "-R", repoTarget(owner, repo), "--output", "json"};
  if (opts) appendListFlags(args, opts->State.str(), opts->Limit, "--per-page");
  auto issues = RunForRecords(*executor_, ctx, issueShape(), args);
  if (!issues) return issues.err();
  return withoutBodies(std::move(*issues));
}

core::Result<models::Issue> GitLabWrapper::GetIssue(const core::Context& ctx, const std::string& owner,
                                                    const std::string& repo, std::int64_t number) {
  return RunForRecord(*executor_, ctx, issueShape(),
                      {"issue", "view", std::to_string(number), "-R", repoTarget(owner, repo), "--output", "json"});
}

core::Result<models::Issue> GitLabWrapper::CreateIssue(const core::Context& ctx, const std::string& owner,
                                                       const std::string& repo,
                                                       const models::IssueCreateOptions* opts) {
  if (!opts) return core::NewError("issue create options are required");
  // Same path as CreatePullRequest, but only the body flag is named and the path forms are those
  // of an issue.
  return runIssueCreation(*executor_, ctx, {"issue", "create", "-R", repoTarget(owner, repo)}, *opts,
                          {.body = "--description"},
                          {host_, models::PublicGitLabHost, owner, repo, {"-/issues", "issues"}});
}

core::Result<std::vector<models::Repository>> GitLabWrapper::ListRepositories(const core::Context& ctx,
                                                                             const models::RepoListOptions* opts) {
  // Projects are listed without -R, since no single project is targeted.
  std::vector<std::string> args{"repo", "list", "--output", "json"};
  // Owner becomes --group only when set; an empty owner adds nothing.
  if (opts && !opts->Owner.empty()) args.insert(args.end(), {"--group", opts->Owner});
  // The state is passed as "" because a project listing has no state to filter on.
  if (opts) appendListFlags(args, "", opts->Limit, "--per-page");
  auto projects = RunForRecords(*executor_, ctx, projectShape(), args);
  if (!projects) return projects.err();
  // Each project is completed with the requested owner, or an empty string when opts is null.
  for (auto& p : *projects) completeRepository(p, opts ? opts->Owner : std::string());
  return projects;
}

core::Result<models::Repository> GitLabWrapper::GetRepository(const core::Context& ctx, const std::string& owner,
                                                              const std::string& repo) {
  auto got =
      RunForRecord(*executor_, ctx, projectShape(), {"repo", "view", repoTarget(owner, repo), "--output", "json"});
  if (!got) return got.err();
  // Here completion gets both owner and repo from the caller, not just the owner as in the
  // listing.
  completeRepository(*got, owner, repo);
  return got;
}

core::Result<std::vector<models::Release>> GitLabWrapper::ListReleases(const core::Context& ctx,
                                                                      const std::string& owner,
                                                                      const std::string& repo,
                                                                      const models::ReleaseListOptions* opts) {
  std::vector<std::string> args{"release", "list", "-R", repoTarget(owner, repo), "--output", "json"};
  if (opts) appendListFlags(args, "", opts->Limit, "--per-page");
  // The listing carries no notes; only a single release's answer does.
  auto releases = RunForRecords(*executor_, ctx, releaseShape(), args);
  if (!releases) return releases.err();
  // Releases get the same withoutBodies pass as the other lists before returning.
  return withoutBodies(std::move(*releases));
}

core::Result<models::Release> GitLabWrapper::GetRelease(const core::Context& ctx, const std::string& owner,
                                                        const std::string& repo, const std::string& tag) {
  // The tag goes positionally after "get", before -R.
  return RunForRecord(*executor_, ctx, releaseShape(),
                      {"release", "get", tag, "-R", repoTarget(owner, repo), "--output", "json"});
}

core::Result<std::vector<models::Label>> GitLabWrapper::ListLabels(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo) {
  // Labels take no list options: no limit flag is added and the records are returned as decoded.
  return RunForRecords(*executor_, ctx, LabelShape(),
                       {"label", "list", "-R", repoTarget(owner, repo), "--output", "json"});
}

core::Result<models::User> GitLabWrapper::GetCurrentUser(const core::Context& ctx) {
  // The signed-in user is read from auth status through userShape, so name, email and avatar are
  // kept, unlike author(), which keeps only the login.
  return RunForRecord(*executor_, ctx, userShape(), {"auth", "status", "--output", "json"});
}

}  // namespace kov::cliwrapper
