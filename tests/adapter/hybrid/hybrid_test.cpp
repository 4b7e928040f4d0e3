// The hybrid adapter's routing: reads and creations through the tool first
// with a silent fall-back to REST, everything else through REST, the
// switches, the push-mirror check, and the two limits on creations (options
// the tool cannot carry go to REST; a stopped tool run is not repeated
// through REST).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adapter/hybrid/adapter.hpp"
#include "errors/kov_error.hpp"
#include "models/errors.hpp"
#include "process/process.hpp"
#include "support/mock_platform.hpp"

namespace kov::adapter::hybrid {
namespace {

using ::testing::_;
using ::testing::Return;
using core::Result;
using service::Str;
using testing::MockPlatform;
using Strings = std::vector<std::string>;

// A background context shared by every call in this file.
const core::Context bg = core::Context::Background();

// A tool wrapper that answers from canned values, or fails every operation
// with failWith, and records what it was asked.
class FakeWrapper : public cliwrapper::CLIWrapper {
 public:
  // Returned by IsAvailable. The adapter checks it at construction and whenever the tool switch is
  // turned on.
  bool available = true;
  // Returned by GetPlatform. The tests set it to the family under test, since the hybrid adapter's
  // listing limits depend on the family.
  models::PlatformType kind = models::PlatformGitHub;
  // When set, every operation that goes through answer returns this error instead of its canned
  // value.
  core::Error failWith;
  std::vector<std::string> calls;
  // A copy of the options of the last pull-request creation, taken before answering, so that even
  // failed calls are recorded.
  std::optional<models::PRCreateOptions> lastPRCreate;
  std::optional<models::PRListOptions> lastPRList;

  std::vector<models::PullRequest> prs;
  std::vector<models::Issue> issues;
  std::vector<models::Release> releases;
  std::vector<models::Label> labels;
  std::vector<models::Repository> repos;
  models::User me;

  // Records the operation name before checking failWith, so failed calls are counted too.
  template <class T>
  core::Result<T> answer(const std::string& op, T v) {
    calls.push_back(op);
    if (failWith) return failWith;
    return v;
  }

  core::Result<models::Issue> CreateIssue(const core::Context&, const std::string&, const std::string&,
                                          const models::IssueCreateOptions* o) override {
    return answer("CreateIssue", models::Issue{.Title = o->Title, .URL = "https://tool/issues/1"});
  }
  core::Result<models::PullRequest> CreatePullRequest(const core::Context&, const std::string&, const std::string&,
                                                      const models::PRCreateOptions* o) override {
    lastPRCreate = *o;
    return answer("CreatePullRequest", models::PullRequest{.Title = o->Title, .URL = "https://tool/pull/1"});
  }
  core::Result<models::User> GetCurrentUser(const core::Context&) override { return answer("GetCurrentUser", me); }
  core::Result<models::Issue> GetIssue(const core::Context&, const std::string&, const std::string&,
                                       std::int64_t n) override {
    return answer("GetIssue", models::Issue{.Number = n, .Title = "from tool"});
  }
  models::PlatformType GetPlatform() override { return kind; }
  core::Result<models::PullRequest> GetPullRequest(const core::Context&, const std::string&, const std::string&,
                                                   std::int64_t n) override {
    return answer("GetPullRequest", models::PullRequest{.Number = n, .Title = "from tool"});
  }
  core::Result<models::Release> GetRelease(const core::Context&, const std::string&, const std::string&,
                                           const std::string& tag) override {
    return answer("GetRelease", models::Release{.TagName = tag, .Name = "from tool"});
  }
  core::Result<models::Repository> GetRepository(const core::Context&, const std::string& o,
                                                 const std::string& r) override {
    return answer("GetRepository", models::Repository{.Owner = o, .Name = r});
  }
  // Answers without answer(), so a version query is never recorded in calls.
  core::Result<std::string> GetVersion() override { return std::string("gh version 2.40.0"); }
  bool IsAvailable() override { return available; }
  core::Result<std::vector<models::Issue>> ListIssues(const core::Context&, const std::string&, const std::string&,
                                                      const models::IssueListOptions*) override {
    return answer("ListIssues", issues);
  }
  core::Result<std::vector<models::Label>> ListLabels(const core::Context&, const std::string&,
                                                      const std::string&) override {
    return answer("ListLabels", labels);
  }
  core::Result<std::vector<models::PullRequest>> ListPullRequests(const core::Context&, const std::string&,
                                                                  const std::string&,
                                                                  const models::PRListOptions* o) override {
    lastPRList = *o;
    return answer("ListPullRequests", prs);
  }
  core::Result<std::vector<models::Release>> ListReleases(const core::Context&, const std::string&,
                                                          const std::string&,
                                                          const models::ReleaseListOptions*) override {
    return answer("ListReleases", releases);
  }
  core::Result<std::vector<models::Repository>> ListRepositories(const core::Context&,
                                                                 const models::RepoListOptions*) override {
    return answer("ListRepositories", repos);
  }
};

// REST services the shared mocks do not have.
class RestRepos : public service::RepoService {
 public:
  std::vector<std::string> calls;
  Result<core::List<models::User>> Contributors(const core::Context&, Str, Str) override {
    calls.push_back("Contributors");
    return core::List<models::User>::Empty();
  }
  Result<models::Repository> Create(const core::Context&, models::RepoCreateOptions o) override {
    calls.push_back("Create");
    return models::Repository{.Name = o.Name};
  }
  core::Error Delete(const core::Context&, Str, Str) override {
    calls.push_back("Delete");
    return {};
  }
  Result<models::Repository> Fork(const core::Context&, Str, Str, Str) override {
    calls.push_back("Fork");
    return models::Repository{};
  }
  Result<models::Repository> Get(const core::Context&, Str o, Str r) override {
    calls.push_back("Get");
    return models::Repository{.Owner = o, .Name = r, .FullName = "from REST"};
  }
  Result<core::List<models::Repository>> List(const core::Context&, models::RepoListOptions) override {
    calls.push_back("List");
    return core::NewError("rest list failed");
  }
  core::Error SetTopics(const core::Context&, Str, Str, std::vector<std::string>) override {
    calls.push_back("SetTopics");
    return {};
  }
  Result<core::List<std::string>> Topics(const core::Context&, Str, Str) override {
    calls.push_back("Topics");
    return core::List<std::string>{"a"};
  }
};

// Also implements RepoMirrorService, so a mirror check on it succeeds. Its calls go into the calls
// vector inherited from RestRepos.
class RestReposWithMirrors : public RestRepos, public service::RepoMirrorService {
 public:
  Result<models::RepoMirror> CreatePushMirror(const core::Context&, Str, Str, models::RepoMirrorCreateOptions) override {
    calls.push_back("CreatePushMirror");
    return models::RepoMirror{};
  }
  core::Error DeletePushMirror(const core::Context&, Str, Str, Str) override {
    calls.push_back("DeletePushMirror");
    return {};
  }
  Result<core::List<models::RepoMirror>> ListPushMirrors(const core::Context&, Str, Str,
                                                         models::RepoMirrorListOptions) override {
    calls.push_back("ListPushMirrors");
    return core::List<models::RepoMirror>::Empty();
  }
  core::Error SyncMirror(const core::Context&, Str, Str) override {
    calls.push_back("SyncMirror");
    return {};
  }
};

// Get names its release "from REST" and List gives one release v1, so results show which side
// answered.
class RestReleases : public service::ReleaseService {
 public:
  std::vector<std::string> calls;
  Result<models::Release> Create(const core::Context&, Str, Str, models::ReleaseCreateOptions) override {
    calls.push_back("Create");
    return models::Release{};
  }
  core::Error Delete(const core::Context&, Str, Str, Str) override {
    calls.push_back("Delete");
    return {};
  }
  core::Error DownloadAsset(const core::Context&, Str, Str, Str, Str, Str) override {
    calls.push_back("DownloadAsset");
    return {};
  }
  Result<models::Release> Get(const core::Context&, Str, Str, Str tag) override {
    calls.push_back("Get");
    return models::Release{.TagName = tag, .Name = "from REST"};
  }
  Result<core::List<models::Release>> List(const core::Context&, Str, Str, models::ReleaseListOptions) override {
    calls.push_back("List");
    return core::List<models::Release>{models::Release{.TagName = "v1"}};
  }
};

// List always fails with "rest labels failed", marking a listing that reached REST.
class RestLabels : public service::LabelService {
 public:
  std::vector<std::string> calls;
  Result<models::Label> Create(const core::Context&, Str, Str, models::LabelCreateOptions o) override {
    calls.push_back("Create");
    return models::Label{.Name = o.Name};
  }
  core::Error Delete(const core::Context&, Str, Str, Str) override {
    calls.push_back("Delete");
    return {};
  }
  Result<core::List<models::Label>> List(const core::Context&, Str, Str) override {
    calls.push_back("List");
    return core::NewError("rest labels failed");
  }
};

class RestPlatform : public MockPlatform {
 public:
  using MockPlatform::MockPlatform;
  // Held as the base service type so a test can swap in RestReposWithMirrors. restRepos() casts it
  // back, which works for both types since one derives from the other.
  std::shared_ptr<service::RepoService> repos = std::make_shared<RestRepos>();
  std::shared_ptr<RestReleases> releases = std::make_shared<RestReleases>();
  std::shared_ptr<RestLabels> labels = std::make_shared<RestLabels>();
  // Arbitrary capabilities, compared with what the hybrid adapter reports.
  models::Capabilities caps{.PR = true, .Issue = true, .Draft = true};
  std::shared_ptr<service::RepoService> Repo() override { return repos; }
  std::shared_ptr<service::ReleaseService> Release() override { return releases; }
  std::shared_ptr<service::LabelService> Label() override { return labels; }
  models::Capabilities Capabilities() override { return caps; }
  RestRepos& restRepos() { return dynamic_cast<RestRepos&>(*repos); }
};

class Hybrid : public ::testing::Test {
 protected:
  void SetUp() override {
    // Install mock pull-request, issue and user services into the REST platform. These mocks fail
    // the test on any call they do not expect.
    prs = rest->withPR();
    issues = rest->withIssue();
    users = rest->withUser();
  }
  std::shared_ptr<HybridAdapter> build(models::PlatformType kind = models::PlatformGitHub) {
    // The hybrid adapter over this test's tool and REST platform, for the given family.
    return NewHybridAdapter(tool, rest, kind);
  }
  // What the failing tool said must never surface.
  static void noToolText(const core::Error& err) {
    // "gh exploded" is the tool's stderr in the failing tests; finding it in an error means the
    // tool's text leaked out.
    if (err) EXPECT_EQ(err.what().find("gh exploded"), std::string::npos) << err.what();
  }

  std::shared_ptr<FakeWrapper> tool = std::make_shared<FakeWrapper>();
  std::shared_ptr<RestPlatform> rest = std::make_shared<RestPlatform>(models::PlatformGitHub, "ghe.example.com");
  std::shared_ptr<testing::MockPRService> prs;
  std::shared_ptr<testing::MockIssueService> issues;
  std::shared_ptr<testing::MockUserService> users;
};

TEST_F(Hybrid, TheToolServesReadsAndCreationsWithoutREST) {
  tool->prs = {models::PullRequest{.Number = 7, .State = models::PRStateOpen}};
  tool->issues = {models::Issue{.Number = 3}, models::Issue{.Number = 4}};
  tool->releases = {models::Release{.TagName = "v2"}};
  tool->labels = {models::Label{.Name = "bug"}};
  tool->repos = {models::Repository{.Name = "r"}};
  tool->me = models::User{.Login = "octocat"};
  auto h = build();
  // The strict mocks fail the test on any REST call.

  models::PRListOptions prOpts{.State = models::PRStateClosed, .Author = "alice", .Limit = 5};
  auto prList = h->PR()->List(bg, "o", "r", prOpts);
  ASSERT_TRUE(prList);
  ASSERT_EQ(prList->size(), 1u);
  EXPECT_EQ((*prList)[0].Number, 7);
  ASSERT_TRUE(tool->lastPRList);
  // The tool receives the caller's listing options unchanged, including author and limit.
  EXPECT_EQ(tool->lastPRList->Author, "alice");
  EXPECT_EQ(tool->lastPRList->Limit, 5);
  EXPECT_EQ(h->PR()->Get(bg, "o", "r", 7)->Title, "from tool");
  auto created = h->PR()->Create(bg, "o", "r", models::PRCreateOptions{.Title = "T", .SourceBranch = "fix"});
  ASSERT_TRUE(created);
  EXPECT_EQ(created->URL, "https://tool/pull/1");
  EXPECT_EQ(tool->lastPRCreate->SourceBranch, "fix");

  EXPECT_EQ(h->Issue()->List(bg, "o", "r", {.Limit = 30})->size(), 2u);
  EXPECT_EQ(h->Issue()->Get(bg, "o", "r", 3)->Number, 3);
  EXPECT_EQ(h->Issue()->Create(bg, "o", "r", models::IssueCreateOptions{.Title = "Bug"})->URL,
            "https://tool/issues/1");
  EXPECT_EQ((*h->Release()->List(bg, "o", "r", {.Limit = 20}))[0].TagName, "v2");
  EXPECT_EQ(h->Release()->Get(bg, "o", "r", "v2")->Name, "from tool");
  EXPECT_EQ((*h->Label()->List(bg, "o", "r"))[0].Name, "bug");
  EXPECT_EQ((*h->Repo()->List(bg, {.Limit = 30}))[0].Name, "r");
  // The repository comes from the tool, whose answer sets no FullName. The empty string shows
  // REST's "from REST" was not used.
  EXPECT_EQ(h->Repo()->Get(bg, "o", "r")->FullName, "");
  EXPECT_EQ(h->User()->Me(bg)->Login, "octocat");

  // Each read and creation reached the tool exactly once, in the order of the calls.
  EXPECT_EQ(tool->calls, (Strings{"ListPullRequests", "GetPullRequest", "CreatePullRequest", "ListIssues", "GetIssue",
                                  "CreateIssue", "ListReleases", "GetRelease", "ListLabels", "ListRepositories",
                                  "GetRepository", "GetCurrentUser"}));
  EXPECT_TRUE(rest->releases->calls.empty());
  EXPECT_TRUE(rest->labels->calls.empty());
  EXPECT_TRUE(rest->restRepos().calls.empty());
}

TEST_F(Hybrid, AnEmptyAnswerOfTheToolIsAnEmptyList) {
  auto h = build();
  auto list = h->PR()->List(bg, "o", "r", {.Limit = 30});
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_FALSE(list->IsNil());
  auto labels = h->Label()->List(bg, "o", "r");
  ASSERT_TRUE(labels);
  EXPECT_FALSE(labels->IsNil());
  EXPECT_TRUE(rest->labels->calls.empty());
}

TEST_F(Hybrid, AFailingToolFallsBackToRESTSilently) {
  // Every tool call fails with an exit status and the stderr "gh exploded".
  tool->failWith = core::Errorf("CLI execution failed: %w (stderr: %s)", core::NewError("exit status 1"),
                                "gh exploded\n");
  auto h = build();

  // Each REST operation is expected exactly once, as the fall-back for the failing tool call.
  EXPECT_CALL(*prs, List(_, "o", "r", _)).WillOnce(Return(core::List<models::PullRequest>{{.Number = 9}}));
  EXPECT_CALL(*prs, Get(_, "o", "r", 9)).WillOnce(Return(core::Errorf("pull request not found: 9")));
  EXPECT_CALL(*prs, Create(_, "o", "r", _)).WillOnce(Return(models::PullRequest{.Number = 10}));
  EXPECT_CALL(*issues, List(_, "o", "r", _)).WillOnce(Return(core::List<models::Issue>::Empty()));
  EXPECT_CALL(*issues, Get(_, "o", "r", 3)).WillOnce(Return(models::Issue{.Number = 3, .Title = "from REST"}));
  EXPECT_CALL(*issues, Create(_, "o", "r", _)).WillOnce(Return(models::Issue{.Number = 11}));
  EXPECT_CALL(*users, Me(_)).WillOnce(Return(core::Errorf("bad credentials")));

  auto prList = h->PR()->List(bg, "o", "r", {.Limit = 30});
  ASSERT_TRUE(prList);
  EXPECT_EQ((*prList)[0].Number, 9);
  auto prGet = h->PR()->Get(bg, "o", "r", 9);
  ASSERT_FALSE(prGet);
  // REST's own error is returned; the tool's failure is dropped.
  EXPECT_EQ(prGet.err().what(), "pull request not found: 9");
  // gh 2.23 refuses `pr create` without --body when not interactive; REST
  // then creates the pull request.
  EXPECT_EQ(h->PR()->Create(bg, "o", "r", models::PRCreateOptions{.Title = "T"})->Number, 10);
  EXPECT_TRUE(h->Issue()->List(bg, "o", "r", {.Limit = 30})->empty());
  EXPECT_EQ(h->Issue()->Get(bg, "o", "r", 3)->Title, "from REST");
  EXPECT_EQ(h->Issue()->Create(bg, "o", "r", models::IssueCreateOptions{.Title = "Bug"})->Number, 11);
  auto me = h->User()->Me(bg);
  // The user lookup falls back to REST as well, and REST's error is what comes out.
  EXPECT_EQ(me.err().what(), "bad credentials");
  EXPECT_EQ(h->Release()->Get(bg, "o", "r", "v1")->Name, "from REST");
  EXPECT_EQ(h->Release()->List(bg, "o", "r", {.Limit = 20})->size(), 1u);
  auto labels = h->Label()->List(bg, "o", "r");
  EXPECT_EQ(labels.err().what(), "rest labels failed");
  auto repos = h->Repo()->List(bg, {.Limit = 30});
  EXPECT_EQ(repos.err().what(), "rest list failed");
  EXPECT_EQ(h->Repo()->Get(bg, "o", "r")->FullName, "from REST");
  for (const auto& err : {prGet.err(), me.err(), labels.err(), repos.err()}) noToolText(err);
  // All twelve operations tried the tool first, before falling back.
  EXPECT_EQ(tool->calls.size(), 12u);
}

TEST_F(Hybrid, OtherOperationsGoToRESTOnly) {
  auto h = build();
  EXPECT_CALL(*prs, Close(_, "o", "r", 7)).WillOnce(Return(core::Error{}));
  EXPECT_CALL(*prs, Merge(_, "o", "r", 7, _)).WillOnce(Return(core::Errorf("not mergeable")));
  EXPECT_CALL(*prs, Diff(_, "o", "r", 7)).WillOnce(Return(std::string("diff --git")));
  EXPECT_CALL(*issues, Update(_, "o", "r", 3, _)).WillOnce(Return(models::Issue{.Number = 3}));
  EXPECT_CALL(*issues, SetLabels(_, "o", "r", 3, Strings{"bug"})).WillOnce(Return(core::Error{}));
  EXPECT_CALL(*users, Get(_, "alice")).WillOnce(Return(models::User{.Login = "alice"}));

  EXPECT_FALSE(h->PR()->Close(bg, "o", "r", 7));
  EXPECT_EQ(h->PR()->Merge(bg, "o", "r", 7, {}).what(), "not mergeable");
  EXPECT_EQ(*h->PR()->Diff(bg, "o", "r", 7), "diff --git");
  EXPECT_EQ(h->Issue()->Update(bg, "o", "r", 3, {})->Number, 3);
  EXPECT_FALSE(h->Issue()->SetLabels(bg, "o", "r", 3, {"bug"}));
  EXPECT_EQ(h->User()->Get(bg, "alice")->Login, "alice");
  EXPECT_FALSE(h->Release()->Delete(bg, "o", "r", "v1"));
  EXPECT_TRUE(h->Label()->Create(bg, "o", "r", {.Name = "x"}));
  EXPECT_TRUE(h->Repo()->Create(bg, {.Name = "new"}));
  EXPECT_EQ(*h->Repo()->Topics(bg, "o", "r"), (core::List<std::string>{"a"}));
  // Updates, closing, merging, diffs, deletions, label and repository creation, and topics never
  // touch the tool, even though it would answer.
  EXPECT_TRUE(tool->calls.empty());
  EXPECT_EQ(rest->releases->calls, (Strings{"Delete"}));
  EXPECT_EQ(rest->labels->calls, (Strings{"Create"}));
  // Of RestRepos, only Create and Topics were reached.
  EXPECT_EQ(rest->restRepos().calls, (Strings{"Create", "Topics"}));
}

TEST_F(Hybrid, CreationsTheToolCannotCarryGoToREST) {
  auto h = build();
  models::PRCreateOptions base{.Title = "T", .Body = "B", .SourceBranch = "fix", .TargetBranch = "main"};
  // Five copies of a plain creation, each with one extra option: draft, labels, assignees,
  // reviewers or milestone. Any one of them sends the creation to REST.
  std::vector<models::PRCreateOptions> prCases(5, base);
  prCases[0].IsDraft = true;
  prCases[1].Labels = {"bug"};
  prCases[2].Assignees = {"alice"};
  prCases[3].Reviewers = {"bob"};
  prCases[4].Milestone = "v1";
  EXPECT_CALL(*prs, Create(_, "o", "r", _)).Times(5).WillRepeatedly(Return(models::PullRequest{.Number = 12}));
  for (const auto& opts : prCases) EXPECT_EQ(h->PR()->Create(bg, "o", "r", opts)->Number, 12);

  std::vector<models::IssueCreateOptions> issueCases(3, models::IssueCreateOptions{.Title = "Bug"});
  issueCases[0].Labels = {"bug"};
  issueCases[1].Assignees = {"alice"};
  issueCases[2].Milestone = "3";
  EXPECT_CALL(*issues, Create(_, "o", "r", _)).Times(3).WillRepeatedly(Return(models::Issue{.Number = 13}));
  for (const auto& opts : issueCases) EXPECT_EQ(h->Issue()->Create(bg, "o", "r", opts)->Number, 13);
  // The tool was never tried, so the choice is made from the options alone, before any tool run.
  EXPECT_TRUE(tool->calls.empty());
}

TEST_F(Hybrid, AStoppedToolRunIsReportedNotRepeatedThroughREST) {
  // What the runner returns when gh was killed at its time limit.
  auto killed = core::MakeError<process::ExitError>(-1, 9, core::DeadlineExceeded());
  tool->failWith = core::Errorf("CLI execution failed: %w (stderr: %s)", killed, "");
  auto h = build();

  auto pr = h->PR()->Create(bg, "o", "r", models::PRCreateOptions{.Title = "T", .Body = "B"});
  ASSERT_FALSE(pr);
  // A stopped creation is not retried through REST. The error warns that the item may exist and
  // keeps the tool's message.
  EXPECT_EQ(pr.err().what(),
            "creating the pull request through gh did not finish; it may have been created anyway: CLI execution "
            "failed: signal: killed (stderr: )");
  // The wrapped error still matches DeadlineExceeded.
  EXPECT_TRUE(core::Is(pr.err(), core::DeadlineExceeded()));

  // A canceled run counts as stopped too, and the issue creation is not retried.
  tool->failWith = core::Errorf("CLI execution failed: %w (stderr: %s)", core::Canceled(), "");
  auto issue = h->Issue()->Create(bg, "o", "r", models::IssueCreateOptions{.Title = "Bug"});
  ASSERT_FALSE(issue);
  EXPECT_EQ(issue.err().what().rfind("creating the issue through gh did not finish; it may have been created anyway: ",
                                     0),
            0u)
      << issue.err().what();

  // A read that timed out is simply read again through REST.
  tool->failWith = core::Errorf("CLI execution failed: %w (stderr: %s)", killed, "");
  EXPECT_CALL(*prs, List(_, "o", "r", _)).WillOnce(Return(core::List<models::PullRequest>::Empty()));
  // The same stopped run on a read falls back to REST, because reading again changes nothing.
  EXPECT_TRUE(h->PR()->List(bg, "o", "r", {.Limit = 30}));
}

// A listing goes to the tool only when one run of it gives the listing
// whole: gh reads up to any limit, glab and tea one page of the API (100
// and 50 items at most); no tool gives every item (no limit). Otherwise it
// goes straight to REST, which reads the pages.
TEST_F(Hybrid, AListingTheToolCannotGiveWholeGoesToREST) {
  struct Case {
    models::PlatformType family;
    std::int64_t limit;
    bool tool;
  };
  // GitHub goes to the tool for any positive limit. GitLab goes to the tool up to 100 and Gitea up
  // to 50. A limit of 0 or -1, meaning no limit, goes to REST, as does any limit above a family's
  // cap, such as 101, 51 or 15500.
  const Case cases[] = {
      {models::PlatformGitHub, 31000, true}, {models::PlatformGitHub, 0, false},  {models::PlatformGitHub, -1, false},
      {models::PlatformGitLab, 100, true},   {models::PlatformGitLab, 101, false}, {models::PlatformGitLab, 0, false},
      {models::PlatformGitea, 50, true},     {models::PlatformGitea, 51, false},   {models::PlatformGitea, 15500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family.str() + " " + std::to_string(c.limit));
    tool->kind = c.family;
    tool->calls.clear();
    // The adapter is rebuilt with each family, matching the tool's reported kind.
    auto h = build(c.family);
    // Only the cases routed to REST set expectations; the strict mocks fail any REST call in the
    // tool cases.
    if (!c.tool) {
      EXPECT_CALL(*prs, List(_, "o", "r", _)).WillOnce(Return(core::List<models::PullRequest>{{.Number = 9}}));
      EXPECT_CALL(*issues, List(_, "o", "r", _)).WillOnce(Return(core::List<models::Issue>::Empty()));
    }
    auto list = h->PR()->List(bg, "o", "r", {.Limit = c.limit});
    ASSERT_TRUE(list) << list.err().what();
    EXPECT_TRUE(h->Issue()->List(bg, "o", "r", {.Limit = c.limit}));
    auto releases = h->Release()->List(bg, "o", "r", {.Limit = c.limit});
    ASSERT_TRUE(releases);
    auto repos = h->Repo()->List(bg, {.Limit = c.limit});
    if (c.tool) {
      EXPECT_EQ(tool->calls, (Strings{"ListPullRequests", "ListIssues", "ListReleases", "ListRepositories"}));
      // The limit reaches the tool unchanged.
      EXPECT_EQ(tool->lastPRList->Limit, c.limit);
    } else {
      EXPECT_TRUE(tool->calls.empty());
      EXPECT_EQ((*list)[0].Number, 9);
      EXPECT_EQ((*releases)[0].TagName, "v1");
      // The failing RestRepos listing confirms that repository listings went to REST.
      EXPECT_EQ(repos.err().what(), "rest list failed");
    }
    ::testing::Mock::VerifyAndClearExpectations(prs.get());
    ::testing::Mock::VerifyAndClearExpectations(issues.get());
  }
}

TEST_F(Hybrid, ACreationThatFailedAfterTheToolBeganToAnswerIsNotRepeatedThroughREST) {
  // What the runner returns when the tool exits 1 after printing `printed`.
  auto exited = [](const std::string& printed) {
    // An execution error carrying both the failure and what the tool printed on standard output
    // before it exited.
    return core::MakeError<cliwrapper::ExecutionError>(
        core::Errorf("CLI execution failed: %w (stderr: %s)", core::NewError("exit status 1"), "HTTP 502\n"), printed);
  };
  auto h = build();

  // Output on standard output means the tool had started creating. The error is reported as
  // ErrAfterChange and REST is not tried.
  tool->failWith = exited("Creating pull request for fix into main in o/r\n");
  auto pr = h->PR()->Create(bg, "o", "r", models::PRCreateOptions{.Title = "T", .SourceBranch = "fix"});
  ASSERT_FALSE(pr);
  EXPECT_EQ(pr.err().what(),
            "creating the pull request through gh failed after it had started; it may have been created anyway: CLI "
            "execution failed: exit status 1 (stderr: HTTP 502\n)");
  EXPECT_TRUE(core::As<models::ErrAfterChange>(pr.err()));
  auto issue = h->Issue()->Create(bg, "o", "r", models::IssueCreateOptions{.Title = "Bug"});
  ASSERT_FALSE(issue);
  EXPECT_EQ(issue.err().what().rfind("creating the issue through gh failed after it had started; ", 0), 0u)
      << issue.err().what();
  EXPECT_TRUE(core::As<models::ErrAfterChange>(issue.err()));
  // (The strict REST mocks expect nothing so far.)

  // Nothing on standard output: the tool made nothing, and REST creates.
  tool->failWith = exited("");
  EXPECT_CALL(*prs, Create(_, "o", "r", _)).WillOnce(Return(models::PullRequest{.Number = 10}));
  EXPECT_CALL(*issues, Create(_, "o", "r", _)).WillOnce(Return(models::Issue{.Number = 11}));
  EXPECT_EQ(h->PR()->Create(bg, "o", "r", models::PRCreateOptions{.Title = "T"})->Number, 10);
  EXPECT_EQ(h->Issue()->Create(bg, "o", "r", models::IssueCreateOptions{.Title = "Bug"})->Number, 11);
  // The tool was tried all four times: twice with output, twice without.
  EXPECT_EQ(tool->calls, (Strings{"CreatePullRequest", "CreateIssue", "CreatePullRequest", "CreateIssue"}));
}

TEST_F(Hybrid, SwitchesAndNoRouteErrors) {
  // The tool always fails, so with REST off there is nowhere to fall back.
  tool->failWith = core::NewError("gh exploded");
  auto h = build();
  EXPECT_TRUE(h->CLIEnabled());
  EXPECT_TRUE(h->RESTEnabled());
  // Taken while REST is on, to show later that it keeps routing to REST after the switch changes.
  auto before = h->Issue();  // keeps REST on

  h->SetEnableREST(false);
  EXPECT_FALSE(h->RESTEnabled());
  auto issueList = h->Issue()->List(bg, "o", "r", {});
  ASSERT_FALSE(issueList);
  // With both sides failing or off, an issue listing gives a plain "not supported" that is not a
  // KOVError, unlike the repository and user errors below.
  EXPECT_EQ(issueList.err().what(), "not supported");
  EXPECT_FALSE(core::As<errors::KOVError>(issueList.err()));
  EXPECT_EQ(h->PR()->Close(bg, "o", "r", 1).what(), "not supported");

  struct Case {
    core::Error err;
    std::string message;
  };
  // With REST off, each repository and user operation gives a general KOVError naming the
  // operation.
  const Case cases[] = {
      {h->Repo()->List(bg, {}).err(), "repo list in hybrid mode is not supported"},
      {h->Repo()->Get(bg, "o", "r").err(), "repo get in hybrid mode is not supported"},
      {h->Repo()->Create(bg, {}).err(), "repo create in hybrid mode is not supported"},
      {h->Repo()->Delete(bg, "o", "r"), "repo delete in hybrid mode is not supported"},
      {h->Repo()->Fork(bg, "o", "r", "").err(), "repo fork in hybrid mode is not supported"},
      {h->Repo()->SetTopics(bg, "o", "r", {}), "repo set topics in hybrid mode is not supported"},
      {h->Repo()->Topics(bg, "o", "r").err(), "repo topics in hybrid mode is not supported"},
      {h->Repo()->Contributors(bg, "o", "r").err(), "repo contributors in hybrid mode is not supported"},
      {h->User()->Me(bg).err(), "user service in hybrid mode is not supported"},
      {h->User()->Get(bg, "x").err(), "user service in hybrid mode is not supported"},
  };
  for (const auto& c : cases) {
    auto k = core::As<errors::KOVError>(c.err);
    ASSERT_TRUE(k) << c.err.what();
    EXPECT_EQ(k->Type, errors::ErrorTypeGeneral);
    EXPECT_EQ(k->Message, c.message);
  }

  // A service handed out earlier keeps the switches it was given.
  EXPECT_CALL(*issues, List(_, "o", "r", _)).WillOnce(Return(core::List<models::Issue>::Empty()));
  // The earlier service still reaches REST, although the adapter's REST switch is now off.
  EXPECT_TRUE(before->List(bg, "o", "r", {}));

  // The tool switch stays off while the tool does not answer.
  h->SetEnableCLI(false);
  EXPECT_FALSE(h->CLIEnabled());
  tool->available = false;
  h->SetEnableCLI(true);
  // Turning the tool on asks IsAvailable again, and the switch stays off while the tool does not
  // answer.
  EXPECT_FALSE(h->CLIEnabled());
  tool->available = true;
  h->SetEnableCLI(true);
  EXPECT_TRUE(h->CLIEnabled());
  h->SetEnableREST(true);
  EXPECT_TRUE(h->RESTEnabled());

  // An unavailable tool at construction leaves the tool side off.
  tool->available = false;
  EXPECT_FALSE(build()->CLIEnabled());
  // An unavailable tool at construction, or no tool at all, leaves the tool side off.
  EXPECT_FALSE(NewHybridAdapter(nullptr, rest, models::PlatformGitHub)->CLIEnabled());
}

TEST_F(Hybrid, PushMirrorsOnlyWhereTheRESTSideOffersThem) {
  auto h = build();
  // The hybrid repository service passes the mirror check even over a REST side without mirrors.
  // Each mirror method then gives a general KOVError.
  auto mirrors = service::AsRepoMirrorService(h->Repo());
  ASSERT_TRUE(mirrors);  // the executors' own check passes
  const std::vector<core::Error> errs = {
      mirrors->SyncMirror(bg, "o", "r"),
      mirrors->ListPushMirrors(bg, "o", "r", {}).err(),
      mirrors->CreatePushMirror(bg, "o", "r", {}).err(),
      mirrors->DeletePushMirror(bg, "o", "r", "m"),
  };
  for (const auto& err : errs) {
    auto k = core::As<errors::KOVError>(err);
    ASSERT_TRUE(k) << err.what();
    EXPECT_EQ(k->Type, errors::ErrorTypeGeneral);
    EXPECT_EQ(k->Message, "repo mirror in hybrid mode is not supported");
  }

  // Over a REST side with push mirrors (Gitea, Forgejo) they are forwarded,
  // unless the REST side is off.
  auto giteaRest = std::make_shared<RestPlatform>(models::PlatformGitea, "gitea.example.com");
  // A REST side whose repository service has push mirrors; forwarded calls show up in its calls
  // vector.
  giteaRest->repos = std::make_shared<RestReposWithMirrors>();
  tool->kind = models::PlatformGitea;
  auto g = NewHybridAdapter(tool, giteaRest, models::PlatformGitea);
  auto gm = service::AsRepoMirrorService(g->Repo());
  EXPECT_FALSE(gm->SyncMirror(bg, "o", "r"));
  EXPECT_TRUE(gm->ListPushMirrors(bg, "o", "r", {}));
  EXPECT_EQ(giteaRest->restRepos().calls, (Strings{"SyncMirror", "ListPushMirrors"}));
  g->SetEnableREST(false);
  auto off = service::AsRepoMirrorService(g->Repo())->SyncMirror(bg, "o", "r");
  // With REST off, the mirror calls give the same error as without mirror support.
  EXPECT_EQ(core::As<errors::KOVError>(off)->Message, "repo mirror in hybrid mode is not supported");
}

TEST_F(Hybrid, IdentityCapabilitiesAndPassThroughServices) {
  tool->kind = models::PlatformGitea;
  auto h = build(models::PlatformForgejo);
  // Type is the family given to NewHybridAdapter (Forgejo), not the tool's own kind (Gitea).
  EXPECT_EQ(h->Type(), models::PlatformForgejo);
  EXPECT_EQ(h->Host(), "ghe.example.com");
  // Capabilities, CI and Auth are taken straight from the REST platform.
  EXPECT_EQ(h->Capabilities(), rest->caps);
  EXPECT_EQ(h->CI(), rest->CI());
  EXPECT_EQ(h->Auth(), rest->Auth());

  // Without a REST adapter: no host, no capabilities, no-route errors.
  auto bare = NewHybridAdapter(tool, nullptr, models::PlatformGitHub);
  EXPECT_FALSE(bare->RESTEnabled());
  EXPECT_EQ(bare->Host(), "");
  EXPECT_EQ(bare->Capabilities(), models::Capabilities{});
  EXPECT_EQ(bare->CI(), nullptr);
  tool->failWith = core::NewError("gh exploded");
  // With no REST side, a failing tool read ends in "not supported".
  EXPECT_EQ(bare->PR()->List(bg, "o", "r", {}).err().what(), "not supported");
  EXPECT_EQ(bare->User()->Me(bg).err().what(), "user service in hybrid mode is not supported");
}

}  // namespace
}  // namespace kov::adapter::hybrid
