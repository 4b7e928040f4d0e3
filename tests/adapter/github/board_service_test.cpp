// The GitHub adapter's board service: the `gh project` command lines it
// runs, the host and token it hands to gh through the environment only, how
// it reads gh's JSON (the object forms gh prints and bare arrays), and its
// error texts. gh is a recording double; nothing is run.
#include <gtest/gtest.h>

#include "adapter/github/adapter.hpp"
#include "adapter/github/board_service.hpp"
#include "support/fake_tool_runner.hpp"

namespace kov::adapter::github {
namespace {

using testing::FakeToolRunner;
using Strings = std::vector<std::string>;

// A background context, passed to every board call.
const core::Context bg = core::Context::Background();

// gh's answers as `gh project ... --format json` prints them.
const char* kProjects = R"({"projects":[
  {"closed":false,"fields":{"totalCount":3},"id":"PVT_kwHOAAlj","items":{"totalCount":2},"number":7,
   "owner":{"login":"octo","type":"User"},"public":false,"shortDescription":"","title":"Roadmap",
   "url":"https://github.com/users/octo/projects/7"},
  {"id":"PVT_second","number":8.9,"title":"Bugs","url":"https://github.com/users/octo/projects/8"}],
  "totalCount":2})";
// A single project as `gh project view` prints it. Its id is the value MoveItem passes to
// item-edit as --project-id.
const char* kProject = R"({"closed":false,"fields":{"totalCount":3},"id":"PVT_kwHOAAlj","items":{"totalCount":2},
  "number":7,"title":"Roadmap","url":"https://github.com/users/octo/projects/7"})";
// The first item carries its number and repository in the content and gives its status as a
// string. The second is a draft whose status is an object and whose own title is blank.
const char* kItems = R"({"items":[
  {"content":{"body":"","number":3,"repository":"octo/hello","title":"Fix login","type":"Issue",
              "url":"https://github.com/octo/hello/issues/3"},
   "id":"PVTI_one","labels":["bug"],"repository":"https://github.com/octo/hello","status":"Todo","title":"Fix login"},
  {"content":{"body":"","title":"Draft idea","type":"DraftIssue"},"id":"PVTI_two","status":{"name":"In Progress"},
   "title":"  "}],
  "totalCount":2})";
// The status field's name is lower case and its options include a non-object "junk" entry, so
// matching must ignore case and skip malformed options. The option ids are what item-edit
// receives.
const char* kFields = R"({"fields":[
  {"id":"PVTF_title","name":"Title","type":"ProjectV2Field"},
  {"id":"PVTSSF_status","name":"status","type":"ProjectV2SingleSelectField",
   "options":[{"id":"f75a","name":"Todo"},"junk",{"id":"47fc","name":"In Progress"},{"id":"9823","name":"Done"}]}],
  "totalCount":2})";

class GitHubBoardTest : public ::testing::Test {
 protected:
  std::shared_ptr<service::BoardService> boards(const std::string& host = "github.com",
                                                const std::string& token = "ghp_secret") {
    auto a = New(host, host == "github.com" ? "" : "https://" + host + "/api/v3", token);
    EXPECT_TRUE(a);
    (*a)->setBoardCLIFactory([this] {
      created++;
      return gh;
    });
    return (*a)->Board();
  }

  std::shared_ptr<FakeToolRunner> gh = std::make_shared<FakeToolRunner>();
  int created = 0;
};

// Each case pins the exact argv. An empty owner becomes @me, and the owner is trimmed. The repo
// argument and the options' Owner and Repo do not show up in list or view arguments. A zero limit
// and a blank query are left out, while a non-blank query is passed unchanged, leading space
// included. MoveItem ignores ListID: it looks up the project id and the status field, then trims "
// in progress " and matches it to the option In Progress, id 47fc.
TEST_F(GitHubBoardTest, CommandLines) {
  gh->on({"project", "list"}, "[]").on({"project", "view"}, kProject).on({"project", "item-list"}, "[]");
  gh->on({"project", "item-add"}, "").on({"project", "field-list"}, kFields).on({"project", "item-edit"}, "");
  auto svc = boards();

  struct Case {
    const char* name;
    std::function<core::Error()> call;
    // One argv per gh run, in the order the runs happen.
    std::vector<Strings> runs;
  };
  // Turns a result into its error, or into an empty error on success, so every case can be checked
  // as a core::Error.
  auto err = [](auto r) { return r ? core::Error() : r.err(); };
  const Case cases[] = {
      {"list for the authenticated user",
       [&] { return err(svc->List(bg, "", "hello", {.Owner = "x", .Repo = "y", .Limit = 0})); },
       {{"project", "list", "--owner", "@me", "--format", "json"}}},
      {"list with an owner and a limit", [&] { return err(svc->List(bg, " octo ", "", {.Limit = 5})); },
       {{"project", "list", "--owner", "octo", "--format", "json", "--limit", "5"}}},
      {"view", [&] { return err(svc->Get(bg, "octo", "", "7")); },
       {{"project", "view", "7", "--owner", "octo", "--format", "json"}}},
      {"items with a blank query", [&] { return err(svc->Items(bg, "", "", "7", {.Limit = 0, .Query = "  "})); },
       {{"project", "item-list", "7", "--owner", "@me", "--format", "json"}}},
      {"items with limit and query unchanged",
       [&] { return err(svc->Items(bg, "octo", "", "7", {.Limit = 20, .Query = " is:open label:bug"})); },
       {{"project", "item-list", "7", "--owner", "octo", "--format", "json", "--limit", "20", "--query",
         " is:open label:bug"}}},
      {"add an issue by its address on the adapter's host",
       [&] { return svc->AddIssue(bg, "octo", "hello", "7", 12); },
       {{"project", "item-add", "7", "--owner", "octo", "--url", "https://github.com/octo/hello/issues/12"}}},
      {"move by the status field's option, matched in any case",
       [&] { return svc->MoveItem(bg, "", "", "7", "PVTI_one", {.ListID = "ignored", .Status = " in progress "}); },
       {{"project", "view", "7", "--owner", "@me", "--format", "json"},
        {"project", "field-list", "7", "--owner", "@me", "--format", "json"},
        {"project", "item-edit", "--id", "PVTI_one", "--project-id", "PVT_kwHOAAlj", "--field-id", "PVTSSF_status",
         "--single-select-option-id", "47fc"}}},
  };
  // The counters are reset per case, so each count covers one operation only.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gh->calls.clear();
    created = 0;
    gh->availabilityChecks = 0;
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(gh->commandLines(), c.runs);
    // A fresh runner, checked once, for every operation.
    EXPECT_EQ(created, 1);
    // Even MoveItem, which runs gh three times, creates one runner and checks gh's availability
    // once.
    EXPECT_EQ(gh->availabilityChecks, 1);
  }
}

// The host travels only as GH_HOST, set for non-github.com hosts with any port kept, for example
// ghe.example.com:8443. The token goes in GH_TOKEN, and also in GH_ENTERPRISE_TOKEN for enterprise
// hosts. An empty token sets neither token variable.
TEST_F(GitHubBoardTest, HostAndTokenReachGhOnlyThroughItsEnvironment) {
  struct Case {
    const char* name;
    std::string host, token;
    Strings env;
  };
  const Case cases[] = {
      {"github.com: the token only", "github.com", "ghp_secret", {"GH_TOKEN=ghp_secret"}},
      {"an enterprise server: host and token, as gh reads them for such hosts",
       "ghe.example.com",
       "ghp_secret",
       {"GH_HOST=ghe.example.com", "GH_TOKEN=ghp_secret", "GH_ENTERPRISE_TOKEN=ghp_secret"}},
      {"an enterprise server without a token", "ghe.example.com:8443", "", {"GH_HOST=ghe.example.com:8443"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new runner is created before boards(), so calls[0] is this case's only run.
    gh = std::make_shared<FakeToolRunner>();
    gh->on({"project", "list"}, "[]");
    ASSERT_TRUE(boards(c.host, c.token)->List(bg, "octo", "", {}));
    ASSERT_EQ(gh->calls.size(), 1u);
    EXPECT_EQ(gh->calls[0].env, c.env);
    // No argument may contain the token, so it never appears on gh's command line.
    for (const auto& arg : gh->calls[0].args) EXPECT_EQ(arg.find("ghp_secret"), std::string::npos);
  }

  // github.com without a token: no environment at all.
  gh = std::make_shared<FakeToolRunner>();
  gh->on({"project", "list"}, "[]");
  ASSERT_TRUE(boards("github.com", "")->List(bg, "octo", "", {}));
  EXPECT_EQ(gh->setEnvCalls, 0);
}

// svc is built once, and each new gh reaches it through the factory. Both the {"projects":[...]}
// object and the bare array must give the same boards.
TEST_F(GitHubBoardTest, ReadsTheObjectFormsGhPrintsAndBareArrays) {
  auto svc = boards();
  const Strings projectForms = {kProjects, R"([{"id":"PVT_kwHOAAlj","number":7,"title":"Roadmap",
    "url":"https://github.com/users/octo/projects/7"},{"id":"PVT_second","number":8.9,"title":"Bugs",
    "url":"https://github.com/users/octo/projects/8"}])"};
  for (const auto& out : projectForms) {
    gh = std::make_shared<FakeToolRunner>();
    gh->on({"project", "list"}, out);
    auto list = svc->List(bg, "octo", "", {});
    ASSERT_TRUE(list) << list.err().what();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], (models::Board{.ID = "PVT_kwHOAAlj", .Number = 7, .Name = "Roadmap",
                                         .URL = "https://github.com/users/octo/projects/7",
                                         .Platform = models::PlatformGitHub}));
    // Boards read from a listing leave Lists nil, not empty.
    EXPECT_TRUE((*list)[0].Lists.IsNil());
    // A number with a fraction is cut toward zero.
    EXPECT_EQ((*list)[1].Number, 8);
  }

  // The second form is the items array taken out of kItems and serialised on its own.
  const Strings itemForms = {kItems, nlohmann::json::parse(kItems)["items"].dump()};
  for (const auto& out : itemForms) {
    gh = std::make_shared<FakeToolRunner>();
    gh->on({"project", "item-list"}, out);
    auto items = svc->Items(bg, "octo", "", "7", {});
    ASSERT_TRUE(items) << items.err().what();
    ASSERT_EQ(items->size(), 2u);
    // Owner and Repo come out as octo and hello, and Number comes from the content's number 3.
    EXPECT_EQ((*items)[0], (models::BoardItem{.ID = "PVTI_one", .Title = "Fix login",
                                              .URL = "https://github.com/octo/hello/issues/3", .Status = "Todo",
                                              .Number = 3, .Owner = "octo", .Repo = "hello",
                                              .ContentType = "Issue", .Platform = models::PlatformGitHub}));
    // A blank title gives way to the content's; a status object gives its
    // name; a draft has no address and so no repository.
    EXPECT_EQ((*items)[1], (models::BoardItem{.ID = "PVTI_two", .Title = "Draft idea", .Status = "In Progress",
                                              .ContentType = "DraftIssue", .Platform = models::PlatformGitHub}));
  }

  // Fields as a bare array move the item as well.
  gh = std::make_shared<FakeToolRunner>();
  // The view answer supplies the project id that item-edit needs, and the field list is given as a
  // bare array.
  gh->on({"project", "view"}, kProject).on({"project", "item-edit"}, "");
  gh->on({"project", "field-list"}, nlohmann::json::parse(kFields)["fields"].dump());
  // "DONE" matches the option Done without regard to case, so its id 9823 ends up as the last
  // item-edit argument.
  EXPECT_FALSE(svc->MoveItem(bg, "octo", "", "7", "PVTI_one", {.Status = "DONE"}));
  EXPECT_EQ(gh->calls.back().args.back(), "9823");

  // An empty listing is an empty list (not an absent one).
  gh = std::make_shared<FakeToolRunner>();
  // An object with an empty projects array must give an empty list, not a nil one.
  gh->on({"project", "list"}, R"({"projects":[],"totalCount":0})");
  auto none = svc->List(bg, "octo", "", {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(none->IsNil());
}

// Each operation has its own parse-error prefix. Output that is not JSON, an object without the
// expected key, null, a bare string, or an array where an object is expected all count as another
// shape.
TEST_F(GitHubBoardTest, OutputOfAnotherShapeIsAParseError) {
  auto svc = boards();
  struct Case {
    const char* name;
    Strings cmd;
    std::string out;
    std::function<core::Error()> call;
    std::string prefix;
  };
  auto err = [](auto r) { return r ? core::Error() : r.err(); };
  const Case cases[] = {
      {"list: an object without projects", {"project", "list"}, R"({"totalCount":0})",
       [&] { return err(svc->List(bg, "", "", {})); }, "failed to parse GitHub boards: "},
      {"list: not JSON", {"project", "list"}, "Error: something", [&] { return err(svc->List(bg, "", "", {})); },
       "failed to parse GitHub boards: "},
      {"view: an array", {"project", "view"}, "[]", [&] { return err(svc->Get(bg, "", "", "7")); },
       "failed to parse GitHub board: "},
      {"items: an object without items", {"project", "item-list"}, R"({"id":"PVTI_one"})",
       [&] { return err(svc->Items(bg, "", "", "7", {})); }, "failed to parse GitHub board items: "},
      {"items: null", {"project", "item-list"}, "null", [&] { return err(svc->Items(bg, "", "", "7", {})); },
       "failed to parse GitHub board items: "},
      {"fields: a text", {"project", "field-list"}, R"("fields")",
       [&] { return svc->MoveItem(bg, "", "", "7", "PVTI_one", {.Status = "Done"}); },
       "failed to parse GitHub board fields: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gh = std::make_shared<FakeToolRunner>();
    gh->on(c.cmd, c.out);
    // A view answer is added in every case, so the MoveItem case can get its project id and reach
    // field-list.
    gh->on({"project", "view"}, kProject);
    auto e = c.call();
    ASSERT_TRUE(e);
    // rfind with position 0 tests only whether the message starts with the prefix. The rest of the
    // message is whatever the JSON reader reports.
    EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
  }
}

// Each case checks the exact message and how many gh runs happened before the failure. Errors from
// runs are prefixed with the operation's name.
TEST_F(GitHubBoardTest, Failures) {
  auto svc = boards();
  struct Case {
    const char* name;
    std::function<void(FakeToolRunner&)> setUp;
    std::function<core::Error()> call;
    std::string want;
    std::size_t runs;
  };
  auto err = [](auto r) { return r ? core::Error() : r.err(); };
  // The runner's wording for a failed run that printed the missing-scope text on stderr. When that
  // text appears, the service appends advice to refresh the project scope.
  const std::string scopes =
      "CLI execution failed: exit status 1 (stderr: your token has not been granted the required scopes "
      "to execute this query)";
  // The gh availability check comes before argument checks, so a blank status with no gh still
  // reports gh as missing, with zero runs. A repo of only spaces counts as missing, and ListID
  // alone does not stand in for a status. For MoveItem the run count shows where it stopped: view
  // is 1, field-list is 2, field or option lookup is 2, and item-edit is 3.
  const Case cases[] = {
      {"no gh", [](FakeToolRunner& f) { f.available = false; }, [&] { return err(svc->List(bg, "", "", {})); },
       "gh CLI is required for GitHub board commands", 0},
      {"no gh comes before a missing status", [](FakeToolRunner& f) { f.available = false; },
       [&] { return svc->MoveItem(bg, "", "", "7", "I", {.Status = " "}); },
       "gh CLI is required for GitHub board commands", 0},
      {"a failed run", [](FakeToolRunner& f) { f.fail({"project", "list"}, "HTTP 404: Not Found"); },
       [&] { return err(svc->List(bg, "", "", {})); },
       "board list failed: CLI execution failed: exit status 1 (stderr: HTTP 404: Not Found)", 1},
      {"missing scopes",
       [](FakeToolRunner& f) {
         f.fail({"project", "item-list"},
                "your token has not been granted the required scopes to execute this query");
       },
       [&] { return err(svc->Items(bg, "", "", "7", {})); },
       "board items failed: " + scopes + ". Run 'gh auth refresh -s project' to grant project scope", 1},
      {"view failure", [](FakeToolRunner& f) { f.fail({"project", "view"}, "no project"); },
       [&] { return err(svc->Get(bg, "", "", "9")); },
       "board view failed: CLI execution failed: exit status 1 (stderr: no project)", 1},
      {"add-issue without a repository", [](FakeToolRunner&) {},
       [&] { return svc->AddIssue(bg, "octo", "  ", "7", 3); }, "owner and repo are required", 0},
      {"add-issue failure", [](FakeToolRunner& f) { f.fail({"project", "item-add"}, "boom"); },
       [&] { return svc->AddIssue(bg, "octo", "hello", "7", 3); },
       "board add-issue failed: CLI execution failed: exit status 1 (stderr: boom)", 1},
      {"move without a status", [](FakeToolRunner&) {},
       [&] { return svc->MoveItem(bg, "", "", "7", "I", {.ListID = "5"}); }, "status is required", 0},
      {"move: the board view fails", [](FakeToolRunner& f) { f.fail({"project", "view"}, "gone"); },
       [&] { return svc->MoveItem(bg, "", "", "7", "I", {.Status = "Done"}); },
       "board view failed: CLI execution failed: exit status 1 (stderr: gone)", 1},
      {"move: the field list fails",
       [](FakeToolRunner& f) { f.on({"project", "view"}, kProject).fail({"project", "field-list"}, "nope"); },
       [&] { return svc->MoveItem(bg, "", "", "7", "I", {.Status = "Done"}); },
       "board field-list failed: CLI execution failed: exit status 1 (stderr: nope)", 2},
      {"move: no status field",
       [](FakeToolRunner& f) {
         // The only field is named Stage, so no status field exists.
         f.on({"project", "view"}, kProject).on({"project", "field-list"}, R"({"fields":[{"id":"F","name":"Stage"}]})");
       },
       [&] { return svc->MoveItem(bg, "", "", "7", "I", {.Status = "Done"}); },
       "GitHub project status field not found", 2},
      {"move: no such option",
       [](FakeToolRunner& f) { f.on({"project", "view"}, kProject).on({"project", "field-list"}, kFields); },
       [&] { return svc->MoveItem(bg, "", "", "7", "I", {.Status = " Blocked "}); },
       "status \"Blocked\" not found in GitHub project status field", 2},
      {"move: the edit fails, with the scope advice",
       [](FakeToolRunner& f) {
         f.on({"project", "view"}, kProject).on({"project", "field-list"}, kFields);
         f.fail({"project", "item-edit"}, "your token has not been granted the required scopes to execute this query");
       },
       [&] { return svc->MoveItem(bg, "", "", "7", "I", {.Status = "Done"}); },
       "board move failed: " + scopes + ". Run 'gh auth refresh -s project' to grant project scope", 3},
  };
  // A new runner per case keeps the failures and recorded runs of one case away from the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gh = std::make_shared<FakeToolRunner>();
    c.setUp(*gh);
    auto e = c.call();
    ASSERT_TRUE(e);
    EXPECT_EQ(e.what(), c.want);
    EXPECT_EQ(gh->calls.size(), c.runs);
  }
}

}  // namespace
}  // namespace kov::adapter::github
