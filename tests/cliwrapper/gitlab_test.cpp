// The glab wrapper against a fake glab that records its command lines and
// environment and answers with JSON shaped like glab's --output json (the
// GitLab REST API's own records).
#include <gtest/gtest.h>

#include <chrono>

#include "cliwrapper/cliwrapper.hpp"
#include "cliwrapper/gitlab.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::cliwrapper {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Strings = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// Shared context with no deadline of its own, so a run here is bounded only by the executor's
// timeout unless a test derives a shorter one with WithTimeout.
const core::Context bg = core::Context::Background();

// The first record has both id and iid, fractional seconds and an offset time, so it checks that
// Number comes from iid and that both time forms parse; the second has an author without username
// and a null created_at, which must give an empty login and a zero time rather than an error.
const char* kMRList = R"([
  {"id":9001,"iid":12,"project_id":4,"title":"Fix the typo","description":"Long text","state":"opened",
   "author":{"id":1,"username":"jdoe","name":"Jane Doe"},"source_branch":"fix-typo","target_branch":"main",
   "web_url":"https://gitlab.com/o/r/-/merge_requests/12","created_at":"2024-03-01T10:00:00.000Z",
   "updated_at":"2024-03-02T11:30:00.000+01:00"},
  {"iid":11,"title":"Old","state":"merged","author":{"name":"No Login"},"source_branch":"old",
   "target_branch":"main","web_url":"https://gitlab.com/o/r/-/merge_requests/11","created_at":null}
])";
// The state "closed" must map to PRStateClosed, and the description becomes Body.
const char* kMRView = R"({"iid":12,"title":"Fix the typo","description":"Closes #3","state":"closed",
  "author":{"username":"jdoe"},"source_branch":"fix-typo","target_branch":"main",
  "web_url":"https://gitlab.com/o/r/-/merge_requests/12","created_at":"2024-03-01T10:00:00Z"})";
// id and iid differ here as well (77 against 3), so the issue's Number shows which one is read.
const char* kIssueView = R"({"id":77,"iid":3,"title":"Typo","description":"There is a typo.","state":"opened",
  "author":{"username":"alice"},"web_url":"https://gitlab.com/o/r/-/issues/3","created_at":"2024-01-05T08:00:00Z",
  "updated_at":"2024-01-06T08:00:00Z"})";
// Visibility is given four ways. Only the first record's exact "private" may set IsPrivate;
// "internal", "public" and the capitalised "Private" must not. last_activity_at is the field
// expected in UpdatedAt.
const char* kProjects = R"([
  {"name":"r","name_with_namespace":"O / r","description":"A repo","visibility":"private","star_count":12,
   "forks_count":4,"topics":["x"],"created_at":"2020-05-01T00:00:00Z","last_activity_at":"2024-02-01T00:00:00Z"},
  {"name":"s","visibility":"internal"},{"name":"t","visibility":"public"},{"name":"u","visibility":"Private"}
])";
// The release's description is expected as Body and its author's username as Login.
const char* kRelease = R"({"tag_name":"v1.0","name":"One","description":"Notes","author":{"username":"jdoe"},
  "created_at":"2024-02-01T12:00:00Z","upcoming_release":false})";
// The answer to "auth status --output json", read as the current user.
const char* kUser = R"({"id":1,"username":"jdoe","name":"Jane Doe","email":"jane@example.com",
  "avatar_url":"https://gitlab.com/uploads/jdoe.png"})";

// Each test gets its own temporary environment and fake glab, so recorded calls never carry over
// between tests.
class GitLabWrapperTest : public ::testing::Test {
 protected:
  // Building a wrapper probes "--version", so every fake must answer it. recordEnv names the four
  // variables whose values the fake logs with each call, which is what the env comparisons below
  // read.
  void SetUp() override {
    glab.on({"--version"}, "glab version 1.36.0 (2024-01-10)\n");
    glab.recordEnv({"GITLAB_HOST", "GL_HOST", "GITLAB_TOKEN", "GLAB_TOKEN"});
  }
  // Builds through the generic factory, as callers do, then casts to GitLabWrapper so tests can
  // reach executor(). The cast yields null for any other wrapper type, which the tests'
  // ASSERT_TRUE(w) catches.
  std::shared_ptr<GitLabWrapper> wrapper(const std::string& host, const std::string& token = "glpat-secret") {
    auto w = NewCLIWrapperForHost(models::PlatformGitLab, glab.path(), host, "ignored-login", token);
    EXPECT_TRUE(w) << w.err().what();
    return std::dynamic_pointer_cast<GitLabWrapper>(*w);
  }
  // Drops the "--version" probes so that index i of the result is the i-th call the test itself
  // made.
  std::vector<testing::ToolCall> runs() {
    std::vector<testing::ToolCall> out;
    for (auto& c : glab.calls()) {
      if (c.args != Strings{"--version"}) out.push_back(std::move(c));
    }
    return out;
  }
  // Parses the same text the fake returns, so expected times are built exactly as the wrapper's
  // own times should be.
  static core::Time at(const char* rfc3339) { return *core::Time::ParseRFC3339(rfc3339); }

  // env is declared before glab because members are built in declaration order and the FakeTool is
  // made inside this environment.
  TempEnv env;
  FakeTool glab{env, "glab"};
};

// An empty host means gitlab.com, an empty token leaves both token variables out, and the host
// keeps the case it was given.
TEST_F(GitLabWrapperTest, HostAndTokenGoToTheEnvironmentOnly) {
  struct Case {
    std::string host, token;
    Strings want;
  };
  const Case cases[] = {
      // gitlab.com is named too, so that a GITLAB_HOST of the user's own
      // cannot send the request (and the token) elsewhere.
      {"", "", {"GITLAB_HOST=https://gitlab.com", "GL_HOST=https://gitlab.com"}},
      {"gitlab.com",
       "glpat-x",
       {"GITLAB_HOST=https://gitlab.com", "GL_HOST=https://gitlab.com", "GITLAB_TOKEN=glpat-x", "GLAB_TOKEN=glpat-x"}},
      {"gitlab.example.com", "", {"GITLAB_HOST=https://gitlab.example.com", "GL_HOST=https://gitlab.example.com"}},
      {"gitlab.example.com:8443",
       "glpat-x",
       {"GITLAB_HOST=https://gitlab.example.com:8443", "GL_HOST=https://gitlab.example.com:8443",
        "GITLAB_TOKEN=glpat-x", "GLAB_TOKEN=glpat-x"}},
      // Only the exact public host name counts as the public service.
      {"GitLab.com", "", {"GITLAB_HOST=https://GitLab.com", "GL_HOST=https://GitLab.com"}},
  };
  // A fresh wrapper for each case; each also gets the 30-second default timeout.
  for (const auto& c : cases) {
    auto w = wrapper(c.host, c.token);
    ASSERT_TRUE(w);
    // Env() lists the KEY=VALUE pairs added to each run, host variables first, then token
    // variables.
    EXPECT_EQ(w->executor().Env(), c.want) << c.host;
    EXPECT_EQ(w->executor().Timeout(), core::Second * 30);
    EXPECT_EQ(w->GetPlatform(), models::PlatformGitLab);
  }
}

// One call per wrapper method, in order; the exact argv and recorded environment of each are then
// compared against the table below.
TEST_F(GitLabWrapperTest, CommandLines) {
  // List commands fall back to "[]", view and get commands answer objects because single-record
  // decoding needs one, and create commands answer nothing while still exiting 0.
  glab.otherwise("[]");
  glab.on({"mr", "view"}, R"({"iid": 12})").on({"issue", "view"}, R"({"iid": 3})").on({"repo", "view"}, "{}");
  glab.on({"release", "get"}, "{}").on({"auth", "status"}, "{}").on({"mr", "create"}, "").on({"issue", "create"}, "");
  // The user's own GITLAB_HOST does not redirect calls meant for gitlab.com.
  env.set("GITLAB_HOST", "https://gitlab.mine.example");
  // An empty host, so gitlab.com is expected in every call's environment despite the variable set
  // just above.
  auto w = wrapper("");

  models::PRListOptions prOpts;
  prOpts.State = models::PRStateMerged;
  prOpts.Limit = 5;
  models::IssueListOptions issueOpts;
  issueOpts.State = models::IssueStateClosed;
  issueOpts.Limit = 7;
  issueOpts.Author = "alice";  // not passed
  models::RepoListOptions repoOpts;
  repoOpts.Owner = "g";
  repoOpts.Limit = 20;
  models::PRCreateOptions titleOnly;
  titleOnly.Title = "Only a title";
  models::PRCreateOptions full{.Title = "T", .Body = "B", .SourceBranch = "fix", .TargetBranch = "main"};
  models::IssueCreateOptions issue{.Title = "Bug", .Body = "Broken"};
  models::ReleaseListOptions relOpts;
  relOpts.Limit = 3;
  relOpts.IncludeDrafts = true;
  relOpts.IncludePrerelease = true;

  // With null options no --state or --per-page flag is added.
  ASSERT_TRUE(w->ListPullRequests(bg, "o", "r", nullptr));
  ASSERT_TRUE(w->ListPullRequests(bg, "o", "r", &prOpts));
  ASSERT_TRUE(w->GetPullRequest(bg, "o", "r", 12));
  ASSERT_TRUE(w->CreatePullRequest(bg, "o", "r", &titleOnly));
  ASSERT_TRUE(w->CreatePullRequest(bg, "o", "r", &full));
  ASSERT_TRUE(w->ListIssues(bg, "o", "r", &issueOpts));
  ASSERT_TRUE(w->GetIssue(bg, "o", "r", 3));
  ASSERT_TRUE(w->CreateIssue(bg, "o", "r", &issue));
  ASSERT_TRUE(w->ListRepositories(bg, &repoOpts));
  ASSERT_TRUE(w->ListRepositories(bg, nullptr));
  ASSERT_TRUE(w->GetRepository(bg, "o", "r"));
  ASSERT_TRUE(w->ListReleases(bg, "o", "r", &relOpts));
  ASSERT_TRUE(w->GetRelease(bg, "o", "r", "v1.0"));
  ASSERT_TRUE(w->ListLabels(bg, "o", "r"));
  ASSERT_TRUE(w->GetCurrentUser(bg));

  // Lists and views ask for "--output json", creations do not; the Owner of a repository listing
  // becomes "--group", Limit becomes "--per-page", and on the public host the project is named as
  // "owner/name".
  const std::vector<Strings> want = {
      {"mr", "list", "-R", "o/r", "--output", "json"},
      {"mr", "list", "-R", "o/r", "--output", "json", "--state", "merged", "--per-page", "5"},
      {"mr", "view", "12", "-R", "o/r", "--output", "json"},
      {"mr", "create", "-R", "o/r", "--title", "Only a title"},
      {"mr", "create", "-R", "o/r", "--title", "T", "--description", "B", "--source", "fix", "--target", "main"},
      {"issue", "list", "-R", "o/r", "--output", "json", "--state", "closed", "--per-page", "7"},
      {"issue", "view", "3", "-R", "o/r", "--output", "json"},
      {"issue", "create", "-R", "o/r", "--title", "Bug", "--description", "Broken"},
      {"repo", "list", "--output", "json", "--group", "g", "--per-page", "20"},
      {"repo", "list", "--output", "json"},
      {"repo", "view", "o/r", "--output", "json"},
      // Drafts and pre-releases are not the tool's to filter.
      {"release", "list", "-R", "o/r", "--output", "json", "--per-page", "3"},
      {"release", "get", "v1.0", "-R", "o/r", "--output", "json"},
      {"label", "list", "-R", "o/r", "--output", "json"},
      {"auth", "status", "--output", "json"},
  };
  // Calls come back in the order the methods ran, so the comparison is by position.
  auto got = runs();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].args, want[i]) << i;
    // gitlab.com is named over the user's own GITLAB_HOST.
    EXPECT_EQ(got[i].env, (Env{{"GITLAB_HOST", "https://gitlab.com"},
                               {"GL_HOST", "https://gitlab.com"},
                               {"GITLAB_TOKEN", "glpat-secret"},
                               {"GLAB_TOKEN", "glpat-secret"}}))
        << i;
    // The token travels only in the environment; no argument may contain it.
    for (const auto& a : got[i].args) EXPECT_EQ(a.find("glpat-secret"), std::string::npos);
  }
}

// On a self-managed host "-R" carries the project's full https address, nested group included,
// while "repo list" takes no project; the environment names that host in every call.
TEST_F(GitLabWrapperTest, SelfManagedHostNamesTheProjectByAddress) {
  glab.otherwise("[]");
  auto w = wrapper("gitlab.example.com");
  ASSERT_TRUE(w->ListIssues(bg, "group/sub", "r", nullptr));
  ASSERT_TRUE(w->ListRepositories(bg, nullptr));
  auto got = runs();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].args,
            (Strings{"issue", "list", "-R", "https://gitlab.example.com/group/sub/r", "--output", "json"}));
  const Env wantEnv = {{"GITLAB_HOST", "https://gitlab.example.com"},
                       {"GL_HOST", "https://gitlab.example.com"},
                       {"GITLAB_TOKEN", "glpat-secret"},
                       {"GLAB_TOKEN", "glpat-secret"}};
  for (const auto& c : got) EXPECT_EQ(c.env, wantEnv);
}

// Checks how GitLab's JSON fields land in the model records, with the answers defined at the top.
TEST_F(GitLabWrapperTest, ReadsRecords) {
  glab.on({"mr", "list"}, kMRList).on({"mr", "view"}, kMRView).on({"issue", "view"}, kIssueView);
  glab.on({"repo", "list"}, kProjects).on({"release", "get"}, kRelease).on({"auth", "status"}, kUser);
  auto w = wrapper("");

  auto list = w->ListPullRequests(bg, "o", "r", nullptr);
  ASSERT_TRUE(list) << list.err().what();
  ASSERT_EQ(list->size(), 2u);
  models::PullRequest want;
  want.Number = 12;  // the iid, never the id
  want.Title = "Fix the typo";
  want.State = models::PRStateOpen;  // GitLab's "opened"
  want.Author.Login = "jdoe";
  want.SourceBranch = "fix-typo";
  want.TargetBranch = "main";
  want.URL = "https://gitlab.com/o/r/-/merge_requests/12";
  want.CreatedAt = at("2024-03-01T10:00:00.000Z");
  want.UpdatedAt = at("2024-03-02T11:30:00.000+01:00");
  // Whole-record equality, so any field the wrapper fills beyond those set in want would also fail
  // the test.
  EXPECT_EQ((*list)[0], want);
  EXPECT_EQ((*list)[1].State, models::PRStateMerged);
  EXPECT_EQ((*list)[1].Author.Login, "");  // an author with only a name
  // A null created_at leaves the zero time instead of failing the decode.
  EXPECT_TRUE((*list)[1].CreatedAt.IsZero());

  auto mr = w->GetPullRequest(bg, "o", "r", 12);
  ASSERT_TRUE(mr) << mr.err().what();
  EXPECT_EQ(mr->Body, "Closes #3");
  EXPECT_EQ(mr->State, models::PRStateClosed);

  auto issue = w->GetIssue(bg, "o", "r", 3);
  ASSERT_TRUE(issue) << issue.err().what();
  EXPECT_EQ(issue->Number, 3);
  EXPECT_EQ(issue->State, models::IssueStateOpen);
  EXPECT_EQ(issue->Body, "There is a typo.");
  EXPECT_EQ(issue->Author.Login, "alice");
  EXPECT_EQ(issue->URL, "https://gitlab.com/o/r/-/issues/3");

  auto projects = w->ListRepositories(bg, nullptr);
  ASSERT_TRUE(projects) << projects.err().what();
  ASSERT_EQ(projects->size(), 4u);
  EXPECT_EQ((*projects)[0].Name, "r");
  EXPECT_TRUE((*projects)[0].IsPrivate);
  EXPECT_EQ((*projects)[0].Stars, 12);
  EXPECT_EQ((*projects)[0].Forks, 4);
  EXPECT_EQ((*projects)[0].UpdatedAt, at("2024-02-01T00:00:00Z"));
  // Owner stays empty although name_with_namespace is present; that field is not read as the
  // owner.
  EXPECT_EQ((*projects)[0].Owner, "");
  // Only the exact text "private" is private.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE((*projects)[i].IsPrivate) << i;

  auto rel = w->GetRelease(bg, "o", "r", "v1.0");
  ASSERT_TRUE(rel) << rel.err().what();
  EXPECT_EQ(rel->TagName, "v1.0");
  EXPECT_EQ(rel->Body, "Notes");
  EXPECT_EQ(rel->Author.Login, "jdoe");

  auto user = w->GetCurrentUser(bg);
  ASSERT_TRUE(user) << user.err().what();
  EXPECT_EQ(user->Login, "jdoe");
  EXPECT_EQ(user->Name, "Jane Doe");
  EXPECT_EQ(user->Email, "jane@example.com");
  EXPECT_EQ(user->AvatarURL, "https://gitlab.com/uploads/jdoe.png");
}

// A creation returns an item built from the address printed on standard output, a failed run keeps
// its standard error, and a malformed answer is a parse error.
TEST_F(GitLabWrapperTest, CreationsReadTheAddressAndFailuresKeepStderr) {
  glab.on({"mr", "create"}, "\nCreating merge request for fix into main in o/r\n\n!5 T (fix)\n"
                            " https://gitlab.com/o/r/-/merge_requests/5\n\n");
  // Exit status 1 with standard error; the error text must quote that stderr verbatim, trailing
  // newline included.
  glab.on({"issue", "create"}, "", 1, "ERROR: 403 Forbidden\n");
  // An object where an array is expected, so the list decoder must fail.
  glab.on({"label", "list"}, "{\"not\":\"a list\"}");
  auto w = wrapper("");
  models::PRCreateOptions opts{.Title = "T", .Body = "B", .SourceBranch = "fix", .TargetBranch = "main"};
  auto pr = w->CreatePullRequest(bg, "o", "r", &opts);
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(pr->URL, "https://gitlab.com/o/r/-/merge_requests/5");
  // The number 5 is read from the printed address, while Title and SourceBranch are copied from
  // the options, since the output carries neither as data.
  EXPECT_EQ(pr->Number, 5);
  EXPECT_EQ(pr->Title, "T");
  EXPECT_EQ(pr->SourceBranch, "fix");

  models::IssueCreateOptions issue{.Title = "Bug"};
  auto failed = w->CreateIssue(bg, "o", "r", &issue);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.err().what(), "CLI execution failed: exit status 1 (stderr: ERROR: 403 Forbidden\n)");

  auto labels = w->ListLabels(bg, "o", "r");
  ASSERT_FALSE(labels);
  EXPECT_EQ(std::string(labels.err().what()).rfind("failed to parse JSON array: ", 0), 0u);

  // Without options nothing runs.
  auto none = w->CreatePullRequest(bg, "o", "r", nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.err().what(), "MR create options are required");
  EXPECT_EQ(w->CreateIssue(bg, "o", "r", nullptr).err().what(), "issue create options are required");
  // Three runs: mr create, issue create and label list; the two calls without options never
  // started the tool.
  EXPECT_EQ(runs().size(), 3u);
}

// The caller's 300 ms deadline must end a run of a tool that would sleep 30 seconds, with an error
// that matches DeadlineExceeded; the 10-second bound only allows slack for a slow machine.
TEST_F(GitLabWrapperTest, AToolThatHangsEndsAtTheDeadline) {
  auto w = wrapper("");  // probed (once per process) before the tool starts to hang
  glab.on({"mr", "list"}, "[]").sleep(std::chrono::seconds(30));
  auto start = std::chrono::steady_clock::now();
  auto list = w->ListPullRequests(bg.WithTimeout(core::Millisecond * 300), "o", "r", nullptr);
  ASSERT_FALSE(list);
  EXPECT_TRUE(core::Is(list.err(), core::DeadlineExceeded())) << list.err().what();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kov::cliwrapper
