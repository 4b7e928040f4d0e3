// The gh wrapper against a fake gh that records its command lines and
// environment and answers with JSON shaped like gh's --json output.
#include <gtest/gtest.h>

#include "cliwrapper/cliwrapper.hpp"
#include "cliwrapper/github.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::cliwrapper {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Strings = std::vector<std::string>;

// One background context serves every call in this file.
const core::Context bg = core::Context::Background();

// These are the exact --json field lists the wrapper sends to gh. The view lists add body, and the
// repository view adds defaultBranchRef. A change to any of them must change the wrapper's lists
// too.
constexpr const char* kPRFields = "number,title,state,author,createdAt,updatedAt,headRefName,baseRefName,url";
constexpr const char* kPRViewFields = "number,title,state,author,body,createdAt,updatedAt,headRefName,baseRefName,url";
constexpr const char* kIssueFields = "number,title,state,author,createdAt,updatedAt,url";
constexpr const char* kIssueViewFields = "number,title,state,author,body,createdAt,updatedAt,url";
constexpr const char* kRepoFields =
    "name,owner,description,createdAt,updatedAt,isPrivate,primaryLanguage,stargazerCount,forkCount";
constexpr const char* kRepoViewFields =
    "name,owner,description,createdAt,updatedAt,isPrivate,primaryLanguage,stargazerCount,forkCount,defaultBranchRef";

// gh's answers, as `gh ... --json <fields>` prints them.
const char* kPRList = R"([
  {"author":{"id":"MDQ6VXNlcjU4MzIzMQ==","is_bot":false,"login":"octocat","name":"The Octocat"},
   "baseRefName":"main","createdAt":"2024-03-01T10:00:00Z","headRefName":"fix-typo","number":7,
   "state":"OPEN","title":"Fix the typo","updatedAt":"2024-03-02T11:30:00+01:00",
   "url":"https://github.com/o/r/pull/7"},
  {"author":{"login":"hubot","is_bot":true},"baseRefName":"main","createdAt":"yesterday","headRefName":"feature",
   "number":6,"state":"MERGED","title":"Add feature","updatedAt":"","url":"https://github.com/o/r/pull/6"}
])";
// The state is "CLOSED" here, unlike the "OPEN" of the same pull request in kPRList.
// ReadsPullRequests can therefore tell the view's answer from the listing's.
const char* kPRView = R"({"author":{"login":"octocat"},"baseRefName":"main","body":"Fixes #3","createdAt":"2024-03-01T10:00:00Z",
  "headRefName":"fix-typo","number":7,"state":"CLOSED","title":"Fix the typo","updatedAt":"2024-03-02T11:30:00Z",
  "url":"https://github.com/o/r/pull/7"})";
// The state is "OPEN", while kIssueView gives "CLOSED" for the same issue. The list and view
// answers can thus be told apart.
const char* kIssueList = R"([{"author":{"login":"alice"},"createdAt":"2024-01-05T08:00:00Z","number":3,"state":"OPEN",
  "title":"Typo in README","updatedAt":"2024-01-06T08:00:00Z","url":"https://github.com/o/r/issues/3"}])";
const char* kIssueView = R"({"author":{"login":"alice"},"body":"There is a typo.","createdAt":"2024-01-05T08:00:00Z",
  "number":3,"state":"CLOSED","title":"Typo in README","updatedAt":"2024-01-06T08:00:00Z",
  "url":"https://github.com/o/r/issues/3"})";
// gh gives no full name, and its language and default branch are objects with a "name" field. The
// wrapper must reach inside these objects and build FullName from owner and name.
const char* kRepoView = R"({"createdAt":"2020-05-01T00:00:00Z","description":"A repo","forkCount":4,"isPrivate":true,
  "primaryLanguage":{"name":"C++"},"name":"r","owner":{"id":"x","login":"o"},"stargazerCount":12,
  "updatedAt":"2024-02-01T00:00:00Z","defaultBranchRef":{"name":"trunk"}})";
// The release name equals its tag, so reading either field from the other would still pass the
// name checks.
const char* kReleaseView = R"({"author":{"login":"octocat"},"body":"Notes","createdAt":"2024-02-01T12:00:00Z",
  "isDraft":false,"isPrerelease":true,"name":"v1.0.0-rc1","tagName":"v1.0.0-rc1"})";
// The labels have no id, so each Label read from them keeps id 0. An empty description stays an
// empty string.
const char* kLabels = R"([{"color":"d73a4a","description":"Something isn't working","name":"bug"},
  {"color":"a2eeef","description":"","name":"enhancement"}])";
// The email is JSON null, and the expected User has no Email set. A null must therefore read as an
// empty string rather than fail the parse.
const char* kUser = R"({"avatar_url":"https://avatars.example/u/1","bio":"Hi","email":null,"login":"octocat",
  "name":"The Octocat"})";

class GitHubWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory probes --version before it hands out a wrapper, so the fake must answer it.
    gh.on({"--version"}, "gh version 2.40.0\n");
    // The fake notes these three variables for each run, so tests can compare exactly what gh was
    // given.
    gh.recordEnv({"GH_HOST", "GH_TOKEN", "GH_ENTERPRISE_TOKEN"});
  }
  // The default token "ghp_secret" is a distinct word that CommandLines searches for in every
  // argument. An empty host means the public service.
  std::shared_ptr<GitHubWrapper> wrapper(const std::string& host, const std::string& token = "ghp_secret") {
    auto w = NewCLIWrapperForHost(models::PlatformGitHub, gh.path(), host, "", token);
    EXPECT_TRUE(w) << w.err().what();
    return std::dynamic_pointer_cast<GitHubWrapper>(*w);
  }
  // The command lines other than the --version probes.
  std::vector<testing::ToolCall> runs() {
    std::vector<testing::ToolCall> out;
    for (auto& c : gh.calls()) {
      if (c.args != Strings{"--version"}) out.push_back(std::move(c));
    }
    return out;
  }
  // This dereferences the parse result unchecked, so pass only valid RFC 3339 text.
  static core::Time at(const char* rfc3339) { return *core::Time::ParseRFC3339(rfc3339); }

  TempEnv env;
  // gh is declared after env because its initializer uses env, and members are built in
  // declaration order.
  FakeTool gh{env, "gh"};
};

TEST_F(GitHubWrapperTest, CommandLines) {
  // Any command without a reply set gets "[]". The views get objects, and the creates get empty
  // output.
  gh.otherwise("[]");
  gh.on({"pr", "view"}, R"({"number": 7})").on({"issue", "view"}, R"({"number": 3})").on({"repo", "view"}, "{}");
  gh.on({"release", "view"}, "{}").on({"api", "user"}, "{}").on({"pr", "create"}, "").on({"issue", "create"}, "");
  // The user's own GH_HOST (for another server) does not redirect calls
  // meant for github.com.
  env.set("GH_HOST", "ghe.mine.example");
  // No host means github.com. The wrapper still sets GH_HOST=github.com, which replaces the user's
  // value set above.
  auto w = wrapper("");

  models::PRListOptions prOpts;
  models::IssueListOptions issueOpts;
  issueOpts.State = models::IssueStateClosed;
  issueOpts.Limit = 5;
  issueOpts.Author = "alice";  // not passed: gh is asked only for state and limit
  models::RepoListOptions repoOpts;
  repoOpts.Owner = "someone-else";
  repoOpts.Limit = 10;
  models::PRCreateOptions titleOnly;
  titleOnly.Title = "Only a title";
  models::PRCreateOptions full{.Title = "T", .Body = "B", .SourceBranch = "fix", .TargetBranch = "main"};
  models::IssueCreateOptions issue{.Title = "Bug", .Body = "Broken"};
  models::ReleaseListOptions relOpts;
  relOpts.Limit = 3;
  relOpts.IncludeDrafts = true;

  ASSERT_TRUE(w->ListPullRequests(bg, "o", "r", nullptr));
  // Default-constructed options add no flags, so this run matches the null-options run before it.
  ASSERT_TRUE(w->ListPullRequests(bg, "o", "r", &prOpts));
  // The same options object is changed after use and passed again. Only the third run gets
  // "--state merged --limit 5".
  prOpts.State = models::PRStateMerged;
  prOpts.Limit = 5;
  ASSERT_TRUE(w->ListPullRequests(bg, "o", "r", &prOpts));
  ASSERT_TRUE(w->GetPullRequest(bg, "o", "r", 7));
  // Only a title gives only --title. Empty body and branch fields are left off the command line.
  ASSERT_TRUE(w->CreatePullRequest(bg, "o", "r", &titleOnly));
  ASSERT_TRUE(w->CreatePullRequest(bg, "o", "r", &full));
  ASSERT_TRUE(w->ListIssues(bg, "o", "r", &issueOpts));
  ASSERT_TRUE(w->GetIssue(bg, "o", "r", 3));
  ASSERT_TRUE(w->CreateIssue(bg, "o", "r", &issue));
  // For gh the owner is a positional argument of "repo list", and the limit follows the --json
  // fields.
  ASSERT_TRUE(w->ListRepositories(bg, &repoOpts));
  ASSERT_TRUE(w->ListRepositories(bg, nullptr));
  ASSERT_TRUE(w->GetRepository(bg, "o", "r"));
  // IncludeDrafts is set, yet the expected command line has no flag for it. Only the limit reaches
  // gh.
  ASSERT_TRUE(w->ListReleases(bg, "o", "r", &relOpts));
  ASSERT_TRUE(w->GetRelease(bg, "o", "r", "v1.0"));
  ASSERT_TRUE(w->ListLabels(bg, "o", "r"));
  ASSERT_TRUE(w->GetCurrentUser(bg));

  // Note that "api user" uses --jq to pick its fields rather than --json.
  const std::vector<Strings> want = {
      {"pr", "list", "--repo", "o/r", "--json", kPRFields},
      {"pr", "list", "--repo", "o/r", "--json", kPRFields},
      {"pr", "list", "--repo", "o/r", "--json", kPRFields, "--state", "merged", "--limit", "5"},
      {"pr", "view", "7", "--repo", "o/r", "--json", kPRViewFields},
      {"pr", "create", "--repo", "o/r", "--title", "Only a title"},
      {"pr", "create", "--repo", "o/r", "--title", "T", "--body", "B", "--head", "fix", "--base", "main"},
      {"issue", "list", "--repo", "o/r", "--json", kIssueFields, "--state", "closed", "--limit", "5"},
      {"issue", "view", "3", "--repo", "o/r", "--json", kIssueViewFields},
      {"issue", "create", "--repo", "o/r", "--title", "Bug", "--body", "Broken"},
      {"repo", "list", "someone-else", "--json", kRepoFields, "--limit", "10"},
      {"repo", "list", "--json", kRepoFields},
      {"repo", "view", "o/r", "--json", kRepoViewFields},
      {"release", "list", "--repo", "o/r", "--json", "tagName,name,createdAt,isPrerelease,isDraft", "--limit",
       "3"},
      {"release", "view", "v1.0", "--repo", "o/r", "--json", "tagName,name,body,createdAt,author,isPrerelease,isDraft"},
      {"label", "list", "--repo", "o/r", "--json", "name,color,description"},
      {"api", "user", "--jq", "{login: .login, name: .name, email: .email, bio: .bio, avatar_url: .avatar_url}"},
  };
  auto got = runs();
  // An extra or missing gh run would break the comparison by index.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].args, want[i]) << i;
    // On github.com: the host and the token, never on the command line.
    EXPECT_EQ(got[i].env, (std::map<std::string, std::string>{{"GH_HOST", "github.com"}, {"GH_TOKEN", "ghp_secret"}}))
        << i;
    // The token may appear in no argument, even as part of one.
    for (const auto& a : got[i].args) EXPECT_EQ(a.find("ghp_secret"), std::string::npos);
  }
}

// On an enterprise host, ListIssues prefixes the host to --repo. The user query relies on GH_HOST
// instead.
TEST_F(GitHubWrapperTest, EnterpriseHostNamesTheRepositoryAndTheHost) {
  gh.otherwise("[]").on({"api", "user"}, kUser);
  auto w = wrapper("ghe.example.com");
  ASSERT_TRUE(w->ListIssues(bg, "o", "r", nullptr));
  ASSERT_TRUE(w->GetCurrentUser(bg));
  auto got = runs();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].args, (Strings{"issue", "list", "--repo", "ghe.example.com/o/r", "--json", kIssueFields}));
  // The user query names no host: GH_HOST carries it.
  EXPECT_EQ(got[1].args[0], "api");
  const std::map<std::string, std::string> wantEnv = {
      {"GH_HOST", "ghe.example.com"}, {"GH_TOKEN", "ghp_secret"}, {"GH_ENTERPRISE_TOKEN", "ghp_secret"}};
  for (const auto& c : got) EXPECT_EQ(c.env, wantEnv);
}

TEST_F(GitHubWrapperTest, ReadsPullRequests) {
  gh.on({"pr", "list"}, kPRList).on({"pr", "view"}, kPRView);
  auto w = wrapper("");

  auto list = w->ListPullRequests(bg, "o", "r", nullptr);
  ASSERT_TRUE(list) << list.err().what();
  ASSERT_EQ(list->size(), 2u);
  // Whole-record equality also checks that no field the answer lacks, such as ID, Body or Labels,
  // was set.
  models::PullRequest want;
  want.Number = 7;
  want.Title = "Fix the typo";
  want.State = models::PRStateOpen;  // gh's "OPEN"
  want.SourceBranch = "fix-typo";
  want.TargetBranch = "main";
  want.Author.Login = "octocat";
  want.URL = "https://github.com/o/r/pull/7";
  want.CreatedAt = at("2024-03-01T10:00:00Z");
  // The "+01:00" offset must be kept: the time is compared as the instant it names.
  want.UpdatedAt = at("2024-03-02T11:30:00+01:00");
  EXPECT_EQ((*list)[0], want);
  // Times that are not RFC 3339 leave the zero time; the record is kept.
  EXPECT_EQ((*list)[1].Number, 6);
  EXPECT_EQ((*list)[1].State, models::PRStateMerged);
  EXPECT_TRUE((*list)[1].CreatedAt.IsZero());
  EXPECT_TRUE((*list)[1].UpdatedAt.IsZero());
  // The list answer carries no id field, so ID stays 0 and Labels stays nil.
  EXPECT_EQ((*list)[1].ID, 0);
  EXPECT_TRUE((*list)[1].Labels.IsNil());
  EXPECT_EQ((*list)[1].Platform, models::PlatformType());

  auto pr = w->GetPullRequest(bg, "o", "r", 7);
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(pr->Body, "Fixes #3");
  // The view's "CLOSED" shows that this record came from the view answer and not from the listing.
  EXPECT_EQ(pr->State, models::PRStateClosed);
  EXPECT_EQ(pr->Author.Login, "octocat");
}

TEST_F(GitHubWrapperTest, ReadsIssuesRepositoriesReleasesLabelsAndTheUser) {
  gh.on({"issue", "list"}, kIssueList).on({"issue", "view"}, kIssueView).on({"repo", "view"}, kRepoView);
  gh.on({"release", "view"}, kReleaseView).on({"label", "list"}, kLabels).on({"api", "user"}, kUser);
  auto w = wrapper("");

  auto issues = w->ListIssues(bg, "o", "r", nullptr);
  ASSERT_TRUE(issues) << issues.err().what();
  ASSERT_EQ(issues->size(), 1u);
  EXPECT_EQ((*issues)[0].Number, 3);
  EXPECT_EQ((*issues)[0].State, models::IssueStateOpen);
  EXPECT_EQ((*issues)[0].Author.Login, "alice");
  EXPECT_EQ((*issues)[0].URL, "https://github.com/o/r/issues/3");
  EXPECT_EQ((*issues)[0].UpdatedAt, at("2024-01-06T08:00:00Z"));

  auto issue = w->GetIssue(bg, "o", "r", 3);
  ASSERT_TRUE(issue) << issue.err().what();
  EXPECT_EQ(issue->Body, "There is a typo.");
  EXPECT_EQ(issue->State, models::IssueStateClosed);

  auto repo = w->GetRepository(bg, "o", "r");
  ASSERT_TRUE(repo) << repo.err().what();
  EXPECT_EQ(repo->Name, "r");
  EXPECT_EQ(repo->Owner, "o");
  EXPECT_EQ(repo->FullName, "o/r");  // gh gives none: made from owner and name
  EXPECT_EQ(repo->DefaultBranch, "trunk");
  EXPECT_EQ(repo->Description, "A repo");
  EXPECT_TRUE(repo->IsPrivate);
  EXPECT_EQ(repo->Language, "C++");
  EXPECT_EQ(repo->Stars, 12);
  EXPECT_EQ(repo->Forks, 4);
  EXPECT_EQ(repo->CreatedAt, at("2020-05-01T00:00:00Z"));

  auto rel = w->GetRelease(bg, "o", "r", "v1.0.0-rc1");
  ASSERT_TRUE(rel) << rel.err().what();
  EXPECT_EQ(rel->TagName, "v1.0.0-rc1");
  EXPECT_EQ(rel->Name, "v1.0.0-rc1");
  EXPECT_EQ(rel->Body, "Notes");
  EXPECT_EQ(rel->Author.Login, "octocat");
  EXPECT_TRUE(rel->IsPrerelease);
  EXPECT_FALSE(rel->IsDraft);
  EXPECT_EQ(rel->CreatedAt, at("2024-02-01T12:00:00Z"));

  auto labels = w->ListLabels(bg, "o", "r");
  ASSERT_TRUE(labels) << labels.err().what();
  ASSERT_EQ(labels->size(), 2u);
  // The label answer has no id field, so the expected Label uses 0 for it.
  EXPECT_EQ((*labels)[0], (models::Label{0, "bug", "d73a4a", "Something isn't working"}));
  EXPECT_EQ((*labels)[1].Name, "enhancement");

  auto me = w->GetCurrentUser(bg);
  ASSERT_TRUE(me) << me.err().what();
  // The JSON null email compares equal to an unset Email, and the bio is not among the expected
  // fields.
  EXPECT_EQ(*me, (models::User{.Login = "octocat", .Name = "The Octocat", .AvatarURL = "https://avatars.example/u/1"}));
}

TEST_F(GitHubWrapperTest, Creations) {
  // The URL follows a status line and blank lines. It is found by parseCreatedURL, and Number is
  // taken from its last path segment.
  gh.on({"pr", "create"}, "\nCreating pull request for fix into main in o/r\n\nhttps://github.com/o/r/pull/8\n");
  // This output contains no URL, so the issue below keeps an empty URL and Number 0.
  gh.on({"issue", "create"}, "Creating issue in o/r\n\n");
  auto w = wrapper("");

  models::PRCreateOptions opts{.Title = "T", .Body = "B", .SourceBranch = "fix", .TargetBranch = "main"};
  auto pr = w->CreatePullRequest(bg, "o", "r", &opts);
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(pr->Number, 8);  // from the address
  // Title, body and branches are copied from the options, not read from gh's output.
  EXPECT_EQ(pr->Title, "T");
  EXPECT_EQ(pr->Body, "B");
  EXPECT_EQ(pr->SourceBranch, "fix");
  EXPECT_EQ(pr->TargetBranch, "main");
  EXPECT_EQ(pr->URL, "https://github.com/o/r/pull/8");

  // No URL in the output is not an error.
  models::IssueCreateOptions issueOpts{.Title = "Bug"};
  auto issue = w->CreateIssue(bg, "o", "r", &issueOpts);
  ASSERT_TRUE(issue) << issue.err().what();
  EXPECT_EQ(issue->URL, "");
  EXPECT_EQ(issue->Number, 0);
  EXPECT_EQ(issue->Title, "Bug");

  // Without options nothing runs.
  auto before = runs().size();
  auto noPR = w->CreatePullRequest(bg, "o", "r", nullptr);
  ASSERT_FALSE(noPR);
  EXPECT_EQ(noPR.err().what(), "PR create options are required");
  auto noIssue = w->CreateIssue(bg, "o", "r", nullptr);
  ASSERT_FALSE(noIssue);
  EXPECT_EQ(noIssue.err().what(), "issue create options are required");
  // Both refusals happen before gh is run, so the number of recorded runs is unchanged.
  EXPECT_EQ(runs().size(), before);
}

TEST_F(GitHubWrapperTest, AnswersThatDoNotFit) {
  // A number given as a string makes the whole array fail to parse. No partial list is returned.
  gh.on({"pr", "list"}, R"([{"number":"7","title":"x"}])");
  // An author given as a string instead of an object makes the single-record parse fail, with its
  // own message prefix.
  gh.on({"pr", "view"}, R"({"number":7,"author":"octocat"})");
  gh.on({"issue", "list"}, "[]");
  // A nonzero exit is an error no matter what stdout holds. Its message includes gh's stderr
  // verbatim, trailing newline included.
  gh.on({"issue", "view"}, "", 1, "GraphQL: Could not resolve to an issue or pull request with the number of 99.\n");
  // A "null" answer is read as an empty label list, not as an error.
  gh.on({"label", "list"}, "null");
  auto w = wrapper("");

  auto list = w->ListPullRequests(bg, "o", "r", nullptr);
  ASSERT_FALSE(list);
  // rfind with position 0 returns 0 only when the message starts with the given prefix.
  EXPECT_EQ(list.err().what().rfind("failed to parse JSON array: ", 0), 0u) << list.err().what();
  auto view = w->GetPullRequest(bg, "o", "r", 7);
  ASSERT_FALSE(view);
  EXPECT_EQ(view.err().what().rfind("failed to parse JSON output: ", 0), 0u) << view.err().what();

  auto empty = w->ListIssues(bg, "o", "r", nullptr);
  ASSERT_TRUE(empty) << empty.err().what();
  EXPECT_TRUE(empty->empty());
  auto nullList = w->ListLabels(bg, "o", "r");
  ASSERT_TRUE(nullList) << nullList.err().what();
  EXPECT_TRUE(nullList->empty());

  auto missing = w->GetIssue(bg, "o", "r", 99);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.err().what(),
            "CLI execution failed: exit status 1 (stderr: GraphQL: Could not resolve to an issue or pull request with "
            "the number of 99.\n)");
}

}  // namespace
}  // namespace kov::cliwrapper
