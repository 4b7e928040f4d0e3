// The pr, issue and release handlers run in-process on an App connected to
// mock services: what reaches the services, what the questions are and how
// their failures are reported, and the records of a retried creation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/cli.hpp"
#include "cli/create.hpp"
#include "cli/runner.hpp"
#include "errors/kov_error.hpp"
#include "executor/conventions.hpp"
#include "app/app.hpp"
#include "http/http.hpp"
#include "logger/logger.hpp"
#include "output/format.hpp"
#include "support/mock_platform.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_env.hpp"

namespace kov::cli {
namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::Return;
using Strings = std::vector<std::string>;

using kov::testing::StdoutCapture;

// One scripted answer per question, in order; the questions are recorded.
struct Script {
  // Answers are used by position: the nth question asked gets answers[n-1].
  Strings answers;
  Strings asked;
  core::Error failure;  // given once the answers run out

  // The returned callback captures this, so the Script must outlive every command run with it.
  prompt::AskOneFunc func() {
    return [this](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions&) -> core::Error {
      std::string message = std::visit([](const auto& q) { return q.Message; }, p);
      asked.push_back(message);
      // Past the last answer, the configured failure is returned, or a generic error when none is
      // set; the question is still recorded.
      if (asked.size() > answers.size()) return failure ? failure : core::NewError("no answer left");
      const std::string& ans = answers[asked.size() - 1];
      // An empty answer takes the prompt's default for Input and Confirm; any other prompt gets
      // the text as given.
      if (const auto* in = std::get_if<prompt::Input>(&p)) {
        a.Text = ans.empty() ? in->Default : ans;
      } else if (const auto* yn = std::get_if<prompt::Confirm>(&p)) {
        // For a confirmation, any non-empty answer other than y means no.
        a.Yes = ans.empty() ? yn->Default : ans == "y";
      } else {
        a.Text = ans;
      }
      return {};
    };
  }
};

class Commands : public ::testing::Test {
 protected:
  Commands() {
    // The working copy's branch, whatever directory the tests run in.
    factory.currentBranch = [this] { return branch; };
    // Counts each App built, so tests can tell whether a command got as far as connecting; every
    // App is wired to the mock platform for o/r on github.com.
    factory.newApp = [this](const core::Context& ctx, const app::SessionPtr& session) -> core::Result<app::AppPtr> {
      ++apps;
      app::appDeps deps;
      // Spinners are given spinnerLines as their writer.
      deps.newSpinner = [this](const std::string& text, std::shared_ptr<core::Writer>) {
        return std::make_shared<progress::Spinner>(text, true, spinnerLines);
      };
      auto a = std::make_shared<app::App>(ctx, deps, session);
      a->SetAdapter(platform);
      a->SetHost("github.com");
      a->SetPlatform(models::PlatformGitHub);
      a->SetOwnerRepo("o", "r");
      a->SetPrinter(output::NewPrinter(session->OutputFormat(nullptr), core::Stdout(), false));
      return a;
    };
    // Records the host of each credential sync instead of running it.
    factory.syncGitCredentials = [this](const std::string& host, const std::string&, const std::string&) {
      syncs.push_back(host);
      return core::Error();
    };
    logger::SetOutput(std::make_shared<core::StringWriter>());
  }
  ~Commands() override {
    logger::SetOutput(nullptr);
  }

  // Runs one command line; its standard output lands in out.
  core::Error run(Strings words) {
    words.insert(words.begin(), "kov");
    StdoutCapture capture(env.root() + "/stdout");
    auto err = Execute(words, factory);
    out = capture.text();
    return err;
  }

  testing::TempEnv env;
  Factory factory;
  std::shared_ptr<testing::MockPlatform> platform = std::make_shared<testing::MockPlatform>();
  std::shared_ptr<core::StringWriter> spinnerLines = std::make_shared<core::StringWriter>();
  int apps = 0;
  Strings syncs;
  std::string out;
  // Tests assign an error here to make the branch lookup fail.
  core::Result<std::string> branch = std::string("feature");
};

TEST_F(Commands, ANegativeNumberIsPassedOn) {
  auto prs = platform->withPR();
  models::PullRequest pr;
  pr.Number = -3;
  pr.Title = "Odd";
  EXPECT_CALL(*prs, Get(_, "o", "r", -3)).WillOnce(Return(pr));
  // The -- ends option parsing, so -3 reaches the handler as a number and is passed to Get
  // unchanged.
  ASSERT_FALSE(run({"pr", "view", "--", "-3"}));
  EXPECT_NE(out.find("Odd"), std::string::npos) << out;
}

TEST_F(Commands, IssueViewAsksThePlatformForTheNumber) {
  auto issues = platform->withIssue();
  models::Issue seen;
  seen.Number = 7;
  seen.Title = "Seen";
  EXPECT_CALL(*issues, Get(_, "o", "r", 7)).WillOnce(Return(seen));
  // JSON output uses the model's field names as keys.
  ASSERT_FALSE(run({"issue", "view", "7", "-o", "json"}));
  EXPECT_NE(out.find("\"Title\": \"Seen\""), std::string::npos) << out;
}

TEST_F(Commands, CommentQuestionsThatFail) {
  // With no answers given, the first question receives ErrInterrupt.
  Script script{.failure = prompt::ErrInterrupt()};
  factory.askOne = script.func();

  // pr comment keeps the prompt's error.
  auto prErr = run({"pr", "comment", "5"});
  // pr comment returns the prompt's error with a prefix, and it still matches ErrInterrupt.
  EXPECT_EQ(prErr.what(), "prompt cancelled: interrupt");
  EXPECT_TRUE(core::Is(prErr, prompt::ErrInterrupt()));

  // issue comment reports a cancelled question of its own.
  auto issueErr = run({"issue", "comment", "5"});
  // issue comment replaces the error with a general KOVError that no longer wraps the interrupt.
  auto k = core::As<errors::KOVError>(issueErr);
  ASSERT_TRUE(k) << issueErr.what();
  EXPECT_EQ(k->Type, errors::ErrorTypeGeneral);
  EXPECT_EQ(issueErr.what(), "comment body prompt cancelled by user");
  EXPECT_FALSE(core::Is(issueErr, prompt::ErrInterrupt()));

  EXPECT_EQ(script.asked, (Strings{"Comment body:", "Comment body:"}));
  // Both commands fail at the question, before any App is built.
  EXPECT_EQ(apps, 0);
}

// The pull requests the platform is asked to create, recorded; the
// repository's default branch is "main".
class PRCreation : public Commands {
 protected:
  PRCreation() {
    auto repos = platform->withRepo();
    models::Repository repo;
    repo.DefaultBranch = "main";
    // Every repository lookup reports main as the default branch.
    EXPECT_CALL(*repos, Get(_, "o", "r")).WillRepeatedly(Return(repo));
    prs = platform->withPR();
  }
  // Each creation is recorded and answered with the next of replies.
  void answerWith(std::vector<core::Result<models::PullRequest>> replies) {
    EXPECT_CALL(*prs, Create(_, "o", "r", _))
        .WillRepeatedly(Invoke([this, replies](const core::Context&, service::Str, service::Str,
                                               models::PRCreateOptions o) -> core::Result<models::PullRequest> {
          seen.push_back(o);
          // The nth creation gets the nth reply, and every later one gets the last reply; e.g.
          // with two replies, a third call also gets the second.
          return replies.at(std::min(seen.size(), replies.size()) - 1);
        }));
  }
  std::shared_ptr<testing::MockPRService> prs;
  std::vector<models::PRCreateOptions> seen;
};

TEST_F(PRCreation, ACreationRetriedAfterARefusalReturnsTheRetriedRecord) {
  models::PullRequest created;
  created.Number = 2;
  created.URL = "https://github.com/o/r/pull/2";
  // The first create fails with 401; the command syncs credentials for github.com, builds a second
  // App and retries, and the retry returns pull request 2.
  answerWith({core::Error(core::MakeError<http::StatusError>(401, "POST x: 401 Bad credentials")), created});
  ASSERT_FALSE(run({"pr", "create", "-t", "Only a title"}));
  EXPECT_EQ(out, "✓ Pull request created: https://github.com/o/r/pull/2\n");
  EXPECT_EQ(syncs, (Strings{"github.com"}));
  // Two Apps were built, one per attempt.
  EXPECT_EQ(apps, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Title, "Only a title");
  // The head is the current branch; the base, not given, is the
  // repository's default branch.
  EXPECT_EQ(seen[1].SourceBranch, "feature");
  EXPECT_EQ(seen[1].TargetBranch, "main");
}

TEST_F(PRCreation, PullRequestHeadsComeFromTheFlagOrTheCurrentBranch) {
  answerWith({models::PullRequest{.Number = 1, .URL = "https://github.com/o/r/pull/1"}});
  struct Case {
    Strings args;
    core::Result<std::string> branch;
    std::string wantHead;   // "": refused before connecting
    std::string wantError;
  };
  // With -H given, the branch lookup is never consulted, so its error does not matter; without -H,
  // a failing lookup aborts with its own message.
  const Case cases[] = {
      {{"pr", "create", "-t", "T"}, std::string("topic"), "topic", ""},
      {{"pr", "create", "-t", "T", "-H", "given", "-B", "dev"}, core::NewError("never asked"), "given", ""},
      {{"pr", "create", "-t", "T", "-B", "dev"}, core::NewError("HEAD is detached: name the source branch with --head"),
       "", "HEAD is detached: name the source branch with --head"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    // Recorded creations and the App count are reset so each case is judged alone.
    seen.clear();
    apps = 0;
    // The fixture's currentBranch callback reads branch at run time.
    branch = c.branch;
    auto err = run(c.args);
    if (c.wantHead.empty()) {
      EXPECT_EQ(err.what(), c.wantError);
      EXPECT_EQ(apps, 0);  // nothing connected, nothing sent
      EXPECT_TRUE(seen.empty());
    } else {
      ASSERT_FALSE(err) << err.what();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].SourceBranch, c.wantHead);
    }
  }
}

class ReleaseCreation : public Commands {
 protected:
  ReleaseCreation() {
    auto releases = platform->withRelease();
    // Each created release is recorded and returned with a URL built from its tag.
    EXPECT_CALL(*releases, Create(_, "o", "r", _))
        .WillRepeatedly(Invoke([this](const core::Context&, service::Str, service::Str,
                                      models::ReleaseCreateOptions o) -> core::Result<models::Release> {
          created.push_back(o);
          models::Release r;
          r.TagName = o.TagName;
          r.Name = o.Name;
          r.URL = "https://github.com/o/r/releases/tag/" + o.TagName;
          return r;
        }));
  }
  std::vector<models::ReleaseCreateOptions> created;
};

TEST_F(ReleaseCreation, TheFlowUsesTheFlagsGivenBesideIt) {
  // Answers: empty title (takes the default), notes, draft yes, and an empty final confirmation
  // that takes its default and lets creation go ahead.
  Script script{.answers = {"", "Notes", "y", ""}};
  factory.askOne = script.func();
  ASSERT_FALSE(run({"release", "create", "v1.2", "--prerelease", "--target", "release-branch"}));
  // --prerelease was given, so the prerelease question is skipped and the draft question is asked
  // in its place.
  EXPECT_EQ(script.asked,
            (Strings{"Release title:", "Release notes (optional):", "Create as draft?", "Create this release?"}));
  ASSERT_EQ(created.size(), 1u);
  const auto& o = created[0];
  EXPECT_EQ(o.TagName, "v1.2");
  // The empty title answer fell back to the tag.
  EXPECT_EQ(o.Name, "v1.2");
  EXPECT_EQ(o.Body, "Notes");
  EXPECT_TRUE(o.IsPrerelease);
  EXPECT_TRUE(o.IsDraft);
  EXPECT_EQ(o.Target, "release-branch");
  EXPECT_EQ(out,
            "Creating release v1.2\n\n"
            "\nRelease Details:\n"
            "  Tag: v1.2\n"
            "  Title: v1.2\n"
            "  Target: release-branch\n"
            "  Prerelease: yes\n"
            "  Draft: yes\n"
            "\n✓ Release created: https://github.com/o/r/releases/tag/v1.2\n");

  // A flag set to false answers its question too.
  Script again{.answers = {"Two", "", "n", ""}};
  factory.askOne = again.func();
  ASSERT_FALSE(run({"release", "create", "v2", "--draft=false"}));
  // Here the prerelease question is asked and answered n, while draft stays false from the flag.
  EXPECT_EQ(again.asked,
            (Strings{"Release title:", "Release notes (optional):", "Is this a prerelease?", "Create this release?"}));
  EXPECT_FALSE(created.back().IsDraft);
  EXPECT_FALSE(created.back().IsPrerelease);
}

TEST_F(ReleaseCreation, FromTheFlags) {
  Script none;
  // This script has no answers, so any question would fail the command.
  factory.askOne = none.func();
  ASSERT_FALSE(run({"release", "create", "v3", "--notes", "Only notes", "-v"}));
  EXPECT_TRUE(none.asked.empty());
  ASSERT_EQ(created.size(), 1u);
  // When no question is asked, the title stays empty and is not defaulted to the tag.
  EXPECT_EQ(created[0].Name, "");
  EXPECT_EQ(created[0].Body, "Only notes");
  // With -v, the tag and the empty title follow the success line.
  EXPECT_EQ(out, "✓ Release created: https://github.com/o/r/releases/tag/v3\n  Tag: v3\n  Title: \n");
}

TEST(CommaList, PartsTrimmedAndEmptyOnesDropped) {
  struct Case {
    std::string answer;
    Strings want;
  };
  const Case cases[] = {
      {"", {}},
      {"bug", {"bug"}},
      {" bug , , ui ", {"bug", "ui"}},
      {",,,", {}},
      {"a\nb, c", {"a\nb", "c"}},
  };
  // Parts are split on commas only and trimmed; a newline inside a part stays, and empty parts are
  // dropped.
  for (const auto& c : cases) EXPECT_EQ(splitCommaList(c.answer), c.want) << c.answer;
}

}  // namespace
}  // namespace kov::cli
