/*
 * Maps Bitbucket JSON objects onto the shared model records. Each converter checks for an object
 * first and otherwise returns a default record, with Platform set where the record has one. Nested
 * fields are read through at, which gives a shared null for any missing member, so chains like
 * links.html.href can read through gaps. User, pipeline-without-build, step and SSH-key IDs come
 * from NumericID of the UUID, while pull requests, issues and comments take the API's numeric id.
 * Pipelines and steps share convertPipelineStatus.
 */
#include <nlohmann/json.hpp>

#include "adapter/bitbucket/convert.hpp"

#include "adapter/bitbucket/adapter.hpp"
#include "core/strings.hpp"

namespace kov::adapter::bitbucket {

using rest::Member;
using rest::Str;

namespace {

// One null value serves every missing lookup. at returns a reference to it, which stays valid
// because it lives at namespace scope.
const Json kNull;

// Member's null pointer becomes the null Json, so Str and further at calls can run on it.
const Json& at(const Json& j, std::string_view key) {
  const Json* m = Member(j, key);
  return m ? *m : kNull;
}

// links.<name>.href
std::string href(const Json& j, std::string_view name) { return Str(at(at(j, "links"), name), "href"); }

models::OptTime optTime(const Json& j, std::string_view key) {
  // An absent or empty string gives no time, where rest::Time would give the zero time.
  if (Str(j, key).empty()) return std::nullopt;
  return rest::Time(j, key);
}

}  // namespace

namespace {

// The user record with URL taken from links.<urlLink>.href.
models::User userWithLink(const Json& user, std::string_view urlLink) {
  models::User u;
  if (!user.is_object()) return u;
  u.ID = NumericID(Str(user, "uuid"));
  u.Login = Str(user, "nickname");
  u.Name = Str(user, "display_name");
  u.AvatarURL = href(user, "avatar");
  // Only the URL link differs between the two public converters: html for nested users, self for
  // the API's user answers.
  u.URL = href(user, urlLink);
  return u;
}

}  // namespace

models::User convertUser(const Json& user) { return userWithLink(user, "html"); }

models::User convertClientUser(const Json& user) { return userWithLink(user, "self"); }

models::PullRequest convertPullRequest(const Json& pr) {
  models::PullRequest p;
  p.Platform = models::PlatformBitbucket;
  if (!pr.is_object()) return p;
  // ID and Number both take the API's id.
  p.ID = p.Number = rest::RequiredInt(pr, "id");
  p.Title = Str(pr, "title");
  p.Body = Str(pr, "description");
  std::string state = Str(pr, "state");
  // Any other state leaves State unset.
  if (state == "OPEN") p.State = models::PRStateOpen;
  else if (state == "MERGED") p.State = models::PRStateMerged;
  else if (state == "DECLINED" || state == "SUPERSEDED") p.State = models::PRStateClosed;
  p.SourceBranch = Str(at(at(pr, "source"), "branch"), "name");
  p.TargetBranch = Str(at(at(pr, "destination"), "branch"), "name");
  if (const Json* a = Member(pr, "author")) p.Author = convertUser(*a);
  p.URL = href(pr, "html");
  p.CreatedAt = rest::Time(pr, "created_on");
  p.UpdatedAt = rest::Time(pr, "updated_on");
  // Merge and close times are read only for the matching state, so an open pull request keeps
  // neither.
  if (state == "MERGED") p.MergedAt = optTime(pr, "merged_on");
  if (state == "DECLINED" || state == "SUPERSEDED") p.ClosedAt = optTime(pr, "closed_on");
  auto reviewers = core::List<models::User>::Empty();
  // Each reviewer goes through convertUser, so its URL is the html link.
  for (const auto& r : rest::Array(pr, "reviewers")) reviewers.push_back(convertUser(r));
  p.Reviewers = reviewers;
  return p;
}

models::Issue convertIssue(const Json& issue) {
  models::Issue i;
  i.Platform = models::PlatformBitbucket;
  if (!issue.is_object()) return i;
  i.ID = i.Number = rest::RequiredInt(issue, "id");
  i.Title = Str(issue, "title");
  // The body is content.raw, the source text of the issue.
  i.Body = Str(at(issue, "content"), "raw");
  std::string state = Str(issue, "state");
  if (state == "new" || state == "open") {
    i.State = models::IssueStateOpen;
  } else if (state == "closed" || state == "invalid" || state == "wontfix" || state == "resolved" ||
             state == "duplicate") {
    i.State = models::IssueStateClosed;
  }
  if (const Json* r = Member(issue, "reporter")) i.Author = convertUser(*r);
  // One assignee, an object (older answers: a list of them).
  if (const Json* a = Member(issue, "assignee")) {
    if (a->is_object()) {
      i.Assignees = core::List<models::User>{convertUser(*a)};
    } else if (a->is_array() && !a->empty() && (*a)[0].is_object()) {
      i.Assignees = core::List<models::User>{convertUser((*a)[0])};
    }
  }
  i.URL = href(issue, "html");
  i.CreatedAt = rest::Time(issue, "created_on");
  i.UpdatedAt = rest::Time(issue, "updated_on");
  return i;
}

models::Comment convertComment(const Json& comment) {
  models::Comment c;
  if (!comment.is_object()) return c;
  c.ID = rest::Int(comment, "id");
  c.Body = Str(at(comment, "content"), "raw");
  if (const Json* u = Member(comment, "user")) c.Author = convertUser(*u);
  c.URL = href(comment, "html");
  c.CreatedAt = rest::Time(comment, "created_on");
  c.UpdatedAt = rest::Time(comment, "updated_on");
  return c;
}

models::Repository convertRepository(const Json& repo) {
  models::Repository r;
  r.Platform = models::PlatformBitbucket;
  if (!repo.is_object()) return r;
  const Json& owner = at(repo, "owner");
  // A team owner carries its username; a personal workspace's owner is a
  // user, named by the workspace.
  r.Owner = Str(owner, "username");
  // Owner order: owner.username, then workspace.slug, then owner.nickname. The first non-empty one
  // wins.
  if (r.Owner.empty()) r.Owner = Str(at(repo, "workspace"), "slug");
  if (r.Owner.empty()) r.Owner = Str(owner, "nickname");
  r.Name = Str(repo, "slug");
  r.FullName = rest::RequiredStr(repo, "full_name");
  r.Description = Str(repo, "description");
  r.URL = href(repo, "html");
  for (const auto& link : rest::Array(at(repo, "links"), "clone")) {
    // Clone links without a string name and href are skipped. Among the rest, "https" or an
    // unnamed link sets CloneURL and "ssh" sets SSHURL, with a later match overwriting an earlier
    // one.
    if (!link.is_object() || !at(link, "name").is_string() || !at(link, "href").is_string()) continue;
    std::string name = Str(link, "name");
    if (name == "https" || name.empty()) r.CloneURL = Str(link, "href");
    if (name == "ssh") r.SSHURL = Str(link, "href");
  }
  r.DefaultBranch = Str(at(repo, "mainbranch"), "name");
  r.Language = Str(repo, "language");
  r.IsPrivate = rest::Bool(repo, "is_private");
  // A present parent member marks a fork; its content is not read.
  r.IsFork = Member(repo, "parent") != nullptr;
  r.CreatedAt = rest::Time(repo, "created_on");
  r.UpdatedAt = rest::Time(repo, "updated_on");
  return r;
}

models::CIStatus convertPipelineStatus(const Json& state) {
  std::string name = Str(state, "name");
  if (name == "COMPLETED") {
    // For COMPLETED the result decides. For example, a result named STOPPED gives canceled.
    std::string result = Str(at(state, "result"), "name");
    if (result == "SUCCESSFUL") return models::CIStatusSuccess;
    if (result == "STOPPED") return models::CIStatusCanceled;
    if (result == "EXPIRED") return models::CIStatusSkipped;
    return models::CIStatusFailure;  // FAILED, ERROR, and any result unknown here
  }
  // Outside COMPLETED, HALTED and PAUSED read as canceled and a bare STOPPED as skipped. Any state
  // not listed, a missing one included, reads as pending.
  if (name == "FAILED") return models::CIStatusFailure;
  if (name == "HALTED" || name == "PAUSED") return models::CIStatusCanceled;
  if (name == "STOPPED") return models::CIStatusSkipped;
  if (name == "IN_PROGRESS") return models::CIStatusRunning;
  return models::CIStatusPending;
}

models::Pipeline convertPipeline(const Json& pipeline) {
  models::Pipeline p;
  p.Platform = models::PlatformBitbucket;
  if (!pipeline.is_object()) return p;
  std::int64_t build = rest::Int(pipeline, "build_number");
  // A build number of 0 or a missing one falls back to the UUID's number, the same value
  // ciService::find searches for.
  p.ID = build != 0 ? build : NumericID(Str(pipeline, "uuid"));
  // Name holds the UUID with its braces, which the CI service uses in per-pipeline paths.
  p.Name = Str(pipeline, "uuid");
  p.Status = convertPipelineStatus(at(pipeline, "state"));
  const Json& target = at(pipeline, "target");
  p.Ref = Str(target, "ref_name");
  p.SHA = Str(at(target, "commit"), "hash");
  p.URL = href(pipeline, "html");
  // The API links no web page of a pipeline; it is the repository's page of
  // that build.
  if (std::string repo = href(at(pipeline, "repository"), "html"); p.URL.empty() && !repo.empty() && build != 0) {
    p.URL = core::TrimRight(repo, "/") + "/pipelines/results/" + std::to_string(build);
  }
  p.Event = Str(at(pipeline, "trigger"), "name");
  // Zero or negative seconds leave Duration unset.
  if (std::int64_t secs = rest::Int(pipeline, "build_seconds_used"); secs > 0) p.Duration = core::Second * secs;
  p.CreatedAt = rest::Time(pipeline, "created_on");
  p.StartedAt = optTime(pipeline, "started_on");
  p.FinishedAt = optTime(pipeline, "completed_on");
  return p;
}

models::Job convertStep(const Json& step) {
  models::Job j;
  if (!step.is_object()) return j;
  j.ID = NumericID(Str(step, "uuid"));
  j.Name = Str(step, "name");
  j.Status = convertPipelineStatus(at(step, "state"));
  j.StartedAt = optTime(step, "started_on");
  j.FinishedAt = optTime(step, "completed_on");
  // Duration is set only when both times are present.
  if (j.StartedAt && j.FinishedAt) j.Duration = j.FinishedAt->Sub(*j.StartedAt);
  return j;
}

models::Gist convertSnippet(const Json& snippet) {
  models::Gist g;
  g.Platform = models::PlatformBitbucket;
  if (!snippet.is_object()) return g;
  const Json& id = at(snippet, "id");
  // The id may be a string or an integer. Any other type gives an empty ID.
  g.ID = id.is_string() ? id.get<std::string>() : id.is_number_integer() ? std::to_string(id.get<std::int64_t>()) : "";
  g.Description = Str(snippet, "title");
  g.IsPublic = !rest::Bool(snippet, "is_private");
  auto files = core::List<models::GistFile>::Empty();
  if (const Json* fs = Member(snippet, "files"); fs && fs->is_object()) {
    // Files form an object keyed by filename, and each RawURL is that file's links.self.href.
    for (const auto& [name, f] : fs->items()) {
      models::GistFile file;
      file.Filename = name;
      file.RawURL = href(f, "self");
      files.push_back(file);
    }
  }
  g.Files = files;
  const Json& owner = at(snippet, "owner");
  g.Author.Login = Str(owner, "nickname");
  // The author's login is the nickname, else the username.
  if (g.Author.Login.empty()) g.Author.Login = Str(owner, "username");
  g.Author.Name = Str(owner, "display_name");
  g.URL = href(snippet, "html");
  g.CreatedAt = rest::Time(snippet, "created_on");
  g.UpdatedAt = rest::Time(snippet, "updated_on");
  return g;
}

models::SSHKey convertSSHKey(const Json& key) {
  models::SSHKey k;
  if (!key.is_object()) return k;
  // No number is made up for a key whose answer names no UUID.
  if (std::string uuid = Str(key, "uuid"); !uuid.empty()) k.ID = NumericID(uuid);
  k.Title = Str(key, "label");
  k.Key = Str(key, "key");
  k.Fingerprint = Str(key, "fingerprint");
  k.CreatedAt = rest::Time(key, "created_on");
  k.LastUsedAt = optTime(key, "last_used");
  return k;
}

models::Organization convertWorkspace(const Json& workspace) {
  models::Organization o;
  if (!workspace.is_object()) return o;
  o.Name = Str(workspace, "slug");
  o.DisplayName = Str(workspace, "name");
  o.URL = href(workspace, "html");
  o.AvatarURL = href(workspace, "avatar");
  o.CreatedAt = rest::Time(workspace, "created_on");
  return o;
}

std::vector<std::string> issueStatesFor(const std::string& state) {
  // Each shared state maps to the Bitbucket states that convertIssue maps back to it.
  if (state == "open") return {"new", "open"};
  if (state == "closed") return {"resolved", "closed", "invalid", "duplicate", "wontfix"};
  return {};
}

}  // namespace kov::adapter::bitbucket
