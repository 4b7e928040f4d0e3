// The project executors: the gh command lines, the host and the stored
// token they hand to gh through its environment only, how they read gh's
// JSON (object forms and bare arrays), their refusals and error texts. gh
// is a recording double; nothing is run.
#include <gtest/gtest.h>

#include "adapter/github/projects.hpp"
#include "authstore/auth_config.hpp"
#include "errors/kov_error.hpp"
#include "executor/project.hpp"
#include "support/fake_tool_runner.hpp"

namespace kov::executor {
namespace {

using testing::FakeToolRunner;
using Strings = std::vector<std::string>;

// A project view as gh prints it: the executors take the id for --project-id in item-edit, and a
// number of 3 here means a board read for 9 reports 3.
const char* kProject = R"({"closed":false,"fields":{"totalCount":2},"id":"PVT_kwHOAAlj","items":{"totalCount":2},
  "number":3,"title":"Roadmap","url":"https://github.com/users/octo/projects/3"})";
// Two items in two shapes: the first has a plain-string status and a content number written as
// 12.0, read back as 12. The second has a status object whose name is used, and a blank title, so
// its content title "Draft idea" is taken.
const char* kItems = R"({"items":[
  {"content":{"number":12.0,"title":"Fix login","type":"Issue","url":"https://github.com/octo/hello/issues/12"},
   "id":"PVTI_one","status":"Todo","title":"Fix login"},
  {"content":{"title":"Draft idea","type":"DraftIssue"},"id":"PVTI_two","status":{"name":"In Progress"},"title":" "}],
  "totalCount":2})";
// The status field is named "STATUS" yet still found, since the name is matched without regard to
// case. The non-object option 7 is passed over, so "Done" resolves to option 9823.
const char* kFields = R"({"fields":[
  {"id":"PVTF_title","name":"Title","type":"ProjectV2Field"},
  {"id":"PVTSSF_status","name":"STATUS","options":[{"id":"f75a","name":"Todo"},7,{"id":"9823","name":"Done"}]}],
  "totalCount":2})";

// Every executor gets its runner and its account store through the deps built below, so each test
// sees exactly what reached gh and how often the store was loaded.
class ProjectExecutors : public ::testing::Test {
 protected:
  // Two hosts get stored tokens under the same user, so host choice alone decides which token goes
  // to gh. The app starts on GitHub with repository octo/hello, which add-issue needs for its
  // issue address.
  void SetUp() override {
    store = authstore::NewAuthConfig();
    store->SetToken("github.com", "ghp_stored", "octocat", "github");
    store->SetToken("ghe.example.com", "ghe_stored", "octocat", "github");
    app.SetAuthConfig(store);
    app.SetHost("github.com");
    app.SetPlatform(models::PlatformGitHub);
    app.SetOwnerRepo("octo", "hello");
  }
  // Swaps in a clean runner with no calls, canned outputs or env. The newToolRunner hook returns
  // whatever gh holds when it runs, so later executor calls use the new one.
  void fresh() { gh = std::make_shared<FakeToolRunner>(); }

  // Declared before app so that it, executables, loads and loadResult exist before app is built
  // with deps().
  std::shared_ptr<FakeToolRunner> gh = std::make_shared<FakeToolRunner>();
  Strings executables;
  // Counts loadAuth calls; only a session with no store held should reach it.
  int loads = 0;
  // What loadAuth returns; by default a failure, so any unexpected load would find no token.
  core::Result<app::AuthPtr> loadResult = core::NewError("no account file");
  std::shared_ptr<authstore::AuthConfig> store;
  app::App app{core::Context::Background(), deps()};
  core::Context ctx = core::Context::Background();

 private:
  // gh is the test's runner; the account store is loaded through the test.
  app::appDeps deps() {
    app::appDeps d;
    // Records each executable asked for, which lets tests check that only "gh" is ever requested
    // and that nothing is requested on refusal.
    d.newToolRunner = [this](const std::string& executable) -> std::shared_ptr<cliwrapper::ToolRunner> {
      executables.push_back(executable);
      return gh;
    };
    // Both lambdas capture this and read loads and loadResult at call time, so a case can change
    // loadResult after the app is built.
    d.loadAuth = [this]() -> core::Result<app::AuthPtr> {
      loads++;
      return loadResult;
    };
    return d;
  }
};

// Reduces either an Error or a Result to an Error, so cases for all five executors can share one
// call type.
template <class R>
core::Error errOf(const R& r) {
  if constexpr (std::is_same_v<R, core::Error>) {
    return r;
  } else {
    // A truthy Result is a success and gives the empty Error, which tests read as false.
    return r ? core::Error() : r.err();
  }
}

// Each case checks the exact argv sequence and how often gh's availability was checked. A blank or
// empty owner becomes "@me", and " octo " is trimmed while the query is passed as given.
TEST_F(ProjectExecutors, CommandLines) {
  gh->on({"project", "view"}, kProject).on({"project", "item-list"}, kItems).on({"project", "field-list"}, kFields);
  gh->on({"project", "item-add"}, "").on({"project", "item-edit"}, "");
  struct Case {
    const char* name;
    std::function<core::Error()> call;
    std::vector<Strings> runs;
    int checks = 1;  // gh --version
  };
  // For next: with an empty query and no status, the default query "is:open -status:Done" is used
  // with the given limit 30. A limit of 0 adds no --limit flag. With a status, next also runs a
  // full move, so it checks gh three times: for itself, the move and the view.
  const Case cases[] = {
      {"board for the authenticated user", [&] { return errOf(ExecuteProjectBoard(ctx, app, "  ", 3)); },
       {{"project", "view", "3", "--owner", "@me", "--format", "json"}}},
      {"items without limit and query", [&] { return errOf(ExecuteProjectItems(ctx, app, "octo", 3, 0, " ")); },
       {{"project", "item-list", "3", "--owner", "octo", "--format", "json"}}},
      {"items with limit and query unchanged",
       [&] { return errOf(ExecuteProjectItems(ctx, app, " octo ", 3, 50, "label:bug ")); },
       {{"project", "item-list", "3", "--owner", "octo", "--format", "json", "--limit", "50", "--query",
         "label:bug "}}},
      {"add the repository's issue by its address", [&] { return ExecuteProjectAddIssue(ctx, app, "@me", 3, 12); },
       {{"project", "item-add", "3", "--owner", "@me", "--url", "https://github.com/octo/hello/issues/12"}}},
      {"move: view, fields, edit; gh checked for the move and for its view",
       [&] { return ExecuteProjectMove(ctx, app, "octo", 3, "PVTI_one", "done"); },
       {{"project", "view", "3", "--owner", "octo", "--format", "json"},
        {"project", "field-list", "3", "--owner", "octo", "--format", "json"},
        {"project", "item-edit", "--id", "PVTI_one", "--project-id", "PVT_kwHOAAlj", "--field-id", "PVTSSF_status",
         "--single-select-option-id", "9823"}},
       2},
      {"next without a status changes nothing", [&] { return errOf(ExecuteProjectNext(ctx, app, "", 3, 30, "", "")); },
       {{"project", "item-list", "3", "--owner", "@me", "--format", "json", "--limit", "30", "--query",
         "is:open -status:Done"}}},
      {"next with a query and a status moves the first item",
       [&] { return errOf(ExecuteProjectNext(ctx, app, "", 3, 0, "is:open", "Todo")); },
       {{"project", "item-list", "3", "--owner", "@me", "--format", "json", "--query", "is:open"},
        {"project", "view", "3", "--owner", "@me", "--format", "json"},
        {"project", "field-list", "3", "--owner", "@me", "--format", "json"},
        {"project", "item-edit", "--id", "PVTI_one", "--project-id", "PVT_kwHOAAlj", "--field-id", "PVTSSF_status",
         "--single-select-option-id", "f75a"}},
       3},
  };
  // One runner serves every case, so its call log and check counter are reset each time; the
  // canned outputs set above stay.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gh->calls.clear();
    gh->availabilityChecks = 0;
    auto err = c.call();
    EXPECT_FALSE(err) << err.what();
    EXPECT_EQ(gh->commandLines(), c.runs);
    EXPECT_EQ(gh->availabilityChecks, c.checks);
  }
  // The runner hook is asked only for gh across all executors.
  for (const auto& e : executables) EXPECT_EQ(e, "gh");
}

// Only ExecuteProjectItems is called, and the focus is what gh's environment holds for each host
// and account. Each case checks that SetEnv is called once or not at all and whether the store was
// loaded.
TEST_F(ProjectExecutors, HostAndStoredTokenReachGhOnlyThroughItsEnvironment) {
  struct Case {
    const char* name;
    std::string host;
    std::function<void()> setUp;
    Strings env;  // empty: SetEnv never called
    int loads = 0;
  };
  // On github.com only GH_TOKEN is set. An enterprise host gets GH_HOST plus its token as both
  // GH_TOKEN and GH_ENTERPRISE_TOKEN. An unknown host gets GH_HOST alone.
  const Case cases[] = {
      {"github.com: the stored token only", "github.com", [] {}, {"GH_TOKEN=ghp_stored"}},
      {"an enterprise host: host and its own token",
       "ghe.example.com",
       [] {},
       {"GH_HOST=ghe.example.com", "GH_TOKEN=ghe_stored", "GH_ENTERPRISE_TOKEN=ghe_stored"}},
      {"a host without a stored token: the host only", "other.example.com", [] {}, {"GH_HOST=other.example.com"}},
      {"--account picks that account's token", "github.com",
       [&] {
         // A second github.com account; selecting it through the session's Account makes its token
         // win over octocat's.
         store->SetToken("github.com", "ghp_carol", "carol", "github");
         app.GetSession().Account = "carol";
       },
       {"GH_TOKEN=ghp_carol"}},
      {"--account of someone not stored: no token", "github.com", [&] { app.GetSession().Account = "dave"; }, {}},
      {"no store held: loaded through the active storage", "github.com",
       [&] {
         // With no store on the app, the executor loads one through loadAuth exactly once, and
         // that store's token is used.
         app.SetAuthConfig(nullptr);
         auto loaded = authstore::NewAuthConfig();
         loaded->SetToken("github.com", "ghp_keyring", "octocat", "github");
         loadResult = app::AuthPtr(loaded);
       },
       {"GH_TOKEN=ghp_keyring"}, 1},
      {"a store that cannot be read: no token, no failure", "github.com",
       [&] {
         app.SetAuthConfig(nullptr);
         loadResult = core::NewError("keyring locked");
       },
       {}, 1},
  };
  // SetUp is called again per case to restore both tokens, the store and the host, since earlier
  // cases replace or clear them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fresh();
    loads = 0;
    app.GetSession().Account = "";
    c.setUp();
    app.SetHost(c.host);
    gh->on({"project", "item-list"}, "[]");
    auto items = ExecuteProjectItems(ctx, app, "", 3, 0, "");
    ASSERT_TRUE(items) << items.err().what();
    EXPECT_EQ(gh->env, c.env);
    // An empty expected env means SetEnv is never called, rather than called with nothing.
    EXPECT_EQ(gh->setEnvCalls, c.env.empty() ? 0 : 1);
    EXPECT_EQ(loads, c.loads);
    // A stored token must never appear among gh's arguments, only in its environment.
    for (const auto& arg : gh->calls[0].args) EXPECT_EQ(arg.find("_stored"), std::string::npos);
  }
}

// Items may come as gh's object with an items array, as a bare array, or as a single item object.
// Any other JSON value is refused with a shape error.
TEST_F(ProjectExecutors, ReadsItemsInEveryShapeGhPrints) {
  struct Case {
    const char* name;
    std::string out;
    std::vector<ProjectItem> want;
    std::string error;
  };
  // Number and ContentType come from the content object, even when id, title and status sit at the
  // top level.
  const ProjectItem one{.ID = "PVTI_one", .Title = "Fix login", .URL = "https://github.com/octo/hello/issues/12",
                        .Status = "Todo", .Number = 12, .ContentType = "Issue"};
  const ProjectItem two{.ID = "PVTI_two", .Title = "Draft idea", .Status = "In Progress", .ContentType = "DraftIssue"};
  // An object whose items is not an array, here a totalCount object, is read as one item itself.
  const Case cases[] = {
      {"the object gh prints", kItems, {one, two}, ""},
      {"an empty object listing", R"({"items": [], "totalCount": 0})", {}, ""},
      {"a bare array, non-objects skipped",
       R"([{"id":"PVTI_one","title":"Fix login","url":"https://github.com/octo/hello/issues/12","status":"Todo",
           "type":"Issue","content":{"number":12}}, "x", null])",
       {one},
       ""},
      {"an object without items is the one item", R"({"id":"PVTI_solo","title":"Alone","items":{"totalCount":1}})",
       {{.ID = "PVTI_solo", .Title = "Alone"}},
       ""},
      {"null", "null", {}, "unexpected project items output shape"},
      {"a number", "42", {}, "unexpected project items output shape"},
      {"not JSON", "Error: no such project", {}, "failed to parse project items output: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    gh->on({"project", "item-list"}, c.out);
    auto items = ExecuteProjectItems(ctx, app, "", 3, 0, "");
    if (!c.error.empty()) {
      ASSERT_FALSE(items);
      // rfind from position 0 is a prefix test, since parse errors append the parser's own message
      // after this text.
      EXPECT_EQ(std::string(items.err().what()).rfind(c.error, 0), 0u) << items.err().what();
      continue;
    }
    ASSERT_TRUE(items) << items.err().what();
    // An empty listing still yields a non-nil list, so callers can tell "no items" from no result.
    EXPECT_FALSE(items->IsNil());
    EXPECT_EQ(std::vector<ProjectItem>(items->begin(), items->end()), c.want);
  }
}

// ExecuteProjectMove with "DONE" must resolve the Done option whether fields come as an object, a
// bare array or one field object. Board reads fill the number from the request when the view lacks
// one.
TEST_F(ProjectExecutors, ReadsTheProjectAndItsFields) {
  struct Case {
    const char* name;
    std::string view, fields;
    std::string error;   // empty: the move succeeds
    std::string option;  // the option it picks
  };
  // With no field named status in any case, the move fails before item-edit. A view that is not an
  // object fails as board output, before fields are read.
  const Case cases[] = {
      {"object forms", kProject, kFields, "", "9823"},
      {"a bare array of fields", kProject, nlohmann::json::parse(kFields)["fields"].dump(), "", "9823"},
      {"one field object on its own", kProject,
       R"({"id":"PVTSSF_status","name":"Status","options":[{"id":"9823","name":"Done"}]})", "", "9823"},
      {"no Status field in any case", kProject, R"({"fields":[{"id":"F","name":"Stage","options":[]}]})",
       "project status field not found", ""},
      {"fields: null", kProject, "null", "unexpected project fields output shape", ""},
      {"fields: not JSON", kProject, "{", "failed to parse project fields output: ", ""},
      {"the view is no object", "[]", kFields, "failed to parse project board output: ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    gh->on({"project", "view"}, c.view).on({"project", "field-list"}, c.fields).on({"project", "item-edit"}, "");
    auto err = ExecuteProjectMove(ctx, app, "", 3, "PVTI_one", "DONE");
    if (!c.error.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(std::string(err.what()).rfind(c.error, 0), 0u) << err.what();
      continue;
    }
    ASSERT_FALSE(err) << err.what();
    // The option id is the last item-edit argument, so it shows which option was chosen.
    EXPECT_EQ(gh->calls.back().args.back(), c.option);
  }

  // A view without a number gives the number asked for.
  fresh();
  // No number in the view: the board reports 9 as asked, and the empty url stays empty.
  gh->on({"project", "view"}, R"({"id":"PVT_x","title":"T","url":""})");
  auto board = ExecuteProjectBoard(ctx, app, "", 9);
  ASSERT_TRUE(board);
  EXPECT_EQ(*board, (ProjectBoard{.ID = "PVT_x", .Number = 9, .Title = "T"}));
  fresh();
  gh->on({"project", "view"}, kProject);
  board = ExecuteProjectBoard(ctx, app, "", 9);
  ASSERT_TRUE(board);
  EXPECT_EQ(*board, (ProjectBoard{.ID = "PVT_kwHOAAlj", .Number = 3, .Title = "Roadmap",
                                  .URL = "https://github.com/users/octo/projects/3"}));
}

// Covers how each executor refuses or fails: its error text and how many gh runs happened first.
TEST_F(ProjectExecutors, RefusalsAndFailures) {
  // The wrapped gh failure as it appears inside the executor errors below. The two scope cases
  // append the gh auth refresh hint to it.
  const std::string scopes =
      "CLI execution failed: exit status 1 (stderr: GraphQL: your token has not been granted the required scopes "
      "to execute this query)";
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::function<core::Error()> call;
    std::string want;
    std::size_t runs = 0;
  };
  // All five executors with minimal valid arguments, so a platform or gh check can be tried
  // against each one.
  auto allFive = [&]() {
    return std::vector<std::function<core::Error()>>{
        [&] { return errOf(ExecuteProjectBoard(ctx, app, "", 3)); },
        [&] { return errOf(ExecuteProjectItems(ctx, app, "", 3, 0, "")); },
        [&] { return ExecuteProjectAddIssue(ctx, app, "", 3, 1); },
        [&] { return ExecuteProjectMove(ctx, app, "", 3, "I", "Done"); },
        [&] { return errOf(ExecuteProjectNext(ctx, app, "", 3, 0, "", "")); },
    };
  };

  // Outside GitHub: the not-supported error, nothing run.
  app.SetPlatform(models::PlatformGitLab);
  // On GitLab each executor returns a general KOVError and never asks for a runner, so executables
  // stays empty.
  for (const auto& call : allFive()) {
    fresh();
    executables.clear();
    auto err = call();
    auto k = core::As<errors::KOVError>(err);
    ASSERT_TRUE(k) << err.what();
    EXPECT_EQ(k->Type, errors::ErrorTypeGeneral);
    EXPECT_EQ(k->Message, "project commands outside GitHub is not supported");
    EXPECT_TRUE(executables.empty());
  }
  app.SetPlatform(models::PlatformGitHub);

  // No gh.
  for (const auto& call : allFive()) {
    fresh();
    // With gh unavailable every executor stops with the same message and runs no command.
    gh->available = false;
    auto err = call();
    EXPECT_EQ(err.what(), std::string("gh CLI is required for project commands"));
    EXPECT_TRUE(gh->calls.empty());
  }

  // In runs, 0 means refused before gh ran. An item id check fires even on GitLab, so it precedes
  // the platform check. A status check also precedes any gh run. A move that fails after view and
  // field-list shows 2 runs.
  const Case cases[] = {
      {"a failed run", [&] { gh->fail({"project", "view"}, "HTTP 404"); },
       [&] { return errOf(ExecuteProjectBoard(ctx, app, "", 3)); },
       "project board failed: CLI execution failed: exit status 1 (stderr: HTTP 404)", 1},
      {"missing scopes while listing",
       [&] {
         gh->fail({"project", "item-list"},
                  "GraphQL: your token has not been granted the required scopes to execute this query");
       },
       [&] { return errOf(ExecuteProjectItems(ctx, app, "", 3, 0, "")); },
       "project items failed: " + scopes + ". Run 'gh auth refresh -s project' to grant project scope", 1},
      {"add-issue without a repository", [&] { app.SetOwnerRepo("octo", ""); },
       [&] { return ExecuteProjectAddIssue(ctx, app, "", 3, 1); }, "current repository could not be determined", 0},
      {"add-issue failure", [&] { gh->fail({"project", "item-add"}, "denied"); },
       [&] { return ExecuteProjectAddIssue(ctx, app, "", 3, 1); },
       "project add-issue failed: CLI execution failed: exit status 1 (stderr: denied)", 1},
      {"move without an item id, before anything else", [&] { app.SetPlatform(models::PlatformGitLab); },
       [&] { return ExecuteProjectMove(ctx, app, "", 3, "  ", "Done"); }, "item id is required", 0},
      {"move without a status", [] {}, [&] { return ExecuteProjectMove(ctx, app, "", 3, "I", " "); },
       "status is required", 0},
      {"move to a status no option has",
       [&] { gh->on({"project", "view"}, kProject).on({"project", "field-list"}, kFields); },
       [&] { return ExecuteProjectMove(ctx, app, "", 3, "I", "Blocked"); },
       "status \"Blocked\" not found in project status field", 2},
      {"move: the status is compared as given",
       [&] { gh->on({"project", "view"}, kProject).on({"project", "field-list"}, kFields); },
       [&] { return ExecuteProjectMove(ctx, app, "", 3, "I", " Done"); },
       "status \" Done\" not found in project status field", 2},
      {"move: field list failure",
       [&] { gh->on({"project", "view"}, kProject).fail({"project", "field-list"}, "nope"); },
       [&] { return ExecuteProjectMove(ctx, app, "", 3, "I", "Done"); },
       "project field-list failed: CLI execution failed: exit status 1 (stderr: nope)", 2},
      {"move: the edit lacks the project scope",
       [&] {
         gh->on({"project", "view"}, kProject).on({"project", "field-list"}, kFields);
         gh->fail({"project", "item-edit"},
                  "GraphQL: your token has not been granted the required scopes to execute this query");
       },
       [&] { return ExecuteProjectMove(ctx, app, "", 3, "I", "Done"); },
       "project move failed: " + scopes + ". Run 'gh auth refresh -s project' to grant project scope", 3},
      {"next with nothing left", [&] { gh->on({"project", "item-list"}, R"({"items":[]})"); },
       [&] { return errOf(ExecuteProjectNext(ctx, app, "", 3, 0, "", "Done")); }, "no matching project items found",
       1},
      {"next whose move fails",
       [&] { gh->on({"project", "item-list"}, kItems).on({"project", "view"}, kProject).on({"project", "field-list"}, "[]"); },
       [&] { return errOf(ExecuteProjectNext(ctx, app, "", 3, 0, "", "Done")); }, "project status field not found", 3},
  };
  // Platform and repository are reset before setUp so one case's changes do not leak; setUp runs
  // after, so the item-id case still sees GitLab.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    app.SetPlatform(models::PlatformGitHub);
    app.SetOwnerRepo("octo", "hello");
    c.setUp();
    auto err = c.call();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), c.want);
    EXPECT_EQ(gh->calls.size(), c.runs);
  }
}

// next reports the status it moved to in the form it was given ("done"), not the option's name. A
// blank status skips the move: one item-list run, and the item keeps its listed status.
TEST_F(ProjectExecutors, NextReportsTheStatusItMovedTo) {
  gh->on({"project", "item-list"}, kItems).on({"project", "view"}, kProject).on({"project", "field-list"}, kFields);
  gh->on({"project", "item-edit"}, "");
  auto picked = ExecuteProjectNext(ctx, app, "", 3, 0, "", "done");
  ASSERT_TRUE(picked) << picked.err().what();
  EXPECT_EQ(picked->ID, "PVTI_one");
  EXPECT_EQ(picked->Status, "done");

  fresh();
  gh->on({"project", "item-list"}, kItems);
  // Two spaces count as no status, so nothing past the listing runs.
  picked = ExecuteProjectNext(ctx, app, "", 3, 0, "", "  ");
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->Status, "Todo");
  EXPECT_EQ(gh->calls.size(), 1u);
}

}  // namespace
}  // namespace kov::executor
