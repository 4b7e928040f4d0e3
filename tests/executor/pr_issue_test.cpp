/*
 * Tests the PR and issue executors against a MockPlatform used as the App's adapter. The Executors
 * fixture gives the App a spinner factory that records each spinner's text and sends its lines to
 * one shared StringWriter, so a test can read which spinner was opened and the outcome line it
 * ended with. Changing executors must open one spinner and write one ✓ or ✗ line, while reads open
 * none. Each failure becomes a general KOVError carrying the command name and a suggestion.
 * Further tests cover the default branch for a PR without a base, closing with a comment, list
 * logging, and the stream spinner lines reach.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/gofmt.hpp"
#include "core/iostreams.hpp"
#include "core/writer.hpp"
#include "errors/kov_error.hpp"
#include "executor/issue.hpp"
#include "executor/pr.hpp"
#include "executor/conventions.hpp"
#include "app/app.hpp"
#include "logger/logger.hpp"
#include "output/color.hpp"
#include "support/mock_platform.hpp"

namespace kov::executor {
namespace {

using ::testing::_;
using ::testing::Return;
using testing::MockPlatform;

// An App connected to a mock platform for owner/repo, with the spinner
// lines collected instead of written to standard error.
class Executors : public ::testing::Test {
 protected:
  // Colour is off so outcome lines are plain "✓"/"✗" text, compared byte for byte. Tests that
  // replace platform call SetAdapter again so the app uses the new mock.
  void SetUp() override {
    output::SetColorEnabled(false);
    app.SetAdapter(platform);
    app.SetOwnerRepo("owner", "repo");
  }

  // Every spinner the factory makes writes here; tests clear it between runs.
  std::shared_ptr<core::StringWriter> lines = std::make_shared<core::StringWriter>();
  std::vector<std::string> spinnerTexts;
  std::shared_ptr<MockPlatform> platform = std::make_shared<MockPlatform>();
  // lines and spinnerTexts are declared above app, so both exist before withSpinner runs in app's
  // initialiser. The factory reaches them through this each time it makes a spinner.
  app::App app{core::Context::Background(), withSpinner()};
  core::Context ctx = core::Context::Background();

 private:
  app::appDeps withSpinner() {
    app::appDeps deps;
    // The writer the App offers is ignored, so no spinner output reaches a real stream. Each call
    // records its text first, which is how tests count spinners.
    deps.newSpinner = [this](const std::string& text, std::shared_ptr<core::Writer>) {
      spinnerTexts.push_back(text);
      return std::make_shared<progress::Spinner>(text, true, lines);
    };
    return deps;
  }
};

// An ASSERT here returns from this helper only, so the caller's later checks still run. The error
// type must be general.
void expectKOV(const core::Error& err, const std::string& command, const std::string& message,
               const std::string& suggestion, const std::string& name) {
  auto k = core::As<errors::KOVError>(err);
  ASSERT_TRUE(k) << name << ": " << err.what();
  EXPECT_EQ(k->Type, errors::ErrorTypeGeneral) << name;
  EXPECT_EQ(k->Command, command) << name;
  EXPECT_EQ(k->Message, message) << name;
  EXPECT_EQ(k->Suggestion, suggestion) << name;
}

// Every changing executor: its spinner text, exactly one outcome line, and
// on failure the error with its command and suggestion.
struct ChangeCase {
  const char* name;
  std::function<void(MockPlatform&, core::Error failure)> expect;  // failure empty: succeed
  std::function<core::Error(const core::Context&, app::App&)> run;
  // failure is a format whose %v is filled with the platform's error text. command and suggestion
  // are what the returned KOVError must carry.
  std::string spinner, success, failure, command, suggestion;
};

// Turns the error a case is given into the AddComment answer: the error itself when set, otherwise
// a small comment. One Return then serves both runs.
core::Result<models::Comment> commentOr(const core::Error& e) {
  if (e) return e;
  models::Comment c;
  c.ID = 1;
  c.Body = "hi";
  return c;
}

// Each case runs twice. On success it must open one spinner with the listed text and write "\r✓ "
// plus the success text. When failing with "422 Validation Failed", it must write "\r✗ " plus the
// formatted failure text. It must also return a KOVError whose message is the bare platform text,
// not that line.
TEST_F(Executors, ChangingExecutorsShowOneOutcomeLine) {
  const ChangeCase cases[] = {
      {"pr create",
       [](MockPlatform& p, core::Error f) {
         // The mock checks that the title and both branches arrive as the executor was given them.
         EXPECT_CALL(*p.withPR(), Create(_, "owner", "repo", _)).WillOnce([f](auto&, auto&, auto&, models::PRCreateOptions o) {
           EXPECT_EQ(o.Title, "T");
           EXPECT_EQ(o.SourceBranch, "feature");
           EXPECT_EQ(o.TargetBranch, "main");
           if (f) return core::Result<models::PullRequest>(f);
           models::PullRequest pr;
           pr.Number = 5;
           return core::Result<models::PullRequest>(pr);
         });
       },
       [](auto& ctx, auto& a) {
         models::PRCreateOptions o;
         o.Title = "T";
         o.SourceBranch = "feature";
         o.TargetBranch = "main";
         auto r = ExecutePRCreate(ctx, a, o);
         // Only on success does the result hold the PR, which the mock numbers 5.
         if (r) EXPECT_EQ(r->Number, 5);
         return r.err();
       },
       "Creating pull request in owner/repo", "Pull request created", "Failed to create pull request: %v", "pr create",
       "Check that the source and target branches exist and you have push access"},
      {"pr reopen",
       [](MockPlatform& p, core::Error f) { EXPECT_CALL(*p.withPR(), Reopen(_, "owner", "repo", 7)).WillOnce(Return(f)); },
       [](auto& ctx, auto& a) { return ExecutePRReopen(ctx, a, 7); }, "Reopening PR #7 in owner/repo",
       "Pull request reopened", "Failed to reopen pull request: %v", "pr reopen", "Check if PR #7 exists and is closed"},
      {"pr merge",
       [](MockPlatform& p, core::Error f) {
         EXPECT_CALL(*p.withPR(), Merge(_, "owner", "repo", 7, _)).WillOnce([f](auto&, auto&, auto&, auto, models::PRMergeOptions o) {
           // Handed on unchanged: an empty method stays empty.
           EXPECT_EQ(o.Method.str(), "");
           EXPECT_EQ(o.CommitMessage, "msg");
           EXPECT_TRUE(o.DeleteBranch);
           return f;
         });
       },
       [](auto& ctx, auto& a) {
         models::PRMergeOptions o;
         o.CommitMessage = "msg";
         o.DeleteBranch = true;
         return ExecutePRMerge(ctx, a, 7, o);
       },
       "Merging PR #7 in owner/repo", "Pull request merged", "Failed to merge pull request: %v", "pr merge",
       "Check if PR #7 is mergeable and you have write access"},
      {"pr comment",
       [](MockPlatform& p, core::Error f) {
         EXPECT_CALL(*p.withPR(), AddComment(_, "owner", "repo", 7, "looks good")).WillOnce(Return(commentOr(f)));
       },
       [](auto& ctx, auto& a) { return ExecutePRAddComment(ctx, a, 7, "looks good").err(); }, "Adding comment to PR #7",
       "Comment added", "Failed to add comment: %v", "pr comment", "Check if PR #7 exists and you have write access"},
      {"pr request-review",
       [](MockPlatform& p, core::Error f) {
         // The reviewers arrive as one vector; the spinner text shows them as "[a b]".
         EXPECT_CALL(*p.withPR(), RequestReview(_, "owner", "repo", 7, std::vector<std::string>{"a", "b"}))
             .WillOnce(Return(f));
       },
       [](auto& ctx, auto& a) { return ExecutePRRequestReview(ctx, a, 7, {"a", "b"}); },
       "Requesting review from [a b] for PR #7", "Review requested", "Failed to request review: %v",
       "pr request-review", "Check if PR #7 exists and reviewers are valid"},
      {"pr close",
       [](MockPlatform& p, core::Error f) { EXPECT_CALL(*p.withPR(), Close(_, "owner", "repo", 7)).WillOnce(Return(f)); },
       [](auto& ctx, auto& a) { return ExecutePRClose(ctx, a, 7, ""); }, "Closing PR #7 in owner/repo",
       "Pull request closed", "Failed to close pull request: %v", "pr close",
       "Check if PR #7 exists and you have write access"},
      {"issue create",
       [](MockPlatform& p, core::Error f) {
         EXPECT_CALL(*p.withIssue(), Create(_, "owner", "repo", _))
             .WillOnce([f](auto&, auto&, auto&, models::IssueCreateOptions o) {
               EXPECT_EQ(o.Title, "Bug");
               if (f) return core::Result<models::Issue>(f);
               return core::Result<models::Issue>(models::Issue{});
             });
       },
       [](auto& ctx, auto& a) {
         models::IssueCreateOptions o;
         o.Title = "Bug";
         return ExecuteIssueCreate(ctx, a, o).err();
       },
       "Creating issue in owner/repo", "Issue created", "Failed to create issue: %v", "issue create",
       "Check that you have write access to the repository"},
      {"issue close",
       [](MockPlatform& p, core::Error f) { EXPECT_CALL(*p.withIssue(), Close(_, "owner", "repo", 3)).WillOnce(Return(f)); },
       [](auto& ctx, auto& a) { return ExecuteIssueClose(ctx, a, 3, ""); }, "Closing issue #3 in owner/repo",
       "Issue closed", "Failed to close issue: %v", "issue close", "Check if issue #3 exists and you have write access"},
      {"issue reopen",
       [](MockPlatform& p, core::Error f) { EXPECT_CALL(*p.withIssue(), Reopen(_, "owner", "repo", 3)).WillOnce(Return(f)); },
       [](auto& ctx, auto& a) { return ExecuteIssueReopen(ctx, a, 3); }, "Reopening issue #3 in owner/repo",
       "Issue reopened", "Failed to reopen issue: %v", "issue reopen", "Check if issue #3 exists and is closed"},
      {"issue comment",
       [](MockPlatform& p, core::Error f) {
         EXPECT_CALL(*p.withIssue(), AddComment(_, "owner", "repo", 3, "me too")).WillOnce(Return(commentOr(f)));
       },
       [](auto& ctx, auto& a) { return ExecuteIssueAddComment(ctx, a, 3, "me too").err(); }, "Adding comment to issue #3",
       "Comment added", "Failed to add comment: %v", "issue comment",
       "Check if issue #3 exists and you have write access"},
      {"issue labels",
       [](MockPlatform& p, core::Error f) {
         // An empty label list still reaches the platform, as an empty vector.
         EXPECT_CALL(*p.withIssue(), SetLabels(_, "owner", "repo", 3, std::vector<std::string>{})).WillOnce(Return(f));
       },
       [](auto& ctx, auto& a) { return ExecuteIssueSetLabels(ctx, a, 3, {}); }, "Setting labels on issue #3",
       "Labels updated", "Failed to set labels: %v", "issue labels", "Check if issue #3 exists and labels are valid"},
      {"issue assign",
       [](MockPlatform& p, core::Error f) {
         EXPECT_CALL(*p.withIssue(), SetAssignees(_, "owner", "repo", 3, std::vector<std::string>{"ann"}))
             .WillOnce(Return(f));
       },
       [](auto& ctx, auto& a) { return ExecuteIssueSetAssignees(ctx, a, 3, {"ann"}); }, "Assigning users to issue #3",
       "Assignees updated", "Failed to set assignees: %v", "issue assign",
       "Check if issue #3 exists and assignees are valid"},
  };
  for (const auto& c : cases) {
    for (bool fail : {false, true}) {
      std::string name = std::string(c.name) + (fail ? " failing" : " succeeding");
      // A new mock per run, handed to the app, so expectations from the previous run cannot answer
      // this one.
      platform = std::make_shared<MockPlatform>();
      app.SetAdapter(platform);
      lines->clear();
      spinnerTexts.clear();
      // An empty Error makes the expect lambda set up success; a set one makes the mock return
      // that error.
      core::Error failure = fail ? core::NewError("422 Validation Failed") : core::Error{};
      c.expect(*platform, failure);

      auto err = c.run(ctx, app);

      // Exactly one spinner per run, carrying the case's text.
      EXPECT_EQ(spinnerTexts, std::vector<std::string>{c.spinner}) << name;
      if (!fail) {
        EXPECT_FALSE(err) << name << ": " << err.what();
        EXPECT_EQ(lines->str(), "\r✓ " + c.success + "\n") << name;
      } else {
        // core::Sprintf fills %v, so "Failed to create pull request: %v" becomes "Failed to create
        // pull request: 422 Validation Failed".
        EXPECT_EQ(lines->str(), "\r✗ " + core::Sprintf(c.failure, "422 Validation Failed") + "\n") << name;
        expectKOV(err, c.command, "422 Validation Failed", c.suggestion, name);
      }
      ::testing::Mock::VerifyAndClearExpectations(platform->PR().get());
      ::testing::Mock::VerifyAndClearExpectations(platform->Issue().get());
    }
  }
}

// With no target branch, the executor reads the repository and creates the PR on its default
// branch. If the read fails, the repository has no default branch, or the platform has no
// repository service, nothing is created. The error then goes out as a pr create failure, with the
// create suggestion and a ✗ line quoting it.
TEST_F(Executors, APullRequestWithoutABaseGoesToTheDefaultBranch) {
  struct Case {
    const char* name;
    bool withRepo;
    core::Result<models::Repository> read;  // the repository service's answer
    std::string wantBase;                   // "": nothing is created
    std::string wantError;
  };
  const Case cases[] = {
      {"the platform's default branch", true, models::Repository{.DefaultBranch = "trunk"}, "trunk", ""},
      {"an unreadable repository", true, core::Result<models::Repository>(core::NewError("404 Not Found")), "",
       "could not read the default branch of owner/repo (name the target branch with --base): 404 Not Found"},
      {"no default branch", true, models::Repository{.Name = "repo"}, "",
       "owner/repo has no default branch: name the target branch with --base"},
      {"no repository service", false, models::Repository{}, "",
       "the default branch of owner/repo cannot be read here: name the target branch with --base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform = std::make_shared<MockPlatform>();
    app.SetAdapter(platform);
    lines->clear();
    auto prs = platform->withPR();
    // The read is expected only in cases where the mock is given a repository service.
    if (c.withRepo) EXPECT_CALL(*platform->withRepo(), Get(_, "owner", "repo")).WillOnce(Return(c.read));
    // Create is set up only for the case that resolves a base.
    if (!c.wantBase.empty()) {
      EXPECT_CALL(*prs, Create(_, "owner", "repo", _)).WillOnce([](auto&, auto&, auto&, models::PRCreateOptions o) {
        // Echoes the target branch back, so the test sees the branch the executor chose.
        return core::Result<models::PullRequest>(models::PullRequest{.Number = 3, .TargetBranch = o.TargetBranch});
      });
    }
    // The options leave TargetBranch unset.
    auto pr = ExecutePRCreate(ctx, app, models::PRCreateOptions{.Title = "T", .SourceBranch = "feature"});
    if (!c.wantBase.empty()) {
      ASSERT_TRUE(pr) << pr.err().what();
      EXPECT_EQ(pr->TargetBranch, c.wantBase);
      EXPECT_EQ(lines->str(), "\r✓ Pull request created\n");
    } else {
      ASSERT_FALSE(pr);
      expectKOV(pr.err(), "pr create", c.wantError,
                "Check that the source and target branches exist and you have push access", c.name);
      EXPECT_EQ(lines->str(), "\r✗ Failed to create pull request: " + c.wantError + "\n");
    }
  }
}

// Runs once for a PR and once for an issue. InSequence requires the comment before the close. A
// rejected comment writes its own ✗ line, yet the close still happens, writes ✓, and the executor
// returns no error.
TEST_F(Executors, CloseWithARejectedCommentStillCloses) {
  for (bool pr : {true, false}) {
    lines->clear();
    platform = std::make_shared<MockPlatform>();
    app.SetAdapter(platform);
    core::Error rejected = core::NewError("403 locked");
    core::Error err;
    if (pr) {
      auto prs = platform->withPR();
      ::testing::InSequence seq;
      EXPECT_CALL(*prs, AddComment(_, "owner", "repo", 9, "bye")).WillOnce(Return(core::Result<models::Comment>(rejected)));
      EXPECT_CALL(*prs, Close(_, "owner", "repo", 9)).WillOnce(Return(core::Error{}));
      err = ExecutePRClose(ctx, app, 9, "bye");
      EXPECT_EQ(lines->str(), "\r✗ Failed to add comment: 403 locked\n\r✓ Pull request closed\n");
    } else {
      auto issues = platform->withIssue();
      ::testing::InSequence seq;
      EXPECT_CALL(*issues, AddComment(_, "owner", "repo", 9, "bye"))
          .WillOnce(Return(core::Result<models::Comment>(rejected)));
      EXPECT_CALL(*issues, Close(_, "owner", "repo", 9)).WillOnce(Return(core::Error{}));
      err = ExecuteIssueClose(ctx, app, 9, "bye");
      EXPECT_EQ(lines->str(), "\r✗ Failed to add comment: 403 locked\n\r✓ Issue closed\n");
    }
    EXPECT_FALSE(err) << err.what();
  }
}

// Here the comment succeeds and writes no line of its own. The close fails, and its error, command
// and suggestion are what come back.
TEST_F(Executors, CloseWithACommentAddsItFirst) {
  auto prs = platform->withPR();
  ::testing::InSequence seq;
  EXPECT_CALL(*prs, AddComment(_, "owner", "repo", 9, "done")).WillOnce(Return(commentOr({})));
  EXPECT_CALL(*prs, Close(_, "owner", "repo", 9)).WillOnce(Return(core::NewError("404 Not Found")));
  auto err = ExecutePRClose(ctx, app, 9, "done");
  EXPECT_EQ(lines->str(), "\r✗ Failed to close pull request: 404 Not Found\n");
  expectKOV(err, "pr close", "404 Not Found", "Check if PR #9 exists and you have write access", "close");
}

// Four List calls are answered in order: success, failure, empty success, failure. The first two
// run with progress, the last two without.
TEST_F(Executors, PRListWithAndWithoutProgress) {
  auto prs = platform->withPR();
  models::PullRequest one;
  one.Number = 1;
  EXPECT_CALL(*prs, List(_, "owner", "repo", _))
      .WillOnce([&](auto&, auto&, auto&, models::PRListOptions o) {
        EXPECT_EQ(o.State.str(), "open");
        EXPECT_EQ(o.Limit, 30);
        EXPECT_EQ(o.Author, "");
        EXPECT_EQ(o.Page, 0);
        return core::Result<core::List<models::PullRequest>>(core::List<models::PullRequest>{one});
      })
      .WillOnce(Return(core::Result<core::List<models::PullRequest>>(core::NewError("boom"))))
      .WillOnce(Return(core::Result<core::List<models::PullRequest>>(core::List<models::PullRequest>::Empty())))
      .WillOnce(Return(core::Result<core::List<models::PullRequest>>(core::NewError("boom"))));

  auto got = ExecutePRList(ctx, app, models::PRStateOpen, 30, true);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1u);
  EXPECT_EQ(spinnerTexts, std::vector<std::string>{"Fetching open pull requests for owner/repo"});
  EXPECT_EQ(lines->str(), "\r✓ Pull requests fetched\n");

  lines->clear();
  // This call gets the second answer, "boom"; its closed state and limit 5 are not checked.
  auto failed = ExecutePRList(ctx, app, models::PRStateClosed, 5, true);
  EXPECT_EQ(lines->str(), "\r✗ Failed to fetch pull requests: boom\n");
  expectKOV(failed.err(), "pr list", "boom", "Check if the repository owner/repo exists and you have access to it",
            "list");

  // Without progress nothing is written, succeed or fail; the error is the same.
  lines->clear();
  spinnerTexts.clear();
  auto quiet = ExecutePRList(ctx, app, models::PRStateOpen, 30, false);
  ASSERT_TRUE(quiet);
  // The third answer is List::Empty(), which comes back empty but not nil.
  EXPECT_FALSE(quiet->IsNil());
  auto quietFail = ExecutePRList(ctx, app, models::PRStateOpen, 30, false);
  // Neither quiet call wrote a line or opened a spinner.
  EXPECT_EQ(lines->str(), "");
  EXPECT_TRUE(spinnerTexts.empty());
  expectKOV(quietFail.err(), "pr list", "boom", "Check if the repository owner/repo exists and you have access to it",
            "quiet list");
}

// Reads: no spinner, the error wrapped with the command and (for most) a
// suggestion.
TEST_F(Executors, ReadsShowNoSpinner) {
  // Each read wraps the error with its command. Issue view and issue list carry an empty
  // suggestion; the others name the PR or issue.
  auto prs = platform->withPR();
  auto issues = platform->withIssue();
  core::Error boom = core::NewError("404 Not Found");
  EXPECT_CALL(*prs, Get(_, "owner", "repo", 4)).WillOnce(Return(core::Result<models::PullRequest>(boom)));
  EXPECT_CALL(*prs, Diff(_, "owner", "repo", 4)).WillOnce(Return(core::Result<std::string>(boom)));
  EXPECT_CALL(*prs, Comments(_, "owner", "repo", 4)).WillOnce(Return(core::Result<core::List<models::Comment>>(boom)));
  EXPECT_CALL(*issues, Get(_, "owner", "repo", 4)).WillOnce(Return(core::Result<models::Issue>(boom)));
  EXPECT_CALL(*issues, Comments(_, "owner", "repo", 4))
      .WillOnce(Return(core::Result<core::List<models::Comment>>(boom)));
  EXPECT_CALL(*issues, List(_, "owner", "repo", _))
      .WillOnce(Return(core::Result<core::List<models::Issue>>(boom)));

  expectKOV(ExecutePRView(ctx, app, 4).err(), "pr view", "404 Not Found", "Check if PR #4 exists in owner/repo", "view");
  expectKOV(ExecutePRDiff(ctx, app, 4).err(), "pr diff", "404 Not Found", "Check if PR #4 exists", "diff");
  expectKOV(ExecutePRComments(ctx, app, 4).err(), "pr comments", "404 Not Found", "Check if PR #4 exists", "comments");
  expectKOV(ExecuteIssueView(ctx, app, 4).err(), "issue view", "404 Not Found", "", "issue view");
  expectKOV(ExecuteIssueComments(ctx, app, 4).err(), "issue comments", "404 Not Found", "Check if issue #4 exists",
            "issue comments");
  expectKOV(ExecuteIssueList(ctx, app, models::IssueStateOpen, 10).err(), "issue list", "404 Not Found", "",
            "issue list");
  // None of the six reads opened a spinner or wrote a line.
  EXPECT_TRUE(spinnerTexts.empty());
  EXPECT_EQ(lines->str(), "");
}

// Reads hand back the service's value unchanged.
TEST_F(Executors, ReadsReturnTheServiceResult) {
  auto prs = platform->withPR();
  EXPECT_CALL(*prs, Diff(_, "owner", "repo", 2)).WillOnce(Return(core::Result<std::string>(std::string("diff --git"))));
  models::PullRequest pr;
  pr.Title = "Add it";
  EXPECT_CALL(*prs, Get(_, "owner", "repo", 2)).WillOnce(Return(core::Result<models::PullRequest>(pr)));
  EXPECT_EQ(*ExecutePRDiff(ctx, app, 2), "diff --git");
  EXPECT_EQ(ExecutePRView(ctx, app, 2)->Title, "Add it");
}

TEST_F(Executors, IssueListLogsItsCount) {
  // The logger is switched to JSON at debug level to capture the two records the call writes: the
  // start, with state and limit, and the end, with the count.
  auto log = std::make_shared<core::StringWriter>();
  logger::SetOutput(log);
  logger::SetLevel(logger::LevelDebug);
  logger::SetFormat("json");
  auto issues = platform->withIssue();
  EXPECT_CALL(*issues, List(_, "owner", "repo", _)).WillOnce([](auto&, auto&, auto&, models::IssueListOptions o) {
    EXPECT_EQ(o.State.str(), "closed");
    EXPECT_EQ(o.Limit, 7);
    // Labels are passed as nil, not as an empty list.
    EXPECT_TRUE(o.Labels.IsNil());
    return core::Result<core::List<models::Issue>>(core::List<models::Issue>::Empty());
  });
  auto got = ExecuteIssueList(ctx, app, models::IssueStateClosed, 7);
  // The logger is restored before the ASSERTs below, so a failing check cannot leave the global
  // logger pointed at this writer.
  logger::SetOutput(nullptr);
  logger::SetLevel(logger::LevelInfo);
  logger::SetFormat("text");
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  auto text = log->str();
  // The first line must be the start record; everything after it must parse as the completion
  // record.
  auto nl = text.find('\n');
  ASSERT_NE(nl, std::string::npos) << text;
  auto first = nlohmann::json::parse(text.substr(0, nl));
  auto second = nlohmann::json::parse(text.substr(nl + 1));
  EXPECT_EQ(first["msg"], "Executing issue list");
  EXPECT_EQ(first["state"], "closed");
  EXPECT_EQ(first["limit"], 7);
  EXPECT_EQ(second["msg"], "Issue list completed");
  EXPECT_EQ(second["count"], 0);
  EXPECT_EQ(lines->str(), "");
}

// An error that already is a KOVError keeps its own command ("hybrid" rather than "pr reopen") and
// its message. Its suggestion is replaced with the executor's.
TEST_F(Executors, AKOVErrorKeepsItsCommandAndGetsTheSuggestion) {
  auto prs = platform->withPR();
  auto own = errors::ErrNotSupported("repo mirror in hybrid mode");
  own->Command = "hybrid";
  own->Suggestion = "old";
  EXPECT_CALL(*prs, Reopen(_, "owner", "repo", 2)).WillOnce(Return(core::Error(own)));
  auto err = ExecutePRReopen(ctx, app, 2);
  auto k = core::As<errors::KOVError>(err);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->Command, "hybrid");
  EXPECT_EQ(k->Message, "repo mirror in hybrid mode is not supported");
  EXPECT_EQ(k->Suggestion, "Check if PR #2 exists and is closed");
}

// With no adapter, the executor fails before opening a spinner, with "not connected to a platform"
// and its own command.
TEST_F(Executors, WithoutAnAdapterNothingRuns) {
  app.SetAdapter(nullptr);
  auto err = ExecutePRMerge(ctx, app, 1, {});
  auto k = core::As<errors::KOVError>(err);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->Command, "pr merge");
  EXPECT_EQ(k->Message, "not connected to a platform");
  EXPECT_TRUE(spinnerTexts.empty());
  // A platform without the service answers the same way.
  app.SetAdapter(platform);
  // This mock was never given an issue service, so the list fails as the merge did and again names
  // its command.
  EXPECT_EQ(core::As<errors::KOVError>(ExecuteIssueList(ctx, app, models::IssueStateOpen, 1).err())->Command,
            "issue list");
}

// RequiredError builds an invalid-input error with no command, a suggestion that quotes the field,
// and the field name under "field" in the context.
TEST(RequiredError, ShapeOfAMissingValue) {
  auto err = RequiredError("repository name is required", "name");
  EXPECT_EQ(err->Type, errors::ErrorTypeInvalidInput);
  EXPECT_EQ(err->Message, "repository name is required");
  EXPECT_EQ(err->Suggestion, "Check the value of 'name'");
  EXPECT_EQ(err->Command, "");
  ASSERT_TRUE(err->Context);
  EXPECT_EQ(err->Context->at("field").String(), "name");
}

}  // namespace
}  // namespace kov::executor

namespace kov::executor {
namespace {

using ::testing::_;
using ::testing::Return;
using testing::MockPlatform;

// The App's own spinner on the process's streams: the lines go to standard
// error, never into the results on standard output.
TEST(Spinner, DefaultWritesToStandardError) {
  // With no session, the App's default spinner writes to the process's standard error. Standard
  // output is captured too, to show the outcome line never lands there.
  output::SetColorEnabled(false);
  auto platform = std::make_shared<MockPlatform>();
  app::App a(core::Context::Background(), app::appDeps{});
  a.SetAdapter(platform);
  a.SetOwnerRepo("owner", "repo");
  EXPECT_CALL(*platform->withPR(), Reopen(_, "owner", "repo", 7)).WillOnce(Return(core::Error()));
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(ExecutePRReopen(core::Context::Background(), a, 7));
  auto out = ::testing::internal::GetCapturedStdout();
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "\r✓ Pull request reopened\n");
}

// With a session, the lines go to the session's error stream. The process's standard error stays
// empty, and the success and failure lines of two executors appear there in call order.
TEST(Spinner, ExecutorsWriteToTheSessionsErrorStream) {
  output::SetColorEnabled(false);
  auto session = std::make_shared<app::Session>();
  session->IO = core::IOStreams::ForTest();
  auto platform = std::make_shared<MockPlatform>();
  app::App a(core::Context::Background(), app::appDeps{}, session);
  a.SetAdapter(platform);
  a.SetOwnerRepo("owner", "repo");
  EXPECT_CALL(*platform->withPR(), Reopen(_, "owner", "repo", 7)).WillOnce(Return(core::Error()));
  EXPECT_CALL(*platform->withIssue(), Reopen(_, "owner", "repo", 8))
      .WillOnce(Return(core::NewError("404 Not Found")));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ExecutePRReopen(core::Context::Background(), a, 7));
  // A failing executor returns a set error, hence EXPECT_TRUE.
  EXPECT_TRUE(ExecuteIssueReopen(core::Context::Background(), a, 8));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(core::IOStreams::Collected(session->IO->ErrOut),
            "\r✓ Pull request reopened\n\r✗ Failed to reopen issue: 404 Not Found\n");
  EXPECT_EQ(core::IOStreams::Collected(session->IO->Out), "");
}

}  // namespace
}  // namespace kov::executor
