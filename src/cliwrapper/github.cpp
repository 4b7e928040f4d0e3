/*
 * Drives gh for GitHubWrapper and maps its JSON answers onto the domain records. Each read asks
 * gh, through --json, for exactly the fields in one of the constants below, so the Shapes read
 * gh's camelCase names. The list constants leave out fields that the single reads include (a body,
 * an author, a default branch), and those fields stay empty in listed records. repoTarget adds the
 * host only for a server other than the public one. GetCurrentUser goes through gh api, with a jq
 * filter that reshapes the answer for userShape.
 */
#include "cliwrapper/github.hpp"

#include <string>

#include "cliwrapper/decode.hpp"
#include "core/gofmt.hpp"

namespace kov::cliwrapper {

namespace {

using namespace decode;

// The field lists asked of gh, in gh's own `--json` names: gh refuses a
// field it does not know, and then the read falls back to REST.
constexpr const char* kPRListFields = "number,title,state,author,createdAt,updatedAt,headRefName,baseRefName,url";
// The listing's fields plus "body"; a listed pull request therefore keeps an empty Body, as into
// leaves a missing member alone.
constexpr const char* kPRViewFields =
    "number,title,state,author,body,createdAt,updatedAt,headRefName,baseRefName,url";
// No "body", so listed issues keep an empty Body.
constexpr const char* kIssueListFields = "number,title,state,author,createdAt,updatedAt,url";
constexpr const char* kIssueViewFields = "number,title,state,author,body,createdAt,updatedAt,url";
// No "defaultBranchRef", so listed repositories keep an empty DefaultBranch.
constexpr const char* kRepoFields =
    "name,owner,description,createdAt,updatedAt,isPrivate,primaryLanguage,stargazerCount,forkCount";
// A single repository's read also gives its default branch (the base of a
// pull request created without one).
constexpr const char* kRepoViewFields =
    "name,owner,description,createdAt,updatedAt,isPrivate,primaryLanguage,stargazerCount,forkCount,"
    "defaultBranchRef";
// A release listing has no author in gh; only a single release's read does.
constexpr const char* kReleaseListFields = "tagName,name,createdAt,isPrerelease,isDraft";
// The listing's fields plus "body" and "author".
constexpr const char* kReleaseViewFields = "tagName,name,body,createdAt,author,isPrerelease,isDraft";
constexpr const char* kLabelFields = "name,color,description";
// The jq filter keeps the REST answer's five keys under the names userShape reads; "bio" is
// produced only to be type-checked.
constexpr const char* kUserQuery = "{login: .login, name: .name, email: .email, bio: .bio, avatar_url: .avatar_url}";

// gh's answers and where they land. States are the records' lower-case
// values ("OPEN" from gh reads "open"), so output looks the same whichever
// way a record came.

Shape<models::User> account() { return {"an account", {into("login", &models::User::Login)}}; }

// "number" is required, "author" lands in Author through account(), and a missing "body" (as in
// listings) leaves Body empty. A missing "state" still runs normalizePRState, on "".
const Shape<models::PullRequest>& pullRequestShape() {
  using R = models::PullRequest;
  static const Shape<R> shape{"a pull request",
                              {
                                  into("number", &R::Number),
                                  into("title", &R::Title),
                                  textAs("state", &R::State, &normalizePRState),
                                  nested("author", &R::Author, account()),
                                  into("body", &R::Body),
                                  into("createdAt", &R::CreatedAt),
                                  into("updatedAt", &R::UpdatedAt),
                                  into("headRefName", &R::SourceBranch),
                                  into("baseRefName", &R::TargetBranch),
                                  into("url", &R::URL),
                              },
                              {"number"}};
  return shape;
}

// The pull request mapping without the branches; "number" is required here too.
const Shape<models::Issue>& issueShape() {
  using R = models::Issue;
  static const Shape<R> shape{"an issue",
                              {
                                  into("number", &R::Number),
                                  into("title", &R::Title),
                                  textAs("state", &R::State, &normalizeIssueState),
                                  nested("author", &R::Author, account()),
                                  into("body", &R::Body),
                                  into("createdAt", &R::CreatedAt),
                                  into("updatedAt", &R::UpdatedAt),
                                  into("url", &R::URL),
                              },
                              {"number"}};
  return shape;
}

// The primary language is an object with its name (null when GitHub found
// none). gh gives no full name: it is made from owner and name.
const Shape<models::Repository>& repositoryShape() {
  using R = models::Repository;
  // "owner", "primaryLanguage" and "defaultBranchRef" land in the record itself. A null
  // primaryLanguage is skipped, leaving Language empty, and without "defaultBranchRef", as in
  // listings, DefaultBranch stays empty. No member is required.
  static const Shape<R> shape{"a repository",
                              {
                                  into("name", &R::Name),
                                  nested("owner", Shape<R>{"an account", {into("login", &R::Owner)}}),
                                  into("description", &R::Description),
                                  into("createdAt", &R::CreatedAt),
                                  into("updatedAt", &R::UpdatedAt),
                                  into("isPrivate", &R::IsPrivate),
                                  nested("primaryLanguage", Shape<R>{"a language", {into("name", &R::Language)}}),
                                  into("stargazerCount", &R::Stars),
                                  into("forkCount", &R::Forks),
                                  nested("defaultBranchRef", Shape<R>{"a branch", {into("name", &R::DefaultBranch)}}),
                              }};
  return shape;
}

// The body and author are only asked for by a single release's read, so listed releases keep both
// empty.
const Shape<models::Release>& releaseShape() {
  using R = models::Release;
  static const Shape<R> shape{"a release",
                              {
                                  into("tagName", &R::TagName),
                                  into("name", &R::Name),
                                  into("body", &R::Body),
                                  into("createdAt", &R::CreatedAt),
                                  nested("author", &R::Author, account()),
                                  into("isPrerelease", &R::IsPrerelease),
                                  into("isDraft", &R::IsDraft),
                              }};
  return shape;
}

// "bio" fails the answer when it is not text, but it has no field to land in.
const Shape<models::User>& userShape() {
  using R = models::User;
  static const Shape<R> shape{"a user",
                              {
                                  into("login", &R::Login),
                                  into("name", &R::Name),
                                  into("email", &R::Email),
                                  Checked<std::string>{"bio"},
                                  into("avatar_url", &R::AvatarURL),
                              }};
  return shape;
}

}  // namespace

std::string GitHubWrapper::repoTarget(const std::string& owner, const std::string& repo) const {
  // An empty host or the public GitHub host gives "owner/repo"; any other host gives
  // "host/owner/repo".
  if (host_.empty() || host_ == models::PublicGitHubHost) return core::Sprintf("%s/%s", owner, repo);
  return core::Sprintf("%s/%s/%s", host_, owner, repo);
}

core::Result<std::vector<models::PullRequest>> GitHubWrapper::ListPullRequests(const core::Context& ctx,
                                                                              const std::string& owner,
                                                                              const std::string& repo,
                                                                              const models::PRListOptions* opts) {
  // Unlike the Gitea wrapper, the records are returned as decoded, since the list fields ask for
  // no body.
  std::vector<std::string> args{"pr", "list", "--repo", repoTarget(owner, repo), "--json", kPRListFields};
  if (opts) appendListFlags(args, opts->State.str(), opts->Limit, "--limit");
  return RunForRecords(*executor_, ctx, pullRequestShape(), args);
}

core::Result<models::PullRequest> GitHubWrapper::GetPullRequest(const core::Context& ctx, const std::string& owner,
                                                                const std::string& repo, std::int64_t number) {
  // The number goes positionally after "pr view", with the fuller view field list.
  return RunForRecord(*executor_, ctx, pullRequestShape(),
                      {"pr", "view", std::to_string(number), "--repo", repoTarget(owner, repo), "--json", kPRViewFields});
}

core::Result<models::PullRequest> GitHubWrapper::CreatePullRequest(const core::Context& ctx, const std::string& owner,
                                                                   const std::string& repo,
                                                                   const models::PRCreateOptions* opts) {
  // A null opts is refused before gh is run.
  if (!opts) return core::NewError("PR create options are required");
  // gh takes the body as --body. host_ and models::PublicGitHubHost go along with owner, repo and
  // "pull" for the created item's address.
  return runPRCreation(*executor_, ctx, {"pr", "create", "--repo", repoTarget(owner, repo)}, *opts,
                       {.body = "--body", .source = "--head", .target = "--base"},
                       {host_, models::PublicGitHubHost, owner, repo, {"pull"}});
}

core::Result<std::vector<models::Issue>> GitHubWrapper::ListIssues(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo,
                                                                  const models::IssueListOptions* opts) {
  // Built like the pull request listing, with the issue field list.
  std::vector<std::string> args{"issue", "list", "--repo", repoTarget(owner, repo), "--json", kIssueListFields};
  if (opts) appendListFlags(args, opts->State.str(), opts->Limit, "--limit");
  return RunForRecords(*executor_, ctx, issueShape(), args);
}

core::Result<models::Issue> GitHubWrapper::GetIssue(const core::Context& ctx, const std::string& owner,
                                                    const std::string& repo, std::int64_t number) {
  // The number goes positionally after "issue view", with the field list that adds "body".
  return RunForRecord(*executor_, ctx, issueShape(),
                      {"issue", "view", std::to_string(number), "--repo", repoTarget(owner, repo), "--json",
                       kIssueViewFields});
}

core::Result<models::Issue> GitHubWrapper::CreateIssue(const core::Context& ctx, const std::string& owner,
                                                       const std::string& repo,
                                                       const models::IssueCreateOptions* opts) {
  // A null opts is refused before gh is run.
  if (!opts) return core::NewError("issue create options are required");
  // Only the body flag is named here, with "issues" as the item path.
  return runIssueCreation(*executor_, ctx, {"issue", "create", "--repo", repoTarget(owner, repo)}, *opts,
                          {.body = "--body"}, {host_, models::PublicGitHubHost, owner, repo, {"issues"}});
}

core::Result<std::vector<models::Repository>> GitHubWrapper::ListRepositories(const core::Context& ctx,
                                                                             const models::RepoListOptions* opts) {
  // Without an owner gh lists the authenticated user's repositories.
  std::string owner = opts ? opts->Owner : std::string();
  // The owner is a positional argument and must come before the --json flags; no host is given, so
  // the listing goes to gh's own default host.
  std::vector<std::string> args{"repo", "list"};
  if (!owner.empty()) args.push_back(owner);
  args.insert(args.end(), {"--json", kRepoFields});
  if (opts) appendListFlags(args, "", opts->Limit, "--limit");
  auto repos = RunForRecords(*executor_, ctx, repositoryShape(), args);
  if (!repos) return repos.err();
  // Each record is completed with the requested owner, "" when none was given.
  for (auto& r : *repos) completeRepository(r, owner);
  return repos;
}

core::Result<models::Repository> GitHubWrapper::GetRepository(const core::Context& ctx, const std::string& owner,
                                                              const std::string& repo) {
  // The view fields add "defaultBranchRef", so only this read fills DefaultBranch.
  auto got = RunForRecord(*executor_, ctx, repositoryShape(),
                          {"repo", "view", repoTarget(owner, repo), "--json", kRepoViewFields});
  if (!got) return got.err();
  // The requested owner and repo go to completeRepository along with the record.
  completeRepository(*got, owner, repo);
  return got;
}

core::Result<std::vector<models::Release>> GitHubWrapper::ListReleases(const core::Context& ctx,
                                                                      const std::string& owner,
                                                                      const std::string& repo,
                                                                      const models::ReleaseListOptions* opts) {
  // An empty state is passed, so only the limit can apply to releases.
  std::vector<std::string> args{"release", "list", "--repo", repoTarget(owner, repo), "--json", kReleaseListFields};
  if (opts) appendListFlags(args, "", opts->Limit, "--limit");
  return RunForRecords(*executor_, ctx, releaseShape(), args);
}

core::Result<models::Release> GitHubWrapper::GetRelease(const core::Context& ctx, const std::string& owner,
                                                        const std::string& repo, const std::string& tag) {
  // The tag goes positionally after "release view".
  return RunForRecord(*executor_, ctx, releaseShape(),
                      {"release", "view", tag, "--repo", repoTarget(owner, repo), "--json", kReleaseViewFields});
}

core::Result<std::vector<models::Label>> GitHubWrapper::ListLabels(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo) {
  // Labels use the LabelShape shared with the Gitea wrapper.
  return RunForRecords(*executor_, ctx, LabelShape(),
                       {"label", "list", "--repo", repoTarget(owner, repo), "--json", kLabelFields});
}

core::Result<models::User> GitHubWrapper::GetCurrentUser(const core::Context& ctx) {
  // gh's "user" API call answers with the signed-in account; --jq reshapes it before the answer is
  // decoded as one object.
  return RunForRecord(*executor_, ctx, userShape(), {"api", "user", "--jq", kUserQuery});
}

}  // namespace kov::cliwrapper
