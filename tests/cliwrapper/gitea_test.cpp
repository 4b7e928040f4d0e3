// The tea wrapper against a fake tea that records its command lines and
// environment and answers with JSON shaped like tea's --output json (the
// Gitea API's records).
#include <gtest/gtest.h>

#include "cliwrapper/cliwrapper.hpp"
#include "cliwrapper/gitea.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::cliwrapper {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Strings = std::vector<std::string>;

// One background context serves every call in this file; each wrapper method takes a context as
// its first argument.
const core::Context bg = core::Context::Background();

// Both "id" (501) and "index" (7) are present, so the test can show which one becomes Number. The
// "+01:00" offset in updated_at checks that a zoned time is read as its instant.
const char* kPull = R"({"id":501,"index":7,"title":"Fix","body":"Fixes #3","state":"open",
  "poster":{"id":1,"username":"jdoe","full_name":"Jane Doe","login":"jdoe"},"head":{"ref":"fix","sha":"abc"},
  "base":{"ref":"main"},"html_url":"https://gitea.example.com/o/r/pulls/7","created_at":"2024-03-01T10:00:00Z",
  "updated_at":"2024-03-02T11:30:00+01:00"})";
// The record has a body ("text") and a lowercase "closed" state. ReadsRecords expects the listed
// issue's Body to be empty and its state to map to IssueStateClosed.
const char* kIssues = R"([{"index":3,"title":"Typo","body":"text","state":"closed","poster":{"username":"alice"},
  "html_url":"https://gitea.example.com/o/r/issues/3","created_at":"2024-01-05T08:00:00Z"}])";
// There is no owner field here, only "full_name". The Owner the wrapper reports must therefore
// come from the arguments of the call.
const char* kRepo = R"({"name":"r","full_name":"o/r","description":"A repo","private":true,"language":"Go",
  "stars_count":5,"forks_count":2,"created_at":"2020-05-01T00:00:00Z","updated_at":"2024-02-01T00:00:00Z"})";
// The author sits under "publisher" and the prerelease flag under "is_prerelease". GetRelease must
// read these names to fill Author.Login and IsPrerelease.
const char* kRelease = R"({"tag_name":"v1.0","name":"One","body":"Notes","publisher":{"username":"jdoe"},
  "is_prerelease":true,"is_draft":false,"created_at":"2024-02-01T12:00:00Z"})";
// There is a "username" but no "login". ReadsRecords shows that GetCurrentUser leaves Login empty
// for this answer.
const char* kUser = R"({"username":"jdoe","full_name":"Jane Doe","email":"jane@example.com",
  "avatar_url":"https://gitea.example.com/avatars/1"})";

// Each test gets a fresh temporary environment with a fake tea inside it. env is declared before
// tea because members are built in declaration order and tea's initializer uses env.
class GiteaWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without an answer the factory accepts as tea's version text, NewCLIWrapperForHost would
    // refuse the binary as not available.
    tea.on({"--version"}, "tea version Version: 0.9.2\tgolang: 1.21.5\n");
    // The fake notes these variables for every run, so tests can check that none of them was
    // passed.
    tea.recordEnv({"GITEA_TOKEN", "GITEA_SERVER_URL", "TEA_TOKEN"});
  }
  // The token "never-passed" is handed to the factory so CommandLines can search every argument
  // for it. EXPECT_TRUE is used because ASSERT_* cannot appear in a function that returns a value.
  std::shared_ptr<GiteaWrapper> wrapper(const std::string& login, const std::string& host = "gitea.example.com") {
    auto w = NewCLIWrapperForHost(models::PlatformGitea, tea.path(), host, login, "never-passed");
    EXPECT_TRUE(w) << w.err().what();
    return std::dynamic_pointer_cast<GiteaWrapper>(*w);
  }
  // The factory runs --version when it creates a wrapper. Dropping those probes leaves only the
  // calls the test made, in order, so they line up with an expected list by index.
  std::vector<testing::ToolCall> runs() {
    std::vector<testing::ToolCall> out;
    for (auto& c : tea.calls()) {
      if (c.args != Strings{"--version"}) out.push_back(std::move(c));
    }
    return out;
  }

  TempEnv env;
  FakeTool tea{env, "tea"};
};

TEST_F(GiteaWrapperTest, TheLoginIsTheOnlyPointerToTheServer) {
  struct Case {
    models::PlatformType kind;
    std::string login, host, want;
  };
  // The login is chosen in order: an explicit login, else the host, else "gitea.com" when both are
  // empty.
  const Case cases[] = {
      {models::PlatformGitea, "work", "gitea.example.com", "work"},
      {models::PlatformGitea, "", "gitea.example.com", "gitea.example.com"},
      {models::PlatformGitea, "", "", "gitea.com"},
      // Forgejo is served by the same wrapper and kind.
      {models::PlatformForgejo, "codeberg", "codeberg.org", "codeberg"},
  };
  for (const auto& c : cases) {
    // A token ("tok") is given in every case. Even so, the check below shows that it sets no
    // variable on the executor.
    auto w = NewCLIWrapperForHost(c.kind, tea.path(), c.host, c.login, "tok");
    ASSERT_TRUE(w) << w.err().what();
    auto gw = std::dynamic_pointer_cast<GiteaWrapper>(*w);
    ASSERT_TRUE(gw);
    EXPECT_EQ(gw->login(), c.want);
    // The executor carries no environment at all. tea is pointed at the server only through the
    // login, which appears as --login on each command line.
    EXPECT_TRUE(gw->executor().Env().empty());  // no token, no server variables
    // Even for the Forgejo case the wrapper reports PlatformGitea.
    EXPECT_EQ(gw->GetPlatform(), models::PlatformGitea);
  }
}

TEST_F(GiteaWrapperTest, CommandLines) {
  // Any command without its own reply gets "[]", which the list methods read as an empty array.
  tea.otherwise("[]");
  // on() returns the fake, so replies can be chained. The single-record commands get JSON objects
  // and the create commands get empty output, which the wrappers accept.
  tea.on({"pulls", "7"}, R"({"index": 7})").on({"issues", "3"}, R"({"index": 3})").on({"repo"}, "{}");
  tea.on({"release", "v1.0"}, "{}");
  tea.on({"user"}, "{}").on({"pulls", "create"}, "").on({"issues", "create"}, "");
  // With login "work", every expected command line carries "--login work".
  auto w = wrapper("work");

  models::PRListOptions prOpts;
  prOpts.State = models::PRStateClosed;
  prOpts.Limit = 5;
  models::IssueListOptions issueOpts;
  issueOpts.State = models::IssueStateOpen;
  issueOpts.Limit = 9;
  models::RepoListOptions repoOpts;
  repoOpts.Owner = "org";
  repoOpts.Limit = 20;
  models::PRCreateOptions full{.Title = "T", .Body = "B", .SourceBranch = "fix", .TargetBranch = "main"};
  models::IssueCreateOptions issue{.Title = "Bug", .Body = "Broken"};
  models::ReleaseListOptions relOpts;
  relOpts.Limit = 3;

  // Null options give the bare list command, with no state or limit flags.
  ASSERT_TRUE(w->ListPullRequests(bg, "o", "r", nullptr));
  ASSERT_TRUE(w->ListPullRequests(bg, "o", "r", &prOpts));
  ASSERT_TRUE(w->GetPullRequest(bg, "o", "r", 7));
  // For tea, the body goes to --description and the branches to --head and --base. The create
  // command asks for no JSON output.
  ASSERT_TRUE(w->CreatePullRequest(bg, "o", "r", &full));
  ASSERT_TRUE(w->ListIssues(bg, "o", "r", &issueOpts));
  ASSERT_TRUE(w->GetIssue(bg, "o", "r", 3));
  ASSERT_TRUE(w->CreateIssue(bg, "o", "r", &issue));
  // A repository listing names no --repo. The owner and the limit become flags of their own.
  ASSERT_TRUE(w->ListRepositories(bg, &repoOpts));
  ASSERT_TRUE(w->ListRepositories(bg, nullptr));
  ASSERT_TRUE(w->GetRepository(bg, "o", "r"));
  ASSERT_TRUE(w->ListReleases(bg, "o", "r", &relOpts));
  ASSERT_TRUE(w->GetRelease(bg, "o", "r", "v1.0"));
  ASSERT_TRUE(w->ListLabels(bg, "o", "r"));
  ASSERT_TRUE(w->GetCurrentUser(bg));

  // The list follows the order of the calls above. --login always follows the subcommand and its
  // positional argument, and the create commands lack "--output json".
  const std::vector<Strings> want = {
      {"pulls", "--login", "work", "--repo", "o/r", "--output", "json"},
      {"pulls", "--login", "work", "--repo", "o/r", "--output", "json", "--state", "closed", "--limit", "5"},
      {"pulls", "7", "--login", "work", "--repo", "o/r", "--output", "json"},
      {"pulls", "create", "--login", "work", "--repo", "o/r", "--title", "T", "--description", "B", "--head", "fix",
       "--base", "main"},
      {"issues", "--login", "work", "--repo", "o/r", "--output", "json", "--state", "open", "--limit", "9"},
      {"issues", "3", "--login", "work", "--repo", "o/r", "--output", "json"},
      {"issues", "create", "--login", "work", "--repo", "o/r", "--title", "Bug", "--description", "Broken"},
      {"repos", "--login", "work", "--output", "json", "--owner", "org", "--limit", "20"},
      {"repos", "--login", "work", "--output", "json"},
      {"repo", "o/r", "--login", "work", "--output", "json"},
      {"releases", "--login", "work", "--repo", "o/r", "--output", "json", "--limit", "3"},
      {"release", "v1.0", "--login", "work", "--repo", "o/r", "--output", "json"},
      {"labels", "--login", "work", "--repo", "o/r", "--output", "json"},
      {"user", "--login", "work", "--output", "json"},
  };
  auto got = runs();
  // An extra or missing tea run would change the count and throw off the comparison by index.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].args, want[i]) << i;
    // No run gets GITEA_TOKEN, GITEA_SERVER_URL or TEA_TOKEN, even though the factory was given a
    // token.
    EXPECT_TRUE(got[i].env.empty()) << i;
    // The factory's token must appear in no argument, not even as part of one.
    for (const auto& a : got[i].args) EXPECT_EQ(a.find("never-passed"), std::string::npos);
  }
}

TEST_F(GiteaWrapperTest, ReadsRecords) {
  // A list reply is set for the leading "issues" argument alone, and the listing's command line
  // begins with it.
  tea.on({"pulls", "7"}, kPull).on({"issues"}, kIssues).on({"repo"}, kRepo).on({"release"}, kRelease);
  tea.on({"user"}, kUser).on({"pulls", "create"}, "https://gitea.example.com/o/r/pulls/8\n");
  auto w = wrapper("work");

  auto pr = w->GetPullRequest(bg, "o", "r", 7);
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(pr->Number, 7);  // the index, not the id
  EXPECT_EQ(pr->Title, "Fix");
  EXPECT_EQ(pr->Body, "Fixes #3");
  EXPECT_EQ(pr->State, models::PRStateOpen);
  EXPECT_EQ(pr->Author.Login, "jdoe");
  EXPECT_EQ(pr->SourceBranch, "fix");
  EXPECT_EQ(pr->TargetBranch, "main");
  EXPECT_EQ(pr->URL, "https://gitea.example.com/o/r/pulls/7");
  // The expected time is parsed from the same zoned text, so the comparison is between instants,
  // not between strings.
  EXPECT_EQ(pr->UpdatedAt, *core::Time::ParseRFC3339("2024-03-02T11:30:00+01:00"));
  EXPECT_EQ(pr->Platform, models::PlatformType());  // no platform mark

  auto issues = w->ListIssues(bg, "o", "r", nullptr);
  ASSERT_TRUE(issues) << issues.err().what();
  ASSERT_EQ(issues->size(), 1u);
  EXPECT_EQ((*issues)[0].Number, 3);
  EXPECT_EQ((*issues)[0].State, models::IssueStateClosed);
  EXPECT_EQ((*issues)[0].Author.Login, "alice");
  EXPECT_EQ((*issues)[0].Body, "");  // a listing carries no bodies

  auto repo = w->GetRepository(bg, "o", "r");
  ASSERT_TRUE(repo) << repo.err().what();
  EXPECT_EQ(repo->Name, "r");
  EXPECT_TRUE(repo->IsPrivate);
  EXPECT_EQ(repo->Language, "Go");
  EXPECT_EQ(repo->Stars, 5);
  EXPECT_EQ(repo->Forks, 2);
  EXPECT_EQ(repo->Owner, "o");  // not in the answer: the one asked for
  EXPECT_EQ(repo->FullName, "o/r");

  auto rel = w->GetRelease(bg, "o", "r", "v1.0");
  ASSERT_TRUE(rel) << rel.err().what();
  EXPECT_EQ(rel->Author.Login, "jdoe");
  EXPECT_TRUE(rel->IsPrerelease);
  EXPECT_EQ(rel->Body, "Notes");

  // "username" is not the login of the current user.
  auto user = w->GetCurrentUser(bg);
  ASSERT_TRUE(user) << user.err().what();
  EXPECT_EQ(user->Login, "");
  EXPECT_EQ(user->Name, "Jane Doe");
  EXPECT_EQ(user->Email, "jane@example.com");

  models::PRCreateOptions opts{.Title = "T"};
  auto created = w->CreatePullRequest(bg, "o", "r", &opts);
  ASSERT_TRUE(created) << created.err().what();
  // The URL is read from tea's plain-text output of the create command, after its trailing newline
  // is dropped.
  EXPECT_EQ(created->URL, "https://gitea.example.com/o/r/pulls/8");
  // Null options are refused with a fixed message, for pull requests here and for issues on the
  // next line.
  EXPECT_EQ(w->CreatePullRequest(bg, "o", "r", nullptr).err().what(), "PR create options are required");
  EXPECT_EQ(w->CreateIssue(bg, "o", "r", nullptr).err().what(), "issue create options are required");
}

TEST(TeaVersion, OnlyTheGiteaClientsAnswerCounts) {
  struct Case {
    std::string text;
    bool want;
  };
  // The accepted texts begin with "tea version" after any leading blank space. A capitalised
  // "Tea", text without "version", or "tea version" on a later line is refused.
  const Case cases[] = {
      {"tea version Version: 0.9.2\tgolang: 1.21.5", true},
      {"tea version 0.8.0 built with go1.16.5 and ", true},
      {"\n  tea version 0.10.1\n", true},
      {"", false},
      {"Tea 45.0.0 (text editor)", false},
      {"tea: cannot open display", false},
      {"something\ntea version 1.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTeaVersionText(c.text), c.want) << c.text;
}

TEST(TeaVersion, AProgramNamedTeaThatIsNotTheGiteaClientIsNotTaken) {
  TempEnv env;
  FakeTool editor(env, "tea");
  // A zero exit with this text is not enough. The version text itself must pass IsTeaVersionText.
  editor.on({"--version"}, "Tea 45.0.0\n");  // exits 0, as an editor might
  auto w = NewCLIWrapperForHost(models::PlatformGitea, editor.path(), "gitea.example.com", "work", "");
  ASSERT_FALSE(w);
  // A refused tea gives the same message as a binary that is missing or fails to run.
  EXPECT_EQ(w.err().what(), "CLI binary not available: " + editor.path());
  // Only the probe ran: nothing was asked of it beyond --version.
  for (const auto& c : editor.calls()) EXPECT_EQ(c.args, (Strings{"--version"}));
}

}  // namespace
}  // namespace kov::cliwrapper
