/*
 * Drives tea for GiteaWrapper and maps its JSON answers onto the domain records. Each operation
 * builds an argument list that names the stored login with --login, usually the repository as
 * "owner/repo", and asks for JSON output. It then reads the answer through one of the Shapes
 * below, each a function-local static built on its first use. List reads pass their records
 * through withoutBodies or completeRepository before returning, and creation goes to runPRCreation
 * or runIssueCreation with tea's own flag names. A failure to run the tool or to decode its answer
 * comes back as the Result's error.
 */
#include "cliwrapper/gitea.hpp"

#include <string>

#include "cliwrapper/decode.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"

namespace kov::cliwrapper {

namespace {

using namespace decode;

// tea's answers (the Gitea API's records) and where they land.

// A poster or publisher: the full name is checked, not kept.
Shape<models::User> userRef() {
  // Built anew on each call, so every shape that nests it keeps its own copy. A "full_name" that
  // is not text fails the whole answer, though its value is dropped. The poster's Login comes from
  // "username", unlike userShape, which keeps "login".
  return {"a user", {into("username", &models::User::Login), Checked<std::string>{"full_name"}}};
}

const Shape<models::PullRequest>& pullRequestShape() {
  using R = models::PullRequest;
  // "head" and "base" are read straight into the record, so {"index": 3, "head": {"ref": "feat"}}
  // gives Number 3 and SourceBranch "feat". A missing "state" still runs normalizePRState, on "".
  // An object without "index" fails once all of its other members have been read.
  static const Shape<R> shape{"a pull request",
                              {
                                  into("index", &R::Number),
                                  into("title", &R::Title),
                                  textAs("state", &R::State, &normalizePRState),
                                  nested("poster", &R::Author, userRef()),
                                  into("body", &R::Body),
                                  nested("head", Shape<R>{"a branch", {into("ref", &R::SourceBranch)}}),
                                  nested("base", Shape<R>{"a branch", {into("ref", &R::TargetBranch)}}),
                                  into("html_url", &R::URL),
                                  into("created_at", &R::CreatedAt),
                                  into("updated_at", &R::UpdatedAt),
                              },
                              {"index"}};
  return shape;
}

const Shape<models::Issue>& issueShape() {
  using R = models::Issue;
  // The same mapping as a pull request's, without the branches; "index" is required here too.
  static const Shape<R> shape{"an issue",
                              {
                                  into("index", &R::Number),
                                  into("title", &R::Title),
                                  textAs("state", &R::State, &normalizeIssueState),
                                  nested("poster", &R::Author, userRef()),
                                  into("body", &R::Body),
                                  into("html_url", &R::URL),
                                  into("created_at", &R::CreatedAt),
                                  into("updated_at", &R::UpdatedAt),
                              },
                              {"index"}};
  return shape;
}

// The owner is an account object in the API's records and a bare login in
// tea's own listing columns; either reads.
const Shape<models::Repository>& repositoryShape() {
  using R = models::Repository;
  // There are no required members, so {} decodes as a zero repository. "owner" may be "alice" or
  // {"login": "alice"}; an object with only "username" gives that, and "login" wins when both are
  // present, because it is read last.
  static const Shape<R> shape{"a repository",
                              {
                                  into("name", &R::Name),
                                  into("full_name", &R::FullName),
                                  accountName("owner", &R::Owner),
                                  into("description", &R::Description),
                                  into("default_branch", &R::DefaultBranch),
                                  into("private", &R::IsPrivate),
                                  into("language", &R::Language),
                                  into("stars_count", &R::Stars),
                                  into("forks_count", &R::Forks),
                                  into("created_at", &R::CreatedAt),
                                  into("updated_at", &R::UpdatedAt),
                              }};
  return shape;
}

const Shape<models::Release>& releaseShape() {
  using R = models::Release;
  // Reads no update time and requires no member; the publisher lands in Author through userRef, so
  // as its "username".
  static const Shape<R> shape{"a release",
                              {
                                  into("tag_name", &R::TagName),
                                  into("name", &R::Name),
                                  into("body", &R::Body),
                                  nested("publisher", &R::Author, userRef()),
                                  into("is_prerelease", &R::IsPrerelease),
                                  into("is_draft", &R::IsDraft),
                                  into("created_at", &R::CreatedAt),
                              }};
  return shape;
}

// The account's "login" is kept; "username" is checked only.
const Shape<models::User>& userShape() {
  using R = models::User;
  // Unlike userRef, which keeps "username" as Login, this keeps "login" and only type-checks
  // "username".
  static const Shape<R> shape{"a user",
                              {
                                  into("login", &R::Login),
                                  Checked<std::string>{"username"},
                                  into("full_name", &R::Name),
                                  into("email", &R::Email),
                                  into("avatar_url", &R::AvatarURL),
                              }};
  return shape;
}

// ("alice", "tools") gives "alice/tools"; the parts are joined as given.
std::string repoArg(const std::string& owner, const std::string& repo) { return core::Sprintf("%s/%s", owner, repo); }

}  // namespace

// The executor is asked whether the tool exists before it is run for its version, and a failed
// version read counts as unavailable.
bool GiteaWrapper::IsAvailable() {
  if (!executor_->IsAvailable()) return false;
  auto version = executor_->GetVersion();
  return version && IsTeaVersionText(*version);
}

core::Result<std::vector<models::PullRequest>> GiteaWrapper::ListPullRequests(const core::Context& ctx,
                                                                             const std::string& owner,
                                                                             const std::string& repo,
                                                                             const models::PRListOptions* opts) {
  // Without opts no state or limit flags are added and tea's own defaults apply.
  std::vector<std::string> args{"pulls", "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"};
  if (opts) appendListFlags(args, opts->State.str(), opts->Limit, "--limit");
  auto prs = RunForRecords(*executor_, ctx, pullRequestShape(), args);
  if (!prs) return prs.err();
  // Listed pull requests pass through withoutBodies; a single read such as GetPullRequest returns
  // its record as decoded.
  return withoutBodies(std::move(*prs));
}

core::Result<models::PullRequest> GiteaWrapper::GetPullRequest(const core::Context& ctx, const std::string& owner,
                                                               const std::string& repo, std::int64_t number) {
  // The number goes as a positional argument after "pulls"; the answer must be one object carrying
  // "index", or the read fails.
  return RunForRecord(*executor_, ctx, pullRequestShape(),
                      {"pulls", std::to_string(number), "--login", login_, "--repo", repoArg(owner, repo), "--output",
                       "json"});
}

core::Result<models::PullRequest> GiteaWrapper::CreatePullRequest(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo,
                                                                  const models::PRCreateOptions* opts) {
  // A null opts is refused before tea is run.
  if (!opts) return core::NewError("PR create options are required");
  // tea takes the body as --description. host_ and models::PublicGiteaHost go along with owner,
  // repo and "pulls" so runPRCreation has the server the created item's address belongs to.
  return runPRCreation(*executor_, ctx, {"pulls", "create", "--login", login_, "--repo", repoArg(owner, repo)}, *opts,
                       {.body = "--description", .source = "--head", .target = "--base"},
                       {host_, models::PublicGiteaHost, owner, repo, {"pulls"}});
}

core::Result<std::vector<models::Issue>> GiteaWrapper::ListIssues(const core::Context& ctx, const std::string& owner,
                                                                 const std::string& repo,
                                                                 const models::IssueListOptions* opts) {
  // Built like the pull request listing, with "issues" as the subcommand.
  std::vector<std::string> args{"issues", "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"};
  if (opts) appendListFlags(args, opts->State.str(), opts->Limit, "--limit");
  auto issues = RunForRecords(*executor_, ctx, issueShape(), args);
  if (!issues) return issues.err();
  return withoutBodies(std::move(*issues));
}

core::Result<models::Issue> GiteaWrapper::GetIssue(const core::Context& ctx, const std::string& owner,
                                                   const std::string& repo, std::int64_t number) {
  return RunForRecord(*executor_, ctx, issueShape(),
                      {"issues", std::to_string(number), "--login", login_, "--repo", repoArg(owner, repo), "--output",
                       "json"});
}

core::Result<models::Issue> GiteaWrapper::CreateIssue(const core::Context& ctx, const std::string& owner,
                                                      const std::string& repo,
                                                      const models::IssueCreateOptions* opts) {
  // A null opts is refused before tea is run.
  if (!opts) return core::NewError("issue create options are required");
  // Only the body flag is named here, as --description, with "issues" as the item path.
  return runIssueCreation(*executor_, ctx, {"issues", "create", "--login", login_, "--repo", repoArg(owner, repo)},
                          *opts, {.body = "--description"}, {host_, models::PublicGiteaHost, owner, repo, {"issues"}});
}

core::Result<std::vector<models::Repository>> GiteaWrapper::ListRepositories(const core::Context& ctx,
                                                                            const models::RepoListOptions* opts) {
  // Repositories are not named by --repo; --owner is added only for a non-empty owner.
  std::vector<std::string> args{"repos", "--login", login_, "--output", "json"};
  if (opts && !opts->Owner.empty()) args.insert(args.end(), {"--owner", opts->Owner});
  // An empty state is passed, as repositories have no state to filter on; only the limit can
  // apply.
  if (opts) appendListFlags(args, "", opts->Limit, "--limit");
  auto repos = RunForRecords(*executor_, ctx, repositoryShape(), args);
  if (!repos) return repos.err();
  // Each record is completed with the requested owner, or "" when opts is null.
  for (auto& r : *repos) completeRepository(r, opts ? opts->Owner : std::string());
  return repos;
}

core::Result<models::Repository> GiteaWrapper::GetRepository(const core::Context& ctx, const std::string& owner,
                                                             const std::string& repo) {
  // The singular "repo" subcommand takes "owner/repo" positionally; the requested owner and repo
  // are then handed to completeRepository along with the record.
  auto got = RunForRecord(*executor_, ctx, repositoryShape(),
                          {"repo", repoArg(owner, repo), "--login", login_, "--output", "json"});
  if (!got) return got.err();
  completeRepository(*got, owner, repo);
  return got;
}

core::Result<std::vector<models::Release>> GiteaWrapper::ListReleases(const core::Context& ctx,
                                                                     const std::string& owner,
                                                                     const std::string& repo,
                                                                     const models::ReleaseListOptions* opts) {
  std::vector<std::string> args{"releases", "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"};
  // An empty state is passed, so only the limit can apply to releases.
  if (opts) appendListFlags(args, "", opts->Limit, "--limit");
  auto releases = RunForRecords(*executor_, ctx, releaseShape(), args);
  if (!releases) return releases.err();
  // Listed releases pass through withoutBodies, as listed pull requests and issues do.
  return withoutBodies(std::move(*releases));
}

core::Result<models::Release> GiteaWrapper::GetRelease(const core::Context& ctx, const std::string& owner,
                                                       const std::string& repo, const std::string& tag) {
  // The singular "release" subcommand takes the tag positionally.
  return RunForRecord(*executor_, ctx, releaseShape(),
                      {"release", tag, "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"});
}

core::Result<std::vector<models::Label>> GiteaWrapper::ListLabels(const core::Context& ctx, const std::string& owner,
                                                                 const std::string& repo) {
  // Labels use the LabelShape shared with the GitHub wrapper.
  return RunForRecords(*executor_, ctx, LabelShape(),
                       {"labels", "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"});
}

core::Result<models::User> GiteaWrapper::GetCurrentUser(const core::Context& ctx) {
  // The current user is asked of the login alone, with no repository.
  return RunForRecord(*executor_, ctx, userShape(), {"user", "--login", login_, "--output", "json"});
}

}  // namespace kov::cliwrapper
