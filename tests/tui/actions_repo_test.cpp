/*
 * Tests the terminal UI's repository, release and CI menu actions, which are mostly driven through
 * CommandExecutor::Execute(action, state) against a RepoPlatform whose service doubles are strict
 * gmock mocks, so any call without an expectation fails the test. ScriptedPrompts feeds each
 * question a scripted reply in order and records the questions asked, which lets a test check both
 * the prompt sequence and the arguments the service call receives. Each case sets expectations on
 * a fresh platform, hands it to an App with owner "o" and repository "r" already detected, runs
 * one action, and then inspects the Outcome's error and its type-erased value. Separate tests
 * cover ExecuteRepoView's choice of owner/repo pair and assetDownloadPath's mapping of a typed
 * destination to a file path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/fs.hpp"
#include "core/strings.hpp"
#include "core/writer.hpp"
#include "executor/conventions.hpp"
#include "app/app.hpp"
#include "support/mock_platform.hpp"
#include "support/temp_env.hpp"
#include "tui/actions.hpp"
#include "tui/actions_repo.hpp"
#include "tui/catalog.hpp"
#include "tui_support.hpp"

namespace kov::tui {
namespace {

using ::testing::_;
using ::testing::Return;
using kov::testing::MockPlatform;
using testing::Reply;
using testing::ScriptedPrompts;
using service::Str;

// gmock double of the repository service; each MOCK_METHOD overrides one interface method so tests
// can script results and check arguments.
class MockRepoService : public service::RepoService {
 public:
  MOCK_METHOD(core::Result<core::List<models::User>>, Contributors, (const core::Context&, Str, Str), (override));
  MOCK_METHOD(core::Result<models::Repository>, Create, (const core::Context&, models::RepoCreateOptions),
              (override));
  MOCK_METHOD(core::Error, Delete, (const core::Context&, Str, Str), (override));
  MOCK_METHOD(core::Result<models::Repository>, Fork, (const core::Context&, Str, Str, Str), (override));
  MOCK_METHOD(core::Result<models::Repository>, Get, (const core::Context&, Str, Str), (override));
  MOCK_METHOD(core::Result<core::List<models::Repository>>, List, (const core::Context&, models::RepoListOptions),
              (override));
  MOCK_METHOD(core::Error, SetTopics, (const core::Context&, Str, Str, std::vector<std::string>), (override));
  MOCK_METHOD(core::Result<core::List<std::string>>, Topics, (const core::Context&, Str, Str), (override));
};

// A repository service with push mirrors.
class MockMirrorRepoService : public MockRepoService, public service::RepoMirrorService {
 public:
  // The class derives from both the repository and the mirror interfaces, so a single object can
  // serve both roles; RepoPlatform keeps it under both repo and mirrorRepo.
  MOCK_METHOD(core::Result<models::RepoMirror>, CreatePushMirror,
              (const core::Context&, Str, Str, models::RepoMirrorCreateOptions), (override));
  MOCK_METHOD(core::Error, DeletePushMirror, (const core::Context&, Str, Str, Str), (override));
  MOCK_METHOD(core::Result<core::List<models::RepoMirror>>, ListPushMirrors,
              (const core::Context&, Str, Str, models::RepoMirrorListOptions), (override));
  MOCK_METHOD(core::Error, SyncMirror, (const core::Context&, Str, Str), (override));
};

// gmock double of the release service; tags and asset names are passed as Str arguments after
// owner and repo.
class MockReleaseService : public service::ReleaseService {
 public:
  MOCK_METHOD(core::Result<models::Release>, Create, (const core::Context&, Str, Str, models::ReleaseCreateOptions),
              (override));
  MOCK_METHOD(core::Error, Delete, (const core::Context&, Str, Str, Str), (override));
  MOCK_METHOD(core::Error, DownloadAsset, (const core::Context&, Str, Str, Str, Str, Str), (override));
  MOCK_METHOD(core::Result<models::Release>, Get, (const core::Context&, Str, Str, Str), (override));
  MOCK_METHOD(core::Result<core::List<models::Release>>, List,
              (const core::Context&, Str, Str, models::ReleaseListOptions), (override));
};

// gmock double of the CI service; pipeline and job IDs arrive as int64 values, already parsed from
// the typed text.
class MockCIService : public service::CIService {
 public:
  MOCK_METHOD(core::Error, Cancel, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<models::Pipeline>, Get, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<core::List<models::Pipeline>>, List,
              (const core::Context&, Str, Str, models::PipelineListOptions), (override));
  MOCK_METHOD(core::Result<std::string>, Logs, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<models::Pipeline>, Retry, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<models::Pipeline>, Status, (const core::Context&, Str, Str, Str), (override));
  MOCK_METHOD(core::Result<models::Pipeline>, Trigger, (const core::Context&, Str, Str, Str), (override));
};

// A platform with strict repository (optionally with push mirrors),
// release and CI doubles.
class RepoPlatform : public MockPlatform {
 public:
  // With mirrors, the same StrictMock object is stored in repo and mirrorRepo, so expectations set
  // through either pointer apply to the object that Repo() returns. Without mirrors, mirrorRepo
  // stays null and a test must not set mirror expectations. StrictMock turns every unexpected call
  // into a failure, which is what the "nothing is sent" checks rely on.
  explicit RepoPlatform(bool mirrors = true) {
    if (mirrors) {
      auto m = std::make_shared<::testing::StrictMock<MockMirrorRepoService>>();
      mirrorRepo = m;
      repo = m;
    } else {
      repo = std::make_shared<::testing::StrictMock<MockRepoService>>();
    }
  }
  // Each accessor returns the stored pointer, so the App reaches exactly the doubles the test
  // configured.
  std::shared_ptr<service::RepoService> Repo() override { return repo; }
  std::shared_ptr<service::ReleaseService> Release() override { return release; }
  std::shared_ptr<service::CIService> CI() override { return ci; }

  std::shared_ptr<MockRepoService> repo;
  std::shared_ptr<MockMirrorRepoService> mirrorRepo;
  // Release and CI doubles are strict too and are made new for each platform, so expectations
  // never carry over between cases.
  std::shared_ptr<MockReleaseService> release = std::make_shared<::testing::StrictMock<MockReleaseService>>();
  std::shared_ptr<MockCIService> ci = std::make_shared<::testing::StrictMock<MockCIService>>();
};

class RepoActions : public ::testing::Test {
 protected:
  // An App connected to the platform, with o/r detected and the spinner
  // lines kept in spinner.
  std::unique_ptr<app::App> connected(std::shared_ptr<RepoPlatform> platform) {
    // The spinner factory ignores the writer it is given and writes to the fixture's spinner
    // buffer, keeping spinner output out of the test's real output.
    app::appDeps deps;
    deps.newSpinner = [this](const std::string& text, std::shared_ptr<core::Writer>) {
      return std::make_shared<progress::Spinner>(text, true, spinner);
    };
    auto a = std::make_unique<app::App>(core::Context::Background(), deps);
    // The adapter pointer is moved into the App, but the caller still holds its own shared_ptr, so
    // it can keep setting expectations on the same doubles.
    a->SetAdapter(std::move(platform));
    a->SetPlatform(models::PlatformGitLab);
    a->SetHost("git.example.com");
    // Owner "o" and repository "r" count as detected, which is why most expectations below match
    // on "o", "r".
    a->SetOwnerRepo("o", "r");
    return a;
  }

  kov::testing::TempEnv env;  // nothing here reads the user's files
  std::shared_ptr<core::StringWriter> spinner = std::make_shared<core::StringWriter>();
};

// Minimal results whose single set field is enough for valueKind to tell them apart; the service
// only has to return something of the right type.
models::Repository aRepo() {
  models::Repository r;
  r.Name = "r";
  return r;
}
models::Release aRelease() {
  models::Release r;
  r.TagName = "v1";
  return r;
}
models::Pipeline aPipeline() {
  models::Pipeline p;
  p.ID = 7;
  return p;
}

// Turns an Outcome value into a short label for comparison: empty for no value, a fixed word for
// each known model or list type, the content after "text: " for strings, and otherwise the
// implementation-defined type name, so an unexpected type still shows up readably in the failure
// message.
std::string valueKind(const std::any& v) {
  if (!v.has_value()) return "";
  if (v.type() == typeid(models::Repository)) return "repo";
  if (v.type() == typeid(core::List<models::Repository>)) return "repos";
  if (v.type() == typeid(models::RepoMirror)) return "mirror";
  if (v.type() == typeid(core::List<models::RepoMirror>)) return "mirrors";
  if (v.type() == typeid(models::Release)) return "release";
  if (v.type() == typeid(core::List<models::Release>)) return "releases";
  if (v.type() == typeid(models::Pipeline)) return "pipeline";
  if (v.type() == typeid(core::List<models::Pipeline>)) return "pipelines";
  if (v.type() == typeid(std::string)) return "text: " + std::any_cast<std::string>(v);
  return v.type().name();
}

// One dispatch case: answers are the replies in the order questions are asked, questions are the
// expected prompt messages in order, and expect installs mock expectations before anything runs. A
// value beginning with "error: " means the action must fail with an error containing the rest of
// the text.
struct DispatchCase {
  const char* state;
  const char* action;
  std::deque<Reply> answers;
  std::vector<std::string> questions;
  std::function<void(RepoPlatform&)> expect;
  std::string value;  // "" none, else as valueKind shows it
};

// Shared prompt texts for the optional credential questions, used by both mirror_add cases.
const char* const kMirrorUser = "Optional destination username (leave empty to use stored auth):";
const char* const kMirrorHost = "Optional auth host override (leave empty to infer from URL):";
const char* const kMirrorAccount = "Optional stored destination account (leave empty for active/default):";

// Each action of the three menus: the questions it asks in order, the call
// it makes with the answers, and what it gives back.
TEST_F(RepoActions, EachActionAsksThenCallsItsExecutor) {
  // The padded answers "  tool " and " 7 " must reach the services trimmed, as "tool" and 7.
  const std::vector<DispatchCase> cases = {
      {"repo", "view", {}, {}, [](RepoPlatform& p) { EXPECT_CALL(*p.repo, Get(_, "o", "r")).WillOnce(Return(aRepo())); },
       "repo"},
      {"repo", "list", {}, {},
       [](RepoPlatform& p) {
         // Listing repositories uses the detected owner and a fixed limit of 30, with no questions
         // asked.
         EXPECT_CALL(*p.repo, List(_, _)).WillOnce([](auto&, models::RepoListOptions o) {
           EXPECT_EQ(o.Owner, "o");
           EXPECT_EQ(o.Limit, 30);
           return core::Result<core::List<models::Repository>>(core::List<models::Repository>{aRepo()});
         });
       },
       "repos"},
      {"repo", "create", {"  tool ", "A tool", "y", "", "acme"},
       {"Enter repository name:", "Enter repository description (optional):", "Create as private repository?",
        "Initialize with a README?", "Enter organization (optional, leave empty for user repo):"},
       [](RepoPlatform& p) {
         // The answers map to fields: "y" makes the repository private, and an empty README answer
         // leaves InitReadme false. Templates are never asked for, so they stay empty.
         EXPECT_CALL(*p.repo, Create(_, _)).WillOnce([](auto&, models::RepoCreateOptions o) {
           EXPECT_EQ(o.Name, "tool");
           EXPECT_EQ(o.Description, "A tool");
           EXPECT_TRUE(o.Private);
           EXPECT_FALSE(o.InitReadme);
           EXPECT_EQ(o.Org, "acme");
           EXPECT_EQ(o.GitIgnoreTemplate, "");
           EXPECT_EQ(o.LicenseTemplate, "");
           return core::Result<models::Repository>(aRepo());
         });
       },
       "repo"},
      {"repo", "mirror_list", {}, {},
       [](RepoPlatform& p) {
         // An empty mirror list still reports "mirrors", because valueKind labels the value by its
         // type, not its contents.
         EXPECT_CALL(*p.mirrorRepo, ListPushMirrors(_, "o", "r", _))
             .WillOnce([](auto&, auto&, auto&, models::RepoMirrorListOptions o) {
               EXPECT_EQ(o.Limit, 30);
               EXPECT_EQ(o.Page, 0);
               return core::Result<core::List<models::RepoMirror>>(core::List<models::RepoMirror>::Empty());
             });
       },
       "mirrors"},
      {"repo", "mirror_add", {"https://mirror.example.com/o/r.git", "", "", "", "", ""},
       {"Enter destination git remote URL:", kMirrorUser, kMirrorHost, kMirrorAccount,
        "Enter mirror interval (0 disables periodic sync):", "Sync mirror when commits are pushed?"},
       [](RepoPlatform& p) {
         // With every optional answer empty, no username or password is sent, the interval becomes
         // "8h0m0s", and sync on commit is on.
         EXPECT_CALL(*p.mirrorRepo, CreatePushMirror(_, "o", "r", _))
             .WillOnce([](auto&, auto&, auto&, models::RepoMirrorCreateOptions o) {
               EXPECT_EQ(o.RemoteAddress, "https://mirror.example.com/o/r.git");
               EXPECT_EQ(o.RemoteUsername, "");
               EXPECT_EQ(o.RemotePassword, "");
               EXPECT_EQ(o.Interval, "8h0m0s");
               EXPECT_TRUE(o.SyncOnCommit);
               return core::Result<models::RepoMirror>(models::RepoMirror{});
             });
       },
       "mirror"},
      {"repo", "mirror_add", {"https://mirror.example.com/o/r.git", "bot", "", "", "30m", "n"},
       {"Enter destination git remote URL:", kMirrorUser, kMirrorHost, kMirrorAccount,
        "Enter mirror interval (0 disables periodic sync):", "Sync mirror when commits are pushed?"},
       // The user named has no stored token here: nothing is sent.
       [](RepoPlatform&) {}, "error: no stored credentials found for mirror.example.com"},
      {"repo", "mirror_remove", {"remote_mirror_1"}, {"Enter push mirror remote name:"},
       [](RepoPlatform& p) {
         // The typed remote name is passed through unchanged; success carries no value.
         EXPECT_CALL(*p.mirrorRepo, DeletePushMirror(_, "o", "r", "remote_mirror_1")).WillOnce(Return(core::Error()));
       },
       ""},
      {"repo", "mirror_sync", {}, {},
       [](RepoPlatform& p) { EXPECT_CALL(*p.mirrorRepo, SyncMirror(_, "o", "r")).WillOnce(Return(core::Error())); },
       "text: Mirror sync queued"},
      {"release", "list", {}, {},
       [](RepoPlatform& p) {
         // Release listing leaves out drafts and prereleases and uses a limit of 20.
         EXPECT_CALL(*p.release, List(_, "o", "r", _)).WillOnce([](auto&, auto&, auto&, models::ReleaseListOptions o) {
           EXPECT_FALSE(o.IncludeDrafts);
           EXPECT_FALSE(o.IncludePrerelease);
           EXPECT_EQ(o.Limit, 20);
           return core::Result<core::List<models::Release>>(core::List<models::Release>{aRelease()});
         });
       },
       "releases"},
      {"release", "view", {"v1"}, {"Enter release tag (e.g., v1.0.0):"},
       [](RepoPlatform& p) { EXPECT_CALL(*p.release, Get(_, "o", "r", "v1")).WillOnce(Return(aRelease())); },
       "release"},
      {"release", "create", {"v1", "First", "Notes\nmore"},
       {"Enter release tag (e.g., v1.0.0):", "Enter title:", "Enter body/description (press Enter twice to finish):"},
       [](RepoPlatform& p) {
         // The multi-line body reaches Create intact, and every option that has no question
         // (draft, prerelease, target, assets, generated notes) stays off or empty.
         EXPECT_CALL(*p.release, Create(_, "o", "r", _))
             .WillOnce([](auto&, auto&, auto&, models::ReleaseCreateOptions o) {
               EXPECT_EQ(o.TagName, "v1");
               EXPECT_EQ(o.Name, "First");
               EXPECT_EQ(o.Body, "Notes\nmore");
               EXPECT_FALSE(o.IsDraft);
               EXPECT_FALSE(o.IsPrerelease);
               EXPECT_EQ(o.Target, "");
               EXPECT_TRUE(o.Assets.empty());
               EXPECT_FALSE(o.GenerateNotes);
               return core::Result<models::Release>(aRelease());
             });
       },
       "release"},
      // No yes/no question before deleting.
      {"release", "delete", {"v1"}, {"Enter release tag (e.g., v1.0.0):"},
       [](RepoPlatform& p) { EXPECT_CALL(*p.release, Delete(_, "o", "r", "v1")).WillOnce(Return(core::Error())); },
       ""},
      {"release", "download", {"v1", "tool.tgz", ""},
       {"Enter release tag (e.g., v1.0.0):", "Enter asset name to download:", "Enter destination path:"},
       [](RepoPlatform& p) {
         // An empty destination answer becomes "./tool.tgz", matching the first row of
         // WhereADownloadedAssetGoes.
         EXPECT_CALL(*p.release, DownloadAsset(_, "o", "r", "v1", "tool.tgz", "./tool.tgz"))
             .WillOnce(Return(core::Error()));
       },
       ""},
      {"ci", "status", {"main"}, {"Enter ref branch:"},
       [](RepoPlatform& p) { EXPECT_CALL(*p.ci, Status(_, "o", "r", "main")).WillOnce(Return(aPipeline())); },
       "pipeline"},
      {"ci", "list", {}, {},
       [](RepoPlatform& p) {
         // Pipeline listing asks nothing and uses a limit of 20.
         EXPECT_CALL(*p.ci, List(_, "o", "r", _)).WillOnce([](auto&, auto&, auto&, models::PipelineListOptions o) {
           EXPECT_EQ(o.Limit, 20);
           return core::Result<core::List<models::Pipeline>>(core::List<models::Pipeline>{aPipeline()});
         });
       },
       "pipelines"},
      {"ci", "view", {" 7 "}, {"Enter pipeline ID:"},
       [](RepoPlatform& p) { EXPECT_CALL(*p.ci, Get(_, "o", "r", 7)).WillOnce(Return(aPipeline())); }, "pipeline"},
      {"ci", "trigger", {"dev"}, {"Enter ref branch:"},
       [](RepoPlatform& p) { EXPECT_CALL(*p.ci, Trigger(_, "o", "r", "dev")).WillOnce(Return(aPipeline())); },
       "pipeline"},
      // No yes/no question before cancelling.
      {"ci", "cancel", {"7"}, {"Enter pipeline ID:"},
       [](RepoPlatform& p) { EXPECT_CALL(*p.ci, Cancel(_, "o", "r", 7)).WillOnce(Return(core::Error())); }, ""},
      {"ci", "retry", {"7"}, {"Enter pipeline ID:"},
       [](RepoPlatform& p) { EXPECT_CALL(*p.ci, Retry(_, "o", "r", 7)).WillOnce(Return(aPipeline())); },
       "pipeline"},
      {"ci", "logs", {"9"}, {"Enter job ID:"},
       [](RepoPlatform& p) {
         // A logs result is reported as text, and its trailing newline is kept.
         EXPECT_CALL(*p.ci, Logs(_, "o", "r", 9)).WillOnce(Return(core::Result<std::string>(std::string("ok\n"))));
       },
       "text: ok\n"},
  };
  // Collects "state action" keys of the cases run, checked against the catalog afterwards.
  std::set<std::string> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.action);
    // Each case gets a new platform, so one case's strict expectations cannot satisfy or break
    // another's.
    auto platform = std::make_shared<RepoPlatform>();
    c.expect(*platform);
    auto a = connected(platform);
    // Replies are consumed in order by the questions the action asks, and inputs records each
    // question asked.
    ScriptedPrompts prompts;
    prompts.inputReplies = c.answers;
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute(c.action, c.state);
    // The 7 characters of "error: " are stripped, and the rest only has to appear somewhere in the
    // error message.
    if (c.value.starts_with("error: ")) {
      ASSERT_TRUE(o.Err);
      EXPECT_TRUE(core::Contains(o.Err.what(), c.value.substr(7))) << o.Err.what();
    } else {
      EXPECT_FALSE(o.Err) << o.Err.what();
      EXPECT_EQ(valueKind(o.Value), c.value);
    }
    std::vector<std::string> asked;
    for (const auto& q : prompts.inputs) asked.push_back(q.message);
    // Questions must match exactly and in order, and no reply may be left over; an unused reply
    // means a question was skipped.
    EXPECT_EQ(asked, c.questions);
    EXPECT_TRUE(prompts.inputReplies.empty());
    covered.insert(std::string(c.state) + " " + c.action);
  }
  // Every action item of the three menus is covered above.
  for (const char* state : {"repo", "release", "ci"}) {
    auto menu = DefaultCatalog()->Build(state);
    for (const auto& item : menu->Items) {
      if (item.Action != "back") EXPECT_TRUE(covered.count(std::string(state) + " " + item.Action)) << item.Action;
    }
  }
}

// A question that fails ends the action with its error; nothing is sent.
TEST_F(RepoActions, AFailedQuestionSendsNothing) {
  struct Case {
    const char* state;
    const char* action;
    std::deque<Reply> answers;
  };
  // Each script ends in an interrupt at a different question; the platform has no expectations, so
  // any service call would fail the test.
  const Case cases[] = {
      {"repo", "create", {"tool", "", prompt::ErrInterrupt()}},
      {"repo", "mirror_add", {"https://m.example.com/r.git", "", "", "", "", prompt::ErrInterrupt()}},
      {"repo", "mirror_remove", {prompt::ErrInterrupt()}},
      {"release", "download", {"v1", "tool.tgz", prompt::ErrInterrupt()}},
      {"release", "create", {"v1", prompt::ErrInterrupt()}},
      {"ci", "cancel", {prompt::ErrInterrupt()}},
      {"ci", "trigger", {prompt::ErrInterrupt()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.action);
    auto platform = std::make_shared<RepoPlatform>();  // strict: no call allowed
    auto a = connected(platform);
    ScriptedPrompts prompts;
    prompts.inputReplies = c.answers;
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute(c.action, c.state);
    // Both the message text and the error's identity under core::Is are checked, and no value may
    // accompany the error.
    EXPECT_EQ(o.Err.what(), "prompt cancelled: interrupt");
    EXPECT_TRUE(core::Is(o.Err, prompt::ErrInterrupt()));
    EXPECT_FALSE(o.Value.has_value());
  }
}

// A bad pipeline number is refused and asked again; the call gets the
// number that came after it.
TEST_F(RepoActions, ABadNumberIsAskedAgain) {
  auto platform = std::make_shared<RepoPlatform>();
  EXPECT_CALL(*platform->ci, Retry(_, "o", "r", 12)).WillOnce(Return(aPipeline()));
  auto a = connected(platform);
  ScriptedPrompts prompts;
  // With reaskRefused set, a refused reply is recorded in refusals and the same question is asked
  // again. Here "twelve" is refused and "12" is accepted, so Retry must receive 12.
  prompts.reaskRefused = true;
  prompts.inputReplies = {"twelve", "12"};
  CommandExecutor exec(a.get(), core::Context::Background());
  Outcome o = exec.Execute("retry", "ci");
  EXPECT_FALSE(o.Err) << o.Err.what();
  EXPECT_EQ(prompts.refusals,
            std::vector<std::string>{"invalid pipeline ID: strconv.ParseInt: parsing \"twelve\": invalid syntax"});
}

TEST_F(RepoActions, PushMirrorsWhereThePlatformHasNone) {
  for (const char* action : {"mirror_list", "mirror_sync", "mirror_remove"}) {
    SCOPED_TRACE(action);
    // Without mirrors, mirrorRepo is null and the platform is switched to GitHub after connecting.
    // Each mirror action must fail with the not-supported message before reaching any service.
    auto platform = std::make_shared<RepoPlatform>(false);
    auto a = connected(platform);
    a->SetPlatform(models::PlatformGitHub);
    ScriptedPrompts prompts;
    // The reply exists in case mirror_remove asks for a remote name; leftover replies are not
    // checked here.
    prompts.inputReplies = {"remote_mirror_1"};
    CommandExecutor exec(a.get(), core::Context::Background());
    Outcome o = exec.Execute(action, "repo");
    ASSERT_TRUE(o.Err);
    EXPECT_TRUE(core::Contains(o.Err.what(), "repo mirror on GitHub is not supported")) << o.Err.what();
    EXPECT_FALSE(o.Value.has_value());
  }
}

// The repository view: which pair it looks at, and when it asks.
TEST_F(RepoActions, RepositoryViewTakesGivenThenDetectedThenAsks) {
  // Each case sets the pair passed in, the pair the App has detected, the scripted replies, and
  // the expected Get arguments or error.
  struct Case {
    const char* name;
    std::string owner, repo;          // given
    std::string appOwner, appRepo;    // detected
    std::deque<Reply> answers;
    std::string wantOwner, wantRepo;  // looked at; empty: no call
    std::string error;
  };
  // The given pair wins only when both halves are set; otherwise the detected pair is used, and
  // with nothing detected the user is asked. An answer is split at its last "/", so
  // "acme/tools/cli" looks at owner "acme/tools" and repository "cli", while "acme" has no slash
  // and is refused.
  const Case cases[] = {
      {"given pair", "acme", "tools", "o", "r", {}, "acme", "tools", ""},
      {"detected pair", "", "", "o", "r", {}, "o", "r", ""},
      {"half given takes the detected pair", "acme", "", "o", "r", {}, "o", "r", ""},
      {"asked", "", "", "", "", {"acme/tools"}, "acme", "tools", ""},
      // A nested group stays in the owner; a repository name holds no "/".
      {"asked, nested path", "", "", "", "", {"acme/tools/cli"}, "acme/tools", "cli", ""},
      {"asked, no slash", "", "", "", "", {"acme"}, "", "", "owner and repo are required"},
      {"asked, interrupted", "", "", "", "", {prompt::ErrInterrupt()}, "", "", "prompt cancelled: interrupt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto platform = std::make_shared<RepoPlatform>();
    // Get is expected only when a pair should be looked at; in every other case the strict mock
    // fails on any call.
    if (!c.wantOwner.empty()) {
      EXPECT_CALL(*platform->repo, Get(_, c.wantOwner, c.wantRepo)).WillOnce(Return(aRepo()));
    }
    auto a = connected(platform);
    // Overrides the "o"/"r" set by connected; empty strings mean nothing was detected.
    a->SetOwnerRepo(c.appOwner, c.appRepo);
    ScriptedPrompts prompts;
    prompts.inputReplies = c.answers;
    auto r = ExecuteRepoView(core::Context::Background(), *a, c.owner, c.repo);
    std::string got = r ? std::string() : r.err().what();
    // Only the first line of the error is compared, so any further detail lines do not affect the
    // result.
    EXPECT_EQ(got.substr(0, got.find('\n')), c.error);
    // One question per scripted reply, and every question uses the same owner/repo prompt.
    EXPECT_EQ(prompts.inputs.size(), c.answers.size());
    for (const auto& q : prompts.inputs) EXPECT_EQ(q.message, "Enter owner/repo (e.g., lanternworks/kov):");
  }
}

TEST_F(RepoActions, HubStatusAndCurrentRepository) {
  auto platform = std::make_shared<RepoPlatform>();
  // Only one Get is expected, so the status action must not fetch the repository; only repo_view
  // does.
  EXPECT_CALL(*platform->repo, Get(_, "o", "r")).WillOnce(Return(aRepo()));
  auto a = connected(platform);
  CommandExecutor exec(a.get(), core::Context::Background());
  Outcome status = exec.Execute("status", "dashboard");
  ASSERT_FALSE(status.Err) << status.Err.what();
  // Detected without a remote name: no Remote line.
  EXPECT_EQ(valueKind(status.Value), "text: Status:\n\n  Repository: o/r\n  Platform: gitlab\n");
  Outcome view = exec.Execute("repo_view", "dashboard");
  ASSERT_FALSE(view.Err) << view.Err.what();
  EXPECT_EQ(valueKind(view.Value), "repo");
}

TEST_F(RepoActions, WhereADownloadedAssetGoes) {
  // Creates a real directory under the temporary root so that an existing directory can be typed
  // without a trailing slash.
  const std::string dir = env.root() + "/dl";
  ASSERT_FALSE(core::MkdirAll(dir, 0755));
  struct Case {
    std::string typed;
    std::string want;
  };
  // An empty entry or "." uses the asset name, written as "./tool.tgz" and "tool.tgz"
  // respectively. File paths are kept as typed, a trailing slash or an existing directory gets
  // "/tool.tgz" appended even when the directory does not exist, and "~" expands to the temporary
  // home.
  const Case cases[] = {
      {"", "./tool.tgz"},
      {"./tool.tgz", "./tool.tgz"},
      {"out/x.bin", "out/x.bin"},
      {"newdir/", "newdir/tool.tgz"},
      {dir, dir + "/tool.tgz"},
      {dir + "/", dir + "/tool.tgz"},
      {".", "tool.tgz"},
      {"~/x.tgz", env.home() + "/x.tgz"},
  };
  for (const auto& c : cases) {
    // Each typed path must produce a result; the message names the typed text if it does not.
    auto r = assetDownloadPath(c.typed, "tool.tgz");
    ASSERT_TRUE(r) << c.typed;
    EXPECT_EQ(*r, c.want) << c.typed;
  }
}

}  // namespace
}  // namespace kov::tui
