/*
 * Turns GitLab REST v4 JSON objects into the shared models records that the GitLab services
 * return. Each public converter reads fields with the rest record readers, fills one record and
 * tags the top-level records with PlatformGitLab. The merge request, issue and note converters
 * reuse convertUser for embedded people, and the unnamed helpers check for absent or non-object
 * members before they convert. Pipeline and release data pass through convertPipelineStatus and
 * NonZeroTime. No converter makes a request; each only maps JSON that the services have already
 * fetched.
 */
#include "adapter/gitlab/convert.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "adapter/rest/record_readers.hpp"

namespace kov::adapter::gitlab {

using rest::Array;
using rest::Bool;
using rest::Int;
using rest::Member;
using rest::NonZeroTime;
using rest::Str;
using rest::Time;

// convertFullUser and convertNote start from this result and add fields on top, so a field added
// here reaches all three.
models::User convertUser(const Json& u) {
  models::User out;
  out.ID = Int(u, "id");
  out.Login = Str(u, "username");
  out.Name = Str(u, "name");
  out.AvatarURL = Str(u, "avatar_url");
  out.URL = Str(u, "web_url");
  return out;
}

models::User convertFullUser(const Json& u) {
  models::User out = convertUser(u);
  out.Email = Str(u, "email");
  out.IsAdmin = Bool(u, "is_admin");
  return out;
}

models::Milestone convertMilestone(const Json& m) {
  models::Milestone out;
  out.ID = Int(m, "id");
  // Number takes the project-scoped "iid", while ID takes the instance-wide "id".
  out.Number = Int(m, "iid");
  out.Title = Str(m, "title");
  out.Description = Str(m, "description");
  out.State = Str(m, "state");
  return out;
}

namespace {

// Shared by merge requests and issues to read their "assignees" array.
core::List<models::User> users(const Json& j, const char* key) {
  return rest::ListOf<models::User>(j, key, [](const Json& u) { return convertUser(u); });
}

// GitLab lists labels by name unless asked for details.
core::List<models::Label> labels(const Json& j) {
  return rest::ListOf<models::Label>(j, "labels", [](const Json& l) {
    models::Label label;
    // A plain string element is taken as the name itself, e.g. "bug"; an object such as
    // {"name":"bug"} gives its "name" field.
    label.Name = l.is_string() ? l.get<std::string>() : Str(l, "name");
    return label;
  });
}

core::Opt<models::Milestone> milestone(const Json& j) {
  const Json* m = Member(j, "milestone");
  // A missing key, null or any other non-object value yields no milestone instead of an empty
  // record.
  if (!m || !m->is_object()) return std::nullopt;
  return convertMilestone(*m);
}

models::User author(const Json& j) {
  const Json* a = Member(j, "author");
  // A missing or non-object author gives a default User rather than stopping the conversion.
  return a && a->is_object() ? convertUser(*a) : models::User{};
}

core::Duration seconds(const Json& j, const char* key) {
  const Json* m = Member(j, key);
  if (!m || !m->is_number()) return core::Duration();
  // The value is a count of seconds that may have a fraction; it is scaled by 1e9 and rounded to
  // the nearest integer, so 12.5 becomes 12500000000. A missing key, null or a string gives a
  // default Duration.
  return core::Duration(static_cast<std::int64_t>(std::llround(m->get<double>() * 1e9)));
}

}  // namespace

models::PullRequest convertMergeRequest(const Json& mr) {
  models::PullRequest out;
  out.ID = Int(mr, "id");
  // Only the iid uses a required reader; it is the number every merge-request path is built from.
  out.Number = rest::RequiredInt(mr, "iid");
  out.Title = Str(mr, "title");
  out.Body = Str(mr, "description");
  rest::ReadPullRequestState(mr, out);
  out.SourceBranch = Str(mr, "source_branch");
  out.TargetBranch = Str(mr, "target_branch");
  out.Author = author(mr);
  out.Assignees = users(mr, "assignees");
  out.Labels = labels(mr);
  out.Milestone = milestone(mr);
  // Either flag marks a draft, so a payload that carries only one of the two still counts.
  out.IsDraft = Bool(mr, "draft") || Bool(mr, "work_in_progress");
  // The detailed merge status is kept as GitLab's own string, e.g. "mergeable", with no mapping to
  // other platforms' values.
  out.MergeableState = Str(mr, "detailed_merge_status");
  out.URL = Str(mr, "web_url");
  out.CreatedAt = Time(mr, "created_at");
  out.UpdatedAt = Time(mr, "updated_at");
  out.Platform = models::PlatformGitLab;
  return out;
}

models::Issue convertIssue(const Json& i) {
  models::Issue out;
  out.ID = Int(i, "id");
  out.Number = rest::RequiredInt(i, "iid");
  out.Title = Str(i, "title");
  out.Body = Str(i, "description");
  rest::ReadIssueState(i, out);
  out.Author = author(i);
  out.Assignees = users(i, "assignees");
  out.Labels = labels(i);
  out.Milestone = milestone(i);
  out.URL = Str(i, "web_url");
  out.CreatedAt = Time(i, "created_at");
  out.UpdatedAt = Time(i, "updated_at");
  out.Platform = models::PlatformGitLab;
  return out;
}

models::Comment convertNote(const Json& n) {
  models::Comment out;
  out.ID = Int(n, "id");
  out.Body = Str(n, "body");
  // Unlike author(), no object check is made here; the author is converted whenever the key is
  // present.
  if (const Json* a = Member(n, "author")) {
    out.Author = convertUser(*a);
    out.Author.Email = Str(*a, "email");
  }
  out.CreatedAt = Time(n, "created_at");
  out.UpdatedAt = Time(n, "updated_at");
  out.IsSystem = Bool(n, "system");
  return out;
}

models::Repository convertProject(const Json& p) {
  models::Repository out;
  out.ID = Int(p, "id");
  out.Owner = Str(p, "path_with_namespace");
  out.Name = Str(p, "path");
  out.FullName = rest::RequiredStr(p, "path_with_namespace");
  out.Description = Str(p, "description");
  out.URL = Str(p, "web_url");
  out.CloneURL = Str(p, "http_url_to_repo");
  out.SSHURL = Str(p, "ssh_url_to_repo");
  out.DefaultBranch = Str(p, "default_branch");
  out.Stars = Int(p, "star_count");
  out.Forks = Int(p, "forks_count");
  out.OpenIssues = Int(p, "open_issues_count");
  // Any visibility other than exactly "public", for instance "internal" or "private", counts as
  // private.
  out.IsPrivate = Str(p, "visibility") != "public";
  // Only the presence of the key is tested, not its value.
  out.IsFork = Member(p, "forked_from_project") != nullptr;
  out.IsArchived = Bool(p, "archived");
  // Topics are read only when the key holds an array; otherwise the record keeps its default topic
  // list.
  if (const Json* t = Member(p, "topics"); t && t->is_array()) out.Topics = rest::Strings(p, "topics");
  out.CreatedAt = Time(p, "created_at");
  out.UpdatedAt = Time(p, "updated_at");
  out.Platform = models::PlatformGitLab;
  return out;
}

models::CIStatus convertPipelineStatus(const std::string& status) {
  // Comparisons are exact and case-sensitive, so "Failed" falls through to pending like any
  // unlisted value.
  if (status == "failed") return models::CIStatusFailure;
  if (status == "running") return models::CIStatusRunning;
  if (status == "skipped") return models::CIStatusSkipped;
  if (status == "success") return models::CIStatusSuccess;
  if (status == "canceled") return models::CIStatusCanceled;
  return models::CIStatusPending;
}

models::Pipeline convertPipelineInfo(const Json& p) {
  models::Pipeline out;
  out.ID = Int(p, "id");
  out.Status = convertPipelineStatus(Str(p, "status"));
  out.Ref = Str(p, "ref");
  out.SHA = Str(p, "sha");
  out.URL = Str(p, "web_url");
  out.Event = Str(p, "source");
  out.CreatedAt = Time(p, "created_at");
  out.FinishedAt = NonZeroTime(p, "updated_at");
  out.Platform = models::PlatformGitLab;
  return out;
}

models::Pipeline convertPipeline(const Json& p) {
  models::Pipeline out;
  out.ID = Int(p, "id");
  out.Name = Str(p, "name");
  out.Status = convertPipelineStatus(Str(p, "status"));
  out.Ref = Str(p, "ref");
  out.SHA = Str(p, "sha");
  out.URL = Str(p, "web_url");
  out.Event = Str(p, "source");
  // Only the detailed pipeline object supplies a name, duration and start time;
  // convertPipelineInfo leaves them at their defaults.
  out.Duration = seconds(p, "duration");
  out.CreatedAt = Time(p, "created_at");
  out.StartedAt = NonZeroTime(p, "started_at");
  out.FinishedAt = NonZeroTime(p, "finished_at");
  out.Platform = models::PlatformGitLab;
  return out;
}

models::Release convertRelease(const Json& r) {
  models::Release out;
  // GitLab versions that hide tag names from Guest members leave out
  // "tag_name" (the release is then named "Release-<id>"): such a release
  // is read by its name. One with neither is no release.
  rest::RequireEither(r, "tag_name", "name");
  out.TagName = Str(r, "tag_name");
  out.Name = Str(r, "name");
  out.Body = Str(r, "description");
  if (const Json* assets = Member(r, "assets")) {
    // Each entry of assets.links becomes one asset, in array order; a release with no "assets" key
    // has no assets.
    for (const auto& link : Array(*assets, "links")) {
      models::ReleaseAsset a;
      a.ID = Int(link, "id");
      a.Name = Str(link, "name");
      a.DownloadURL = Str(link, "url");
      out.Assets.push_back(a);
    }
  }
  // The release URL is the web page of its commit, not a release page, and stays empty when
  // "commit" is absent.
  if (const Json* commit = Member(r, "commit")) out.URL = Str(*commit, "web_url");
  out.CreatedAt = Time(r, "created_at");
  out.PublishedAt = NonZeroTime(r, "released_at");
  out.Platform = models::PlatformGitLab;
  return out;
}

models::Gist convertSnippet(const Json& s) {
  models::Gist out;
  // The numeric snippet id becomes text because Gist IDs are strings: id 42 becomes "42".
  out.ID = std::to_string(Int(s, "id"));
  out.Description = Str(s, "title");
  // Only "public" counts as public, so "internal" snippets are reported as not public.
  out.IsPublic = Str(s, "visibility") == "public";
  for (const auto& f : Array(s, "files")) {
    models::GistFile file;
    file.Filename = Str(f, "path");
    file.RawURL = Str(f, "raw_url");
    out.Files.push_back(file);
  }
  out.URL = Str(s, "web_url");
  out.CreatedAt = Time(s, "created_at");
  out.UpdatedAt = Time(s, "updated_at");
  out.Platform = models::PlatformGitLab;
  return out;
}

}  // namespace kov::adapter::gitlab
