#include "cliwrapper/github.hpp"

#include <string>

#include "cliwrapper/decode.hpp"
#include "core/gofmt.hpp"

namespace kov::cliwrapper {

namespace {

using decode::read;
using decode::readRecord;
using decode::readTime;
using decode::requireObject;

// The field lists asked of gh.
constexpr const char* kPRListFields = "number,title,state,author,createdAt,updatedAt,headRefName,baseRefName,url";
constexpr const char* kPRViewFields =
    "number,title,state,author,body,createdAt,updatedAt,headRefName,baseRefName,url";
constexpr const char* kIssueListFields = "number,title,state,author,createdAt,updatedAt,url";
constexpr const char* kIssueViewFields = "number,title,state,author,body,createdAt,updatedAt,url";
constexpr const char* kRepoFields =
    "name,owner,description,createdAt,updatedAt,isPrivate,language,stars,stargazersCount,forksCount";
constexpr const char* kReleaseListFields = "tagName,name,createdAt,author,isPrerelease,isDraft";
constexpr const char* kReleaseViewFields = "tagName,name,body,createdAt,author,isPrerelease,isDraft";
constexpr const char* kLabelFields = "name,color,description";
constexpr const char* kUserQuery = "{login: .login, name: .name, email: .email, bio: .bio, avatar_url: .avatar_url}";

// The answers' records: only the fields asked for.

struct ghLogin {
  std::string login;
};
void from_json(const Json& j, ghLogin& v) {
  requireObject(j, "an account");
  read(j, "login", v.login);
}

struct ghPullRequest {
  std::int64_t number = 0;
  std::string title, state, body, headRefName, baseRefName, url;
  ghLogin author;
  core::Time createdAt, updatedAt;
};
void from_json(const Json& j, ghPullRequest& v) {
  requireObject(j, "a pull request");
  read(j, "number", v.number);
  read(j, "title", v.title);
  read(j, "state", v.state);
  readRecord(j, "author", v.author);
  read(j, "body", v.body);
  v.createdAt = readTime(j, "createdAt");
  v.updatedAt = readTime(j, "updatedAt");
  read(j, "headRefName", v.headRefName);
  read(j, "baseRefName", v.baseRefName);
  read(j, "url", v.url);
}

struct ghIssue {
  std::int64_t number = 0;
  std::string title, state, body, url;
  ghLogin author;
  core::Time createdAt, updatedAt;
};
void from_json(const Json& j, ghIssue& v) {
  requireObject(j, "an issue");
  read(j, "number", v.number);
  read(j, "title", v.title);
  read(j, "state", v.state);
  readRecord(j, "author", v.author);
  read(j, "body", v.body);
  v.createdAt = readTime(j, "createdAt");
  v.updatedAt = readTime(j, "updatedAt");
  read(j, "url", v.url);
}

struct ghRepository {
  std::string name, description, language;
  ghLogin owner;
  bool isPrivate = false;
  std::int64_t stars = 0, stargazersCount = 0, forksCount = 0;
  core::Time createdAt, updatedAt;
};
void from_json(const Json& j, ghRepository& v) {
  requireObject(j, "a repository");
  read(j, "name", v.name);
  readRecord(j, "owner", v.owner);
  read(j, "description", v.description);
  v.createdAt = readTime(j, "createdAt");
  v.updatedAt = readTime(j, "updatedAt");
  read(j, "isPrivate", v.isPrivate);
  read(j, "language", v.language);
  read(j, "stars", v.stars);
  read(j, "stargazersCount", v.stargazersCount);
  read(j, "forksCount", v.forksCount);
}

struct ghRelease {
  std::string tagName, name, body;
  ghLogin author;
  bool isPrerelease = false, isDraft = false;
  core::Time createdAt;
};
void from_json(const Json& j, ghRelease& v) {
  requireObject(j, "a release");
  read(j, "tagName", v.tagName);
  read(j, "name", v.name);
  read(j, "body", v.body);
  v.createdAt = readTime(j, "createdAt");
  readRecord(j, "author", v.author);
  read(j, "isPrerelease", v.isPrerelease);
  read(j, "isDraft", v.isDraft);
}

struct ghLabel {
  std::string name, color, description;
};
void from_json(const Json& j, ghLabel& v) {
  requireObject(j, "a label");
  read(j, "name", v.name);
  read(j, "color", v.color);
  read(j, "description", v.description);
}

struct ghUser {
  std::string login, name, email, bio, avatarURL;
};
void from_json(const Json& j, ghUser& v) {
  requireObject(j, "a user");
  read(j, "login", v.login);
  read(j, "name", v.name);
  read(j, "email", v.email);
  read(j, "bio", v.bio);
  read(j, "avatar_url", v.avatarURL);
}

// The records. States are the records' lower-case values ("OPEN" from gh
// reads "open"), so output looks the same whichever way a record came.

models::PullRequest toPullRequest(const ghPullRequest& p) {
  models::PullRequest out;
  out.Number = p.number;
  out.Title = p.title;
  out.State = normalizePRState(p.state);
  out.Author.Login = p.author.login;
  out.Body = p.body;
  out.SourceBranch = p.headRefName;
  out.TargetBranch = p.baseRefName;
  out.URL = p.url;
  out.CreatedAt = p.createdAt;
  out.UpdatedAt = p.updatedAt;
  return out;
}

models::Issue toIssue(const ghIssue& i) {
  models::Issue out;
  out.Number = i.number;
  out.Title = i.title;
  out.State = normalizeIssueState(i.state);
  out.Author.Login = i.author.login;
  out.Body = i.body;
  out.URL = i.url;
  out.CreatedAt = i.createdAt;
  out.UpdatedAt = i.updatedAt;
  return out;
}

models::Repository toRepository(const ghRepository& r) {
  models::Repository out;
  out.Name = r.name;
  out.Owner = r.owner.login;
  out.Description = r.description;
  out.IsPrivate = r.isPrivate;
  out.Language = r.language;
  out.Stars = r.stars;
  out.Forks = r.forksCount;
  out.CreatedAt = r.createdAt;
  out.UpdatedAt = r.updatedAt;
  return out;
}

models::Release toRelease(const ghRelease& r) {
  models::Release out;
  out.TagName = r.tagName;
  out.Name = r.name;
  out.Body = r.body;
  out.Author.Login = r.author.login;
  out.IsPrerelease = r.isPrerelease;
  out.IsDraft = r.isDraft;
  out.CreatedAt = r.createdAt;
  return out;
}

template <class From, class To>
std::vector<To> convertAll(const std::vector<From>& in, To (*convert)(const From&)) {
  std::vector<To> out;
  out.reserve(in.size());
  for (const auto& item : in) out.push_back(convert(item));
  return out;
}

}  // namespace

std::string GitHubWrapper::repoTarget(const std::string& owner, const std::string& repo) const {
  if (host_.empty() || host_ == models::PublicGitHubHost) return core::Sprintf("%s/%s", owner, repo);
  return core::Sprintf("%s/%s/%s", host_, owner, repo);
}

core::Result<std::vector<models::PullRequest>> GitHubWrapper::ListPullRequests(const core::Context& ctx,
                                                                              const std::string& owner,
                                                                              const std::string& repo,
                                                                              const models::PRListOptions* opts) {
  std::vector<std::string> args{"pr", "list", "--repo", repoTarget(owner, repo), "--json", kPRListFields};
  if (opts && !opts->State.empty()) args.insert(args.end(), {"--state", opts->State.str()});
  if (opts && opts->Limit > 0) args.insert(args.end(), {"--limit", std::to_string(opts->Limit)});
  std::vector<ghPullRequest> prs;
  if (auto err = executor_->ExecuteJSONSlice(ctx, prs, args)) return err;
  return convertAll(prs, &toPullRequest);
}

core::Result<models::PullRequest> GitHubWrapper::GetPullRequest(const core::Context& ctx, const std::string& owner,
                                                                const std::string& repo, std::int64_t number) {
  ghPullRequest pr;
  if (auto err = executor_->ExecuteJSON(
          ctx, pr, {"pr", "view", std::to_string(number), "--repo", repoTarget(owner, repo), "--json", kPRViewFields})) {
    return err;
  }
  return toPullRequest(pr);
}

core::Result<models::PullRequest> GitHubWrapper::CreatePullRequest(const core::Context& ctx, const std::string& owner,
                                                                   const std::string& repo,
                                                                   const models::PRCreateOptions* opts) {
  if (!opts) return core::NewError("PR create options are required");
  std::vector<std::string> args{"pr", "create", "--repo", repoTarget(owner, repo)};
  if (!opts->Title.empty()) args.insert(args.end(), {"--title", opts->Title});
  if (!opts->Body.empty()) args.insert(args.end(), {"--body", opts->Body});
  if (!opts->SourceBranch.empty()) args.insert(args.end(), {"--head", opts->SourceBranch});
  if (!opts->TargetBranch.empty()) args.insert(args.end(), {"--base", opts->TargetBranch});
  auto out = executor_->Execute(ctx, args);
  if (!out) return out.err();
  models::PullRequest pr;
  pr.Title = opts->Title;
  pr.Body = opts->Body;
  pr.SourceBranch = opts->SourceBranch;
  pr.TargetBranch = opts->TargetBranch;
  pr.URL = parseCreatedURL(*out);
  pr.Number = numberFromCreatedURL(pr.URL);
  return pr;
}

core::Result<std::vector<models::Issue>> GitHubWrapper::ListIssues(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo,
                                                                  const models::IssueListOptions* opts) {
  std::vector<std::string> args{"issue", "list", "--repo", repoTarget(owner, repo), "--json", kIssueListFields};
  if (opts && !opts->State.empty()) args.insert(args.end(), {"--state", opts->State.str()});
  if (opts && opts->Limit > 0) args.insert(args.end(), {"--limit", std::to_string(opts->Limit)});
  std::vector<ghIssue> issues;
  if (auto err = executor_->ExecuteJSONSlice(ctx, issues, args)) return err;
  return convertAll(issues, &toIssue);
}

core::Result<models::Issue> GitHubWrapper::GetIssue(const core::Context& ctx, const std::string& owner,
                                                    const std::string& repo, std::int64_t number) {
  ghIssue issue;
  if (auto err = executor_->ExecuteJSON(ctx, issue,
                                        {"issue", "view", std::to_string(number), "--repo", repoTarget(owner, repo),
                                         "--json", kIssueViewFields})) {
    return err;
  }
  return toIssue(issue);
}

core::Result<models::Issue> GitHubWrapper::CreateIssue(const core::Context& ctx, const std::string& owner,
                                                       const std::string& repo,
                                                       const models::IssueCreateOptions* opts) {
  if (!opts) return core::NewError("issue create options are required");
  std::vector<std::string> args{"issue", "create", "--repo", repoTarget(owner, repo)};
  if (!opts->Title.empty()) args.insert(args.end(), {"--title", opts->Title});
  if (!opts->Body.empty()) args.insert(args.end(), {"--body", opts->Body});
  auto out = executor_->Execute(ctx, args);
  if (!out) return out.err();
  models::Issue issue;
  issue.Title = opts->Title;
  issue.Body = opts->Body;
  issue.URL = parseCreatedURL(*out);
  issue.Number = numberFromCreatedURL(issue.URL);
  return issue;
}

core::Result<std::vector<models::Repository>> GitHubWrapper::ListRepositories(const core::Context& ctx,
                                                                             const models::RepoListOptions* opts) {
  // No owner is passed: gh lists the authenticated user's repositories.
  std::vector<std::string> args{"repo", "list", "--json", kRepoFields};
  if (opts && opts->Limit > 0) args.insert(args.end(), {"--limit", std::to_string(opts->Limit)});
  std::vector<ghRepository> repos;
  if (auto err = executor_->ExecuteJSONSlice(ctx, repos, args)) return err;
  return convertAll(repos, &toRepository);
}

core::Result<models::Repository> GitHubWrapper::GetRepository(const core::Context& ctx, const std::string& owner,
                                                              const std::string& repo) {
  ghRepository r;
  if (auto err = executor_->ExecuteJSON(ctx, r, {"repo", "view", repoTarget(owner, repo), "--json", kRepoFields})) {
    return err;
  }
  return toRepository(r);
}

core::Result<std::vector<models::Release>> GitHubWrapper::ListReleases(const core::Context& ctx,
                                                                      const std::string& owner,
                                                                      const std::string& repo,
                                                                      const models::ReleaseListOptions* opts) {
  std::vector<std::string> args{"release", "list", "--repo", repoTarget(owner, repo), "--json", kReleaseListFields};
  if (opts && opts->Limit > 0) args.insert(args.end(), {"--limit", std::to_string(opts->Limit)});
  std::vector<ghRelease> releases;
  if (auto err = executor_->ExecuteJSONSlice(ctx, releases, args)) return err;
  return convertAll(releases, &toRelease);
}

core::Result<models::Release> GitHubWrapper::GetRelease(const core::Context& ctx, const std::string& owner,
                                                        const std::string& repo, const std::string& tag) {
  ghRelease r;
  if (auto err = executor_->ExecuteJSON(
          ctx, r, {"release", "view", tag, "--repo", repoTarget(owner, repo), "--json", kReleaseViewFields})) {
    return err;
  }
  return toRelease(r);
}

core::Result<std::vector<models::Label>> GitHubWrapper::ListLabels(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo) {
  std::vector<ghLabel> labels;
  if (auto err = executor_->ExecuteJSONSlice(
          ctx, labels, {"label", "list", "--repo", repoTarget(owner, repo), "--json", kLabelFields})) {
    return err;
  }
  std::vector<models::Label> out;
  out.reserve(labels.size());
  for (const auto& l : labels) {
    models::Label label;
    label.Name = l.name;
    label.Color = l.color;
    label.Description = l.description;
    out.push_back(std::move(label));
  }
  return out;
}

core::Result<models::User> GitHubWrapper::GetCurrentUser(const core::Context& ctx) {
  ghUser u;
  if (auto err = executor_->ExecuteJSON(ctx, u, {"api", "user", "--jq", kUserQuery})) return err;
  models::User out;
  out.Login = u.login;
  out.Name = u.name;
  out.Email = u.email;
  out.AvatarURL = u.avatarURL;
  return out;
}

}  // namespace kov::cliwrapper
