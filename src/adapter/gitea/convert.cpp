/*
 * Turns Gitea and Forgejo JSON records into the application's models using the rest record
 * readers. The converters that take a Flavour set Platform through kindOf and apply the Forgejo
 * differences: a milestone number equal to its id, merging judged by "merged_at", and branch names
 * from "label" instead of "ref". commitStatusOf and runStatusOf map the server's status words to
 * CIStatus values. convertCommitStatus and convertActionRun use them to build pipelines.
 */
#include "adapter/gitea/convert.hpp"

#include <nlohmann/json.hpp>

#include "adapter/rest/record_readers.hpp"

namespace kov::adapter::gitea {

using rest::Array;
using rest::Bool;
using rest::Int;
using rest::Member;
using rest::NonZeroTime;
using rest::Str;
using rest::Strings;
using rest::Time;

models::PlatformType kindOf(Flavour f) {
  return f == Flavour::Forgejo ? models::PlatformForgejo : models::PlatformGitea;
}

// A value that is not an object gives an empty User instead of failing. A null author therefore
// reads the same as a missing one, which userAt handles.
models::User convertUser(const Json& u) {
  models::User out;
  if (!u.is_object()) return out;
  out.ID = Int(u, "id");
  out.Login = Str(u, "login");
  out.Name = Str(u, "full_name");
  out.Email = Str(u, "email");
  out.AvatarURL = Str(u, "avatar_url");
  out.URL = Str(u, "html_url");
  out.IsAdmin = Bool(u, "is_admin");
  return out;
}

namespace {

models::User userAt(const Json& j, const char* key) {
  const Json* u = Member(j, key);
  return u ? convertUser(*u) : models::User{};
}

core::List<models::User> usersAt(const Json& j, const char* key) {
  return rest::ListOf<models::User>(j, key, convertUser);
}

core::List<models::Label> labelsAt(const Json& j) { return rest::ListOf<models::Label>(j, "labels", convertLabel); }

// A missing or non-object milestone is "none". Forgejo also copies the id into Number, while Gitea
// leaves Number at its default.
core::Opt<models::Milestone> milestoneAt(const Json& j, Flavour f) {
  const Json* m = Member(j, "milestone");
  if (!m || !m->is_object()) return std::nullopt;
  models::Milestone out;
  out.ID = Int(*m, "id");
  if (f == Flavour::Forgejo) out.Number = out.ID;
  out.Title = Str(*m, "title");
  out.Description = Str(*m, "description");
  out.State = Str(*m, "state");
  out.OpenIssues = Int(*m, "open_issues");
  out.ClosedIssues = Int(*m, "closed_issues");
  out.DueDate = NonZeroTime(*m, "due_on");
  return out;
}

// A missing "head" or "base" member gives an empty branch name.
std::string branchOf(const Json& pr, const char* side, Flavour f) {
  const Json* b = Member(pr, side);
  if (!b) return "";
  return Str(*b, f == Flavour::Forgejo ? "label" : "ref");
}

}  // namespace

models::Label convertLabel(const Json& l) {
  models::Label out;
  out.ID = Int(l, "id");
  out.Name = Str(l, "name");
  out.Color = Str(l, "color");
  out.Description = Str(l, "description");
  return out;
}

models::Issue convertIssue(const Json& i, Flavour f) {
  models::Issue out;
  out.ID = Int(i, "id");
  out.Number = rest::RequiredInt(i, "number");
  out.Title = Str(i, "title");
  out.Body = Str(i, "body");
  rest::ReadIssueState(i, out);
  out.Author = userAt(i, "user");
  out.Assignees = usersAt(i, "assignees");
  out.Labels = labelsAt(i);
  out.Milestone = milestoneAt(i, f);
  out.URL = Str(i, "html_url");
  out.CreatedAt = Time(i, "created_at");
  out.UpdatedAt = Time(i, "updated_at");
  out.Platform = kindOf(f);
  return out;
}

models::PullRequest convertPullRequest(const Json& pr, Flavour f) {
  models::PullRequest out;
  out.ID = Int(pr, "id");
  out.Number = rest::RequiredInt(pr, "number");
  out.Title = Str(pr, "title");
  out.Body = Str(pr, "body");
  // Forgejo counts a pull request as merged when "merged_at" holds a non-zero time; Gitea reads
  // the "merged" boolean. Merged is tested first, so a merged pull request is reported as merged
  // whatever its "state" says.
  bool merged = f == Flavour::Forgejo ? NonZeroTime(pr, "merged_at").has_value() : Bool(pr, "merged");
  if (merged) {
    out.State = models::PRStateMerged;
    out.MergedAt = NonZeroTime(pr, "merged_at");
  } else if (Str(pr, "state") == "closed") {
    out.State = models::PRStateClosed;
    out.ClosedAt = NonZeroTime(pr, "closed_at");
  } else {
    out.State = models::PRStateOpen;
  }
  out.SourceBranch = branchOf(pr, "head", f);
  out.TargetBranch = branchOf(pr, "base", f);
  out.Author = userAt(pr, "user");
  out.Reviewers = usersAt(pr, "requested_reviewers");
  out.Labels = labelsAt(pr);
  out.Milestone = milestoneAt(pr, f);
  out.IsDraft = Bool(pr, "draft");
  out.Additions = Int(pr, "additions");
  out.Deletions = Int(pr, "deletions");
  out.ChangedFiles = Int(pr, "changed_files");
  out.URL = Str(pr, "html_url");
  out.CreatedAt = Time(pr, "created_at");
  out.UpdatedAt = Time(pr, "updated_at");
  out.Platform = kindOf(f);
  return out;
}

models::Comment convertComment(const Json& c) {
  models::Comment out;
  out.ID = Int(c, "id");
  out.Body = Str(c, "body");
  out.Author = userAt(c, "user");
  out.CreatedAt = Time(c, "created_at");
  out.UpdatedAt = Time(c, "updated_at");
  out.URL = Str(c, "html_url");
  return out;
}

models::Repository convertRepository(const Json& r, Flavour f) {
  models::Repository out;
  rest::ReadRepositoryFields(r, out);
  out.Stars = Int(r, "stars_count");
  out.IsMirror = Bool(r, "mirror");
  // Topics becomes an explicitly empty list only when the member exists. This keeps "no topics"
  // apart from "topics not given", which leaves the default.
  if (Member(r, "topics")) {
    out.Topics = core::List<std::string>::Empty();
    for (auto& t : Strings(r, "topics")) out.Topics.push_back(t);
  }
  // Only the first entry of "licenses" is kept.
  if (auto licenses = Strings(r, "licenses"); !licenses.empty()) out.License = licenses.front();
  out.Platform = kindOf(f);
  return out;
}

models::Organization convertOrganization(const Json& o) {
  models::Organization out;
  out.ID = Int(o, "id");
  out.Name = Str(o, "username");
  out.DisplayName = Str(o, "full_name");
  out.Description = Str(o, "description");
  out.AvatarURL = Str(o, "avatar_url");
  // The API gives neither count.
  out.MemberCount = -1;
  out.RepoCount = -1;
  return out;
}

models::SSHKey convertSSHKey(const Json& k) {
  models::SSHKey out;
  out.ID = Int(k, "id");
  out.Title = Str(k, "title");
  out.Key = Str(k, "key");
  out.Fingerprint = Str(k, "fingerprint");
  out.CreatedAt = Time(k, "created_at");
  out.IsReadOnly = Bool(k, "read_only");
  return out;
}

models::RepoMirror convertPushMirror(const Json& m, Flavour f) {
  models::RepoMirror out;
  out.Direction = "push";
  out.Platform = kindOf(f);
  // For a value that is not an object, the mirror keeps only its direction and platform.
  if (!m.is_object()) return out;
  out.RemoteName = Str(m, "remote_name");
  out.RemoteAddress = Str(m, "remote_address");
  out.RepoName = Str(m, "repo_name");
  out.Interval = Str(m, "interval");
  out.SyncOnCommit = Bool(m, "sync_on_commit");
  out.LastError = Str(m, "last_error");
  out.LastUpdate = Str(m, "last_update");
  out.Created = Str(m, "created");
  return out;
}

models::Release convertRelease(const Json& r, Flavour f) {
  models::Release out;
  out.ID = Int(r, "id");
  out.TagName = rest::RequiredStr(r, "tag_name");
  out.Name = Str(r, "name");
  out.Body = Str(r, "body");
  out.IsDraft = Bool(r, "draft");
  out.IsPrerelease = Bool(r, "prerelease");
  // Assets is an explicitly empty list even when the record has no "assets" member.
  out.Assets = core::List<models::ReleaseAsset>::Empty();
  for (const auto& a : Array(r, "assets")) {
    models::ReleaseAsset asset;
    asset.ID = Int(a, "id");
    asset.Name = Str(a, "name");
    asset.Size = Int(a, "size");
    asset.DownloadURL = Str(a, "browser_download_url");
    asset.DownloadCount = Int(a, "download_count");
    asset.CreatedAt = Time(a, "created_at");
    out.Assets.push_back(asset);
  }
  out.Author = userAt(r, "author");
  out.URL = Str(r, "html_url");
  out.CreatedAt = Time(r, "created_at");
  out.PublishedAt = Time(r, "published_at");
  out.Platform = kindOf(f);
  return out;
}

// "warning" counts as a failure. Any other word, including an empty one, reads as pending.
models::CIStatus commitStatusOf(const std::string& s) {
  if (s == "success") return models::CIStatusSuccess;
  if (s == "error" || s == "failure" || s == "warning") return models::CIStatusFailure;
  return models::CIStatusPending;
}

// A known conclusion wins over the status. Conclusion "success" with status "running" is Success,
// while an empty conclusion with "in_progress" is Running. An unknown conclusion with an unknown
// status is Pending.
models::CIStatus runStatusOf(const std::string& conclusion, const std::string& status) {
  if (conclusion == "failure") return models::CIStatusFailure;
  if (conclusion == "skipped") return models::CIStatusSkipped;
  if (conclusion == "success") return models::CIStatusSuccess;
  if (conclusion == "cancelled") return models::CIStatusCanceled;
  if (status == "running" || status == "in_progress") return models::CIStatusRunning;
  if (status == "success") return models::CIStatusSuccess;
  if (status == "failure") return models::CIStatusFailure;
  return models::CIStatusPending;
}

models::Pipeline convertCommitStatus(const Json& s, const std::string& ref, Flavour f) {
  models::Pipeline out;
  out.ID = Int(s, "id");
  out.Name = Str(s, "context");
  // Gitea names the field "status"; the description also knows "state".
  out.Status = commitStatusOf(Member(s, "status") ? Str(s, "status") : Str(s, "state"));
  out.Ref = ref;
  out.URL = Str(s, "target_url");
  out.CreatedAt = Time(s, "created_at");
  out.Platform = kindOf(f);
  return out;
}

models::Pipeline convertActionRun(const Json& r, Flavour f) {
  models::Pipeline out;
  out.ID = Int(r, "id");
  out.Name = Str(r, "display_title");
  out.Status = runStatusOf(Str(r, "conclusion"), Str(r, "status"));
  out.Ref = Str(r, "head_branch");
  out.SHA = Str(r, "head_sha");
  out.URL = Str(r, "html_url");
  out.Event = Str(r, "event");
  // CreatedAt is the start time. Duration is set only when both times are non-zero: a start at
  // 10:00:00 and a completion at 10:02:30 give 2m30s.
  out.CreatedAt = Time(r, "started_at");
  auto started = NonZeroTime(r, "started_at");
  auto completed = NonZeroTime(r, "completed_at");
  if (started && completed) out.Duration = completed->Sub(*started);
  out.Platform = kindOf(f);
  return out;
}

}  // namespace kov::adapter::gitea
