// The gist, label, organisation, SSH-key and settings menus of the terminal
// UI, driven in a real terminal against fake GitHub, GitLab and Gitea
// servers: the questions asked, the requests sent, the result shown and the
// menu asked again.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"
#include "e2e/tui_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// True only when some entry equals the wanted line exactly. An entry that merely begins with it
// does not count, so "GET /gists" and "GET /gists/<id>" are told apart. An empty list gives false.
bool holds(const std::vector<std::string>& requests, const std::string& line) {
  return std::find(requests.begin(), requests.end(), line) != requests.end();
}

// Helpers that walk from the main menu to a submenu by typed shortcuts, waiting for each menu
// title. A failed ASSERT inside one returns from that helper alone, and the test body goes on
// after it.
class MiscMenus : public TerminalUITest {
 protected:
  // Main menu > More > Gists.
  void toGists(TmuxSession& s) {
    // opened() looks only at the last question line. So these walks also work after the interrupt
    // key has brought a running session back to the main menu, not just right after start().
    ASSERT_TRUE(opened(s, "KOV")) << s.screen();
    // Typing "6" filters the main menu down to the one option with that shortcut, and Enter takes
    // it.
    ASSERT_TRUE(menu(s, choose(s, "6"), "More")) << s.screen();
    ASSERT_TRUE(menu(s, choose(s, "1"), "Gists")) << s.screen();
  }
  // Main menu > Repository > Labels (or Organizations).
  void toRepositoryMenu(TmuxSession& s, const std::string& shortcut, const std::string& title) {
    // The shortcut and title are parameters so that one walk reaches either Labels ("3") or
    // Organizations ("4").
    ASSERT_TRUE(opened(s, "KOV")) << s.screen();
    ASSERT_TRUE(menu(s, choose(s, "3"), "Repository")) << s.screen();
    ASSERT_TRUE(menu(s, choose(s, shortcut), title)) << s.screen();
  }
  // Main menu > Account & Auth > Advanced Auth > SSH Keys.
  void toSSHKeys(TmuxSession& s) {
    ASSERT_TRUE(opened(s, "KOV")) << s.screen();
    ASSERT_TRUE(menu(s, choose(s, "5"), "Account & Auth")) << s.screen();
    ASSERT_TRUE(menu(s, choose(s, "7"), "Advanced Auth")) << s.screen();
    // Three menus deep. Leaving from here takes the titles "Advanced Auth", "Account & Auth",
    // "KOV", in that order.
    ASSERT_TRUE(menu(s, choose(s, "6"), "SSH Keys")) << s.screen();
  }
};

// GitHub gists: one made with one file, listed, viewed and deleted without
// a yes/no question.
TEST_F(MiscMenus, GitHubGists) {
  // Each test makes its own fake and hands it to useGitHub before start(), so the program started
  // afterwards talks to it.
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_gists", "octocat");
  // addGist gives back the gist's ID. That ID is typed later to view and delete the gist, and it
  // is looked for in the listing and in the sent requests.
  const std::string old = gh.addGist("old notes", false, {{"old.txt", "before"}});
  auto s = start({}, {"GITHUB_TOKEN=ghp_gists"});
  toGists(*s);

  // Creating a gist asks four questions in this order: description, file name, content (several
  // lines) and public or not. Each then() waits for the next one to appear.
  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter gist description:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "shopping"), "Enter filename:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "list.md"), "Enter gist content:")) << s->screen();
  // lines() sends "milk" and "eggs", each with Enter, then the empty line that ends the answer.
  // The content arrives as "milk\neggs", with no trailing newline, as the JSON check below
  // requires.
  ASSERT_TRUE(then(*s, lines(*s, {"milk", "eggs"}), "Make gist public?")) << s->screen();
  // Answering "y" to the public question is what makes the request carry "public":true.
  ASSERT_TRUE(menu(*s, answer(*s, "y"), "Gists")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Description:shopping")) << s->screen();
  // One gist made before the run plus the one just created gives 2.
  EXPECT_EQ(gh.gistCount(), 2u);
  auto reqs = gh.requests();
  // Takes the first POST among the recorded requests. Start-up and the creation are the only
  // requests so far, so this is the creation.
  auto created = std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(created, reqs.end());
  EXPECT_EQ(created->path, "/gists");
  // Compared as parsed JSON, so key order and spacing in the sent body do not matter.
  EXPECT_EQ(created->json(),
            json::parse(R"({"description":"shopping","public":true,"files":{"list.md":{"content":"milk\neggs"}}})"));

  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Gists")) << s->screen();
  // after() takes only the text below the latest "List Gists" line, so an earlier listing on the
  // screen cannot satisfy the check.
  EXPECT_TRUE(has(after(s->screen(), "? Gists [1] List Gists"), old)) << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter gist ID:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, old), "Gists")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Description:old notes")) << s->screen();

  // Deleting asks for the ID and goes straight back to the Gists menu. A yes/no question in
  // between would make menu() time out, since the next question would not be the menu.
  ASSERT_TRUE(then(*s, choose(*s, "4"), "Enter gist ID:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, old), "Gists")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  // Two gists before the delete, one after.
  EXPECT_EQ(gh.gistCount(), 1u);

  auto sentLines = sent(gh);
  for (const auto& want : std::vector<std::string>{"POST /gists", "GET /gists", "GET /gists/" + old, "DELETE /gists/" + old}) {
    EXPECT_TRUE(holds(sentLines, want)) << want;
  }
  // Two interrupts climb from Gists to More and then to KOV. leave() then quits and checks the
  // exit status and that the terminal settings match those found at start.
  leave(*s, {"More", "KOV"});
}

// Creations the server accepted with null, in the terminal UI: an issue
// and an SSH key show the creation line, the warning and where to find the
// new item, and no field they were not sent (no number 0, no year 1, no ID
// 0). The neighbour, an issue and a key created with their records, show
// the records as ever.
TEST_F(MiscMenus, ACreationWithoutARecordShowsNoMadeUpField) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_made", "octocat");
  auto s = start({}, {"GITHUB_TOKEN=ghp_made"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Issues")) << s->screen();
  // The ASSERTs inside this lambda return from the lambda only. Each call makes one issue and
  // leaves the Issues menu open.
  auto createIssue = [&](const std::string& title) {
    ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter title:")) << s->screen();
    ASSERT_TRUE(then(*s, answer(*s, title), "Enter body/description")) << s->screen();
    ASSERT_TRUE(menu(*s, lines(*s, {"body"}), "Issues")) << s->screen();
  };
  // Texts that would appear if zero values were printed for fields the server never sent: number
  // 0, ID 0, the zero date and empty Title or Key labels.
  auto madeUp = [](const std::string& shown) {
    for (const char* field : {"#0", "Number:0", "ID:0", "0001-01-01", "Title: ", "Key: "}) {
      EXPECT_FALSE(has(shown, field)) << field << "\n" << shown;
    }
  };

  createIssue("Recorded");
  // The text after the last "Enter body/description" question, which is the output of this
  // creation alone.
  auto recorded = after(s->screen(), "? Enter body/description");
  EXPECT_TRUE(has(recorded, "Issue #1\n  Title:   Recorded\n")) << recorded;
  EXPECT_FALSE(has(recorded, "Warning:")) << recorded;

  // The override answers one call (times(1)) with status 201 and a body of "null". Later issue
  // creations go back to the fake's normal handling. calls() confirms it was used once.
  auto& issues = gh.server().on("POST", "/api/v3/repos/o/r/issues").times(1).reply(201, "null");
  createIssue("Unrecorded");
  auto shown = after(s->screen(), "? Enter body/description");
  EXPECT_TRUE(has(shown, "Warning: the server accepted POST repos/o/r/issues, but its answer could not be read "
                         "whole: not an object"))
      << shown;
  // The creation line and the hint to list issues appear even though no record came back.
  EXPECT_TRUE(has(shown, "✓ Issue created\nRun 'kov issue list' to find the new issue\n")) << shown;
  madeUp(shown);
  EXPECT_EQ(issues.calls(), 1);
  // Two interrupts lead back to the main menu, where toSSHKeys starts its walk.
  ASSERT_TRUE(menu(*s, interrupt(*s), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, interrupt(*s), "KOV")) << s->screen();

  toSSHKeys(*s);
  auto addKey = [&](const std::string& title) {
    ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter SSH key title:")) << s->screen();
    ASSERT_TRUE(then(*s, answer(*s, title), "Paste SSH public key:")) << s->screen();
    // The key text ends with the title, so the two keys added here differ.
    ASSERT_TRUE(menu(*s, lines(*s, {"ssh-ed25519 AAAAC3Nz " + title}), "SSH Keys")) << s->screen();
  };
  addKey("desk");
  EXPECT_TRUE(has(after(s->screen(), "? Paste SSH public key:"), "Title:desk")) << s->screen();
  // Same one-shot "null" reply, this time for the key creation request.
  auto& keys = gh.server().on("POST", "/api/v3/user/keys").times(1).reply(201, "null");
  addKey("attic");
  auto key = after(s->screen(), "? Paste SSH public key:");
  EXPECT_TRUE(has(key, "✓ SSH key created\nRun 'kov ssh-key list' to find the new SSH key\n")) << key;
  madeUp(key);
  EXPECT_EQ(keys.calls(), 1);
  leave(*s, {"Advanced Auth", "Account & Auth", "KOV"});
}

// GitHub labels: listed, one made with the default colour, one deleted.
TEST_F(MiscMenus, GitHubLabels) {
  // Labels test: one label exists before the program starts.
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_labels", "octocat");
  gh.addLabel("o", "r", "bug", "d73a4a", "Something isn't working");
  auto s = start({}, {"GITHUB_TOKEN=ghp_labels"});
  toRepositoryMenu(*s, "3", "Labels");

  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Labels")) << s->screen();
  auto listed = after(s->screen(), "? Labels [1] List Labels");
  EXPECT_TRUE(has(listed, "bug")) << s->screen();
  EXPECT_TRUE(has(listed, "d73a4a")) << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter label name:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "ui"), "Enter label color (hex, e.g., ff0000):")) << s->screen();
  // An empty colour answer takes the default, which the next checks show to be ffffff.
  ASSERT_TRUE(then(*s, answer(*s, ""), "Enter label description (optional):")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "Front end"), "Labels")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Name:ui Color:ffffff Description:Front end")) << s->screen();
  // The last recorded request is the creation. The body is compared as a raw string, so key order
  // and spacing count here.
  EXPECT_EQ(gh.requests().back().body, R"({"name":"ui","color":"ffffff","description":"Front end"})");

  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter label name:")) << s->screen();
  // Deleting by name asks no yes/no question; the menu comes straight back.
  ASSERT_TRUE(menu(*s, answer(*s, "bug"), "Labels")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  // Only the label created in this run is left.
  EXPECT_EQ(gh.labelNames("o", "r"), (std::vector<std::string>{"ui"}));

  // A label that is not there: the platform's refusal, and the menu again.
  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter label name:")) << s->screen();
  // The same name a second time: the label is gone, so the platform refuses. The error is shown
  // and the Labels menu is asked again.
  ASSERT_TRUE(menu(*s, answer(*s, "bug"), "Labels")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Error: ")) << s->screen();

  auto sentLines = sent(gh);
  for (const char* want : {"GET /repos/o/r/labels", "POST /repos/o/r/labels", "DELETE /repos/o/r/labels/bug"}) {
    EXPECT_TRUE(holds(sentLines, want)) << want;
  }
  leave(*s, {"Repository", "KOV"});
}

// GitLab: groups listed and viewed; SSH keys listed, added (a pasted key)
// and deleted; a key ID that is no number is refused and asked again.
TEST_F(MiscMenus, GitLabGroupsAndSSHKeys) {
  FakeGitLab gl;
  // "group/proj" is the project path the fake serves; the program is expected to use it in its
  // requests.
  useGitLab(gl, "group/proj");
  gl.addToken("glpat-misc", "root");
  gl.addGroup("platform", "Platform Team", "Builds the platform");
  // addKey gives back the key's numeric ID. It is typed, with blanks around it, to delete the key,
  // and looked for in the DELETE request.
  const auto oldKey = gl.addKey("old laptop", "ssh-rsa AAAAB3Nzaold");
  {
    auto s = start({}, {"GITLAB_TOKEN=glpat-misc"});
    toRepositoryMenu(*s, "4", "Organizations");
    ASSERT_TRUE(menu(*s, choose(*s, "1"), "Organizations")) << s->screen();
    EXPECT_TRUE(has(after(s->screen(), "? Organizations [1] List Orgs"), "platform")) << s->screen();
    ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter organization name:")) << s->screen();
    ASSERT_TRUE(menu(*s, answer(*s, "platform"), "Organizations")) << s->screen();
    EXPECT_TRUE(has(s->screen(), "Platform Team")) << s->screen();
    EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
    leave(*s, {"Repository", "KOV"});
  }
  auto s = start({}, {"GITLAB_TOKEN=glpat-misc"});
  toSSHKeys(*s);
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "SSH Keys")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? SSH Keys [1] List SSH Keys"), "old laptop")) << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter SSH key title:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "desk"), "Paste SSH public key:")) << s->screen();
  // One pasted line, then the empty line that ends the multi-line answer.
  ASSERT_TRUE(menu(*s, lines(*s, {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDesk me@desk"}), "SSH Keys")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Title:desk")) << s->screen();
  EXPECT_EQ(gl.keyCount(), 2u);
  // The last request is the key creation, and its "key" field must hold the pasted line exactly.
  EXPECT_EQ(gl.requests().back().json()["key"], "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDesk me@desk");

  // A key ID that is no number is refused and asked again; blanks around
  // the number are taken off.
  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter SSH key ID:")) << s->screen();
  // The number of question lines before the bad answer. A refused answer must redraw the same
  // question rather than add a new line, so the count is unchanged at the check below.
  std::size_t asked = questions(s->screen()).size();
  answer(*s, "x1")();
  ASSERT_TRUE(s->waitFor("Sorry, your reply was invalid: invalid SSH key ID: strconv.ParseInt: parsing \"x1\": "
                         "invalid syntax"))
      << s->screen();
  EXPECT_EQ(questions(s->screen()).size(), asked) << s->screen();
  // " 7 " for a key of ID 7: the blanks are taken off and key 7 is deleted, leaving one key.
  ASSERT_TRUE(menu(*s, answer(*s, " " + std::to_string(oldKey) + " "), "SSH Keys")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  EXPECT_EQ(gl.keyCount(), 1u);

  auto sentLines = sent(gl);
  for (const auto& want : {std::string("GET /user/keys"), std::string("POST /user/keys"),
                           "DELETE /user/keys/" + std::to_string(oldKey)}) {
    EXPECT_TRUE(holds(sentLines, want)) << want;
  }
  leave(*s, {"Advanced Auth", "Account & Auth", "KOV"});
}

// Gitea: labels, organisations and SSH keys through the same menus.
TEST_F(MiscMenus, GiteaLabelsOrganisationsAndSSHKeys) {
  FakeGitea gt;
  useGitea(gt);
  gt.addToken("tok-alice", "alice");
  gt.addOrg("acme", "Acme Corp", {"alice"});
  gt.addLabel("alice", "repo", "bug");
  gt.addKey("alice", "laptop", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKey alice@laptop");
  // The token comes from KOV_TOKEN here, not from a platform-specific variable.
  auto s = start({}, {"KOV_TOKEN=tok-alice"});
  toRepositoryMenu(*s, "3", "Labels");
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Labels")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? Labels [1] List Labels"), "bug")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter label name:")) << s->screen();
  // then() matches a prefix, so "Enter label color" is enough for the prompt with its hint.
  ASSERT_TRUE(then(*s, answer(*s, "docs"), "Enter label color")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "00aa00"), "Enter label description (optional):")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, ""), "Labels")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Name:docs")) << s->screen();
  auto labels = gt.labels("alice", "repo");
  // The label made before the program started plus the one just created.
  ASSERT_EQ(labels.size(), 2u);

  // Typing "Back" filters the menu down to the Back option, which returns to the parent menu.
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Repository")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "4"), "Organizations")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Organizations")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? Organizations [1] List Orgs"), "acme")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter organization name:")) << s->screen();
  // An organisation the fake does not hold: its GET /orgs/nope is still recorded, and an error is
  // shown.
  ASSERT_TRUE(menu(*s, answer(*s, "nope"), "Organizations")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Error: ")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Repository")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "6"), "SSH Keys")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "SSH Keys")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? SSH Keys [1] List SSH Keys"), "laptop")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter SSH key title:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "desk"), "Paste SSH public key:")) << s->screen();
  ASSERT_TRUE(menu(*s, lines(*s, {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDesk alice@desk"}), "SSH Keys"))
      << s->screen();
  EXPECT_EQ(gt.keys("alice").size(), 2u);

  auto sentLines = sent(gt);
  for (const char* want : {"GET /repos/alice/repo/labels", "POST /repos/alice/repo/labels", "GET /user/orgs",
                           "GET /orgs/nope", "GET /user/keys", "POST /user/keys"}) {
    // On a miss, every recorded request line is printed as well.
    EXPECT_TRUE(holds(sentLines, want)) << want << "\n" << core::Join(sentLines, "\n");
  }
  leave(*s, {"Advanced Auth", "Account & Auth", "KOV"});
}

// GitLab boards (a project's issue boards; label lanes): listed, viewed and
// their items listed; the worker, stopped with the interrupt key while it
// waits between two iterations, gives the menu back, which still works: an
// item is then moved by a list ID.
TEST_F(MiscMenus, GitLabBoardsAndTheWorkerStoppedByTheInterruptKey) {
  FakeGitLab gl;
  useGitLab(gl, "group/proj");
  gl.addToken("glpat-boards", "root");
  // The IDs the fake gives back are built into the expected screen texts below.
  const auto board = gl.addBoard("group/proj", "Development");
  const auto todo = gl.addBoardList("group/proj", board, {.label = "To Do"});
  const auto doing = gl.addBoardList("group/proj", board, {.label = "Doing"});
  const auto login = gl.addIssue("group/proj", {.title = "Fix login", .labels = {"To Do"}});
  const auto docs = gl.addIssue("group/proj", {.title = "Write docs", .labels = {"Doing"}});
  const std::string id = std::to_string(board);

  auto s = start({}, {"GITLAB_TOKEN=glpat-boards"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Boards")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Boards")) << s->screen();
  // The listing must begin with the board's line: "#" + ID, then the name.
  EXPECT_TRUE(after(s->screen(), "? Boards [1] List Boards").starts_with("#" + id + " Development\n")) << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter board ID or number:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, id), "Boards")) << s->screen();
  // With board 5 and lists 7 and 8, the expected text is "Board #5\n  Name: Development\n  - 7 To
  // Do\n  - 8 Doing\n". Lanes are listed in the order they were added.
  EXPECT_TRUE(after(s->screen(), "? Enter board ID or number: " + id)
                  .starts_with(core::Sprintf("Board #%d\n  Name: Development\n  - %d To Do\n  - %d Doing\n", board,
                                             todo, doing)))
      << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter board ID or number:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, id), "Boards")) << s->screen();
  // Each item line carries the issue's value twice, as item ID and as "#" number, then the title
  // and lane in brackets.
  EXPECT_TRUE(after(s->screen(), "? Enter board ID or number: " + id)
                  .starts_with(core::Sprintf("%d #%d Fix login [To Do]\n%d #%d Write docs [Doing]\n", login, login,
                                             docs, docs)))
      << s->screen();

  // The worker: two iterations of a dry run; the first item is shown, then
  // it waits its minute, and the interrupt key ends the wait.
  ASSERT_TRUE(then(*s, choose(*s, "7"), "Enter board ID or number:")) << s->screen();
  // The worker's questions, in order: board, iterations, whether to move, comment, whether to
  // close, dry run. Empty answers take the defaults.
  ASSERT_TRUE(then(*s, answer(*s, id), "Enter worker iterations:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "2"), "Move selected item to a lane/status after choosing it?")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "n"), "Optional worker comment:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, ""), "Close selected issue after processing?")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, ""), "Dry run only?")) << s->screen();
  // Sent without then(): what follows is the worker's output, not a question.
  answer(*s, "y")();
  const std::string first = core::Sprintf("Selected item: %d\n  Title: Fix login\n  Issue: #%d\n  Lane: To Do", login, login);
  // Once the first item is shown, the worker is in its wait before the second iteration. The
  // program must still be running.
  ASSERT_TRUE(s->waitFor(first)) << s->screen();
  ASSERT_FALSE(s->finished());
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(menu(*s, interrupt(*s), "Boards")) << s->screen();
  // The menu must come back well before the wait would have ended on its own.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  EXPECT_TRUE(has(s->screen(), "Error: worker stopped: interrupt")) << s->screen();
  // The interrupt stopped the worker, not the program.
  EXPECT_FALSE(s->finished());
  // A dry run moved nothing.
  EXPECT_EQ(gl.issue("group/proj", login)["labels"], json::array({"To Do"}));

  // The menu still works. Moved by a list ID: the lane's label goes on,
  // the old lane's comes off.
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Enter board ID or number:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, id), "Enter board item or issue ID:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, std::to_string(login)), "Enter target lane/status")) << s->screen();
  // Answering with the list ID of "Doing" moves the item into that lane.
  ASSERT_TRUE(menu(*s, answer(*s, std::to_string(doing)), "Boards")) << s->screen();
  EXPECT_FALSE(has(after(s->screen(), "? Enter target lane/status (or list ID for providers that require it): " +
                                         std::to_string(doing)),
                   "Error:"))
      << s->screen();
  EXPECT_EQ(gl.issue("group/proj", login)["labels"], json::array({"Doing"}));
  auto reqs = gl.requests();
  // The first PUT recorded is this move, since the dry run sent none.
  auto put = std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.method == "PUT"; });
  ASSERT_NE(put, reqs.end());
  EXPECT_EQ(put->path, "/projects/group/proj/issues/" + std::to_string(login));
  // The move adds the new lane's label and removes the old one in a single request.
  EXPECT_EQ(put->json(), json::parse(R"({"add_labels":"Doing","remove_labels":"To Do"})"));

  // And the interrupt key means "back" again.
  leave(*s, {"Work", "KOV"});
}

// Bitbucket Cloud through the same menus: a snippet made (one file) and
// listed, workspaces listed, an SSH key added and listed.
TEST_F(MiscMenus, BitbucketSnippetsWorkspacesAndSSHKeys) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  bb.addWorkspace("team", "The Team", {"bob"});
  auto s = start({}, {"BITBUCKET_TOKEN=bbtok"});
  toGists(*s);
  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter gist description:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "notes"), "Enter filename:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "a.txt"), "Enter gist content:")) << s->screen();
  ASSERT_TRUE(then(*s, lines(*s, {"hello"}), "Make gist public?")) << s->screen();
  // An empty answer takes the default for the public question.
  ASSERT_TRUE(menu(*s, answer(*s, ""), "Gists")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  auto reqs = bb.requests();
  auto made = std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(made, reqs.end());
  // The snippet is created under the user's UUID from the fake, not under the user name.
  EXPECT_EQ(made->path, "/snippets/" + bb.uuidOf("bob"));  // the user by UUID
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Gists")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? Gists [1] List Gists"), "notes")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "More")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Repository")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "4"), "Organizations")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Organizations")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? Organizations [1] List Orgs"), "team")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Repository")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "5"), "Account & Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Advanced Auth")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "6"), "SSH Keys")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter SSH key title:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "laptop"), "Paste SSH public key:")) << s->screen();
  ASSERT_TRUE(menu(*s, lines(*s, {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBob bob@laptop"}), "SSH Keys")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  EXPECT_EQ(bb.sshKeys("bob").size(), 1u);
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "SSH Keys")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? SSH Keys [1] List SSH Keys"), "laptop")) << s->screen();
  // Every request in the run carries the token as a Bearer header.
  for (const auto& r : bb.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer bbtok") << r.path;
  leave(*s, {"Advanced Auth", "Account & Auth", "KOV"});
}

// Settings: a value set is written to config.yaml at once (a new file put
// in place, nothing left beside it), read back, listed and validated; an
// unknown key is refused and changes nothing; no platform is reached.
TEST_F(MiscMenus, SettingsReadAndWritten) {
  FakeGitHub gh;
  useGitHub(gh);  // start-up detects; the settings themselves send nothing
  gh.addToken("ghp_settings", "octocat");
  const std::string file = env.configDir() + "/config.yaml";
  // The file must already exist, so its inode can be compared once the menu has written it.
  struct stat before{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  auto s = start({}, {"GITHUB_TOKEN=ghp_settings"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  // Requests sent during start-up. The check at the end shows the settings menu added none.
  std::size_t startupRequests = gh.requests().size();
  ASSERT_TRUE(menu(*s, choose(*s, "6"), "More")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Settings")) << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter configuration key:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "editor"), "Enter configuration value:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "vim"), "Settings")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  const std::string written = ReadFileOrEmpty(file);
  EXPECT_TRUE(has(written, "editor: vim")) << written;
  // The platform entry the file held is kept.
  EXPECT_TRUE(has(written, host())) << written;
  struct stat now{};
  ASSERT_EQ(::stat(file.c_str(), &now), 0);
  // A new inode means a new file was put in the file's place rather than the old one being
  // rewritten.
  EXPECT_NE(now.st_ino, before.st_ino) << "config.yaml was rewritten in place";
  // No file named "config.yaml." plus a suffix may be left beside it in the directory.
  for (const auto& entry : std::filesystem::directory_iterator(env.configDir())) {
    EXPECT_EQ(entry.path().filename().string().find("config.yaml."), std::string::npos) << entry.path();
  }

  ASSERT_TRUE(then(*s, choose(*s, "1"), "Enter configuration key:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "editor"), "Settings")) << s->screen();
  // The value read back is the one just written.
  EXPECT_TRUE(after(s->screen(), "? Enter configuration key: editor").starts_with("vim\n")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Settings")) << s->screen();
  auto listed = after(s->screen(), "? Settings [3] List Config");
  // The listing shows output, then editor. The platform entry the file already held stays under
  // Custom Platforms.
  EXPECT_TRUE(has(listed, "Configuration:\n  output:  table\n  editor:  vim\n")) << s->screen();
  EXPECT_TRUE(has(listed, "Custom Platforms:\n  " + host() + " (github)")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "4"), "Settings")) << s->screen();
  auto checked = after(s->screen(), "? Settings [4] Validate Config");
  EXPECT_TRUE(has(checked, "✓ Config file is valid\n✓ Output format: table\n✓ Editor: vim\n")) << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter configuration key:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "pager"), "Enter configuration value:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "less"), "Settings")) << s->screen();
  // An unknown key is refused with its name, and the file stays byte for byte as it was.
  EXPECT_TRUE(has(s->screen(), "unknown config key: pager")) << s->screen();
  EXPECT_EQ(ReadFileOrEmpty(file), written);

  EXPECT_EQ(gh.requests().size(), startupRequests);
  leave(*s, {"More", "KOV"});
  // The command line reads what the menu wrote.
  auto got = kov({"config", "get", "editor"});
  EXPECT_EQ(got.exitCode, 0) << got.err;
  EXPECT_EQ(got.out, "vim\n");
}

}  // namespace
}  // namespace kov::testing
