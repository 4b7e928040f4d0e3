// The project commands run as a user runs them: kov in a working copy whose
// origin is a fake GitHub, with gh installed (a fake that records its
// command lines and environment and answers with the JSON `gh project`
// prints). gh gets the host and the stored token through its environment
// only; the results come out as text or JSON on standard output.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

const char* kProject = R"({"closed":false,"fields":{"totalCount":3},"id":"PVT_kwHOAAlj","items":{"totalCount":3},
  "number":3,"owner":{"login":"octocat","type":"User"},"public":false,"readme":"","shortDescription":"",
  "title":"Roadmap <2025>","url":"https://github.com/users/octocat/projects/3"})";
// Answer for gh project item-list: one issue item and one draft with an empty title and no number
// or URL. The text and JSON output omit those fields for the draft.
const char* kItems = R"({"items":[
  {"content":{"body":"","number":12,"repository":"o/r","title":"Fix login","type":"Issue",
              "url":"https://github.com/o/r/issues/12"},
   "id":"PVTI_one","labels":["bug"],"repository":"https://github.com/o/r","status":"Todo","title":"Fix login"},
  {"content":{"body":"","title":"","type":"DraftIssue"},"id":"PVTI_two","status":"In Progress","title":""}],
  "totalCount":2})";
// Answer for gh project field-list. move and next look up the Status field and the id of its
// option matching the requested status.
const char* kFields = R"({"fields":[
  {"id":"PVTF_title","name":"Title","type":"ProjectV2Field"},
  {"id":"PVTSSF_status","name":"Status","type":"ProjectV2SingleSelectField",
   "options":[{"id":"f75ad846","name":"Todo"},{"id":"47fc9ee4","name":"In Progress"},{"id":"98236657","name":"Done"}]}],
  "totalCount":2})";
// gh's standard error for a token lacking project scope. The items failure below embeds it and
// adds its own advice.
const char* kScopes = "error: your authentication token is missing required scopes [read:project]\n"
                      "To request it, run:  gh auth refresh -s read:project\n";

class ProjectCommands : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitHub(api);
    api.addToken("ghp_stored", "octocat");
    storeAccount("octocat", "ghp_stored", "github");
    // gh answers --version, so it counts as installed.
    gh.on({"--version"}, "gh version 2.40.0 (2023-12-14)\n");
    // Only these three variables are recorded, so ghEnv() is compared against exactly them.
    gh.recordEnv({"GH_HOST", "GH_TOKEN", "GH_ENTERPRISE_TOKEN"});
  }

  // gh's `project` runs.
  std::vector<ToolCall> runs() {
    std::vector<ToolCall> out;
    for (auto& c : gh.calls()) {
      if (!c.args.empty() && c.args[0] == "project") out.push_back(std::move(c));
    }
    return out;
  }
  std::vector<Words> commandLines() {
    std::vector<Words> out;
    for (auto& c : runs()) out.push_back(c.args);
    return out;
  }
  // The fake is not github.com: gh is pointed at it and gets the stored
  // token the way gh reads an enterprise server's token.
  std::map<std::string, std::string> ghEnv() const {
    // host() is the fake's host. The stored token is given under both names, so gh finds it either
    // way.
    return {{"GH_HOST", host()}, {"GH_TOKEN", "ghp_stored"}, {"GH_ENTERPRISE_TOKEN", "ghp_stored"}};
  }
  // Looks for the stored token on standard output, standard error and in every gh argument. The
  // environment is the only place it may appear.
  void expectNoSecretShown(const RunResult& r) {
    EXPECT_FALSE(has(r.out, "ghp_stored")) << r.out;
    EXPECT_FALSE(has(r.err, "ghp_stored")) << r.err;
    for (const auto& c : gh.calls()) {
      for (const auto& a : c.args) EXPECT_FALSE(has(a, "ghp_stored")) << a;
    }
  }

  FakeGitHub api;
  FakeTool gh{env, "gh"};
};

TEST_F(ProjectCommands, BoardAsTextAndJSON) {
  gh.on({"project", "view"}, kProject);
  auto r = kov({"project", "board", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(r.out,
            "Project #3\nTitle: Roadmap <2025>\nID: PVT_kwHOAAlj\nURL: https://github.com/users/octocat/projects/3\n");
  // Without --owner, the board asks gh for @me and always asks for JSON.
  EXPECT_EQ(commandLines(), (std::vector<Words>{{"project", "view", "3", "--owner", "@me", "--format", "json"}}));
  EXPECT_EQ(runs()[0].env, ghEnv());
  expectNoSecretShown(r);

  r = kov({"project", "board", "3", "--owner", "octo-org", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  // kov's JSON keeps only id, number, title and url, indented by two spaces, with < and > escaped.
  EXPECT_EQ(r.out, "{\n  \"id\": \"PVT_kwHOAAlj\",\n  \"number\": 3,\n  \"title\": \"Roadmap \\u003c2025\\u003e\",\n"
                   "  \"url\": \"https://github.com/users/octocat/projects/3\"\n}\n");
  EXPECT_EQ(runs().back().args, (Words{"project", "view", "3", "--owner", "octo-org", "--format", "json"}));
}

TEST_F(ProjectCommands, ItemsAsTextAndJSON) {
  // on() returns the tool, so answers chain. Project 4 answers with an empty list.
  gh.on({"project", "item-list", "3"}, kItems).on({"project", "item-list", "4"}, R"({"items":[],"totalCount":0})");
  auto r = kov({"project", "items", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  // The draft line has no number or URL, as its content has none.
  EXPECT_EQ(r.out,
            "PVTI_one #12 Fix login [Todo]\n  https://github.com/o/r/issues/12\n"
            "PVTI_two [In Progress]\n");
  // Without -L the limit sent to gh is 30.
  EXPECT_EQ(runs()[0].args,
            (Words{"project", "item-list", "3", "--owner", "@me", "--format", "json", "--limit", "30"}));
  EXPECT_EQ(runs()[0].env, ghEnv());

  r = kov({"project", "items", "3", "-L", "5", "--query", "label:bug is:open", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  auto j = json::parse(r.out);
  // Draft items lack url and number. content_type comes from content.type.
  EXPECT_EQ(j, json::parse(R"([
    {"id":"PVTI_one","title":"Fix login","url":"https://github.com/o/r/issues/12","status":"Todo","number":12,
     "content_type":"Issue"},
    {"id":"PVTI_two","title":"","status":"In Progress","content_type":"DraftIssue"}])"));
  // Compared as text too, to pin the two-space indentation that parsing would hide.
  EXPECT_TRUE(r.out.rfind("[\n  {\n    \"id\": \"PVTI_one\",", 0) == 0) << r.out;
  EXPECT_EQ(runs().back().args, (Words{"project", "item-list", "3", "--owner", "@me", "--format", "json", "--limit",
                                       "5", "--query", "label:bug is:open"}));

  r = kov({"project", "items", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(r.out, "No project items found.\n");
  // The format name is accepted in upper case. No items gives an empty JSON array.
  r = kov({"project", "items", "4", "--output", "JSON"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(r.out, "[]\n");
  expectNoSecretShown(r);
}

TEST_F(ProjectCommands, AddIssueAndMovePrintTheirLinesInEveryFormat) {
  gh.on({"project", "item-add"}, R"({"id":"PVTI_new"})");
  gh.on({"project", "view"}, kProject).on({"project", "field-list"}, kFields).on({"project", "item-edit"}, "{}");
  // Runs once with text output and once with JSON. Both add-issue and move print the same
  // confirmation line either way.
  for (const Words& format : {Words{}, Words{"-o", "json"}}) {
    Words add{"project", "add-issue", "3", "--issue", "12"};
    add.insert(add.end(), format.begin(), format.end());
    auto r = kov(add);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
    EXPECT_EQ(r.out, "✓ Added issue #12 to project 3\n");

    Words move{"project", "move", "3", "--item-id", "PVTI_one", "--status", "in progress", "--owner", "octocat"};
    move.insert(move.end(), format.begin(), format.end());
    r = kov(move);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
    // The status is echoed as typed, though the option picked is In Progress.
    EXPECT_EQ(r.out, "✓ Moved item PVTI_one to in progress\n");
  }
  // Debug logging shows no secret either.
  auto r = kov({"project", "move", "3", "--item-id", "PVTI_one", "--status", "Done", "--verbose"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.err, "DEBUG")) << r.err;
  expectNoSecretShown(r);
  auto lines = commandLines();
  // Each loop makes one item-add plus view, field-list and item-edit for the move: 4 × 2 = 8. The
  // final move adds 3, for 11.
  ASSERT_EQ(lines.size(), 11u);
  // The issue URL is built from the fake's host and the origin repository o/r.
  EXPECT_EQ(lines[0], (Words{"project", "item-add", "3", "--owner", "@me", "--url",
                             "https://" + host() + "/o/r/issues/12"}));
  EXPECT_EQ(lines[1], (Words{"project", "view", "3", "--owner", "octocat", "--format", "json"}));
  EXPECT_EQ(lines[2], (Words{"project", "field-list", "3", "--owner", "octocat", "--format", "json"}));
  // item-edit uses the project id from view, the Status field id and the option id of In Progress
  // from kFields.
  EXPECT_EQ(lines[3], (Words{"project", "item-edit", "--id", "PVTI_one", "--project-id", "PVT_kwHOAAlj",
                             "--field-id", "PVTSSF_status", "--single-select-option-id", "47fc9ee4"}));
  for (const auto& c : runs()) EXPECT_EQ(c.env, ghEnv());
}

TEST_F(ProjectCommands, NextPicksTheFirstItemAndMovesItOnlyWhenAsked) {
  // Project 9 answers with no items, for the failing case below.
  gh.on({"project", "item-list", "9"}, R"({"items":[],"totalCount":0})");
  gh.on({"project", "item-list"}, kItems);
  gh.on({"project", "view"}, kProject).on({"project", "field-list"}, kFields).on({"project", "item-edit"}, "{}");
  auto r = kov({"project", "next", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(r.out, "Selected item: PVTI_one\nIssue: #12\nTitle: Fix login\nStatus: Todo\n"
                   "URL: https://github.com/o/r/issues/12\n");
  // Without --query, next asks for open items not in Done.
  EXPECT_EQ(commandLines(), (std::vector<Words>{{"project", "item-list", "3", "--owner", "@me", "--format", "json",
                                                 "--limit", "30", "--query", "is:open -status:Done"}}));

  r = kov({"project", "next", "3", "--move-to", "In Progress", "--query", "label:bug", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutLogLines(r.err), "") << r.err;
  EXPECT_EQ(json::parse(r.out), json::parse(R"({"id":"PVTI_one","title":"Fix login",
    "url":"https://github.com/o/r/issues/12","status":"In Progress","number":12,"content_type":"Issue"})"));
  auto lines = commandLines();
  // The first run made 1 call. This one adds item-list, view, field-list and item-edit, for 5.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], (Words{"project", "item-list", "3", "--owner", "@me", "--format", "json", "--limit", "30",
                             "--query", "label:bug"}));
  EXPECT_EQ(lines[4], (Words{"project", "item-edit", "--id", "PVTI_one", "--project-id", "PVT_kwHOAAlj",
                             "--field-id", "PVTSSF_status", "--single-select-option-id", "47fc9ee4"}));

  // No items means an error with exit 1 and nothing on standard output.
  r = kov({"project", "next", "9"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(errorText(r.err), "Error: no matching project items found")) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(ProjectCommands, RefusedBeforeConnecting) {
  struct Case {
    const char* name;
    Words args;
    std::string error;
  };
  const Case cases[] = {
      {"a project number that is no number", {"project", "board", "abc"}, "invalid project number format"},
      {"move without a status", {"project", "move", "3", "--item-id", "X"}, "required flag(s) \"status\" not set"},
      {"add-issue without an issue", {"project", "add-issue", "3"}, "required flag(s) \"issue\" not set"},
      {"no project number", {"project", "items"}, "accepts 1 arg(s), received 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = kov(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(errorText(r.err), c.error)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Each case is refused before any request or gh project run.
  EXPECT_TRUE(api.requests().empty());
  EXPECT_TRUE(runs().empty());
}

TEST_F(ProjectCommands, GhFailures) {
  gh.on({"project", "item-list"}, "", 1, kScopes);
  gh.on({"project", "view"}, "", 1, "GraphQL: Could not resolve to a ProjectV2 with the number 99. (user.projectV2)\n");
  gh.on({"project", "field-list"}, "not json");
  auto r = kov({"project", "items", "3"});
  EXPECT_EQ(r.exitCode, 1);
  // For the scope error, the command appends its own refresh advice after gh's standard error.
  EXPECT_TRUE(has(errorText(r.err),
                  "Error: project items failed: CLI execution failed: exit status 1 (stderr: " + std::string(kScopes) +
                      "). Run 'gh auth refresh -s project' to grant project scope"))
      << r.err;

  r = kov({"project", "board", "99"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(errorText(r.err), "Error: project board failed: CLI execution failed: exit status 1 (stderr: "
                                    "GraphQL: Could not resolve to a ProjectV2 with the number 99."))
      << r.err;
  // The refresh advice appears only for the scope failure.
  EXPECT_FALSE(has(r.err, "gh auth refresh")) << r.err;
  expectNoSecretShown(r);
}

TEST_F(ProjectCommands, WithoutGh) {
  // With the fake gh removed, the project command cannot find it.
  std::remove(gh.path().c_str());
  auto r = kov({"project", "items", "3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(errorText(r.err), "Error: gh CLI is required for project commands")) << r.err;
}

class ProjectCommandsOnGitLab : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitLab(gl);
    gl.addToken("glpat-proj", "root");
    alwaysSet("GITLAB_TOKEN=glpat-proj");
    // gh is installed, so the refusal comes from the GitLab origin, not from a missing gh.
    gh.on({"--version"}, "gh version 2.40.0 (2023-12-14)\n");
  }
  FakeGitLab gl;
  FakeTool gh{env, "gh"};
};

TEST_F(ProjectCommandsOnGitLab, Refused) {
  for (const Words& args : {Words{"project", "items", "3"}, Words{"project", "next", "3", "--move-to", "Done"},
                            Words{"project", "add-issue", "3", "--issue", "1"}}) {
    auto r = kov(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(errorText(r.err), "Error: project commands outside GitHub is not supported")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // No project run reaches gh; other calls such as --version are allowed.
  for (const auto& c : gh.calls()) EXPECT_NE(c.args.at(0), "project");
}

}  // namespace
}  // namespace kov::testing
