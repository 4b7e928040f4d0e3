#include "cliwrapper/gitea.hpp"

#include <string>

#include "cliwrapper/decode.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"

namespace kov::cliwrapper {

namespace {

using decode::read;
using decode::readRecord;
using decode::readTime;
using decode::requireObject;

// The answers' records: only the fields read.

struct teaUserRef {
  std::string username, fullName;
};
void from_json(const Json& j, teaUserRef& v) {
  requireObject(j, "a user");
  read(j, "username", v.username);
  read(j, "full_name", v.fullName);
}

struct teaBranchRef {
  std::string ref;
};
void from_json(const Json& j, teaBranchRef& v) {
  requireObject(j, "a branch");
  read(j, "ref", v.ref);
}

struct teaPullRequest {
  std::int64_t index = 0;
  std::string title, state, body, htmlURL;
  teaUserRef poster;
  teaBranchRef head, base;
  core::Time createdAt, updatedAt;
};
void from_json(const Json& j, teaPullRequest& v) {
  requireObject(j, "a pull request");
  read(j, "index", v.index);
  read(j, "title", v.title);
  read(j, "state", v.state);
  readRecord(j, "poster", v.poster);
  read(j, "body", v.body);
  readRecord(j, "head", v.head);
  readRecord(j, "base", v.base);
  read(j, "html_url", v.htmlURL);
  v.createdAt = readTime(j, "created_at");
  v.updatedAt = readTime(j, "updated_at");
}

struct teaIssue {
  std::int64_t index = 0;
  std::string title, state, body, htmlURL;
  teaUserRef poster;
  core::Time createdAt, updatedAt;
};
void from_json(const Json& j, teaIssue& v) {
  requireObject(j, "an issue");
  read(j, "index", v.index);
  read(j, "title", v.title);
  read(j, "state", v.state);
  readRecord(j, "poster", v.poster);
  read(j, "body", v.body);
  read(j, "html_url", v.htmlURL);
  v.createdAt = readTime(j, "created_at");
  v.updatedAt = readTime(j, "updated_at");
}

struct teaRepository {
  std::string name, fullName, description, language;
  bool isPrivate = false;
  std::int64_t starsCount = 0, forksCount = 0;
  core::Time createdAt, updatedAt;
};
void from_json(const Json& j, teaRepository& v) {
  requireObject(j, "a repository");
  read(j, "name", v.name);
  read(j, "full_name", v.fullName);
  read(j, "description", v.description);
  read(j, "private", v.isPrivate);
  read(j, "language", v.language);
  read(j, "stars_count", v.starsCount);
  read(j, "forks_count", v.forksCount);
  v.createdAt = readTime(j, "created_at");
  v.updatedAt = readTime(j, "updated_at");
}

struct teaRelease {
  std::string tagName, name, body;
  teaUserRef publisher;
  bool isPrerelease = false, isDraft = false;
  core::Time createdAt;
};
void from_json(const Json& j, teaRelease& v) {
  requireObject(j, "a release");
  read(j, "tag_name", v.tagName);
  read(j, "name", v.name);
  read(j, "body", v.body);
  readRecord(j, "publisher", v.publisher);
  read(j, "is_prerelease", v.isPrerelease);
  read(j, "is_draft", v.isDraft);
  v.createdAt = readTime(j, "created_at");
}

struct teaLabel {
  std::string name, color, description;
};
void from_json(const Json& j, teaLabel& v) {
  requireObject(j, "a label");
  read(j, "name", v.name);
  read(j, "color", v.color);
  read(j, "description", v.description);
}

struct teaUser {
  std::string login, username, fullName, email, avatarURL;
};
void from_json(const Json& j, teaUser& v) {
  requireObject(j, "a user");
  read(j, "login", v.login);
  read(j, "username", v.username);
  read(j, "full_name", v.fullName);
  read(j, "email", v.email);
  read(j, "avatar_url", v.avatarURL);
}

models::PullRequest toPullRequest(const teaPullRequest& p) {
  models::PullRequest out;
  out.Number = p.index;
  out.Title = p.title;
  out.State = normalizePRState(p.state);
  out.Author.Login = p.poster.username;
  out.Body = p.body;
  out.SourceBranch = p.head.ref;
  out.TargetBranch = p.base.ref;
  out.URL = p.htmlURL;
  out.CreatedAt = p.createdAt;
  out.UpdatedAt = p.updatedAt;
  return out;
}

models::Issue toIssue(const teaIssue& i) {
  models::Issue out;
  out.Number = i.index;
  out.Title = i.title;
  out.State = normalizeIssueState(i.state);
  out.Author.Login = i.poster.username;
  out.Body = i.body;
  out.URL = i.htmlURL;
  out.CreatedAt = i.createdAt;
  out.UpdatedAt = i.updatedAt;
  return out;
}

models::Repository toRepository(const teaRepository& r) {
  models::Repository out;
  out.Name = r.name;
  out.Description = r.description;
  out.IsPrivate = r.isPrivate;
  out.Language = r.language;
  out.Stars = r.starsCount;
  out.Forks = r.forksCount;
  out.CreatedAt = r.createdAt;
  out.UpdatedAt = r.updatedAt;
  return out;
}

models::Release toRelease(const teaRelease& r) {
  models::Release out;
  out.TagName = r.tagName;
  out.Name = r.name;
  out.Body = r.body;
  out.Author.Login = r.publisher.username;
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

void addLimit(std::vector<std::string>& args, int limit) {
  if (limit > 0) args.insert(args.end(), {"--limit", std::to_string(limit)});
}

std::string repoArg(const std::string& owner, const std::string& repo) { return core::Sprintf("%s/%s", owner, repo); }

}  // namespace

bool GiteaWrapper::IsAvailable() {
  if (!executor_->IsAvailable()) return false;
  auto version = executor_->GetVersion();
  return version && IsTeaVersionText(*version);
}

core::Result<std::vector<models::PullRequest>> GiteaWrapper::ListPullRequests(const core::Context& ctx,
                                                                             const std::string& owner,
                                                                             const std::string& repo,
                                                                             const models::PRListOptions* opts) {
  std::vector<std::string> args{"pulls", "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"};
  if (opts && !opts->State.empty()) args.insert(args.end(), {"--state", opts->State.str()});
  if (opts) addLimit(args, opts->Limit);
  std::vector<teaPullRequest> prs;
  if (auto err = executor_->ExecuteJSONSlice(ctx, prs, args)) return err;
  auto out = convertAll(prs, &toPullRequest);
  for (auto& pr : out) pr.Body.clear();  // the body is read from a single item's answer only
  return out;
}

core::Result<models::PullRequest> GiteaWrapper::GetPullRequest(const core::Context& ctx, const std::string& owner,
                                                               const std::string& repo, std::int64_t number) {
  teaPullRequest pr;
  if (auto err = executor_->ExecuteJSON(ctx, pr,
                                        {"pulls", std::to_string(number), "--login", login_, "--repo",
                                         repoArg(owner, repo), "--output", "json"})) {
    return err;
  }
  return toPullRequest(pr);
}

core::Result<models::PullRequest> GiteaWrapper::CreatePullRequest(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo,
                                                                  const models::PRCreateOptions* opts) {
  if (!opts) return core::NewError("PR create options are required");
  std::vector<std::string> args{"pulls", "create", "--login", login_, "--repo", repoArg(owner, repo)};
  if (!opts->Title.empty()) args.insert(args.end(), {"--title", opts->Title});
  if (!opts->Body.empty()) args.insert(args.end(), {"--description", opts->Body});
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

core::Result<std::vector<models::Issue>> GiteaWrapper::ListIssues(const core::Context& ctx, const std::string& owner,
                                                                 const std::string& repo,
                                                                 const models::IssueListOptions* opts) {
  std::vector<std::string> args{"issues", "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"};
  if (opts && !opts->State.empty()) args.insert(args.end(), {"--state", opts->State.str()});
  if (opts) addLimit(args, opts->Limit);
  std::vector<teaIssue> issues;
  if (auto err = executor_->ExecuteJSONSlice(ctx, issues, args)) return err;
  auto out = convertAll(issues, &toIssue);
  for (auto& i : out) i.Body.clear();  // the body is read from a single item's answer only
  return out;
}

core::Result<models::Issue> GiteaWrapper::GetIssue(const core::Context& ctx, const std::string& owner,
                                                   const std::string& repo, std::int64_t number) {
  teaIssue issue;
  if (auto err = executor_->ExecuteJSON(ctx, issue,
                                        {"issues", std::to_string(number), "--login", login_, "--repo",
                                         repoArg(owner, repo), "--output", "json"})) {
    return err;
  }
  return toIssue(issue);
}

core::Result<models::Issue> GiteaWrapper::CreateIssue(const core::Context& ctx, const std::string& owner,
                                                      const std::string& repo,
                                                      const models::IssueCreateOptions* opts) {
  if (!opts) return core::NewError("issue create options are required");
  std::vector<std::string> args{"issues", "create", "--login", login_, "--repo", repoArg(owner, repo)};
  if (!opts->Title.empty()) args.insert(args.end(), {"--title", opts->Title});
  if (!opts->Body.empty()) args.insert(args.end(), {"--description", opts->Body});
  auto out = executor_->Execute(ctx, args);
  if (!out) return out.err();
  models::Issue issue;
  issue.Title = opts->Title;
  issue.Body = opts->Body;
  issue.URL = parseCreatedURL(*out);
  issue.Number = numberFromCreatedURL(issue.URL);
  return issue;
}

core::Result<std::vector<models::Repository>> GiteaWrapper::ListRepositories(const core::Context& ctx,
                                                                            const models::RepoListOptions* opts) {
  std::vector<std::string> args{"repos", "--login", login_, "--output", "json"};
  if (opts && !opts->Owner.empty()) args.insert(args.end(), {"--owner", opts->Owner});
  if (opts) addLimit(args, opts->Limit);
  std::vector<teaRepository> repos;
  if (auto err = executor_->ExecuteJSONSlice(ctx, repos, args)) return err;
  return convertAll(repos, &toRepository);
}

core::Result<models::Repository> GiteaWrapper::GetRepository(const core::Context& ctx, const std::string& owner,
                                                             const std::string& repo) {
  teaRepository r;
  if (auto err = executor_->ExecuteJSON(ctx, r, {"repo", repoArg(owner, repo), "--login", login_, "--output", "json"})) {
    return err;
  }
  return toRepository(r);
}

core::Result<std::vector<models::Release>> GiteaWrapper::ListReleases(const core::Context& ctx,
                                                                     const std::string& owner,
                                                                     const std::string& repo,
                                                                     const models::ReleaseListOptions* opts) {
  std::vector<std::string> args{"releases", "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"};
  if (opts) addLimit(args, opts->Limit);
  std::vector<teaRelease> releases;
  if (auto err = executor_->ExecuteJSONSlice(ctx, releases, args)) return err;
  auto out = convertAll(releases, &toRelease);
  for (auto& r : out) r.Body.clear();  // the notes are read from a single release's answer only
  return out;
}

core::Result<models::Release> GiteaWrapper::GetRelease(const core::Context& ctx, const std::string& owner,
                                                       const std::string& repo, const std::string& tag) {
  teaRelease r;
  if (auto err = executor_->ExecuteJSON(
          ctx, r, {"release", tag, "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"})) {
    return err;
  }
  return toRelease(r);
}

core::Result<std::vector<models::Label>> GiteaWrapper::ListLabels(const core::Context& ctx, const std::string& owner,
                                                                 const std::string& repo) {
  std::vector<teaLabel> labels;
  if (auto err = executor_->ExecuteJSONSlice(
          ctx, labels, {"labels", "--login", login_, "--repo", repoArg(owner, repo), "--output", "json"})) {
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

core::Result<models::User> GiteaWrapper::GetCurrentUser(const core::Context& ctx) {
  teaUser u;
  if (auto err = executor_->ExecuteJSON(ctx, u, {"user", "--login", login_, "--output", "json"})) return err;
  models::User out;
  out.Login = u.login;
  out.Name = u.fullName;
  out.Email = u.email;
  out.AvatarURL = u.avatarURL;
  return out;
}

}  // namespace kov::cliwrapper
