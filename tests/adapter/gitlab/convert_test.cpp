// GitLab answers to the shared records.
#include <gtest/gtest.h>

#include "adapter/gitlab/convert.hpp"

namespace kov::adapter::gitlab {
namespace {

// Short helper so that each case can write its JSON as a string.
Json parse(const std::string& s) { return Json::parse(s); }

// Renders an optional time as RFC 3339, or as absent when it is empty, so one string compare
// covers both presence and value.
std::string rfc(const std::optional<core::Time>& t) { return t ? t->FormatRFC3339() : "absent"; }

TEST(GitLabConvert, MergeRequestStates) {
  struct Case {
    std::string fields;
    models::PRState want;
    std::string wantMerged, wantClosed;
  };
  // A non-null merged_at makes a request merged even when state says opened, while a merged state
  // with a null merged_at stays open. locked counts as open, a zero-time merged_at counts as
  // absent, and fractional seconds are dropped from the output.
  const Case cases[] = {
      {R"("state":"opened")", models::PRStateOpen, "absent", "absent"},
      {R"("state":"locked")", models::PRStateOpen, "absent", "absent"},
      {R"("state":"merged","merged_at":null)", models::PRStateOpen, "absent", "absent"},
      {R"("state":"merged","merged_at":"2024-03-01T10:00:00.000Z")", models::PRStateMerged, "2024-03-01T10:00:00Z",
       "absent"},
      {R"("state":"opened","merged_at":"2024-03-01T10:00:00Z")", models::PRStateMerged, "2024-03-01T10:00:00Z",
       "absent"},
      {R"("state":"closed","closed_at":"2024-03-02T10:00:00Z")", models::PRStateClosed, "absent",
       "2024-03-02T10:00:00Z"},
      {R"("state":"closed","closed_at":null)", models::PRStateClosed, "absent", "absent"},
      {R"("state":"closed","merged_at":"0001-01-01T00:00:00Z")", models::PRStateClosed, "absent", "absent"},
  };
  for (const auto& c : cases) {
    // Each case wraps its fields in braces, so any absent key exercises the converter's defaults.
    auto pr = convertMergeRequest(parse("{" + c.fields + "}"));
    EXPECT_EQ(pr.State, c.want) << c.fields;
    EXPECT_EQ(rfc(pr.MergedAt), c.wantMerged) << c.fields;
    EXPECT_EQ(rfc(pr.ClosedAt), c.wantClosed) << c.fields;
  }
}

TEST(GitLabConvert, MergeRequestFields) {
  // A full merge request. The author carries an email, which the conversion must drop.
  auto pr = convertMergeRequest(parse(R"({
    "id": 84, "iid": 3, "title": "Draft: fix", "description": "desc", "state": "opened",
    "source_branch": "fix", "target_branch": "main",
    "author": {"id": 1, "username": "root", "name": "Administrator", "avatar_url": "https://a/1", "web_url": "https://gl/root", "email": "x@y"},
    "assignees": [{"id": 2, "username": "jdoe", "name": "Jane"}],
    "reviewers": [{"id": 3, "username": "rev"}],
    "labels": ["bug", "ui"],
    "milestone": {"id": 12, "iid": 2, "title": "v1", "description": "first", "state": "active", "due_date": "2030-01-01", "web_url": "https://gl/m/2"},
    "draft": false, "work_in_progress": true, "detailed_merge_status": "draft_status",
    "web_url": "https://gl/group/repo/-/merge_requests/3",
    "created_at": "2024-01-01T00:01:00.000Z", "updated_at": "2024-01-02T00:00:00.000+01:00"})"));
  EXPECT_EQ(pr.ID, 84);
  EXPECT_EQ(pr.Number, 3);
  EXPECT_EQ(pr.Title, "Draft: fix");
  EXPECT_EQ(pr.Body, "desc");
  EXPECT_EQ(pr.SourceBranch, "fix");
  EXPECT_EQ(pr.TargetBranch, "main");
  EXPECT_EQ(pr.Author.Login, "root");
  EXPECT_EQ(pr.Author.URL, "https://gl/root");
  EXPECT_EQ(pr.Author.Email, "") << "an embedded user has no e-mail address";
  ASSERT_EQ(pr.Assignees.size(), 1u);
  EXPECT_EQ(pr.Assignees[0].ID, 2);
  // Reviewers stay nil even though the payload lists one.
  EXPECT_TRUE(pr.Reviewers.IsNil());
  ASSERT_EQ(pr.Labels.size(), 2u);
  // Labels arrive as bare strings, so each Label carries only its Name.
  EXPECT_EQ(pr.Labels[1], (models::Label{.Name = "ui"}));
  ASSERT_TRUE(pr.Milestone);
  // The milestone keeps id, iid as Number, title, description and state; every other field stays
  // at its default.
  EXPECT_EQ(*pr.Milestone, (models::Milestone{.ID = 12, .Number = 2, .Title = "v1", .Description = "first", .State = "active"}));
  // IsDraft is true although draft is false, because work_in_progress is true.
  EXPECT_TRUE(pr.IsDraft);
  EXPECT_EQ(pr.MergeableState, "draft_status");
  // Line, file and commit counts are not in this payload and stay zero.
  EXPECT_EQ(pr.Additions + pr.Deletions + pr.ChangedFiles + pr.CommitCount, 0);
  EXPECT_EQ(pr.URL, "https://gl/group/repo/-/merge_requests/3");
  // Times keep their zone offset, and fractional seconds are dropped.
  EXPECT_EQ(pr.CreatedAt.FormatRFC3339(), "2024-01-01T00:01:00Z");
  EXPECT_EQ(pr.UpdatedAt.FormatRFC3339(), "2024-01-02T00:00:00+01:00");
  EXPECT_EQ(pr.Platform, models::PlatformGitLab);

  // Empty assignee and label arrays give nil lists, not empty ones, and a missing author gives a
  // zero User.
  auto bare = convertMergeRequest(parse(R"({"iid": 1, "assignees": [], "labels": []})"));
  EXPECT_TRUE(bare.CreatedAt.IsZero());
  EXPECT_EQ(bare.Author, models::User{});
  EXPECT_TRUE(bare.Assignees.IsNil());
  EXPECT_TRUE(bare.Labels.IsNil());
  EXPECT_FALSE(bare.Milestone);
}

TEST(GitLabConvert, Issue) {
  auto i = convertIssue(parse(R"({"id": 5, "iid": 2, "title": "t", "description": "d", "state": "closed",
    "closed_at": "2024-05-01T00:00:00Z", "author": {"id": 1, "username": "root"}, "labels": ["x"],
    "assignees": [{"id": 1, "username": "root"}], "milestone": null, "web_url": "https://gl/i/2",
    "user_notes_count": 4, "created_at": "2024-04-01T00:00:00Z"})"));
  EXPECT_EQ(i.ID, 5);
  EXPECT_EQ(i.Number, 2);
  EXPECT_EQ(i.State, models::IssueStateClosed);
  EXPECT_EQ(rfc(i.ClosedAt), "2024-05-01T00:00:00Z");
  EXPECT_EQ(i.Author.Login, "root");
  EXPECT_EQ(i.Labels[0].Name, "x");
  EXPECT_FALSE(i.Milestone);
  // user_notes_count is 4, yet CommentCount stays 0.
  EXPECT_EQ(i.CommentCount, 0);
  EXPECT_FALSE(i.IsPR);
  EXPECT_EQ(i.URL, "https://gl/i/2");
  EXPECT_EQ(i.Platform, models::PlatformGitLab);
  // closed_at is ignored when the state is opened.
  auto open = convertIssue(parse(R"({"state": "opened", "closed_at": "2024-05-01T00:00:00Z"})"));
  EXPECT_EQ(open.State, models::IssueStateOpen);
  EXPECT_FALSE(open.ClosedAt);
}

TEST(GitLabConvert, NoteKeepsTheAuthorsEmail) {
  auto c = convertNote(parse(R"({"id": 302, "body": "closed", "system": true,
    "author": {"id": 1, "username": "pipin", "email": "admin@example.com", "name": "Pip", "avatar_url": "a", "web_url": "w"},
    "created_at": "2013-10-02T09:22:45Z", "noteable_type": "Issue"})"));
  EXPECT_EQ(c.ID, 302);
  EXPECT_EQ(c.Body, "closed");
  EXPECT_TRUE(c.IsSystem);
  // Unlike a user embedded in a merge request, a note's author keeps the email.
  EXPECT_EQ(c.Author, (models::User{.ID = 1, .Login = "pipin", .Name = "Pip", .Email = "admin@example.com", .AvatarURL = "a", .URL = "w"}));
  EXPECT_EQ(c.CreatedAt.FormatRFC3339(), "2013-10-02T09:22:45Z");
  // A note without updated_at gets a zero time, and URL stays empty.
  EXPECT_TRUE(c.UpdatedAt.IsZero());
  EXPECT_EQ(c.URL, "");
}

TEST(GitLabConvert, FullUser) {
  auto u = convertFullUser(parse(R"({"id": 1, "username": "john_smith", "name": "John Smith", "email": "john@example.com",
    "avatar_url": "http://localhost:3000/uploads/user/avatar/1/cd8.jpeg", "web_url": "http://localhost:3000/john_smith", "is_admin": true})"));
  EXPECT_EQ(u, (models::User{.ID = 1, .Login = "john_smith", .Name = "John Smith", .Email = "john@example.com",
                             .AvatarURL = "http://localhost:3000/uploads/user/avatar/1/cd8.jpeg",
                             .URL = "http://localhost:3000/john_smith", .IsAdmin = true}));
  // convertUser drops the email that convertFullUser keeps.
  EXPECT_EQ(convertUser(parse(R"({"id": 1, "email": "john@example.com", "is_admin": true})")).Email, "");
}

TEST(GitLabConvert, Project) {
  auto r = convertProject(parse(R"({"id": 3, "description": "d", "name": "Diaspora Client", "path": "diaspora-client",
    "path_with_namespace": "diaspora/diaspora-client", "default_branch": "main", "visibility": "internal",
    "ssh_url_to_repo": "git@example.com:diaspora/diaspora-client.git", "http_url_to_repo": "https://example.com/diaspora/diaspora-client.git",
    "web_url": "https://example.com/diaspora/diaspora-client", "topics": ["example", "disapora client"],
    "star_count": 4, "forks_count": 2, "open_issues_count": 1, "archived": true,
    "forked_from_project": {"id": 1}, "created_at": "2013-09-30T13:46:02Z", "updated_at": "2013-09-30T13:46:02Z"})"));
  EXPECT_EQ(r.ID, 3);
  // Owner takes the whole path_with_namespace, and Name takes path rather than the display name.
  EXPECT_EQ(r.Owner, "diaspora/diaspora-client");
  EXPECT_EQ(r.Name, "diaspora-client");
  EXPECT_EQ(r.FullName, "diaspora/diaspora-client");
  // CloneURL comes from the HTTP repository URL, and SSHURL from the SSH one.
  EXPECT_EQ(r.CloneURL, "https://example.com/diaspora/diaspora-client.git");
  EXPECT_EQ(r.SSHURL, "git@example.com:diaspora/diaspora-client.git");
  EXPECT_EQ(r.DefaultBranch, "main");
  EXPECT_EQ(r.Stars, 4);
  EXPECT_EQ(r.Forks, 2);
  EXPECT_EQ(r.OpenIssues, 1);
  EXPECT_TRUE(r.IsPrivate) << "internal counts as private";
  // A forked_from_project object marks a fork, but Parent stays empty.
  EXPECT_TRUE(r.IsFork);
  EXPECT_TRUE(r.IsArchived);
  EXPECT_FALSE(r.IsMirror);
  EXPECT_EQ(r.Topics, (core::List<std::string>{"example", "disapora client"}));
  EXPECT_FALSE(r.Parent);
  EXPECT_EQ(r.Platform, models::PlatformGitLab);
  // Of the three visibilities checked, only public leaves IsPrivate false.
  EXPECT_FALSE(convertProject(parse(R"({"visibility": "public"})")).IsPrivate);
  EXPECT_TRUE(convertProject(parse(R"({"visibility": "private"})")).IsPrivate);
}

TEST(GitLabConvert, Pipelines) {
  // Waiting states such as manual, created, scheduled and preparing all map to pending, and failed
  // maps to failure.
  const std::pair<const char*, models::CIStatus> statuses[] = {
      {"failed", models::CIStatusFailure},   {"pending", models::CIStatusPending},   {"running", models::CIStatusRunning},
      {"skipped", models::CIStatusSkipped},  {"success", models::CIStatusSuccess},   {"canceled", models::CIStatusCanceled},
      {"manual", models::CIStatusPending},   {"created", models::CIStatusPending},   {"scheduled", models::CIStatusPending},
      {"preparing", models::CIStatusPending},
  };
  for (const auto& [in, want] : statuses) EXPECT_EQ(convertPipelineStatus(in), want) << in;

  // The list form ignores name and has no start time; its updated_at becomes FinishedAt.
  auto info = convertPipelineInfo(parse(R"({"id": 47, "status": "manual", "ref": "new-pipeline", "sha": "a91957",
    "web_url": "https://example.com/foo/bar/pipelines/47", "source": "push", "name": "ignored",
    "created_at": "2016-08-11T11:28:34.085Z", "updated_at": "2016-08-11T11:32:35.169Z"})"));
  EXPECT_EQ(info.ID, 47);
  EXPECT_EQ(info.Name, "");
  EXPECT_EQ(info.Status, models::CIStatusPending);
  EXPECT_EQ(info.Event, "push");
  EXPECT_EQ(rfc(info.FinishedAt), "2016-08-11T11:32:35Z");
  EXPECT_FALSE(info.StartedAt);

  auto full = convertPipeline(parse(R"({"id": 46, "name": "Build", "status": "failed", "ref": "main", "sha": "a9",
    "web_url": "https://example.com/p/46", "source": "web", "duration": 12.5,
    "created_at": "2016-08-11T11:28:34Z", "started_at": "2016-08-11T11:29:00Z", "finished_at": null})"));
  EXPECT_EQ(full.Name, "Build");
  EXPECT_EQ(full.Status, models::CIStatusFailure);
  // duration is fractional seconds: 12.5 becomes 12500 milliseconds.
  EXPECT_EQ(full.Duration, core::Millisecond * 12500);
  EXPECT_EQ(rfc(full.StartedAt), "2016-08-11T11:29:00Z");
  // A null finished_at stays absent, and this conversion leaves Jobs nil.
  EXPECT_FALSE(full.FinishedAt);
  EXPECT_TRUE(full.Jobs.IsNil());
}

TEST(GitLabConvert, ReleaseAndSnippet) {
  auto r = convertRelease(parse(R"({"tag_name": "v0.2", "name": "Awesome app v0.2 beta", "description": "notes",
    "created_at": "2019-01-03T01:56:19.539Z", "released_at": "2019-01-03T01:56:19.539Z",
    "commit": {"id": "079e90", "web_url": "https://gitlab.example.com/root/app/-/commit/079e90"},
    "assets": {"count": 2, "sources": [{"format": "zip", "url": "https://x/s.zip"}],
      "links": [{"id": 2, "name": "awesome-v0.2.msi", "url": "http://192.168.10.15:3000/msi", "link_type": "other"},
                {"id": 1, "name": "awesome-v0.2.dmg", "url": "http://192.168.10.15:3000", "link_type": "other"}]}})"));
  // The payload has no numeric release id, so ID stays 0, and URL comes from the commit's web_url.
  EXPECT_EQ(r.ID, 0);
  EXPECT_EQ(r.TagName, "v0.2");
  EXPECT_EQ(r.Body, "notes");
  EXPECT_EQ(r.URL, "https://gitlab.example.com/root/app/-/commit/079e90");
  ASSERT_EQ(r.Assets.size(), 2u);
  // Assets come from assets.links in their given order, so the link with id 2 comes first. Sources
  // are not counted as assets.
  EXPECT_EQ(r.Assets[0].ID, 2);
  EXPECT_EQ(r.Assets[0].Name, "awesome-v0.2.msi");
  EXPECT_EQ(r.Assets[0].DownloadURL, "http://192.168.10.15:3000/msi");
  EXPECT_EQ(r.Author, models::User{});
  EXPECT_EQ(rfc(r.PublishedAt), "2019-01-03T01:56:19Z");
  EXPECT_FALSE(r.IsDraft);

  auto g = convertSnippet(parse(R"({"id": 42, "title": "test", "visibility": "public", "web_url": "http://example.com/snippets/42",
    "files": [{"path": "add.rb", "raw_url": "http://example.com/-/snippets/42/raw/main/add.rb"}],
    "created_at": "2012-06-28T10:52:04Z", "updated_at": "2012-06-28T10:52:04Z"})"));
  // The snippet id becomes a string, title becomes Description, and each file's path becomes its
  // Filename.
  EXPECT_EQ(g.ID, "42");
  EXPECT_EQ(g.Description, "test");
  EXPECT_TRUE(g.IsPublic);
  ASSERT_EQ(g.Files.size(), 1u);
  EXPECT_EQ(g.Files[0].Filename, "add.rb");
  EXPECT_EQ(g.Files[0].RawURL, "http://example.com/-/snippets/42/raw/main/add.rb");
  EXPECT_EQ(g.Platform, models::PlatformGitLab);
  // internal visibility does not make a gist public.
  EXPECT_FALSE(convertSnippet(parse(R"({"visibility": "internal"})")).IsPublic);
}

}  // namespace
}  // namespace kov::adapter::gitlab
