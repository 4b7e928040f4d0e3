// The board and worker commands run as a user would: the built kov in a
// working copy of a fake GitLab with one issue board.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"
#include "e2e/forge_fixture.hpp"

// The test process's environment, copied into the background kov's environment in the Ctrl-C test.
extern char** environ;

namespace kov::testing {
namespace {

using nlohmann::json;

// group/proj with the board "Development" whose lists are the labels
// "To Do", "Doing" and "Done", the assignee root and the milestone v1, and
// the issues
//   #1 "Fix login"        To Do
//   #2 "Write docs"       Doing
//   #3 "Ship it"          Done
//   #4 "Old idea"         To Do, closed
//   #5 "Refactor parser"  To Do, backend
//   #6 "Loose end"        no label
// GITLAB_TOKEN signs in as root.
class BoardCommands : public ForgeE2E {
 protected:
  // Builds the board and issues described above. The lane ids are kept because the view output and
  // the move tests name lanes by id.
  void SetUp() override {
    useGitLab(gl, "group/proj");
    gl.addToken("glpat-board", "root");
    // The board and each lane are identified by the ids the fake returns.
    board = gl.addBoard("group/proj", "Development");
    todo = gl.addBoardList("group/proj", board, {.label = "To Do"});
    doing = gl.addBoardList("group/proj", board, {.label = "Doing"});
    done = gl.addBoardList("group/proj", board, {.label = "Done"});
    // An assignee lane and a milestone lane hold no items in `board items`, and a move to them is
    // refused.
    people = gl.addBoardList("group/proj", board, {.assignee = "root"});
    release = gl.addBoardList("group/proj", board, {.milestone = "v1"});
    gl.addIssue("group/proj", {.title = "Fix login", .labels = {"To Do"}});
    gl.addIssue("group/proj", {.title = "Write docs", .labels = {"Doing"}});
    gl.addIssue("group/proj", {.title = "Ship it", .labels = {"Done"}});
    gl.addIssue("group/proj", {.title = "Old idea", .state = "closed", .labels = {"To Do"}});
    gl.addIssue("group/proj", {.title = "Refactor parser", .labels = {"To Do", "backend"}});
    gl.addIssue("group/proj", {.title = "Loose end"});
    alwaysSet("GITLAB_TOKEN=glpat-board");
    // The board id as text, for command arguments and expected paths.
    b = std::to_string(board);
  }

  // The labels the fake now holds for the issue.
  std::vector<std::string> labels(std::int64_t iid) {
    return gl.issue("group/proj", iid)["labels"].get<std::vector<std::string>>();
  }
  std::string state(std::int64_t iid) { return gl.issue("group/proj", iid)["state"]; }

  // "METHOD path?query" of the board, issue and note requests from the n-th
  // on (the sign-in checks left out).
  Words boardRequests(std::size_t from = 0) const {
    Words out;
    auto reqs = gl.requests();
    for (auto i = from; i < reqs.size(); ++i) {
      const auto& r = reqs[i];
      // Keeps only board and issue requests, which include the notes under /issues.
      if (!core::Contains(r.path, "/boards") && !core::Contains(r.path, "/issues")) continue;
      out.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    }
    return out;
  }
  // Collects every request that is not a GET, so it includes POSTs of notes as well as PUTs.
  std::vector<RecordedRequest> puts() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : gl.requests()) {
      if (r.method != "GET") out.push_back(r);
    }
    return out;
  }

  static std::string url(int iid) { return "https://gitlab.example.com/group/proj/-/issues/" + std::to_string(iid); }
  std::string lanes() const { return "GET /projects/group/proj/boards/" + b + "/lists"; }
  // The request a lane's items are read with. "To Do" is the only label with a blank, and the
  // blank is sent as "+".
  static std::string lane(const std::string& label) {
    std::string escaped = label == "To Do" ? "To+Do" : label;
    return "GET /projects/group/proj/issues?labels=" + escaped + "&per_page=100&state=opened";
  }

  FakeGitLab gl;
  // Filled in SetUp from the fake's ids.
  std::int64_t board = 0, todo = 0, doing = 0, done = 0, people = 0, release = 0;
  std::string b;
};

TEST_F(BoardCommands, ListViewAndItemsAsTextAndJSON) {
  auto list = kov({"board", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "#" + b + " Development\n");
  // Boards are asked for in pages of 100.
  EXPECT_EQ(boardRequests(), Words{"GET /projects/group/proj/boards?per_page=100"});

  auto listJSON = kov({"board", "list", "-o", "json"});
  ASSERT_EQ(listJSON.exitCode, 0) << listJSON.err;
  // The JSON fields come in a fixed order: id, number, name, platform.
  EXPECT_EQ(listJSON.out, "[\n  {\n    \"id\": \"" + b + "\",\n    \"number\": " + b +
                              ",\n    \"name\": \"Development\",\n    \"platform\": \"gitlab\"\n  }\n]\n");

  auto view = kov({"board", "view", b});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  // Each lane is listed with its id and its name. The assignee lane is named by the user and the
  // milestone lane by the milestone title.
  EXPECT_EQ(view.out, core::Sprintf("Board #%s\nName: Development\nLists:\n  %d To Do\n  %d Doing\n  %d Done\n"
                                    "  %d root\n  %d v1\n",
                                    b, todo, doing, done, people, release));
  auto viewJSON = kov({"board", "view", b, "-o", "json"});
  ASSERT_EQ(viewJSON.exitCode, 0) << viewJSON.err;
  auto v = json::parse(viewJSON.out);
  // The label id is not known to the test, so it is taken from the output. Every other field must
  // match.
  EXPECT_EQ(v["lists"][0], json::parse(core::Sprintf(
                               R"({"id": "%d", "name": "To Do", "label_id": "%s", "label_name": "To Do",
                                   "list_type": "label"})",
                               todo, v["lists"][0]["label_id"].get<std::string>())));
  EXPECT_EQ(v["lists"][1]["position"], 1);
  EXPECT_EQ(v["lists"][3], json::parse(core::Sprintf(
                               R"({"id": "%d", "name": "root", "position": 3, "list_type": "assignee"})", people)));
  EXPECT_EQ(v["lists"][4]["list_type"], "milestone");

  std::size_t before = gl.requests().size();
  auto items = kov({"board", "items", b});
  ASSERT_EQ(items.exitCode, 0) << items.err;
  // Closed #4 and unlabelled #6 are left out. Lanes come in board order, with #5 ahead of #1 in To
  // Do. Done's #3 is listed too.
  EXPECT_EQ(items.out, "5 #5 Refactor parser [To Do]\n  " + url(5) + "\n1 #1 Fix login [To Do]\n  " + url(1) +
                           "\n2 #2 Write docs [Doing]\n  " + url(2) + "\n3 #3 Ship it [Done]\n  " + url(3) + "\n");
  // One issue request per label lane; assignee and milestone lanes hold no items.
  EXPECT_EQ(boardRequests(before), (Words{lanes(), lane("To Do"), lane("Doing"), lane("Done")}));

  // -L 1 keeps only the first item, #5.
  auto itemsJSON = kov({"board", "items", b, "-L", "1", "-o", "json"});
  ASSERT_EQ(itemsJSON.exitCode, 0) << itemsJSON.err;
  EXPECT_EQ(json::parse(itemsJSON.out), json::parse(R"([{"id": "5", "title": "Refactor parser", "url": ")" + url(5) +
                                                    R"(", "status": "To Do", "number": 5, "owner": "group",
                                                       "repo": "proj", "content_type": "Issue",
                                                       "platform": "gitlab"}])"));
}

// A lane of more issues than a page of GitLab's holds is read whole, in
// pages of the largest size, and the limit counts over all of it.
TEST_F(BoardCommands, ALaneLongerThanAPageIsReadWhole) {
  // With #2, Doing now holds 131 open issues, more than the 100 a page holds.
  for (int i = 1; i <= 130; ++i) gl.addIssue("group/proj", {.title = "More " + std::to_string(i), .labels = {"Doing"}});
  std::size_t before = gl.requests().size();
  // -L 0 lists every item.
  auto all = kov({"board", "items", b, "-L", "0", "-o", "json"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  std::size_t doingItems = 0;
  for (const auto& item : json::parse(all.out)) doingItems += item["status"] == "Doing";
  EXPECT_EQ(doingItems, 131u);
  // The Doing lane takes a second page (page=2) before Done is read.
  EXPECT_EQ(boardRequests(before), (Words{lanes(), lane("To Do"), lane("Doing"),
                                         "GET /projects/group/proj/issues?labels=Doing&page=2&per_page=100&state=opened",
                                         lane("Done")}));
  auto some = kov({"board", "items", b, "-L", "120", "-o", "json"});
  ASSERT_EQ(some.exitCode, 0) << some.err;
  // A limit of 120 is applied across all the lanes, not per page.
  EXPECT_EQ(json::parse(some.out).size(), 120u);
}

TEST_F(BoardCommands, QueriesFilterTheItems) {
  struct Case {
    std::string query;
    std::string want;
  };
  // Status matching ignores case, and -status excludes a lane. A #number must match the number
  // exactly, so #01 finds nothing. Plain words ignore case and surrounding blanks. In "ship done",
  // "ship" is in #3's title and "done" is only in its lane name.
  const Case cases[] = {
      {"is:open", "5 #5 Refactor parser [To Do]\n  " + url(5) + "\n1 #1 Fix login [To Do]\n  " + url(1) +
                      "\n2 #2 Write docs [Doing]\n  " + url(2) + "\n3 #3 Ship it [Done]\n  " + url(3) + "\n"},
      {"status:doing", "2 #2 Write docs [Doing]\n  " + url(2) + "\n"},
      {"-status:Done -status:\"doing\" #5 refactor", "5 #5 Refactor parser [To Do]\n  " + url(5) + "\n"},
      {"-status:\\\"DOING\\\" -status:done", "5 #5 Refactor parser [To Do]\n  " + url(5) + "\n1 #1 Fix login [To Do]\n  " +
                                                url(1) + "\n"},
      // Tokens end at blanks: a lane name with a blank is not one status.
      {"status:\"To Do\"", "No board items found.\n"},
      {"  LOGIN  ", "1 #1 Fix login [To Do]\n  " + url(1) + "\n"},
      {"#1", "1 #1 Fix login [To Do]\n  " + url(1) + "\n"},
      {"#01", "No board items found.\n"},
      {"ship done", "3 #3 Ship it [Done]\n  " + url(3) + "\n"},
      {"status:Nowhere", "No board items found.\n"},
  };
  for (const auto& c : cases) {
    auto r = kov({"board", "items", b, "--query", c.query});
    ASSERT_EQ(r.exitCode, 0) << c.query << ": " << r.err;
    EXPECT_EQ(r.out, c.want) << c.query;
  }
}

TEST_F(BoardCommands, NextPicksTheFirstOpenItemOutsideDoneAndMovesIt) {
  // Without --status, next only reports its pick and changes nothing. #5 is the first open item
  // outside Done.
  auto plain = kov({"board", "next", b});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, "Selected item: 5\nIssue: #5\nTitle: Refactor parser\nLane: To Do\nURL: " + url(5) + "\n");
  EXPECT_TRUE(puts().empty());

  auto moved = kov({"board", "next", b, "--status", "Doing", "--query", "login"});
  ASSERT_EQ(moved.exitCode, 0) << moved.err;
  // The Lane line shows the lane the item was moved to.
  EXPECT_EQ(moved.out, "Selected item: 1\nIssue: #1\nTitle: Fix login\nLane: Doing\nURL: " + url(1) + "\n");
  EXPECT_EQ(labels(1), (std::vector<std::string>{"Doing"}));
  ASSERT_EQ(puts().size(), 1u);
  EXPECT_EQ(puts()[0].path, "/projects/group/proj/issues/1");
  // The move adds the new lane's label and removes the old one in a single PUT.
  EXPECT_EQ(puts()[0].json(), json::parse(R"({"add_labels": "Doing", "remove_labels": "To Do"})"));

  auto viaList = kov({"board", "next", b, "--list-id", std::to_string(done), "-o", "json"});
  ASSERT_EQ(viaList.exitCode, 0) << viaList.err;
  auto item = json::parse(viaList.out);
  EXPECT_EQ(item["id"], "5");
  EXPECT_EQ(item["status"], "To Do");  // a move by list id keeps the status it was found with
  // A move by list id removes only the old lane's label. "backend" stays.
  EXPECT_EQ(labels(5), (std::vector<std::string>{"backend", "Done"}));

  auto none = kov({"board", "next", b, "--query", "status:Nowhere"});
  // When nothing matches, next fails with exit status 1.
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(has(errorText(none.err), "Error: no matching board items found")) << none.err;
}

TEST_F(BoardCommands, AddIssueAndMove) {
  // #6 has no label, and adding it to the board gives it "To Do", the first lane's label.
  auto add = kov({"board", "add-issue", b, "--issue", "6", "-o", "json"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out, "✓ Added issue #6 to board " + b + "\n");
  EXPECT_EQ(labels(6), (std::vector<std::string>{"To Do"}));

  auto move = kov({"board", "move", b, "--item-id", "1", "--status", "Done"});
  ASSERT_EQ(move.exitCode, 0) << move.err;
  EXPECT_EQ(move.out, "✓ Moved item 1\n");
  // A move replaces the issue's lane label, so #1 ends up with only "Done".
  EXPECT_EQ(labels(1), (std::vector<std::string>{"Done"}));

  struct Refusal {
    Words args;
    std::string want;
  };
  // Each refusal exits 1 with nothing on standard output. A lane name must match its case exactly,
  // and non-numeric item or list ids are refused.
  const Refusal refusals[] = {
      {{"--item-id", "2", "--list-id", std::to_string(people)},
       "GitLab does not support moving cards to non-label board lists"},
      {{"--item-id", "2", "--status", "doing"}, "board lane \"doing\" not found"},
      {{"--item-id", "2"}, "target list id or status is required"},
      {{"--item-id", "two", "--status", "Done"}, "invalid issue/item id \"two\""},
      {{"--item-id", "2", "--list-id", "x"}, "invalid target list id \"x\""},
  };
  for (const auto& c : refusals) {
    Words args{"board", "move", b};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = kov(args);
    EXPECT_EQ(r.exitCode, 1) << c.want;
    EXPECT_TRUE(has(errorText(r.err), "Error: " + c.want)) << r.err;
    EXPECT_EQ(r.out, "") << c.want;
  }
  // A board id must be a number.
  auto badBoard = kov({"board", "view", "dev"});
  EXPECT_EQ(badBoard.exitCode, 1);
  EXPECT_TRUE(has(errorText(badBoard.err), "Error: invalid board id \"dev\"")) << badBoard.err;
  // After all the refusals, #2 still has only its own label.
  EXPECT_EQ(labels(2), (std::vector<std::string>{"Doing"}));

  auto missing = kov({"board", "add-issue", b});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(has(errorText(missing.err), "Error: required flag(s) \"issue\" not set")) << missing.err;
}

// The labels a move takes off come from the board's lanes: when they cannot
// be read the move fails and changes nothing, instead of adding the new
// lane's label beside the old one and reporting success.
TEST_F(BoardCommands, AMoveWhoseLanesCannotBeReadFailsAndChangesNothing) {
  for (const Words& how : {Words{"--list-id", std::to_string(done)}, Words{"--status", "Done"}}) {
    // The failure path uses the percent-encoded project (%2F). The move by list id and the move by
    // status both need the lanes.
    gl.failNext("GET", "/projects/group%2Fproj/boards/" + b + "/lists", 500, "Internal Server Error");
    Words args{"board", "move", b, "--item-id", "1"};
    args.insert(args.end(), how.begin(), how.end());
    auto r = kov(args);
    EXPECT_EQ(r.exitCode, 1) << how[0];
    EXPECT_EQ(r.out, "") << how[0];
    EXPECT_TRUE(has(errorText(r.err), "500")) << r.err;
    // Nothing was written, and #1 keeps "To Do".
    EXPECT_TRUE(puts().empty()) << how[0];
    EXPECT_EQ(labels(1), (std::vector<std::string>{"To Do"}));
  }
  gl.failNext("GET", "/projects/group%2Fproj/boards/" + b + "/lists", 500, "Internal Server Error");
  auto add = kov({"board", "add-issue", b, "--issue", "6"});
  EXPECT_EQ(add.exitCode, 1);
  // add-issue fails too, and #6 gets no label.
  EXPECT_FALSE(has(add.err, "label-backed")) << add.err;
  EXPECT_TRUE(labels(6).empty());
}

TEST_F(BoardCommands, WorkerPicksMovesCommentsAndClosesThreeItems) {
  auto start = std::chrono::steady_clock::now();
  // Three iterations one second apart. Each picked item is moved to Doing, commented on and
  // closed.
  auto r = kov({"worker", "run", "--board", b, "--iterations", "3", "--interval", "1s", "--status", "Doing",
                "--comment", "Picked up by the worker", "--close-issue"});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Selected item: 5\nIssue: #5\nTitle: Refactor parser\nLane: Doing\nURL: " + url(5) +
                       "\nSelected item: 1\nIssue: #1\nTitle: Fix login\nLane: Doing\nURL: " + url(1) +
                       "\nSelected item: 2\nIssue: #2\nTitle: Write docs\nLane: Doing\nURL: " + url(2) + "\n");
  // Items are picked in the order 5, 1, 2: closing each one takes it out of the next pick. #3 is
  // in Done and is never picked.
  for (int iid : {5, 1, 2}) {
    SCOPED_TRACE(iid);
    EXPECT_EQ(state(iid), "closed");
    auto notes = gl.notes("group/proj", "issues", iid);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["body"], "Picked up by the worker");
    auto ls = labels(iid);
    EXPECT_NE(std::find(ls.begin(), ls.end(), "Doing"), ls.end());
    // "To Do" was removed when the item moved.
    EXPECT_EQ(std::find(ls.begin(), ls.end(), "To Do"), ls.end());
  }
  EXPECT_EQ(state(3), "opened");
  // Two waits of a second, none after the last iteration.
  EXPECT_GE(took, std::chrono::milliseconds(2000));
  EXPECT_LT(took, std::chrono::milliseconds(2900 + 5000));
  Words changes;
  for (const auto& p : puts()) changes.push_back(p.method + " " + p.path);
  // For each item, in this order: the move (PUT), the note (POST) and the close (PUT).
  EXPECT_EQ(changes, (Words{"PUT /projects/group/proj/issues/5", "POST /projects/group/proj/issues/5/notes",
                            "PUT /projects/group/proj/issues/5", "PUT /projects/group/proj/issues/1",
                            "POST /projects/group/proj/issues/1/notes", "PUT /projects/group/proj/issues/1",
                            "PUT /projects/group/proj/issues/2", "POST /projects/group/proj/issues/2/notes",
                            "PUT /projects/group/proj/issues/2"}));
}

TEST_F(BoardCommands, WorkerDryRunAndStopOnEmpty) {
  // --dry-run: the item is selected but not moved, commented on or closed.
  auto dry = kov({"worker", "run", "--board", b, "--iterations", "3", "--interval", "1s", "--dry-run", "--status",
                  "Done", "--comment", "x", "--close-issue"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  // The same item comes up again one interval later; stop-on-empty (the
  // default) ends the run quietly.
  EXPECT_EQ(dry.out, "Selected item: 5\nIssue: #5\nTitle: Refactor parser\nLane: To Do\nURL: " + url(5) + "\n");
  // The dry run changed nothing.
  EXPECT_TRUE(puts().empty());

  auto strict = kov({"worker", "run", "--board", b, "--iterations", "2", "--interval", "1s", "--dry-run",
                     "--stop-on-empty=false"});
  EXPECT_EQ(strict.exitCode, 1);
  // When the same item comes up twice and --stop-on-empty=false is set, the run fails instead of
  // ending quietly.
  EXPECT_TRUE(has(errorText(strict.err), "Error: worker selected duplicate board item 5 without advancing state"))
      << strict.err;
  EXPECT_TRUE(puts().empty());

  // Nothing matches the query, and by default the run ends with exit status 0 and no output.
  auto empty = kov({"worker", "run", "--board", b, "--query", "status:Nowhere", "--iterations", "3"});
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(withoutLogLines(empty.err), "");

  auto emptyStrict = kov({"worker", "run", "--board", b, "--query", "status:Nowhere", "--stop-on-empty=false"});
  EXPECT_EQ(emptyStrict.exitCode, 1);
  // With --stop-on-empty=false, an empty board is an error.
  EXPECT_TRUE(has(errorText(emptyStrict.err), "Error: no matching board items found")) << emptyStrict.err;

  auto json1 = kov({"worker", "run", "--board", b, "--dry-run", "-o", "json", "--query", "#2"});
  ASSERT_EQ(json1.exitCode, 0) << json1.err;
  // In a dry run the item keeps the lane it was found in.
  EXPECT_EQ(json::parse(json1.out)["status"], "Doing");
}

// A refused credential after the worker changed something is not retried
// (the retry would move and comment again): the run ends with the error
// and says what was done.
TEST_F(BoardCommands, WorkerFailureAfterAChangeIsNotRepeated) {
  // A stored account is used, so a retry after the refused credential would otherwise be possible.
  storeAccount("root", "glpat-board", "gitlab");
  // Only the note for #5 is refused, after the move has already been sent.
  gl.failNext("POST", "/projects/group%2Fproj/issues/5/notes", 401, "Unauthorized");
  auto r = kov({"worker", "run", "--board", b, "--status", "Doing", "--comment", "on it", "--close-issue"});
  EXPECT_EQ(r.exitCode, 1);
  // The error says the run stopped after changes and names the change made (item 5 moved to
  // Doing).
  EXPECT_TRUE(has(errorText(r.err), "Error: worker stopped after changes (item 5 moved to Doing): ")) << r.err;
  EXPECT_TRUE(has(errorText(r.err), "401")) << r.err;
  EXPECT_FALSE(has(r.err, "automatic auth sync")) << r.err;
  Words changes;
  for (const auto& p : puts()) changes.push_back(p.method + " " + p.path);
  // The move and the note were each sent once. The close never followed.
  EXPECT_EQ(changes, (Words{"PUT /projects/group/proj/issues/5", "POST /projects/group/proj/issues/5/notes"}));
  // #5 is still open, because the close was not sent.
  EXPECT_EQ(state(5), "opened");
  EXPECT_EQ(r.out, "Selected item: 5\nIssue: #5\nTitle: Refactor parser\nLane: Doing\nURL: " + url(5) + "\n");
}

// Each board and worker command is refused for Gitea, Forgejo and Bitbucket when named with
// --platform.
TEST_F(BoardCommands, OtherPlatformsAreRefusedBeforeConnecting) {
  for (const char* platform : {"gitea", "forgejo", "bitbucket"}) {
    // The platform's display name, as it appears in the error.
    std::string name = platform == std::string("gitea")     ? "Gitea"
                       : platform == std::string("forgejo") ? "Forgejo"
                                                            : "Bitbucket";
    for (const Words& cmd : {Words{"board", "list"}, Words{"board", "view", "1"}, Words{"board", "items", "1"},
                             Words{"board", "add-issue", "1", "--issue", "2"},
                             Words{"board", "move", "1", "--item-id", "2"}, Words{"board", "next", "1"},
                             Words{"worker", "run", "--board", "1"}}) {
      Words args = cmd;
      args.insert(args.end(), {"--platform", platform});
      auto r = kov(args);
      EXPECT_EQ(r.exitCode, 1) << platform << " " << cmd[1];
      EXPECT_TRUE(has(errorText(r.err), "Error: " + name + " does not support board\n")) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  // The refusals come before any connection, so the fake GitLab gets no requests.
  EXPECT_TRUE(gl.requests().empty());
}

// Runs once with a Gitea fake and once with a Forgejo fake.
class BoardOnGitea : public ForgeE2E, public ::testing::WithParamInterface<FakeGitea::Kind> {
 protected:
  BoardOnGitea() : gt(GetParam()) {}
  FakeGitea gt;
};

TEST_P(BoardOnGitea, TheConnectedAdapterRefusesBoards) {
  useGitea(gt);
  gt.addToken("tok-alice", "alice");
  alwaysSet("KOV_TOKEN=tok-alice");
  // The error names the kind of fake in use.
  std::string name = GetParam() == FakeGitea::Kind::Forgejo ? "Forgejo" : "Gitea";
  for (const Words& cmd : {Words{"board", "list"}, Words{"worker", "run", "--board", "1"}}) {
    auto r = kov(cmd);
    EXPECT_EQ(r.exitCode, 1) << cmd[1];
    EXPECT_TRUE(has(errorText(r.err), "Error: " + name + " does not support board\n")) << r.err;
  }
  // The adapter connects, but no board path is requested.
  for (const auto& req : gt.requests()) EXPECT_FALSE(has(req.path, "board")) << req.path;
}

INSTANTIATE_TEST_SUITE_P(Kinds, BoardOnGitea, ::testing::Values(FakeGitea::Kind::Gitea, FakeGitea::Kind::Forgejo),
                         [](const auto& info) { return info.param == FakeGitea::Kind::Forgejo ? "Forgejo" : "Gitea"; });

class BoardOnBitbucket : public ForgeE2E {
 protected:
  FakeBitbucket bb;
};

TEST_F(BoardOnBitbucket, TheConnectedAdapterRefusesBoards) {
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok");
  // With a connected Bitbucket adapter, board commands are refused too.
  auto r = kov({"board", "items", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(errorText(r.err), "Error: Bitbucket does not support board\n")) << r.err;
}

// --- Ctrl-C ---

// kov started in the background with its output in files.
struct Background {
  // -1 when there is no child left to reap.
  pid_t pid = -1;
  std::string outPath, errPath;

  // Reads the whole file. A file that does not exist yet reads as empty.
  std::string read(const std::string& path) const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string out() const { return read(outPath); }
  std::string err() const { return read(errPath); }

  // Waits up to `limit` for the exit; the exit status, or -1.
  int wait(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) {
        // The child has been reaped, so the destructor must not signal this pid again.
        pid = -1;
        // A death by signal is reported as 128 plus the signal number.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // Kills and reaps a child still running, so a failed test leaves no stray kov behind.
  ~Background() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST_F(BoardCommands, CtrlCEndsAWorkerRunAtOnce) {
  std::string lists = "/api/v4/projects/group%2Fproj/boards/" + b + "/lists";
  struct Case {
    const char* name;
    Words extra;
    std::function<void()> setUp;
    std::function<bool(const std::string& out)> ready;  // the moment to press Ctrl-C
    std::string wantOut;
  };
  // Counts the lanes requests received by the fake so far.
  auto listsRead = [&] { return gl.server().requestsTo("GET", "/api/v4/projects/group/proj/boards/" + b + "/lists").size(); };
  std::size_t listsBefore = 0;
  std::string first = "Selected item: 5\nIssue: #5\nTitle: Refactor parser\nLane: To Do\nURL: " + url(5) + "\n";
  // First case: Ctrl-C is pressed during a one-hour wait, after the first pick is printed. Second
  // case: the lanes request is held for 60 seconds, and Ctrl-C is pressed while it is waiting,
  // before anything is printed.
  const Case cases[] = {
      {"while waiting for the next iteration", {"--interval", "1h", "--iterations", "3"}, [] {},
       [&](const std::string& out) { return out == first; }, first},
      {"while a request is under way",
       {"--interval", "1s"},
       [&] { gl.server().on("GET", lists).json(200, json::array()).delay(std::chrono::seconds(60)); },
       // Only a request of this run counts: the first case already read the lanes.
       [&](const std::string&) { return listsRead() > listsBefore; },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    // Counted after setUp, so the ready check in the second case sees only this run's lanes
    // request.
    listsBefore = listsRead();
    Background bg;
    bg.outPath = env.root() + "/worker.out";
    bg.errPath = env.root() + "/worker.err";
    std::vector<std::string> args{KovBinary(), "worker", "run", "--board", b, "--dry-run"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    // Copies the environment without GITLAB_TOKEN, then adds the board token, so the child never
    // gets two values.
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("GITLAB_TOKEN=", 0) != 0) envs.emplace_back(*e);
    }
    envs.emplace_back("GITLAB_TOKEN=glpat-board");
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Standard input is empty, and standard output and standard error go to the files read by
    // out() and err().
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, bg.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, bg.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child starts in the working copy, as kov would for a user.
    posix_spawn_file_actions_addchdir_np(&fa, repoDir().c_str());
    ASSERT_EQ(posix_spawn(&bg.pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);

    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 seconds for the moment to press Ctrl-C.
    while (!c.ready(bg.out()) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(c.ready(bg.out())) << bg.out() << bg.err();
    // The short pause lets the worker actually enter the wait or the request before the signal is
    // sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(bg.pid, SIGINT), 0);
    int status = bg.wait(std::chrono::seconds(30));
    // Exit status 1 means kov handled SIGINT itself. A death by the signal would read 130.
    EXPECT_EQ(status, 1) << bg.err();
    // Well under the one-hour wait and the 60-second delay, so the run ended because of Ctrl-C.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
    EXPECT_TRUE(has(errorText(bg.err()), "Error: operation cancelled by user\n")) << bg.err();
    // Only output printed before Ctrl-C remains, and nothing follows it.
    EXPECT_EQ(bg.out(), c.wantOut);
  }
}

}  // namespace
}  // namespace kov::testing
