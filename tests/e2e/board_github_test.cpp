// The board and worker commands on GitHub, run as a user runs them: kov in a
// working copy whose origin is a fake GitHub, with gh installed (a fake that
// records its command lines and environment and answers with the JSON that
// `gh project` prints). Boards are the repository owner's projects; gh gets
// the host and the connection's token through its environment only; the
// worker comments on and closes issues through the REST API.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// Canned `gh project list` answer with two organization projects owned by o. The second title
// holds &, < and >, so the JSON listing test can check that those characters are written escaped.
const char* kProjects = R"({"projects":[
  {"closed":false,"fields":{"totalCount":3},"id":"PVT_roadmap","items":{"totalCount":2},"number":7,
   "owner":{"login":"o","type":"Organization"},"public":true,"readme":"","shortDescription":"","title":"Roadmap",
   "url":"https://github.com/orgs/o/projects/7"},
  {"closed":false,"fields":{"totalCount":3},"id":"PVT_bugs","items":{"totalCount":0},"number":8,
   "owner":{"login":"o","type":"Organization"},"public":true,"readme":"","shortDescription":"","title":"Bugs & <fixes>",
   "url":"https://github.com/orgs/o/projects/8"}],"totalCount":2})";
// Canned `gh project view` answer for project 7. A move reads its id, PVT_roadmap, and passes it
// to item-edit as --project-id.
const char* kProject = R"({"closed":false,"fields":{"totalCount":3},"id":"PVT_roadmap","items":{"totalCount":2},
  "number":7,"owner":{"login":"o","type":"Organization"},"public":true,"readme":"","shortDescription":"",
  "title":"Roadmap","url":"https://github.com/orgs/o/projects/7"})";
// Canned `gh project field-list` answer. The Status single-select field's options link each status
// name to an option id, and a move passes that id as the last argument of item-edit, for example
// "done" becomes the Done option's id.
const char* kFields = R"({"fields":[
  {"id":"PVTF_title","name":"Title","type":"ProjectV2Field"},
  {"id":"PVTSSF_status","name":"Status","type":"ProjectV2SingleSelectField",
   "options":[{"id":"f75ad846","name":"Todo"},{"id":"47fc9ee4","name":"In Progress"},{"id":"98236657","name":"Done"}]}],
  "totalCount":2})";

// Each test runs kov against a fake GitHub with a stored octocat connection and a scripted gh,
// then inspects the recorded `project` command lines and the fake's issue state.
class BoardsOnGitHub : public ForgeE2E {
 protected:
  // The stored account's token is the one kov must hand to gh through its environment. Creating
  // the issue here fixes the number that items() and issueURL() embed. The three environment
  // variables are recorded for expectEnvAndNoSecret.
  void SetUp() override {
    useGitHub(api);
    api.addToken("ghp_stored", "octocat");
    storeAccount("octocat", "ghp_stored", "github");
    issue = api.addIssue("o", "r", {.title = "Fix login"});
    gh.on({"--version"}, "gh version 2.40.0 (2023-12-14)\n");
    gh.recordEnv({"GH_HOST", "GH_TOKEN", "GH_ENTERPRISE_TOKEN"});
  }

  // gh's item listing: the issue on the fake's host, and a draft.
  std::string items() const {
    // The issue item's url and repository come from host(), so they match the issue on the fake.
    // The draft has no number, url or repository, which is why it prints as #0 and its JSON lacks
    // those keys.
    json issueItem = {{"content",
                       {{"body", ""},
                        {"number", issue},
                        {"repository", "o/r"},
                        {"title", "Fix login"},
                        {"type", "Issue"},
                        {"url", issueURL()}}},
                      {"id", "PVTI_issue"},
                      {"labels", json::array({"bug"})},
                      {"repository", "https://" + host() + "/o/r"},
                      {"status", "Todo"},
                      {"title", "Fix login"}};
    json draft = {{"content", {{"body", ""}, {"title", "Draft idea"}, {"type", "DraftIssue"}}},
                  {"id", "PVTI_draft"},
                  {"status", "In Progress"},
                  {"title", "Draft idea"}};
    return json{{"items", json::array({issueItem, draft})}, {"totalCount", 2}}.dump();
  }
  // This is the form kov passes to item-add as --url and prints under an item in text output.
  std::string issueURL() const { return "https://" + host() + "/o/r/issues/" + std::to_string(issue); }

  // Keeps only calls whose first argument is "project", in call order. The --version probe
  // therefore never shifts the indices the tests assert on.
  std::vector<Words> commandLines() {
    std::vector<Words> out;
    for (auto& c : gh.calls()) {
      if (!c.args.empty() && c.args[0] == "project") out.push_back(c.args);
    }
    return out;
  }
  // Every `project` run was pointed at the fake with the connection's
  // token, and no secret was on a command line or shown.
  void expectEnvAndNoSecret(const RunResult& r) {
    // GH_ENTERPRISE_TOKEN must carry the same token as GH_TOKEN, and GH_HOST must be the fake's
    // host.
    const std::map<std::string, std::string> want = {
        {"GH_HOST", host()}, {"GH_TOKEN", "ghp_stored"}, {"GH_ENTERPRISE_TOKEN", "ghp_stored"}};
    for (const auto& c : gh.calls()) {
      // Only `project` calls are checked for the environment. Every recorded call, the version
      // probe included, is checked for the token in its arguments.
      if (!c.args.empty() && c.args[0] == "project") EXPECT_EQ(c.env, want);
      for (const auto& a : c.args) EXPECT_FALSE(has(a, "ghp_stored")) << a;
    }
    EXPECT_FALSE(has(r.out, "ghp_stored"));
    EXPECT_FALSE(has(r.err, "ghp_stored"));
  }

  FakeGitHub api;
  // The scripted gh is installed in the test environment under the name gh. GhFailures deletes it
  // through path() to make gh unavailable.
  FakeTool gh{env, "gh"};
  // Number of the issue created in SetUp; it stays 0 until SetUp runs.
  std::int64_t issue = 0;
};

TEST_F(BoardsOnGitHub, ListAndView) {
  // Only `board list --owner empty-org` gets an empty project list. Every other `project list`
  // call gets kProjects.
  gh.on({"project", "list", "--owner", "empty-org"}, R"({"projects":[],"totalCount":0})");
  gh.on({"project", "list"}, kProjects).on({"project", "view"}, kProject);

  auto r = kov({"board", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(r.out, "#7 Roadmap\n#8 Bugs & <fixes>\n");
  // Without --owner, the owner is o, the owner of the origin repository, and the limit defaults to
  // 30.
  EXPECT_EQ(commandLines().back(), (Words{"project", "list", "--owner", "o", "--format", "json", "--limit", "30"}));

  r = kov({"board", "list", "-L", "5", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  // Checks the raw text, because the parsed comparison below cannot see whether &, < and > were
  // escaped.
  EXPECT_TRUE(has(r.out, "\"name\": \"Bugs \\u0026 \\u003cfixes\\u003e\"")) << r.out;
  EXPECT_EQ(json::parse(r.out), json::parse(R"([
    {"id":"PVT_roadmap","number":7,"name":"Roadmap","url":"https://github.com/orgs/o/projects/7","platform":"github"},
    {"id":"PVT_bugs","number":8,"name":"Bugs & <fixes>","url":"https://github.com/orgs/o/projects/8",
     "platform":"github"}])"));
  EXPECT_EQ(commandLines().back(), (Words{"project", "list", "--owner", "o", "--format", "json", "--limit", "5"}));

  r = kov({"board", "list", "--owner", "empty-org"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  // An empty list still exits 0 and prints a message rather than nothing.
  EXPECT_EQ(r.out, "No boards found.\n");

  r = kov({"board", "view", "7"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(r.out, "Board #7\nName: Roadmap\nURL: https://github.com/orgs/o/projects/7\n");
  EXPECT_EQ(commandLines().back(), (Words{"project", "view", "7", "--owner", "o", "--format", "json"}));
  // Covers every gh call made so far in this test, not just the view.
  expectEnvAndNoSecret(r);
}

TEST_F(BoardsOnGitHub, ItemsAddIssueAndMove) {
  // Every gh subcommand a listing, an add or a move can reach is scripted here, so no call falls
  // through unanswered.
  gh.on({"project", "item-list"}, items()).on({"project", "item-add"}, R"({"id":"PVTI_new"})");
  gh.on({"project", "view"}, kProject).on({"project", "field-list"}, kFields).on({"project", "item-edit"}, "{}");

  auto r = kov({"board", "items", "7", "--query", "label:bug"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  // Text format is id, #number, title and [status], then the URL indented on its own line. The
  // draft has no URL, so it gets no second line and shows number 0.
  EXPECT_EQ(r.out, "PVTI_issue #" + std::to_string(issue) + " Fix login [Todo]\n  " + issueURL() +
                       "\nPVTI_draft #0 Draft idea [In Progress]\n");
  // --query is passed to gh verbatim, after the limit.
  EXPECT_EQ(commandLines().back(), (Words{"project", "item-list", "7", "--owner", "o", "--format", "json", "--limit",
                                          "30", "--query", "label:bug"}));

  r = kov({"board", "items", "7", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(json::parse(r.out), json::parse(R"([{"id":"PVTI_issue","title":"Fix login","url":")" + issueURL() +
                                            R"(","status":"Todo","number":)" + std::to_string(issue) +
                                            R"(,"owner":"o","repo":"r","content_type":"Issue","platform":"github"},
    {"id":"PVTI_draft","title":"Draft idea","status":"In Progress","content_type":"DraftIssue","platform":"github"}])"));

  r = kov({"board", "add-issue", "7", "--issue", std::to_string(issue)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(r.out, "✓ Added issue #" + std::to_string(issue) + " to board 7\n");
  EXPECT_EQ(commandLines().back(), (Words{"project", "item-add", "7", "--owner", "o", "--url", issueURL()}));

  auto before = commandLines().size();
  // Lowercase "done" resolves to the option named "Done". The success line is printed as text even
  // though -o json was given.
  r = kov({"board", "move", "7", "--item-id", "PVTI_issue", "--status", "done", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(r.out, "✓ Moved item PVTI_issue\n");
  auto lines = commandLines();
  // A move takes exactly three `project` calls: view for the project id, field-list for the Status
  // field and option ids, then item-edit.
  ASSERT_EQ(lines.size(), before + 3);
  EXPECT_EQ(lines[before], (Words{"project", "view", "7", "--owner", "o", "--format", "json"}));
  EXPECT_EQ(lines[before + 1], (Words{"project", "field-list", "7", "--owner", "o", "--format", "json"}));
  EXPECT_EQ(lines[before + 2], (Words{"project", "item-edit", "--id", "PVTI_issue", "--project-id", "PVT_roadmap",
                                      "--field-id", "PVTSSF_status", "--single-select-option-id", "98236657"}));

  // A lane by id only: GitHub moves by status name.
  r = kov({"board", "move", "7", "--item-id", "PVTI_issue", "--list-id", "3"});
  // A lane given only by --list-id is rejected, because on GitHub a move needs a status name.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(errorText(r.err), "Error: status is required")) << r.err;
  // A status missing from the field's options fails with exit 1 and prints nothing on stdout.
  r = kov({"board", "move", "7", "--item-id", "PVTI_issue", "--status", "Blocked"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(errorText(r.err), "Error: status \"Blocked\" not found in GitHub project status field")) << r.err;
  EXPECT_EQ(r.out, "");
  // Runs on the last result, but checks every call in the test, including the failed moves.
  expectEnvAndNoSecret(r);
}

TEST_F(BoardsOnGitHub, NextMovesTheFirstItemOfTheDefaultQuery) {
  gh.on({"project", "item-list"}, items());
  gh.on({"project", "view"}, kProject).on({"project", "field-list"}, kFields).on({"project", "item-edit"}, "{}");
  // `board next` lists items with the default query and moves the first match to the given lane.
  auto r = kov({"board", "next", "7", "--status", "In Progress"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(r.out, "Selected item: PVTI_issue\nIssue: #" + std::to_string(issue) +
                       "\nTitle: Fix login\nLane: In Progress\nURL: " + issueURL() + "\n");
  auto lines = commandLines();
  // One listing and one three-call move: item-list, view, field-list and item-edit.
  ASSERT_EQ(lines.size(), 4u);
  // The default query keeps open items that are not in Done.
  EXPECT_EQ(lines[0], (Words{"project", "item-list", "7", "--owner", "o", "--format", "json", "--limit", "30",
                             "--query", "is:open -status:Done"}));
  // The move's last argument is the In Progress option id from kFields.
  EXPECT_EQ(lines[3].back(), "47fc9ee4");

  // Without a lane nothing is moved.
  r = kov({"board", "next", "7", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(json::parse(r.out)["status"], "Todo");
  EXPECT_EQ(commandLines().size(), 5u);
  expectEnvAndNoSecret(r);
}

TEST_F(BoardsOnGitHub, WorkerPicksMovesCommentsAndClosesThenStopsOnTheSameItem) {
  gh.on({"project", "item-list"}, items());
  gh.on({"project", "view"}, kProject).on({"project", "field-list"}, kFields).on({"project", "item-edit"}, "{}");
  // Two iterations one second apart. The selected item is moved to In Progress, commented on and
  // closed.
  auto r = kov({"worker", "run", "--board", "7", "--iterations", "2", "--interval", "1s", "--status", "In Progress",
                "--comment", "Picked up by the worker", "--close-issue", "--verbose"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  // The item is shown once: the second iteration finds it again and, with
  // stop-on-empty (the default), ends quietly.
  EXPECT_EQ(r.out, "Selected item: PVTI_issue\nIssue: #" + std::to_string(issue) +
                       "\nTitle: Fix login\nLane: In Progress\nURL: " + issueURL() + "\n");
  // The comment and the close go through the fake's REST API rather than gh, so they are read back
  // from api.
  auto comments = api.comments("o", "r", issue);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0]["body"], "Picked up by the worker");
  EXPECT_EQ(api.issue("o", "r", issue)["state"], "closed");
  auto lines = commandLines();
  // Each iteration lists and then moves, giving eight calls: listings at 0 and 4, edits at 3 and
  // 7. Even so, the output shows the item once and only one comment exists.
  ASSERT_EQ(lines.size(), 8u);
  for (std::size_t i : {0u, 4u}) EXPECT_EQ(lines[i][1], "item-list");
  for (std::size_t i : {3u, 7u}) EXPECT_EQ(lines[i][1], "item-edit");
  expectEnvAndNoSecret(r);

  // A dry run moves, comments on and closes nothing.
  auto before = lines.size();
  r = kov({"worker", "run", "--board", "7", "--iterations", "3", "--interval", "1s", "--dry-run", "--comment", "x",
           "--close-issue"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_TRUE(has(r.out, "Lane: Todo\n")) << r.out;
  lines = commandLines();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines[before][1], "item-list");
  EXPECT_EQ(lines[before + 1][1], "item-list");
  // Still one comment, the one left by the first run.
  EXPECT_EQ(api.comments("o", "r", issue).size(), 1u);
}

TEST_F(BoardsOnGitHub, GhFailures) {
  // gh exits 1 with nothing on stdout and a missing-scope message on stderr.
  gh.on({"project", "list"}, "", 1,
        "error: your authentication token is missing required scopes [read:project]\n"
        "To request it, run:  gh auth refresh -s read:project\n");
  auto r = kov({"board", "list"});
  EXPECT_EQ(r.exitCode, 1);
  // kov's error wraps gh's exit status and quotes its stderr.
  EXPECT_TRUE(has(errorText(r.err), "Error: board list failed: CLI execution failed: exit status 1 (stderr: error: "
                                    "your authentication token is missing required scopes"))
      << r.err;
  // kov adds its own advice naming the project scope, which differs from gh's read:project
  // suggestion.
  EXPECT_TRUE(has(errorText(r.err), "). Run 'gh auth refresh -s project' to grant project scope")) << r.err;

  // With the gh binary deleted, a board command fails early with a message that gh is required.
  std::remove(gh.path().c_str());
  r = kov({"board", "items", "7"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(errorText(r.err), "Error: gh CLI is required for GitHub board commands")) << r.err;
}

}  // namespace
}  // namespace kov::testing
