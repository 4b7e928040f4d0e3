#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "machine_fixtures.hpp"
#include "output/json_encode.hpp"
#include "output/json_printer.hpp"

namespace kov::output {
namespace {

using namespace testfix;

using JSONFixture = PrinterFixture<JSONPrinter>;

const char* const kPRJSON = R"({
  "ID": 101,
  "Number": 7,
  "Title": "Fix \u003cparser\u003e \u0026 \"quotes\"",
  "Body": "line one\nline two",
  "State": "closed",
  "SourceBranch": "feature/x",
  "TargetBranch": "main",
  "Author": {
    "id": 1,
    "login": "octocat",
    "name": "The Octocat",
    "email": "",
    "avatar_url": "https://avatars.example/u/1",
    "url": "https://github.com/octocat",
    "is_admin": false
  },
  "Assignees": null,
  "Reviewers": [],
  "Labels": [
    {
      "id": 5,
      "name": "bug",
      "color": "d73a4a",
      "description": ""
    }
  ],
  "Milestone": null,
  "IsDraft": true,
  "MergeableState": "clean",
  "Additions": 10,
  "Deletions": 2,
  "ChangedFiles": 3,
  "CommitCount": 1,
  "URL": "https://github.com/o/r/pull/7",
  "CreatedAt": "2024-03-09T14:05:07Z",
  "UpdatedAt": "2024-03-09T14:05:07.5+01:00",
  "MergedAt": null,
  "ClosedAt": "2024-03-10T08:00:00-05:30",
  "Platform": "github"
}
)";

TEST_F(JSONFixture, PullRequest) {
  p->PrintPR(SamplePR());
  EXPECT_EQ(take(), kPRJSON);
}

TEST_F(JSONFixture, IssueWithMilestoneInAList) {
  models::Issue is;
  is.ID = 11;
  is.Number = 4;
  is.Title = "crash";
  is.State = models::IssueStateOpen;
  is.Assignees = {Octocat()};
  is.Labels = core::List<models::Label>::Empty();
  is.Milestone = SampleMilestone();
  is.CreatedAt = core::Time::Date(2024, 1, 2, 3, 4, 5, 120000000, 9 * 3600);
  is.UpdatedAt = is.CreatedAt;
  p->PrintIssueList({is});
  EXPECT_EQ(take(), R"([
  {
    "ID": 11,
    "Number": 4,
    "Title": "crash",
    "Body": "",
    "State": "open",
    "Author": {
      "id": 0,
      "login": "",
      "name": "",
      "email": "",
      "avatar_url": "",
      "url": "",
      "is_admin": false
    },
    "Assignees": [
      {
        "id": 1,
        "login": "octocat",
        "name": "The Octocat",
        "email": "",
        "avatar_url": "https://avatars.example/u/1",
        "url": "https://github.com/octocat",
        "is_admin": false
      }
    ],
    "Labels": [],
    "Milestone": {
      "id": 3,
      "number": 2,
      "title": "v1.0",
      "description": "",
      "state": "open",
      "open_issues": 4,
      "closed_issues": 6,
      "due_date": "2024-06-01T00:00:00Z",
      "url": "https://github.com/o/r/milestone/2"
    },
    "CommentCount": 0,
    "IsPR": false,
    "URL": "",
    "CreatedAt": "2024-01-02T03:04:05.12+09:00",
    "UpdatedAt": "2024-01-02T03:04:05.12+09:00",
    "ClosedAt": null,
    "Platform": ""
  }
]
)");
}

TEST_F(JSONFixture, PipelineDurationsAreNanoseconds) {
  p->PrintPipeline(SamplePipeline());
  EXPECT_EQ(take(), R"({
  "ID": 900,
  "Name": "CI",
  "Status": "success",
  "Ref": "main",
  "SHA": "abc123",
  "URL": "https://ci.example/900",
  "Event": "push",
  "Duration": 90000000000,
  "Jobs": [
    {
      "ID": 901,
      "Name": "build",
      "Status": "success",
      "Stage": "test",
      "URL": "",
      "Duration": 1500000000,
      "StartedAt": "2024-03-09T14:05:07.123456789Z",
      "FinishedAt": null,
      "RunnerName": "runner-1"
    }
  ],
  "CreatedAt": "2024-03-09T14:00:00Z",
  "StartedAt": "2024-03-09T14:00:01Z",
  "FinishedAt": null,
  "Platform": "gitlab"
}
)");
}

TEST_F(JSONFixture, RepositoryWithParentTopicsAndZeroTimes) {
  p->PrintRepo(SampleFork());
  std::string out = take();
  EXPECT_NE(out.find(R"(
  "Topics": [
    "cli",
    "git"
  ],
  "License": "",
  "Parent": {
    "ID": 1,
    "Owner": "up",
)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(R"(
    "Topics": null,
    "License": "",
    "Parent": null,
    "CreatedAt": "0001-01-01T00:00:00Z",
    "UpdatedAt": "0001-01-01T00:00:00Z",
    "Platform": "github"
  },
  "CreatedAt": "2020-01-02T03:04:05Z",
  "UpdatedAt": "0001-01-01T00:00:00Z",
  "Platform": "github"
}
)"),
            std::string::npos)
      << out;
}

TEST_F(JSONFixture, EmptyAbsentAndShortLists) {
  p->PrintPRList(core::List<models::PullRequest>::Empty());
  EXPECT_EQ(take(), "[]\n");
  p->PrintPRList({});
  EXPECT_EQ(take(), "null\n");
  p->PrintLabelList({models::Label{1, "a", "fff", ""}, models::Label{2, "b", "000", "d"}});
  EXPECT_EQ(take(), R"([
  {
    "id": 1,
    "name": "a",
    "color": "fff",
    "description": ""
  },
  {
    "id": 2,
    "name": "b",
    "color": "000",
    "description": "d"
  }
]
)");
}

TEST_F(JSONFixture, Notices) {
  p->PrintSuccess("done");
  EXPECT_EQ(take(), "{\n  \"message\": \"done\",\n  \"status\": \"success\"\n}\n");
  p->PrintError(core::NewError("boom"));
  EXPECT_EQ(take(), "{\n  \"message\": \"boom\",\n  \"status\": \"error\"\n}\n");
  p->PrintWarning("careful");
  EXPECT_EQ(take(), "{\n  \"message\": \"careful\",\n  \"status\": \"warning\"\n}\n");
}

TEST_F(JSONFixture, StringEscaping) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"a<b&c>", R"("a\u003cb\u0026c\u003e")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"t\tn\nr\rb\bf\f", R"("t\tn\nr\rb\bf\f")"},
      {std::string("nul\0x\x1f", 6), R"("nul\u0000x\u001f")"},
      {"sep\u2028par\u2029", R"("sep\u2028par\u2029")"},
      {"bad\xff\xfe", R"("bad\ufffd\ufffd")"},
      {"日本語 ✓ 🚀", "\"日本語 ✓ 🚀\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    p->PrintSuccess(c.in);
    EXPECT_EQ(take(), "{\n  \"message\": " + c.want + ",\n  \"status\": \"success\"\n}\n") << c.in;
  }
}

TEST_F(JSONFixture, TimestampOutsideYearRangeWritesNothing) {
  auto pr = SamplePR();
  pr.CreatedAt = core::Time::Date(10000, 1, 1);
  p->PrintPR(pr);
  EXPECT_EQ(take(), "");
  p->PrintPRList({SamplePR(), pr});
  EXPECT_EQ(take(), "");
}

// The board commands write boards through the same encoder; their records
// carry one key for every format and leave empty fields out.
TEST(JSONEncode, SharedKeysAndOmittedEmptyFields) {
  models::Board b;
  b.ID = "PVT_1";
  b.Name = "Roadmap";
  EXPECT_EQ(*EncodeJSON(b), "{\n  \"id\": \"PVT_1\",\n  \"name\": \"Roadmap\"\n}\n");
  b.Number = 3;
  b.Platform = models::PlatformGitHub;
  b.Lists = {models::BoardList{"L1", "Todo", 0, "", "", "", 2}};
  EXPECT_EQ(*EncodeJSON(b), R"({
  "id": "PVT_1",
  "number": 3,
  "name": "Roadmap",
  "lists": [
    {
      "id": "L1",
      "name": "Todo",
      "issue_count": 2
    }
  ],
  "platform": "github"
}
)");
}

// Every operation's output is one JSON value that a JSON parser reads back
// to the same data.
TEST_F(JSONFixture, EveryOutputParses) {
  auto pr2 = SamplePR();
  pr2.Milestone = SampleMilestone();
  pr2.Title = std::string("ctl\x01 bad\xff sep\u2028 日本");
  models::Comment c;
  c.ID = 5;
  c.Body = "<b>bold</b>\n";
  c.Author = Octocat();
  models::Release rel;
  rel.TagName = "v1";
  rel.Assets = {models::ReleaseAsset{1, "a.tgz", 10, "https://x/a.tgz", "application/gzip", 3, {}}};
  rel.PublishedAt = core::Time::Date(2024, 2, 29, 23, 59, 59, 999999999, -3600);
  models::Gist g;
  g.ID = "abc";
  g.Files = {models::GistFile{"a.txt", "x & y", "Text", 5, ""}};
  models::SSHKey key{1, "laptop", "ssh-ed25519 AAAA", "SHA256:x", {}, core::Time::Date(2024, 1, 1), true};
  models::RepoMirror m{"m1", "https://x/y.git", "r", "push", "8h0m0s", true, "", "", "", models::PlatformGitea};
  models::Organization org{1, "acme", "Acme", "", "", "", 3, 4, {}};

  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"PR", [&] { p->PrintPR(SamplePR()); }},
      {"PRList", [&] { p->PrintPRList({SamplePR(), pr2}); }},
      {"EmptyPRList", [&] { p->PrintPRList(core::List<models::PullRequest>::Empty()); }},
      {"AbsentIssueList", [&] { p->PrintIssueList({}); }},
      {"Repo", [&] { p->PrintRepo(SampleFork()); }},
      {"RepoList", [&] { p->PrintRepoList({SampleFork(), models::Repository{}}); }},
      {"Pipeline", [&] { p->PrintPipeline(SamplePipeline()); }},
      {"PipelineList", [&] { p->PrintPipelineList({SamplePipeline()}); }},
      {"Comments", [&] { p->PrintComments({c}); }},
      {"Release", [&] { p->PrintRelease(rel); }},
      {"ReleaseList", [&] { p->PrintReleaseList({rel}); }},
      {"Gist", [&] { p->PrintGist(g); }},
      {"GistList", [&] { p->PrintGistList({g}); }},
      {"SSHKey", [&] { p->PrintSSHKey(key); }},
      {"SSHKeyList", [&] { p->PrintSSHKeyList({key}); }},
      {"Mirror", [&] { p->PrintRepoMirror(m); }},
      {"MirrorList", [&] { p->PrintRepoMirrorList({m}); }},
      {"Org", [&] { p->PrintOrg(org); }},
      {"OrgList", [&] { p->PrintOrgList({org}); }},
      {"Label", [&] { p->PrintLabel(models::Label{1, "a\"b", "fff", ""}); }},
      {"LabelList", [&] { p->PrintLabelList({models::Label{}}); }},
      {"Success", [&] { p->PrintSuccess("saved <ok>"); }},
      {"Error", [&] { p->PrintError(core::NewError("bad \"thing\"\n")); }},
      {"Warning", [&] { p->PrintWarning("w"); }},
  };
  for (const auto& [name, op] : ops) {
    op();
    std::string out = take();
    ASSERT_FALSE(out.empty()) << name;
    EXPECT_EQ(out.back(), '\n') << name;
    EXPECT_TRUE(nlohmann::json::accept(out)) << name << "\n" << out;
  }

  p->PrintPRList({SamplePR(), pr2});
  auto j = nlohmann::json::parse(take());
  EXPECT_EQ(j[0]["Title"], SamplePR().Title);
  EXPECT_EQ(j[0]["Body"], "line one\nline two");
  EXPECT_TRUE(j[0]["Assignees"].is_null());
  EXPECT_TRUE(j[0]["Reviewers"].is_array() && j[0]["Reviewers"].empty());
  EXPECT_EQ(j[1]["Milestone"]["due_date"], "2024-06-01T00:00:00Z");
  EXPECT_EQ(j[1]["Title"], "ctl\x01 bad\xef\xbf\xbd sep\u2028 日本");
}

}  // namespace
}  // namespace kov::output
