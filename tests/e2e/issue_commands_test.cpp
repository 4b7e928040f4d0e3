// The `issue` commands run as a user runs them, in a working copy whose
// origin is a fake GitHub or GitLab: what is sent, what is printed on
// standard output (table and JSON) and standard error, and the exit status.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// Collects the value under key from each element of a JSON array, in array order. Each value must
// be a JSON string, since nlohmann throws type_error when converting any other type to
// std::string.
std::vector<std::string> names(const json& list, const char* key) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e[key]);
  return out;
}

// Runs each issue command against the fake GitHub set up in SetUp. Tests assert on the fake's
// recorded requests and stored issues rather than on the command's own report alone.
class IssueCommands : public ForgeE2E {
 protected:
  // A GitHub repository o/r with open issue #1 (label bug, one comment by
  // alice) and closed issue #2; GH_TOKEN logs in as octocat.
  void SetUp() override {
    useGitHub(gh);
    gh.addToken("ghp_issues", "octocat");
    gh.addUser({.login = "alice"});
    gh.addUser({.login = "bob"});
    // Issues are numbered in the order they are added, so this one is #1 and the closed one below
    // is #2. The create test expects the next numbers to be #3 and #4.
    gh.addIssue("o", "r", {.title = "Broken build", .body = "It breaks", .labels = {"bug"}});
    gh.addComment("o", "r", 1, "alice", "Seen it too");
    gh.addIssue("o", "r", {.title = "Old report", .state = "closed"});
    alwaysSet("GH_TOKEN=ghp_issues");
  }

  // Counts the requests the fake has recorded so far. Tests read it before a refused command and
  // compare it afterwards, to show that nothing was sent.
  std::size_t count() const { return gh.requests().size(); }

  FakeGitHub gh;
};

TEST_F(IssueCommands, ListInTableAndJSON) {
  auto r = kov({"issue", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "#\tTITLE")) << r.out;
  // Columns are tab-separated and the default filter is open issues, so closed #2 must not appear
  // and the footer counts just 1.
  EXPECT_TRUE(has(r.out, "1\tBroken build\toctocat\t● Open")) << r.out;
  EXPECT_FALSE(has(r.out, "Old report"));
  EXPECT_TRUE(has(r.out, "Showing 1 of 1 issues")) << r.out;
  // No spinner for a listing of issues.
  EXPECT_EQ(withoutLogLines(r.err), "");
  // Each run first checks its credentials with GET /user and only then makes the command's own
  // request.
  EXPECT_EQ(sent(gh), (Words{"GET /user", "GET /repos/o/r/issues"}));
  EXPECT_EQ(gh.requests().back().param("state"), "open");

  // Uses the aliases issues and ls. --limit 5 must arrive as per_page=5, and --state all brings
  // back closed #2, which the test expects before #1.
  auto j = kov({"issues", "ls", "--state", "all", "--limit", "5", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto list = json::parse(j.out);
  EXPECT_EQ(names(list, "Title"), (std::vector<std::string>{"Old report", "Broken build"}));
  EXPECT_EQ(withoutLogLines(j.err), "");
  EXPECT_EQ(gh.requests().back().param("state"), "all");
  EXPECT_EQ(gh.requests().back().param("per_page"), "5");
}

TEST_F(IssueCommands, ViewInTableAndJSON) {
  auto r = kov({"issue", "view", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Issue #1\n  Title:   Broken build\n")) << r.out;
  EXPECT_EQ(withoutLogLines(r.err), "");

  auto j = kov({"issue", "show", "1", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto issue = json::parse(j.out);
  EXPECT_EQ(issue["Body"], "It breaks");
  EXPECT_EQ(issue["URL"], "https://github.com/o/r/issues/1");
  // The table run and the JSON run each send GET /user plus one issue fetch, giving four requests
  // in all.
  EXPECT_EQ(sent(gh), (Words{"GET /user", "GET /repos/o/r/issues/1", "GET /user", "GET /repos/o/r/issues/1"}));

  // A number that does not parse is refused before connecting, so the count stays at the four
  // requests from the two runs above.
  auto bad = kov({"issue", "view", "one"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(errorText(bad.err), "Error: invalid issue number format\nSuggestion: Check the value of 'one'\n");
  EXPECT_EQ(count(), 4u);
}

TEST_F(IssueCommands, CreateFromFlags) {
  // -L is split at commas into a JSON array of labels, and -a becomes the assignees array in the
  // POST body.
  auto r = kov({"issue", "create", "-t", "Crash on start", "-b", "Steps", "-L", "bug,urgent", "-a", "alice"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The issue URL goes to standard output, while the short success line goes to standard error.
  EXPECT_EQ(r.out, "✓ Issue created: https://github.com/o/r/issues/3\n");
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Issue created\n");
  auto posted = gh.server().requestsTo("POST", "/api/v3/repos/o/r/issues");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].json(),
            json({{"title", "Crash on start"}, {"body", "Steps"}, {"labels", {"bug", "urgent"}}, {"assignees", {"alice"}}}));

  // --verbose: the number and the title, no branch line.
  auto v = kov({"issue", "create", "--title", "Second", "--verbose"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_EQ(v.out, "✓ Issue created: https://github.com/o/r/issues/4\n  Number: #4\n  Title: Second\n");

  // Snapshot of the count, so the refusal below can be shown to send no request, not even GET
  // /user.
  auto before = count();
  auto refused = kov({"issue", "create", "--body", "no title"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(errorText(refused.err), "Error: --title is required\n");
  EXPECT_EQ(count(), before);
}

TEST_F(IssueCommands, CloseAsksFirstAndReopen) {
  // The second argument is fed as standard input: "n" declines. The prompt is printed on standard
  // output, cancelling still exits 0, and the count of zero shows the question comes before any
  // request.
  auto no = kov({"issue", "close", "1", "-c", "Fixed"}, "n\n");
  EXPECT_EQ(no.exitCode, 0) << no.err;
  EXPECT_EQ(no.out, "⚠️  Close issue #1 with comment: Fixed\n? Are you sure you want to proceed? (y/N) \nCancelled.\n");
  EXPECT_EQ(count(), 0u);

  // -y skips the question. The expected order posts the comment first and only then PATCHes the
  // issue closed.
  auto yes = kov({"issue", "close", "1", "-c", "Fixed", "-y"});
  ASSERT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_EQ(yes.out, "✓ Issue #1 closed\n");
  EXPECT_EQ(plain(withoutLogLines(yes.err)), "✓ Issue closed\n");
  EXPECT_EQ(sent(gh), (Words{"GET /user", "POST /repos/o/r/issues/1/comments", "PATCH /repos/o/r/issues/1"}));
  EXPECT_EQ(gh.issue("o", "r", 1)["state"], "closed");
  EXPECT_EQ(gh.comments("o", "r", 1).back()["body"], "Fixed");

  // Reopening needs no confirmation, and the fake's stored state must flip back to open.
  auto reopen = kov({"issue", "reopen", "1"});
  ASSERT_EQ(reopen.exitCode, 0) << reopen.err;
  EXPECT_EQ(reopen.out, "✓ Issue #1 reopened\n");
  EXPECT_EQ(plain(withoutLogLines(reopen.err)), "✓ Issue reopened\n");
  EXPECT_EQ(gh.issue("o", "r", 1)["state"], "open");
}

TEST_F(IssueCommands, CommentsAndComment) {
  auto table = kov({"issue", "comments", "1"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_TRUE(has(table.out, " Author: alice\n")) << table.out;
  EXPECT_TRUE(has(table.out, "Seen it too")) << table.out;

  // cmts is an alias of comments. The JSON output keeps the API's lowercase body field, unlike the
  // capitalised keys of list and view.
  auto j = kov({"issue", "cmts", "1", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  EXPECT_EQ(names(json::parse(j.out), "body"), (std::vector<std::string>{"Seen it too"}));

  auto flag = kov({"issue", "comment", "1", "-b", "Me too"});
  ASSERT_EQ(flag.exitCode, 0) << flag.err;
  EXPECT_EQ(flag.out, "✓ Comment added to issue #1\n");
  EXPECT_EQ(gh.comments("o", "r", 1).back()["body"], "Me too");

  // The body is read line by line until an empty line. The stored body is "Asked for" without a
  // trailing newline.
  auto asked = kov({"issue", "comment", "1"}, "Asked for\n\n");
  ASSERT_EQ(asked.exitCode, 0) << asked.err;
  EXPECT_EQ(asked.out, "? Comment body: [Enter an empty line to finish]\n✓ Comment added to issue #1\n");
  EXPECT_EQ(gh.comments("o", "r", 1).back()["body"], "Asked for");

  // A failed question is reported as cancelled, without the prompt's error.
  auto before = count();
  // No input is given here, so the body question fails and the command exits 1 without sending
  // anything.
  auto eof = kov({"issue", "comment", "1"});
  EXPECT_EQ(eof.exitCode, 1);
  EXPECT_EQ(errorText(eof.err), "Error: comment body prompt cancelled by user\n");
  EXPECT_EQ(count(), before);
}

TEST_F(IssueCommands, LabelsAndAssignees) {
  auto set = kov({"issue", "labels", "1", "ui", "docs"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "✓ Labels set on issue #1: ui, docs\n");
  EXPECT_EQ(plain(withoutLogLines(set.err)), "✓ Labels updated\n");
  // Setting labels replaces the whole list, and the names keep the order given on the command
  // line.
  EXPECT_EQ(names(gh.issue("o", "r", 1)["labels"], "name"), (std::vector<std::string>{"ui", "docs"}));

  // --clear ignores the names after the number.
  auto cleared = kov({"issue", "labels", "1", "--clear", "ignored"});
  ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "✓ Labels cleared on issue #1\n");
  EXPECT_TRUE(gh.issue("o", "r", 1)["labels"].empty());

  // Both users exist in the fake. The assignees come back in the order they were given.
  auto assigned = kov({"issue", "assign", "1", "alice", "bob"});
  ASSERT_EQ(assigned.exitCode, 0) << assigned.err;
  EXPECT_EQ(assigned.out, "✓ Issue #1 assigned to: alice, bob\n");
  EXPECT_EQ(plain(withoutLogLines(assigned.err)), "✓ Assignees updated\n");
  EXPECT_EQ(names(gh.issue("o", "r", 1)["assignees"], "login"), (std::vector<std::string>{"alice", "bob"}));
  // Assigning replaces the list, and --clear empties it.
  ASSERT_EQ(kov({"issue", "assign", "1", "bob"}).exitCode, 0);
  EXPECT_EQ(names(gh.issue("o", "r", 1)["assignees"], "login"), (std::vector<std::string>{"bob"}));
  auto unassigned = kov({"issue", "assign", "1", "--clear"});
  ASSERT_EQ(unassigned.exitCode, 0) << unassigned.err;
  EXPECT_EQ(unassigned.out, "✓ Assignees cleared on issue #1\n");
  EXPECT_TRUE(gh.issue("o", "r", 1)["assignees"].empty());

  auto before = count();
  struct Missing {
    Words args;
    std::string field;
  };
  // Both commands build the same error from one field name, which appears twice: once in the
  // message and once in the suggestion.
  for (const auto& m : {Missing{{"issue", "labels", "1"}, "labels (or use --clear)"},
                        Missing{{"issue", "assign", "1"}, "assignees (or use --clear)"}}) {
    auto r = kov(m.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(errorText(r.err),
              "Error: " + m.field + " is required\nSuggestion: Check the value of '" + m.field + "'\n");
  }
  EXPECT_EQ(count(), before);
}

// The issue commands against GitLab, with the token of a stored account.
class GitLabIssueCommands : public ForgeE2E {
 protected:
  // Unlike the GitHub fixture, no token variable is set. The stored root account is what
  // authenticates.
  void SetUp() override {
    useGitLab(gl);
    gl.addToken("glpat-issues", "root");
    gl.addUser({.username = "alice"});
    storeAccount("root", "glpat-issues", "gitlab");
    gl.addIssue("group/proj", {.title = "Slow page", .description = "Takes ages", .labels = {"perf"}});
    gl.addNote("group/proj", "issues", 1, "alice", "Confirmed");
  }
  FakeGitLab gl;
};

TEST_F(GitLabIssueCommands, EveryCommand) {
  auto list = kov({"issue", "list", "-o", "json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(names(json::parse(list.out), "Title"), (std::vector<std::string>{"Slow page"}));
  // The project path is sent as one URL-encoded segment, and GitLab's open state is named opened.
  EXPECT_EQ(gl.requests().back().rawPath, "/projects/group%2Fproj/issues");
  EXPECT_EQ(gl.requests().back().param("state"), "opened");

  auto view = kov({"issue", "view", "1"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_TRUE(has(view.out, "Issue #1\n  Title:   Slow page\n")) << view.out;
  EXPECT_TRUE(has(view.out, "https://gitlab.example.com/group/proj/-/issues/1")) << view.out;

  // The seeded issue is #1, so this one becomes #2. Its assignee is stored under username, not
  // login.
  auto created = kov({"issue", "create", "-t", "New one", "-L", "bug", "-a", "alice"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(created.out, "✓ Issue created: https://gitlab.example.com/group/proj/-/issues/2\n");
  EXPECT_EQ(gl.issue("group/proj", 2)["assignees"][0]["username"], "alice");

  auto comment = kov({"issue", "comment", "1", "-b", "On it"});
  ASSERT_EQ(comment.exitCode, 0) << comment.err;
  EXPECT_EQ(gl.notes("group/proj", "issues", 1).back()["body"], "On it");

  auto comments = kov({"issue", "comments", "1", "-o", "json"});
  ASSERT_EQ(comments.exitCode, 0) << comments.err;
  // GitLab lists the newest note first.
  EXPECT_EQ(names(json::parse(comments.out), "body"), (std::vector<std::string>{"On it", "Confirmed"}));

  auto labels = kov({"issue", "labels", "1", "perf", "ui"});
  ASSERT_EQ(labels.exitCode, 0) << labels.err;
  EXPECT_EQ(gl.issue("group/proj", 1)["labels"], json({"perf", "ui"}));

  auto assign = kov({"issue", "assign", "1", "alice"});
  ASSERT_EQ(assign.exitCode, 0) << assign.err;
  EXPECT_EQ(assign.out, "✓ Issue #1 assigned to: alice\n");
  EXPECT_EQ(gl.issue("group/proj", 1)["assignees"][0]["username"], "alice");

  auto unassigned = kov({"issue", "assign", "1", "--clear"});
  ASSERT_EQ(unassigned.exitCode, 0) << unassigned.err;
  EXPECT_EQ(unassigned.out, "✓ Assignees cleared on issue #1\n");
  EXPECT_TRUE(gl.issue("group/proj", 1)["assignees"].empty());

  auto close = kov({"issue", "close", "1", "--yes"});
  ASSERT_EQ(close.exitCode, 0) << close.err;
  EXPECT_EQ(close.out, "✓ Issue #1 closed\n");
  EXPECT_EQ(gl.issue("group/proj", 1)["state"], "closed");

  auto reopen = kov({"issue", "reopen", "1"});
  ASSERT_EQ(reopen.exitCode, 0) << reopen.err;
  // Reopening on GitLab stores the state opened, the same name used by the list filter.
  EXPECT_EQ(gl.issue("group/proj", 1)["state"], "opened");
}

}  // namespace
}  // namespace kov::testing
