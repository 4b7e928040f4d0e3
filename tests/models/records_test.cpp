/*
 * Pins the reflected shape of the model records. FieldNames gives the declared field order, and
 * ForEachField hands over each field's FieldInfo with its name, JSON key, format key and
 * omit-empty flag; the tests compare these against fixed strings. They also check that optional
 * and nil-able members stay absent through copies, that platform kinds map to their display texts,
 * and that adapter errors format their texts and stay recognisable through wrapping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/describe.hpp"
#include "core/gofmt.hpp"
#include "models/errors.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::models {
namespace {

// Joins the field names in declaration order, separated by single spaces.
template <core::Record R>
std::string names() {
  std::string out;
  for (auto n : core::FieldNames<R>()) out += std::string(out.empty() ? "" : " ") + std::string(n);
  return out;
}

// Walks a default-built instance because ForEachField needs an object; a field without a JSON tag
// contributes its own name.
template <core::Record R>
std::string jsonKeys() {
  std::string out;
  R r{};
  core::ForEachField(r, [&](const core::FieldInfo& f, const auto&) {
    out += std::string(out.empty() ? "" : " ") + std::string(f.json.empty() ? f.name : f.json);
  });
  return out;
}

// Order is part of the contract, so any reordering of a record's fields fails here.
TEST(Records, FieldOrder) {
  EXPECT_EQ(names<Repository>(),
            "ID Owner Name FullName Description URL CloneURL SSHURL DefaultBranch Language Stars Forks OpenIssues "
            "IsPrivate IsFork IsArchived IsMirror Topics License Parent CreatedAt UpdatedAt Platform");
  EXPECT_EQ(names<Issue>(),
            "ID Number Title Body State Author Assignees Labels Milestone CommentCount IsPR URL CreatedAt UpdatedAt "
            "ClosedAt Platform");
  EXPECT_EQ(names<PullRequest>(),
            "ID Number Title Body State SourceBranch TargetBranch Author Assignees Reviewers Labels Milestone "
            "IsDraft MergeableState Additions Deletions ChangedFiles CommitCount URL CreatedAt UpdatedAt MergedAt "
            "ClosedAt Platform");
  EXPECT_EQ(names<Release>(),
            "ID TagName Name Body IsDraft IsPrerelease Assets Author URL CreatedAt PublishedAt Platform");
  EXPECT_EQ(names<ReleaseAsset>(), "ID Name Size DownloadURL ContentType DownloadCount CreatedAt");
  EXPECT_EQ(names<Pipeline>(),
            "ID Name Status Ref SHA URL Event Duration Jobs CreatedAt StartedAt FinishedAt Platform");
  EXPECT_EQ(names<Job>(), "ID Name Status Stage URL Duration StartedAt FinishedAt RunnerName");
  EXPECT_EQ(names<Gist>(), "ID Description IsPublic Files Author URL CreatedAt UpdatedAt Platform");
  EXPECT_EQ(names<GistFile>(), "Filename Content Language Size RawURL");
  EXPECT_EQ(names<SSHKey>(), "ID Title Key Fingerprint CreatedAt LastUsedAt IsReadOnly");
  EXPECT_EQ(names<Organization>(),
            "ID Name DisplayName Description URL AvatarURL MemberCount RepoCount CreatedAt");
  EXPECT_EQ(names<RepoMirror>(),
            "RemoteName RemoteAddress RepoName Direction Interval SyncOnCommit LastError LastUpdate Created Platform");
  EXPECT_EQ(names<AuthEntry>(), "Host User Platform Active Scopes");
  EXPECT_EQ(names<Board>(), "ID Number Name URL Lists Platform");
  EXPECT_EQ(names<BoardList>(), "ID Name Position LabelID LabelName ListType IssueCount");
  EXPECT_EQ(names<BoardItem>(), "ID Title URL Status Number Owner Repo ContentType Platform");
  EXPECT_EQ(names<Capabilities>(),
            "PR Issue Repo CI Release Label Auth User Org SSHKey Gist Board Draft Review CICancel CIRetry Fork");
}

TEST(Records, JSONKeys) {
  EXPECT_EQ(jsonKeys<Comment>(), "id body author created_at updated_at url is_system");
  EXPECT_EQ(jsonKeys<User>(), "id login name email avatar_url url is_admin");
  EXPECT_EQ(jsonKeys<Label>(), "id name color description");
  EXPECT_EQ(jsonKeys<Milestone>(), "id number title description state open_issues closed_issues due_date url");
  EXPECT_EQ(jsonKeys<LabelCreateOptions>(), "name color description");
  EXPECT_EQ(jsonKeys<Board>(), "id number name url lists platform");
  EXPECT_EQ(jsonKeys<BoardList>(), "id name position label_id label_name list_type issue_count");
  EXPECT_EQ(jsonKeys<BoardItem>(), "id title url status number owner repo content_type platform");
  // Untagged records keep their field names.
  EXPECT_EQ(jsonKeys<ReleaseAsset>(), names<ReleaseAsset>());
}

// For every Board field the format key equals the JSON key, and only ID and Name are written when
// empty.
TEST(Records, BoardKeysServeEveryFormatAndOmitEmpty) {
  std::vector<std::string> omitted, kept;
  Board b;
  core::ForEachField(b, [&](const core::FieldInfo& f, const auto&) {
    EXPECT_EQ(f.key, f.json);
    (f.omitEmpty ? omitted : kept).emplace_back(f.name);
  });
  EXPECT_EQ(kept, (std::vector<std::string>{"ID", "Name"}));
  EXPECT_EQ(omitted, (std::vector<std::string>{"Number", "URL", "Lists", "Platform"}));
  // Tagged JSON-only records have no YAML/XML key and omit nothing.
  User u;
  core::ForEachField(u, [&](const core::FieldInfo& f, const auto&) {
    EXPECT_TRUE(f.key.empty());
    EXPECT_FALSE(f.omitEmpty);
  });
}

TEST(Records, AbsentValuesStayAbsent) {
  Issue i;
  EXPECT_FALSE(i.Milestone.has_value());
  EXPECT_FALSE(i.ClosedAt.has_value());
  // A default Labels list is nil, not merely empty.
  EXPECT_TRUE(i.Labels.IsNil());
  Repository r;
  r.Parent = Repository{};
  r.Parent->Name = "upstream";
  // Copying a record with a nested optional Parent copies the parent's value, and the parent's own
  // Parent stays absent.
  Repository copy = r;
  EXPECT_EQ(copy.Parent->Name, "upstream");
  EXPECT_FALSE(copy.Parent->Parent.has_value());
}

TEST(Options, OptionalFlagsKeepAbsentApartFromFalse) {
  RepoListOptions a;
  RepoListOptions b;
  // An explicit false is kept apart from an unset flag, and the copy keeps it too.
  b.Archived = false;
  RepoListOptions c = b;
  EXPECT_FALSE(a.Archived.has_value());
  ASSERT_TRUE(c.Archived.has_value());
  EXPECT_FALSE(*c.Archived);
  GistCreateOptions g;
  g.Files["b.txt"] = "2";
  // Two distinct file names give two entries, and the copy carries both over.
  g.Files["a.txt"] = "1";
  GistCreateOptions g2 = g;
  EXPECT_EQ(g2.Files.size(), 2u);
}

TEST(PlatformType, DisplayTexts) {
  struct Case {
    const char* kind;
    const char* display;
    const char* terminology;
  };
  // Only exact lower-case kinds are known: capitalised or empty kinds show as Unknown, and only
  // gitlab uses "Merge Request".
  const Case cases[] = {
      {"github", "GitHub", "Pull Request"},   {"gitlab", "GitLab", "Merge Request"},
      {"gitea", "Gitea", "Pull Request"},     {"forgejo", "Forgejo", "Pull Request"},
      {"bitbucket", "Bitbucket", "Pull Request"}, {"unknown", "Unknown", "Pull Request"},
      {"", "Unknown", "Pull Request"},        {"GitHub", "Unknown", "Pull Request"},
      {"GitLab", "Unknown", "Pull Request"},
  };
  for (const auto& c : cases) {
    PlatformType p{c.kind};
    EXPECT_EQ(p.DisplayName(), c.display) << c.kind;
    EXPECT_EQ(p.PRTerminology(), c.terminology) << c.kind;
  }
}

TEST(AdapterErrors, Texts) {
  EXPECT_EQ(NotSupported(PlatformBitbucket, "board").what(), "Bitbucket does not support board");
  // Any kind outside the known set, the empty one included, is named Unknown.
  EXPECT_EQ(NotSupported(PlatformType("svn"), "gist").what(), "Unknown does not support gist");
  EXPECT_EQ(NotSupported(PlatformType(""), "gist").what(), "Unknown does not support gist");
  EXPECT_EQ(core::MakeError<ErrAuth>("github.com", "bad token").what(), "auth error for github.com: bad token");
  EXPECT_EQ(NotFound("pull request", "42").what(), "pull request not found: 42");
  EXPECT_EQ(core::MakeError<ErrRateLimit>("bitbucket.org", "2024-01-01T00:00:00Z").what(),
            "rate limited on bitbucket.org, resets at 2024-01-01T00:00:00Z");
}

TEST(AdapterErrors, RecognisedByKindThroughWrapping) {
  // The %w verb wraps the auth error. As still finds it inside, Host included, and does not
  // mistake it for another kind.
  core::Error err = core::Errorf("list: %w", core::MakeError<ErrAuth>("h", "m"));
  auto auth = core::As<ErrAuth>(err);
  ASSERT_TRUE(auth);
  EXPECT_EQ(auth->Host, "h");
  EXPECT_FALSE(core::As<ErrNotFound>(err));
}

}  // namespace
}  // namespace kov::models
