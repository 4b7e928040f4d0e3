/*
 * Maps decoded GitHub REST objects onto the platform-neutral models records, reading each field
 * through the rest readers (Int, Str, Bool, Time, Member). Nested members such as users, labels,
 * milestones, head and base refs, and release assets go through the smaller converters. A single
 * pull request, issue or release conversion thus builds its whole record tree. Converters that
 * take a pointer accept a missing member (a null pointer or a non-object) and give an empty or
 * absent record. Pull requests, issues, repositories and releases are stamped PlatformGitHub;
 * ConvertGithubIssueListOptions goes the other way and builds a listing query from options.
 */
#include "adapter/github/convert.hpp"

#include <nlohmann/json.hpp>

#include "adapter/rest/record_readers.hpp"
#include "core/strings.hpp"

namespace kov::adapter::github {

using rest::Array;
using rest::Bool;
using rest::Int;
using rest::Member;
using rest::NonZeroTime;
using rest::Str;
using rest::Time;

models::User convertUser(const Json* user) {
  models::User u;
  // A null pointer or a non-object, such as a JSON null for a deleted account, gives the default
  // User.
  if (!user || !user->is_object()) return u;
  u.ID = Int(*user, "id");
  u.Login = Str(*user, "login");
  u.Name = Str(*user, "name");
  u.Email = Str(*user, "email");
  u.AvatarURL = Str(*user, "avatar_url");
  u.URL = Str(*user, "html_url");
  // IsAdmin comes from "site_admin".
  u.IsAdmin = Bool(*user, "site_admin");
  return u;
}

core::Opt<models::User> ConvertGithubUserToUser(const Json* user) {
  // Same checks as convertUser, but the missing case is told apart by returning nullopt instead of
  // an empty User.
  if (!user || !user->is_object()) return std::nullopt;
  return convertUser(user);
}

models::Label convertLabel(const Json& label) {
  models::Label l;
  // A bare string fills only Name; ID, Color and Description keep their defaults.
  if (label.is_string()) {
    l.Name = label.get<std::string>();
    return l;
  }
  l.ID = Int(label, "id");
  l.Name = Str(label, "name");
  l.Color = Str(label, "color");
  l.Description = Str(label, "description");
  return l;
}

core::Opt<models::Milestone> convertMilestone(const Json* milestone) {
  // Member gives a pointer, so a missing milestone arrives here as null and comes out absent.
  if (!milestone || !milestone->is_object()) return std::nullopt;
  const Json& m = *milestone;
  models::Milestone out;
  out.ID = Int(m, "id");
  out.Number = Int(m, "number");
  out.Title = Str(m, "title");
  out.Description = Str(m, "description");
  out.State = Str(m, "state");
  out.OpenIssues = Int(m, "open_issues");
  out.ClosedIssues = Int(m, "closed_issues");
  out.URL = Str(m, "html_url");
  return out;
}

namespace {

core::List<models::User> users(const Json& j, const char* key) {
  // A null element passes convertUser's object check and yields an empty User rather than failing.
  return rest::ListOf<models::User>(j, key, [](const Json& u) { return convertUser(&u); });
}

core::List<models::Label> labels(const Json& j) {
  // A null label yields an empty Label and is not handed to convertLabel.
  return rest::ListOf<models::Label>(j, "labels",
                                    [](const Json& l) { return l.is_null() ? models::Label{} : convertLabel(l); });
}

}  // namespace

models::PullRequest convertPullRequest(const Json& pr) {
  models::PullRequest out;
  out.ID = Int(pr, "id");
  // Number is read with RequiredInt, unlike the other fields, because every later call addresses
  // the pull request by it.
  out.Number = rest::RequiredInt(pr, "number");
  out.Title = Str(pr, "title");
  out.Body = Str(pr, "body");
  rest::ReadPullRequestState(pr, out);
  // A missing head or base leaves the branch empty.
  if (const Json* head = Member(pr, "head")) out.SourceBranch = Str(*head, "ref");
  if (const Json* base = Member(pr, "base")) out.TargetBranch = Str(*base, "ref");
  out.Author = convertUser(Member(pr, "user"));
  // Reviewers come only from "requested_reviewers".
  out.Reviewers = users(pr, "requested_reviewers");
  out.Labels = labels(pr);
  out.Milestone = convertMilestone(Member(pr, "milestone"));
  out.IsDraft = Bool(pr, "draft");
  out.Additions = Int(pr, "additions");
  out.Deletions = Int(pr, "deletions");
  out.ChangedFiles = Int(pr, "changed_files");
  out.CommitCount = Int(pr, "commits");
  out.URL = Str(pr, "html_url");
  out.CreatedAt = Time(pr, "created_at");
  out.UpdatedAt = Time(pr, "updated_at");
  out.Platform = models::PlatformGitHub;
  return out;
}

core::Opt<models::Issue> ConvertGithubIssueToIssue(const Json* issue) {
  if (!issue || !issue->is_object()) return std::nullopt;
  const Json& i = *issue;
  models::Issue out;
  out.ID = Int(i, "id");
  out.Number = rest::RequiredInt(i, "number");
  out.Title = Str(i, "title");
  out.Body = Str(i, "body");
  rest::ReadIssueState(i, out);
  out.Author = convertUser(Member(i, "user"));
  out.Assignees = users(i, "assignees");
  out.Labels = labels(i);
  out.Milestone = convertMilestone(Member(i, "milestone"));
  // Only the presence of "pull_request" is tested; its content is not read.
  out.IsPR = Member(i, "pull_request") != nullptr;
  out.URL = Str(i, "html_url");
  out.CreatedAt = Time(i, "created_at");
  out.UpdatedAt = Time(i, "updated_at");
  out.Platform = models::PlatformGitHub;
  return out;
}

models::Comment convertComment(const Json& c) {
  models::Comment out;
  out.ID = Int(c, "id");
  out.Body = Str(c, "body");
  out.Author = convertUser(Member(c, "user"));
  out.CreatedAt = Time(c, "created_at");
  out.UpdatedAt = Time(c, "updated_at");
  out.URL = Str(c, "html_url");
  // Comments read from the REST API are always marked as user comments.
  out.IsSystem = false;
  return out;
}

url::Values ConvertGithubIssueListOptions(const models::IssueListOptions* opts) {
  url::Values q;
  if (!opts) return q;
  // Option names are mapped to GitHub's: Author to "creator", SortDir to "direction", Limit to
  // "per_page".
  if (!opts->State.empty()) q.Set("state", opts->State.str());
  if (!opts->Author.empty()) q.Set("creator", opts->Author);
  if (!opts->Assignee.empty()) q.Set("assignee", opts->Assignee);
  // For example {"bug","ui"} becomes labels=bug,ui.
  if (!opts->Labels.empty()) q.Set("labels", core::Join(opts->Labels, ","));
  if (!opts->SortBy.empty()) q.Set("sort", opts->SortBy);
  if (!opts->SortDir.empty()) q.Set("direction", opts->SortDir);
  if (opts->Limit != 0) q.Set("per_page", std::to_string(opts->Limit));
  if (opts->Page != 0) q.Set("page", std::to_string(opts->Page));
  return q;
}

models::Repository convertRepository(const Json& r) {
  models::Repository out;
  rest::ReadRepositoryFields(r, out);
  out.Stars = Int(r, "stargazers_count");
  // Topics is set only when "topics" is an array, so it stays absent otherwise.
  if (const Json* t = Member(r, "topics"); t && t->is_array()) out.Topics = rest::Strings(r, "topics");
  // License keeps only the licence's name.
  if (const Json* l = Member(r, "license")) out.License = Str(*l, "name");
  out.Platform = models::PlatformGitHub;
  return out;
}

models::ReleaseAsset ConvertGithubReleaseAssetToReleaseAsset(const Json* asset) {
  models::ReleaseAsset a;
  // A null or non-object asset gives an empty record.
  if (!asset || !asset->is_object()) return a;
  a.ID = Int(*asset, "id");
  a.Name = Str(*asset, "name");
  a.Size = Int(*asset, "size");
  a.DownloadURL = Str(*asset, "browser_download_url");
  a.ContentType = Str(*asset, "content_type");
  a.DownloadCount = Int(*asset, "download_count");
  a.CreatedAt = Time(*asset, "created_at");
  return a;
}

models::Release ConvertGithubReleaseToRelease(const Json& r) {
  models::Release out;
  out.ID = Int(r, "id");
  // The tag name is read with RequiredStr.
  out.TagName = rest::RequiredStr(r, "tag_name");
  out.Name = Str(r, "name");
  out.Body = Str(r, "body");
  out.IsDraft = Bool(r, "draft");
  out.IsPrerelease = Bool(r, "prerelease");
  // Each asset element is passed by address, so a non-object entry becomes an empty asset instead
  // of being skipped.
  for (const auto& a : Array(r, "assets")) out.Assets.push_back(ConvertGithubReleaseAssetToReleaseAsset(&a));
  out.Author = convertUser(Member(r, "author"));
  out.URL = Str(r, "html_url");
  out.CreatedAt = Time(r, "created_at");
  // NonZeroTime leaves PublishedAt absent for a draft's null date.
  out.PublishedAt = NonZeroTime(r, "published_at");
  out.Platform = models::PlatformGitHub;
  return out;
}

}  // namespace kov::adapter::github
