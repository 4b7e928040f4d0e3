/*
 * Tests how the TUI's CommandExecutor dispatches menu actions. The main test is table-driven: each
 * case scripts prompt replies and sets gmock expectations on a fresh MockPlatform's pull-request
 * and issue services. It then runs Execute(action, state) against an App pinned to owner "o" and
 * repo "r", and checks the questions asked, the service call made and the kind of value returned.
 * The test then cross-checks the DefaultCatalog menus so that no menu item lacks a case. Other
 * tests use an App whose detection always fails to check which state/action pairs try to connect,
 * which need a platform, and that every catalogue action resolves to an operation.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/writer.hpp"
#include "detect/detect.hpp"
#include "executor/conventions.hpp"
#include "app/app.hpp"
#include "support/mock_platform.hpp"
#include "support/temp_env.hpp"
#include "tui/actions.hpp"
#include "tui/catalog.hpp"
#include "tui_support.hpp"

namespace kov::tui {
namespace {

using ::testing::_;
using ::testing::Return;
using kov::testing::MockPlatform;
using kov::testing::MockIssueService;
using kov::testing::MockPRService;
using testing::Reply;
using testing::ScriptedPrompts;

// The fixture holds a temporary environment, a string writer that collects spinner output, and a
// counter of detection attempts. Each test builds its own App from these pieces, so state never
// carries over between Apps.
class Actions : public ::testing::Test {
 protected:
  // The App's dependencies with the spinner lines kept in spinner.
  app::appDeps quiet() {
    app::appDeps deps;
    // The writer the App offers is ignored, so every spinner the App creates writes into the
    // fixture's StringWriter.
    deps.newSpinner = [this](const std::string& text, std::shared_ptr<core::Writer>) {
      return std::make_shared<progress::Spinner>(text, true, spinner);
    };
    return deps;
  }

  // An App that counts detection attempts and finds nothing.
  app::AppPtr unconnectedApp() {
    app::appDeps deps = quiet();
    // Each call bumps the counter, which lets ConnectionRules tell whether an action tried to
    // connect. The error return means no repository is ever found.
    deps.detectCurrentRepository = [this]() -> core::Result<detect::CurrentRepository> {
      ++detections;
      return core::NewError("not a git repository");
    };
    // Remote parsing fails as well, so neither path can supply a host to connect to.
    deps.parseRemotes = [](core::Duration) -> core::Result<std::vector<detect::RemoteInfo>> {
      return core::NewError("no remotes");
    };
    return std::make_shared<app::App>(core::Context::Background(), deps);
  }

  kov::testing::TempEnv env;  // nothing here reads the user's files
  std::shared_ptr<core::StringWriter> spinner = std::make_shared<core::StringWriter>();
  // ConnectionRules resets this to zero before each case, so the expected count is per case: 1 for
  // a connection attempt, 0 for none.
  int detections = 0;
};

// Number 5 matches the "5" the pull-request cases answer, so Get and the other calls on 5 return
// this pull request.
models::PullRequest aPR() {
  models::PullRequest p;
  p.Number = 5;
  p.Title = "T";
  return p;
}
models::Issue anIssue() {
  models::Issue i;
  i.Number = 6;
  i.Title = "I";
  return i;
}
// A list with one default comment, so a comments result holds a non-empty List of Comment.
core::List<models::Comment> someComments() { return core::List<models::Comment>{models::Comment{}}; }

// Each action of the pull-request and issue menus: the questions it asks,
// the call it makes with the answers, and the kind of value it returns.
struct DispatchCase {
  const char* state;
  const char* action;
  // Replies are handed out in order, one for each input question the action asks.
  std::deque<Reply> answers;
  // The exact messages expected, in order; an empty vector means the action must ask nothing.
  std::vector<std::string> questions;
  // Runs before Execute on freshly made mocks, so each case only sees its own expectations.
  std::function<void(MockPRService&, MockIssueService&)> expect;
  const char* value;  // "" none, else the type shown by valueKind
};

// Maps the type held by the outcome's std::any to a short tag. An empty any gives "", which is
// what the cases with no value expect. An unlisted type falls back to type().name(), so a mismatch
// shows the real type in the failure.
std::string valueKind(const std::any& v) {
  if (!v.has_value()) return "";
  if (v.type() == typeid(core::List<models::PullRequest>)) return "prs";
  if (v.type() == typeid(models::PullRequest)) return "pr";
  if (v.type() == typeid(core::List<models::Issue>)) return "issues";
  if (v.type() == typeid(models::Issue)) return "issue";
  if (v.type() == typeid(core::List<models::Comment>)) return "comments";
  if (v.type() == typeid(models::Comment)) return "comment";
  if (v.type() == typeid(std::string)) return "text";
  return v.type().name();
}

TEST_F(Actions, PullRequestAndIssueActionsCallTheirExecutors) {
  const std::vector<DispatchCase> cases = {
      {"pr", "list", {}, {},
       [](MockPRService& pr, MockIssueService&) {
         // "list" asks nothing and must send the default options: open state and a limit of 30.
         EXPECT_CALL(pr, List(_, "o", "r", _)).WillOnce([](auto&, auto&, auto&, models::PRListOptions o) {
           EXPECT_EQ(o.State.str(), "open");
           EXPECT_EQ(o.Limit, 30);
           return core::Result<core::List<models::PullRequest>>(core::List<models::PullRequest>{aPR()});
         });
       },
       "prs"},
      {"pr", "view", {"5"}, {"Enter Pull Request number:"},
       [](MockPRService& pr, MockIssueService&) { EXPECT_CALL(pr, Get(_, "o", "r", 5)).WillOnce(Return(aPR())); },
       "pr"},
      {"pr", "create", {"T", "B", "feature", "main"},
       {"Enter title:", "Enter body/description (press Enter twice to finish):", "Enter source branch:",
        "Enter target branch:"},
       [](MockPRService& pr, MockIssueService&) {
         // Only the four answers reach the options; draft, labels and reviewers must stay at their
         // empty defaults.
         EXPECT_CALL(pr, Create(_, "o", "r", _)).WillOnce([](auto&, auto&, auto&, models::PRCreateOptions o) {
           EXPECT_EQ(o.Title, "T");
           EXPECT_EQ(o.Body, "B");
           EXPECT_EQ(o.SourceBranch, "feature");
           EXPECT_EQ(o.TargetBranch, "main");
           EXPECT_FALSE(o.IsDraft);
           EXPECT_TRUE(o.Labels.empty());
           EXPECT_TRUE(o.Reviewers.empty());
           return core::Result<models::PullRequest>(aPR());
         });
       },
       "pr"},
      {"pr", "close", {"5"}, {"Enter Pull Request number:"},
       [](MockPRService& pr, MockIssueService&) { EXPECT_CALL(pr, Close(_, "o", "r", 5)).WillOnce(Return(core::Error())); },
       ""},
      {"pr", "reopen", {"5"}, {"Enter Pull Request number:"},
       [](MockPRService& pr, MockIssueService&) { EXPECT_CALL(pr, Reopen(_, "o", "r", 5)).WillOnce(Return(core::Error())); },
       ""},
      {"pr", "merge", {"5"}, {"Enter Pull Request number:"},
       [](MockPRService& pr, MockIssueService&) {
         // Beyond the number, merge asks nothing: it must use the "merge" method, delete the
         // branch, and send an empty commit message.
         EXPECT_CALL(pr, Merge(_, "o", "r", 5, _)).WillOnce([](auto&, auto&, auto&, auto, models::PRMergeOptions o) {
           EXPECT_EQ(o.Method.str(), "merge");
           EXPECT_TRUE(o.DeleteBranch);
           EXPECT_EQ(o.CommitMessage, "");
           return core::Error();
         });
       },
       ""},
      {"pr", "diff", {"5"}, {"Enter Pull Request number:"},
       [](MockPRService& pr, MockIssueService&) {
         EXPECT_CALL(pr, Diff(_, "o", "r", 5)).WillOnce(Return(core::Result<std::string>(std::string("+a\n"))));
       },
       "text"},
      {"pr", "comments", {"5"}, {"Enter Pull Request number:"},
       [](MockPRService& pr, MockIssueService&) {
         EXPECT_CALL(pr, Comments(_, "o", "r", 5)).WillOnce(Return(someComments()));
       },
       "comments"},
      {"pr", "comment", {"5", "looks good"},
       {"Enter Pull Request number:", "Enter body/description (press Enter twice to finish):"},
       [](MockPRService& pr, MockIssueService&) {
         EXPECT_CALL(pr, AddComment(_, "o", "r", 5, "looks good")).WillOnce(Return(models::Comment{}));
       },
       "comment"},
      {"pr", "review", {"5", "ann, bob"},
       {"Enter Pull Request number:", "Enter reviewers (comma-separated usernames):"},
       [](MockPRService& pr, MockIssueService&) {
         // The answer "ann, bob" must be split at the comma and trimmed into two separate
         // usernames.
         EXPECT_CALL(pr, RequestReview(_, "o", "r", 5, std::vector<std::string>{"ann", "bob"}))
             .WillOnce(Return(core::Error()));
       },
       ""},
      {"issue", "list", {}, {},
       [](MockPRService&, MockIssueService& is) {
         EXPECT_CALL(is, List(_, "o", "r", _)).WillOnce([](auto&, auto&, auto&, models::IssueListOptions o) {
           EXPECT_EQ(o.State.str(), "open");
           EXPECT_EQ(o.Limit, 30);
           return core::Result<core::List<models::Issue>>(core::List<models::Issue>{anIssue()});
         });
       },
       "issues"},
      {"issue", "view", {"6"}, {"Enter Issue number:"},
       [](MockPRService&, MockIssueService& is) { EXPECT_CALL(is, Get(_, "o", "r", 6)).WillOnce(Return(anIssue())); },
       "issue"},
      {"issue", "create", {"I", "why"}, {"Enter title:", "Enter body/description (press Enter twice to finish):"},
       [](MockPRService&, MockIssueService& is) {
         EXPECT_CALL(is, Create(_, "o", "r", _)).WillOnce([](auto&, auto&, auto&, models::IssueCreateOptions o) {
           EXPECT_EQ(o.Title, "I");
           EXPECT_EQ(o.Body, "why");
           EXPECT_TRUE(o.Labels.empty());
           return core::Result<models::Issue>(anIssue());
         });
       },
       "issue"},
      {"issue", "close", {"6"}, {"Enter Issue number:"},
       [](MockPRService&, MockIssueService& is) { EXPECT_CALL(is, Close(_, "o", "r", 6)).WillOnce(Return(core::Error())); },
       ""},
      {"issue", "reopen", {"6"}, {"Enter Issue number:"},
       [](MockPRService&, MockIssueService& is) { EXPECT_CALL(is, Reopen(_, "o", "r", 6)).WillOnce(Return(core::Error())); },
       ""},
      {"issue", "comments", {"6"}, {"Enter Issue number:"},
       [](MockPRService&, MockIssueService& is) {
         EXPECT_CALL(is, Comments(_, "o", "r", 6)).WillOnce(Return(someComments()));
       },
       "comments"},
      {"issue", "comment", {"6", "same here"},
       {"Enter Issue number:", "Enter body/description (press Enter twice to finish):"},
       [](MockPRService&, MockIssueService& is) {
         EXPECT_CALL(is, AddComment(_, "o", "r", 6, "same here")).WillOnce(Return(models::Comment{}));
       },
       "comment"},
      {"issue", "labels", {"6", "bug,ui"}, {"Enter Issue number:", "Enter labels (comma-separated):"},
       [](MockPRService&, MockIssueService& is) {
         // "bug,ui" becomes two labels with no space handling needed; the assign case checks a
         // single name.
         EXPECT_CALL(is, SetLabels(_, "o", "r", 6, std::vector<std::string>{"bug", "ui"})).WillOnce(Return(core::Error()));
       },
       ""},
      {"issue", "assign", {"6", "ann"}, {"Enter Issue number:", "Enter assignees (comma-separated usernames):"},
       [](MockPRService&, MockIssueService& is) {
         EXPECT_CALL(is, SetAssignees(_, "o", "r", 6, std::vector<std::string>{"ann"})).WillOnce(Return(core::Error()));
       },
       ""},
  };
  // Collects "state action" keys, so that the catalogue loop after the cases can find menu items
  // that have no case.
  std::set<std::string> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.action);
    // A new platform per case keeps one case's unmet or extra calls from being blamed on another.
    auto platform = std::make_shared<MockPlatform>();
    auto pr = platform->withPR();
    auto is = platform->withIssue();
    c.expect(*pr, *is);
    // Owner and repo are set directly to "o" and "r", matching every expectation, so these actions
    // need no repository detection.
    app::App a{core::Context::Background(), quiet()};
    a.SetAdapter(platform);
    a.SetOwnerRepo("o", "r");
    ScriptedPrompts prompts;
    prompts.inputReplies = c.answers;
    CommandExecutor exec(&a, core::Context::Background());
    Outcome o = exec.Execute(c.action, c.state);
    // A falsy Err means success; when it fails, the message is printed for the failing case.
    EXPECT_FALSE(o.Err) << o.Err.what();
    EXPECT_EQ(valueKind(o.Value), c.value);
    std::vector<std::string> asked;
    for (const auto& q : prompts.inputs) asked.push_back(q.message);
    EXPECT_EQ(asked, c.questions);
    covered.insert(std::string(c.state) + " " + c.action);
    ::testing::Mock::VerifyAndClearExpectations(pr.get());
    ::testing::Mock::VerifyAndClearExpectations(is.get());
  }
  // Every action item of both menus is covered above.
  for (const char* state : {"pr", "issue"}) {
    // Builds each menu from the default catalogue. "back" is skipped because it navigates rather
    // than running an operation.
    auto menu = DefaultCatalog()->Build(state);
    for (const auto& item : menu->Items) {
      if (item.Action != "back") EXPECT_TRUE(covered.count(std::string(state) + " " + item.Action)) << item.Action;
    }
  }
}

// The number is answered but the body question fails with an interrupt. The executor must return
// that prompt error without sending any comment.
TEST_F(Actions, AFailedQuestionSendsNothing) {
  auto platform = std::make_shared<MockPlatform>();
  platform->withPR();  // strict: no call allowed
  app::App a{core::Context::Background(), quiet()};
  a.SetAdapter(platform);
  ScriptedPrompts prompts;
  // The second reply is an error instead of text, so the second question fails.
  prompts.inputReplies = {"5", prompt::ErrInterrupt()};
  CommandExecutor exec(&a, core::Context::Background());
  Outcome o = exec.Execute("comment", "pr");
  EXPECT_EQ(o.Err.what(), "prompt cancelled: interrupt");
}

// Which pairs detect and connect, with no adapter yet.
TEST_F(Actions, ConnectionRules) {
  // Connects means exactly one detection attempt and the no-host error. False means no attempt and
  // no error, as with unknown actions or the "work" and "nowhere" states. In every case, no value
  // is returned and no question is asked, since connecting comes before any question.
  struct Case {
    const char* state;
    const char* action;
    bool connects;
    std::string error;
  };
  // This error appears because unconnectedApp finds neither a repository nor remotes, so no host
  // or platform can be found.
  const std::string noHost = "host and platform are required to connect";
  const Case cases[] = {
      {"pr", "list", true, noHost},
      {"issue", "assign", true, noHost},
      {"pr", "unknown", false, ""},
      {"dashboard", "repo_view", true, noHost},
      {"dashboard", "status", true, noHost},
      {"dashboard", "browse", true, noHost},
      {"repository", "browse", true, noHost},
      {"board", "view", true, noHost},
      {"board", "worker", true, noHost},
      {"gist", "unknown", false, ""},
      {"org", "view", true, noHost},
      {"sshkey", "list", true, noHost},
      {"release", "list", true, noHost},
      {"repo", "mirror_add", true, noHost},
      {"ci", "logs", true, noHost},
      {"work", "anything", false, ""},
      {"nowhere", "list", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.action);
    detections = 0;
    auto a = unconnectedApp();
    ScriptedPrompts prompts;
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute(c.action, c.state);
    EXPECT_EQ(detections, c.connects ? 1 : 0);
    EXPECT_EQ(o.Err ? o.Err.what() : std::string(), c.error);
    EXPECT_FALSE(o.Value.has_value());
    EXPECT_TRUE(prompts.inputs.empty());
  }
}

// Checks actionNeedsPlatform directly. Account, authentication and config pairs need none, and
// unsupported pairs such as "label view" or "pr unknown" answer false rather than true.
TEST(ActionTables, WhichPairsNeedAPlatform) {
  struct Case {
    const char* state;
    const char* action;
    bool needs;
  };
  const Case cases[] = {
      {"pr", "review", true},          {"issue", "labels", true},      {"repo", "mirror_sync", true},
      {"release", "download", true},   {"ci", "logs", true},           {"gist", "delete", true},
      {"label", "create", true},       {"org", "view", true},          {"sshkey", "add", true},
      {"board", "worker", true},       {"main", "browse", true},       {"dashboard", "status", true},
      {"dashboard", "repo_view", true}, {"dashboard", "browse", true}, {"repository", "browse", true},
      {"dashboard", "auth_home", false}, {"auth", "auth_home", false}, {"auth_advanced", "sshkey", false},
      {"config", "get", false},        {"pr", "unknown", false},       {"label", "view", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(actionNeedsPlatform(c.action, c.state), c.needs) << c.state << " " << c.action;
  }
  // Every action item of a resource menu needs a platform.
  for (const char* state : {"pr", "issue", "repo", "release", "ci", "gist", "label", "org", "sshkey", "board"}) {
    auto menu = DefaultCatalog()->Build(state);
    for (const auto& item : menu->Items) {
      if (item.Action != "back") EXPECT_TRUE(stateSupportsAction(state, item.Action)) << state << " " << item.Action;
    }
  }
}

// Every item of the catalogue that is not navigation, back or exit has its
// operation: none answers that it is not available.
TEST_F(Actions, EveryCatalogueActionHasItsOperation) {
  // Counts the operations checked; the final bound makes the test fail if the catalogue comes back
  // nearly empty.
  std::size_t actions = 0;
  for (const auto& state : AllStates()) {
    auto menu = DefaultCatalog()->Build(state);
    for (const auto& item : menu->Items) {
      // Navigation items, "back" and "exit" move between menus and have no operation to look up.
      if (item.Action == "navigate" || item.Action == "back" || item.Action == "exit") continue;
      ++actions;
      EXPECT_TRUE(actionAvailable(item.Action, state)) << state << " " << item.Action << " (" << item.Label << ")";
      // Nothing reaches a platform or asks anything here: an App that
      // cannot connect, and no answers.
      auto a = unconnectedApp();
      ScriptedPrompts prompts;
      CommandExecutor exec(a.get(), core::Context::Background());
      Outcome o = exec.Execute(item.Action, state);
      // Errors are expected here. The only one refused is ErrNotAvailable, which would mean the
      // dispatcher has no operation for a catalogue item.
      if (o.Err) EXPECT_FALSE(core::As<ErrNotAvailable>(o.Err)) << state << " " << item.Action << ": " << o.Err.what();
    }
  }
  // The catalogue must yield more than 50 operations in total.
  EXPECT_GT(actions, 50u);
}

}  // namespace
}  // namespace kov::tui
