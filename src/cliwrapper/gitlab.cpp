#include "cliwrapper/gitlab.hpp"

#include <string>

#include "cliwrapper/decode.hpp"
#include "core/gofmt.hpp"

namespace kov::cliwrapper {

namespace {

using decode::read;
using decode::readRecord;
using decode::readTime;
using decode::requireObject;

// The answers' records: only the fields read.

struct glAuthor {
  std::string username, name;
};
void from_json(const Json& j, glAuthor& v) {
  requireObject(j, "an author");
  read(j, "username", v.username);
  read(j, "name", v.name);
}

struct glMergeRequest {
  std::int64_t iid = 0;
  std::string title, state, description, sourceBranch, targetBranch, webURL;
  glAuthor author;
  core::Time createdAt, updatedAt;
};
void from_json(const Json& j, glMergeRequest& v) {
  requireObject(j, "a merge request");
  read(j, "iid", v.iid);
  read(j, "title", v.title);
  read(j, "state", v.state);
  readRecord(j, "author", v.author);
  read(j, "description", v.description);
  read(j, "source_branch", v.sourceBranch);
  read(j, "target_branch", v.targetBranch);
  read(j, "web_url", v.webURL);
  v.createdAt = readTime(j, "created_at");
  v.updatedAt = readTime(j, "updated_at");
}

struct glIssue {
  std::int64_t iid = 0;
  std::string title, state, description, webURL;
  glAuthor author;
  core::Time createdAt, updatedAt;
};
void from_json(const Json& j, glIssue& v) {
  requireObject(j, "an issue");
  read(j, "iid", v.iid);
  read(j, "title", v.title);
  read(j, "state", v.state);
  readRecord(j, "author", v.author);
  read(j, "description", v.description);
  read(j, "web_url", v.webURL);
  v.createdAt = readTime(j, "created_at");
  v.updatedAt = readTime(j, "updated_at");
}

struct glProject {
  std::string name, nameWithNamespace, description, visibility;
  std::int64_t starCount = 0, forksCount = 0;
  core::Time createdAt, lastActivityAt;
};
void from_json(const Json& j, glProject& v) {
  requireObject(j, "a project");
  read(j, "name", v.name);
  read(j, "name_with_namespace", v.nameWithNamespace);
  read(j, "description", v.description);
  read(j, "visibility", v.visibility);
  read(j, "star_count", v.starCount);
  read(j, "forks_count", v.forksCount);
  v.createdAt = readTime(j, "created_at");
  v.lastActivityAt = readTime(j, "last_activity_at");
}

struct glRelease {
  std::string tagName, name, description;
  glAuthor author;
  core::Time createdAt;
};
void from_json(const Json& j, glRelease& v) {
  requireObject(j, "a release");
  read(j, "tag_name", v.tagName);
  read(j, "name", v.name);
  read(j, "description", v.description);
  readRecord(j, "author", v.author);
  v.createdAt = readTime(j, "created_at");
}

struct glLabel {
  std::string name, color, description;
};
void from_json(const Json& j, glLabel& v) {
  requireObject(j, "a label");
  read(j, "name", v.name);
  read(j, "color", v.color);
  read(j, "description", v.description);
}

struct glUser {
  std::string username, name, email, avatarURL;
};
void from_json(const Json& j, glUser& v) {
  requireObject(j, "a user");
  read(j, "username", v.username);
  read(j, "name", v.name);
  read(j, "email", v.email);
  read(j, "avatar_url", v.avatarURL);
}

// The records. States are the records' lower-case values ("opened" reads
// "open"), so output looks the same whichever way a record came.

models::PullRequest toPullRequest(const glMergeRequest& m) {
  models::PullRequest out;
  out.Number = m.iid;
  out.Title = m.title;
  out.State = normalizePRState(m.state);
  out.Author.Login = m.author.username;
  out.Body = m.description;
  out.SourceBranch = m.sourceBranch;
  out.TargetBranch = m.targetBranch;
  out.URL = m.webURL;
  out.CreatedAt = m.createdAt;
  out.UpdatedAt = m.updatedAt;
  return out;
}

models::Issue toIssue(const glIssue& i) {
  models::Issue out;
  out.Number = i.iid;
  out.Title = i.title;
  out.State = normalizeIssueState(i.state);
  out.Author.Login = i.author.username;
  out.Body = i.description;
  out.URL = i.webURL;
  out.CreatedAt = i.createdAt;
  out.UpdatedAt = i.updatedAt;
  return out;
}

models::Repository toRepository(const glProject& p) {
  models::Repository out;
  out.Name = p.name;
  out.Description = p.description;
  out.IsPrivate = p.visibility == "private";
  out.Stars = p.starCount;
  out.Forks = p.forksCount;
  out.CreatedAt = p.createdAt;
  out.UpdatedAt = p.lastActivityAt;
  return out;
}

models::Release toRelease(const glRelease& r) {
  models::Release out;
  out.TagName = r.tagName;
  out.Name = r.name;
  out.Body = r.description;
  out.Author.Login = r.author.username;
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

void addPerPage(std::vector<std::string>& args, int limit) {
  if (limit > 0) args.insert(args.end(), {"--per-page", std::to_string(limit)});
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
  if (opts && !opts->State.empty()) args.insert(args.end(), {"--state", opts->State.str()});
  if (opts) addPerPage(args, opts->Limit);
  std::vector<glMergeRequest> mrs;
  if (auto err = executor_->ExecuteJSONSlice(ctx, mrs, args)) return err;
  auto out = convertAll(mrs, &toPullRequest);
  for (auto& pr : out) pr.Body.clear();  // a description is read from a single item's answer only
  return out;
}

core::Result<models::PullRequest> GitLabWrapper::GetPullRequest(const core::Context& ctx, const std::string& owner,
                                                                const std::string& repo, std::int64_t number) {
  glMergeRequest mr;
  if (auto err = executor_->ExecuteJSON(
          ctx, mr, {"mr", "view", std::to_string(number), "-R", repoTarget(owner, repo), "--output", "json"})) {
    return err;
  }
  return toPullRequest(mr);
}

core::Result<models::PullRequest> GitLabWrapper::CreatePullRequest(const core::Context& ctx, const std::string& owner,
                                                                   const std::string& repo,
                                                                   const models::PRCreateOptions* opts) {
  if (!opts) return core::NewError("MR create options are required");
  std::vector<std::string> args{"mr", "create", "-R", repoTarget(owner, repo)};
  if (!opts->Title.empty()) args.insert(args.end(), {"--title", opts->Title});
  if (!opts->Body.empty()) args.insert(args.end(), {"--description", opts->Body});
  if (!opts->SourceBranch.empty()) args.insert(args.end(), {"--source", opts->SourceBranch});
  if (!opts->TargetBranch.empty()) args.insert(args.end(), {"--target", opts->TargetBranch});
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

core::Result<std::vector<models::Issue>> GitLabWrapper::ListIssues(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo,
                                                                  const models::IssueListOptions* opts) {
  std::vector<std::string> args{"issue", "list", "-R", repoTarget(owner, repo), "--output", "json"};
  if (opts && !opts->State.empty()) args.insert(args.end(), {"--state", opts->State.str()});
  if (opts) addPerPage(args, opts->Limit);
  std::vector<glIssue> issues;
  if (auto err = executor_->ExecuteJSONSlice(ctx, issues, args)) return err;
  auto out = convertAll(issues, &toIssue);
  for (auto& i : out) i.Body.clear();  // a description is read from a single item's answer only
  return out;
}

core::Result<models::Issue> GitLabWrapper::GetIssue(const core::Context& ctx, const std::string& owner,
                                                    const std::string& repo, std::int64_t number) {
  glIssue issue;
  if (auto err = executor_->ExecuteJSON(
          ctx, issue, {"issue", "view", std::to_string(number), "-R", repoTarget(owner, repo), "--output", "json"})) {
    return err;
  }
  return toIssue(issue);
}

core::Result<models::Issue> GitLabWrapper::CreateIssue(const core::Context& ctx, const std::string& owner,
                                                       const std::string& repo,
                                                       const models::IssueCreateOptions* opts) {
  if (!opts) return core::NewError("issue create options are required");
  std::vector<std::string> args{"issue", "create", "-R", repoTarget(owner, repo)};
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

core::Result<std::vector<models::Repository>> GitLabWrapper::ListRepositories(const core::Context& ctx,
                                                                             const models::RepoListOptions* opts) {
  std::vector<std::string> args{"repo", "list", "--output", "json"};
  if (opts && !opts->Owner.empty()) args.insert(args.end(), {"--group", opts->Owner});
  if (opts) addPerPage(args, opts->Limit);
  std::vector<glProject> projects;
  if (auto err = executor_->ExecuteJSONSlice(ctx, projects, args)) return err;
  return convertAll(projects, &toRepository);
}

core::Result<models::Repository> GitLabWrapper::GetRepository(const core::Context& ctx, const std::string& owner,
                                                              const std::string& repo) {
  glProject p;
  if (auto err = executor_->ExecuteJSON(ctx, p, {"repo", "view", repoTarget(owner, repo), "--output", "json"})) {
    return err;
  }
  return toRepository(p);
}

core::Result<std::vector<models::Release>> GitLabWrapper::ListReleases(const core::Context& ctx,
                                                                      const std::string& owner,
                                                                      const std::string& repo,
                                                                      const models::ReleaseListOptions* opts) {
  std::vector<std::string> args{"release", "list", "-R", repoTarget(owner, repo), "--output", "json"};
  if (opts) addPerPage(args, opts->Limit);
  std::vector<glRelease> releases;
  if (auto err = executor_->ExecuteJSONSlice(ctx, releases, args)) return err;
  // The listing carries no notes; only a single release's answer does.
  auto out = convertAll(releases, &toRelease);
  for (auto& r : out) r.Body.clear();
  return out;
}

core::Result<models::Release> GitLabWrapper::GetRelease(const core::Context& ctx, const std::string& owner,
                                                        const std::string& repo, const std::string& tag) {
  glRelease r;
  if (auto err = executor_->ExecuteJSON(ctx, r, {"release", "get", tag, "-R", repoTarget(owner, repo), "--output",
                                                 "json"})) {
    return err;
  }
  return toRelease(r);
}

core::Result<std::vector<models::Label>> GitLabWrapper::ListLabels(const core::Context& ctx, const std::string& owner,
                                                                  const std::string& repo) {
  std::vector<glLabel> labels;
  if (auto err = executor_->ExecuteJSONSlice(
          ctx, labels, {"label", "list", "-R", repoTarget(owner, repo), "--output", "json"})) {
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

core::Result<models::User> GitLabWrapper::GetCurrentUser(const core::Context& ctx) {
  glUser u;
  if (auto err = executor_->ExecuteJSON(ctx, u, {"auth", "status", "--output", "json"})) return err;
  models::User out;
  out.Login = u.username;
  out.Name = u.name;
  out.Email = u.email;
  out.AvatarURL = u.avatarURL;
  return out;
}

}  // namespace kov::cliwrapper
