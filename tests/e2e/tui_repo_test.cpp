// The repository, push-mirror, release and CI menus of the terminal UI
// driven in a real terminal (tmux) against fake GitHub, GitLab and Gitea
// servers: the questions asked, the requests sent, the result printed and
// the menu shown again; a bad number refused and asked again.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/fs.hpp"
#include "e2e/tui_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

using namespace std::chrono_literals;

// Narrows the shared terminal fixture for these menus: a start with no command-line arguments, a
// way to read only the screen's tail, and a count of one request line. The mirror suite below
// derives from it.
class TerminalUIRepo : public TerminalUITest {
 protected:
  // kov started on a terminal of its own in the working copy.
  std::unique_ptr<TmuxSession> start(const Words& extraEnv = {}) { return TerminalUITest::start({}, extraEnv); }

  // The screen from the last time the text appears on.
  static std::string after(const std::string& screen, const std::string& text) {
    // rfind takes the last occurrence, so what follows the latest echo of a prompt or menu choice
    // is checked, and an earlier identical line still in the scrollback is not.
    auto at = screen.rfind(text);
    // When the text never appeared, the empty string comes back, so nothing printed elsewhere on
    // the screen can satisfy a later search.
    return at == std::string::npos ? "" : screen.substr(at);
  }

  // Takes any fake whose requests sent() can list. Lines are compared whole, as "METHOD /path", so
  // "GET /repos/o/r" does not also count "GET /repos/o/r/releases".
  template <class Fake>
  static long count(const Fake& fake, const std::string& line) {
    auto all = sent(fake);
    // Zero when the line was never sent. A second identical request makes it 2, which is how the
    // tests catch a repeated fetch.
    return std::count(all.begin(), all.end(), line);
  }
};

// GitHub: the dashboard's status and current repository, then the
// repository menu's view and creation.
TEST_F(TerminalUIRepo, GitHubRepositoryViewStatusAndCreate) {
  FakeGitHub gh;
  useGitHub(gh);
  // The token maps to the user octocat, and the same token reaches kov through GITHUB_TOKEN, so
  // nothing has to be stored before start-up.
  gh.addToken("ghp_repoToken1", "octocat");
  auto s = start({"GITHUB_TOKEN=ghp_repoToken1"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Dashboard")) << s->screen();
  // The first call opens the Dashboard and the second runs its item 1. Each returns only once the
  // Dashboard menu is drawn again after the result.
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Dashboard")) << s->screen();
  EXPECT_TRUE(has(s->screen(), "Status:\n\n  Repository: o/r\n  Remote: origin\n  Platform: github\n")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Dashboard")) << s->screen();
  // The repository name must follow the echo of item 3, so it belongs to that item's output and
  // not to the status printed before it.
  EXPECT_TRUE(has(after(s->screen(), "? Dashboard [3] Current Repository"), "o/r")) << s->screen();
  // Up to here the Current Repository item is counted as the one repository request. The view in
  // the repository menu below makes it two.
  EXPECT_EQ(count(gh, "GET /repos/o/r"), 1);
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "KOV")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Repository")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Repository Actions")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Repository Actions")) << s->screen();
  // Repository Actions item 1 views the repository, which is the second GET.
  EXPECT_EQ(count(gh, "GET /repos/o/r"), 2);

  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter repository name:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "toolbox"), "Enter repository description (optional):")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "Handy tools"), "Create as private repository?")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "y"), "Initialize with a README?")) << s->screen();
  // An empty answer to the README question takes the question's default, and the test checks
  // neither way.
  ASSERT_TRUE(then(*s, answer(*s, ""), "Enter organization (optional, leave empty for user repo):")) << s->screen();
  // An empty organisation makes this a user repository, hence POST /user/repos below rather than a
  // path with an organisation.
  ASSERT_TRUE(menu(*s, answer(*s, ""), "Repository Actions")) << s->screen();
  // The name has to be printed after the last question, that is, by the action itself before the
  // menu came back.
  auto shown = after(s->screen(), "Enter organization");
  EXPECT_TRUE(has(shown, "toolbox")) << shown;
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  // The fake files the new repository under the token's user, octocat, and not under o, because no
  // organisation was given.
  auto made = gh.repository("octocat", "toolbox");
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["description"], "Handy tools");
  // The "y" typed at the private question arrives as the boolean true in the request body.
  EXPECT_EQ((*made)["private"], true);
  EXPECT_EQ(count(gh, "POST /user/repos"), 1);

  leave(*s, {"Repository", "KOV"});
}

// Browse Repository, from the repository hub: the opener gets the
// repository's web address; nothing is printed.
TEST_F(TerminalUIRepo, BrowseOpensTheRepositoryPage) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_browse1", "octocat");
  // xdg-open is replaced by a fake that records each call and answers with empty output.
  FakeTool opener(env, "xdg-open");
  opener.otherwise("");
  auto s = start({"GITHUB_TOKEN=ghp_browse1"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Repository")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Repository")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  std::vector<ToolCall> calls;
  // The opener may run after the menu is already drawn, so its calls are polled: up to 500 tries
  // 20 ms apart (about 10 s), stopping at the first call seen.
  for (int i = 0; i < 500 && calls.empty(); ++i) {
    calls = opener.calls();
    if (calls.empty()) std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(calls.size(), 1u);
  // One call whose single argument is the web address built from github.com and o/r.
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"https://github.com/o/r"});
  EXPECT_EQ(count(gh, "GET /repos/o/r"), 1);
  leave(*s, {"KOV"});
}

// GitHub releases: list (no pre-releases), create with a multi-line body,
// download to the offered "./<asset>", delete without a yes/no question.
TEST_F(TerminalUIRepo, GitHubReleasesListCreateDownloadDelete) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_relToken1", "octocat");
  // v1.0 carries a small asset whose bytes are "TOOL". v2.0-rc is a pre-release, which the listing
  // must leave out.
  gh.addRelease("o", "r", {.tag = "v1.0", .name = "First", .assets = {GHAsset{.name = "tool.tgz", .content = "TOOL"}}});
  gh.addRelease("o", "r", {.tag = "v2.0-rc", .prerelease = true});
  // big.bin is 3 << 20 = 3145728 bytes long, but the fake stops after 1 << 20 = 1048576 bytes, so
  // its download fails partway.
  gh.addRelease("o", "r", {.tag = "v4", .assets = {GHAsset{.name = "big.bin", .generatedSize = 3 << 20,
                                                           .cutAfter = 1 << 20}}});
  auto s = start({"GITHUB_TOKEN=ghp_relToken1"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "4"), "Delivery")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Releases")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Releases")) << s->screen();
  auto listed = after(s->screen(), "? Releases [1] List Releases");
  EXPECT_TRUE(has(listed, "v1.0")) << listed;
  EXPECT_TRUE(has(listed, "v4")) << listed;
  // The pre-release is filtered out even though the fake holds it.
  EXPECT_FALSE(has(listed, "v2.0-rc")) << listed;

  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter release tag (e.g., v1.0.0):")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "v3.0"), "Enter title:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "Third"), "Enter body/description (press Enter twice to finish):")) << s->screen();
  // "Line one", Enter, "Line two", then two Enters. The empty line ends the body and is not kept,
  // which is why the body below has no trailing newline.
  ASSERT_TRUE(menu(*s,
                   [&] {
                     s->text("Line one");
                     s->keys({"Enter"});
                     s->text("Line two");
                     s->keys({"Enter", "Enter"});
                   },
                   "Releases"))
      << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  auto made = gh.release("o", "r", "v3.0");
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["name"], "Third");
  EXPECT_EQ((*made)["body"], "Line one\nLine two");
  // Nothing was asked about draft or pre-release, so both go out as false.
  EXPECT_EQ((*made)["draft"], false);
  EXPECT_EQ((*made)["prerelease"], false);
  // The new tag is printed after the last body line, before the menu is redrawn.
  EXPECT_TRUE(has(after(s->screen(), "Line two"), "v3.0")) << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "5"), "Enter release tag (e.g., v1.0.0):")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "v1.0"), "Enter asset name to download:")) << s->screen();
  // The offered destination is "./" plus the asset name. Accepting it with an empty answer writes
  // into repoDir(), the directory kov runs in.
  ASSERT_TRUE(then(*s, answer(*s, "tool.tgz"), "Enter destination path: (./tool.tgz)")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, ""), "Releases")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  EXPECT_EQ(ReadFileOrEmpty(repoDir() + "/tool.tgz"), "TOOL");
  // Into a directory that exists: the asset's own name inside it.
  ASSERT_FALSE(core::MkdirAll(repoDir() + "/dl", 0755));
  // dl was just created, and the MkdirAll and WriteFileAtomic calls here report failure by a true
  // result, hence ASSERT_FALSE on them. This prompt is matched only by its start.
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Enter release tag (e.g., v1.0.0):")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "v1.0"), "Enter asset name to download:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "tool.tgz"), "Enter destination path:")) << s->screen();
  // Naming an existing directory puts the file inside it under the asset's own name, dl/tool.tgz.
  ASSERT_TRUE(menu(*s, answer(*s, "dl"), "Releases")) << s->screen();
  EXPECT_EQ(ReadFileOrEmpty(repoDir() + "/dl/tool.tgz"), "TOOL");
  // A download cut short leaves the file already there as it was, and
  // nothing else; an asset the release does not have writes nothing.
  ASSERT_FALSE(core::WriteFileAtomic(repoDir() + "/dl/big.bin", "OLD", 0644));
  // dl/big.bin already holds "OLD" when this download starts, so the test can show that a cut
  // transfer neither replaces nor truncates it.
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Enter release tag (e.g., v1.0.0):")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "v4"), "Enter asset name to download:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "big.bin"), "Enter destination path:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "dl/big.bin"), "Releases")) << s->screen();
  // The error has to follow the echoed destination answer, so it belongs to this download.
  EXPECT_TRUE(has(after(s->screen(), "? Enter destination path: dl/big.bin"), "Error: ")) << s->screen();
  EXPECT_EQ(ReadFileOrEmpty(repoDir() + "/dl/big.bin"), "OLD");
  std::vector<std::string> left;
  // directory_iterator gives no fixed order, hence the sort. Exactly two names prove that no
  // partial or temporary file was left beside big.bin.
  for (const auto& e : std::filesystem::directory_iterator(repoDir() + "/dl")) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"big.bin", "tool.tgz"}));
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Enter release tag (e.g., v1.0.0):")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "v1.0"), "Enter asset name to download:")) << s->screen();
  // The path is still offered for an unknown asset, so the asset is looked up only after every
  // question has been answered.
  ASSERT_TRUE(then(*s, answer(*s, "missing.bin"), "Enter destination path: (./missing.bin)")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, ""), "Releases")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? Enter destination path: ./missing.bin"), "asset not found: missing.bin"))
      << s->screen();
  // The refused asset leaves no file behind at the offered path.
  EXPECT_FALSE(std::filesystem::exists(repoDir() + "/missing.bin"));

  ASSERT_TRUE(then(*s, choose(*s, "4"), "Enter release tag (e.g., v1.0.0):")) << s->screen();
  // Delete asks only for the tag. The answer leads straight back to Releases, with no yes/no
  // question in between.
  ASSERT_TRUE(menu(*s, answer(*s, "v1.0"), "Releases")) << s->screen();
  EXPECT_FALSE(has(after(s->screen(), "? Releases [4] Delete Release"), "Error:")) << s->screen();
  EXPECT_FALSE(gh.release("o", "r", "v1.0"));
  auto all = sent(gh);
  // Only the prefix is matched, because the release id in the path is assigned by the fake.
  // Exactly one DELETE is expected.
  EXPECT_EQ(std::count_if(all.begin(), all.end(),
                          [](const std::string& r) { return r.starts_with("DELETE /repos/o/r/releases/"); }),
            1);

  leave(*s, {"Delivery", "KOV"});
}

// GitLab CI: the listing, a bad pipeline number refused and asked again,
// the view of the pipeline then typed, a trigger, a cancel and a job log.
TEST_F(TerminalUIRepo, GitLabPipelinesListViewTriggerCancel) {
  FakeGitLab gl;
  useGitLab(gl, "group/proj");
  gl.addToken("glpat-tui", "root");
  // addPipeline returns the new pipeline's id. The older one is added first, succeeded on main,
  // and the newer one is still running on feature.
  auto older = gl.addPipeline("group/proj", "main", "success");
  auto newer = gl.addPipeline("group/proj", "feature", "running");
  auto s = start({"GITLAB_TOKEN=glpat-tui"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "4"), "Delivery")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "CI/CD Pipelines")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "2"), "CI/CD Pipelines")) << s->screen();
  auto listed = after(s->screen(), "? CI/CD Pipelines [2] List Pipelines");
  EXPECT_TRUE(has(listed, std::to_string(older))) << listed;
  EXPECT_TRUE(has(listed, std::to_string(newer))) << listed;

  // "abc" is refused with the reason and the same question stays open;
  // the number typed with blanks around it is taken.
  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter pipeline ID:")) << s->screen();
  // The count of questions on screen is kept, so the check below can show that a refused answer
  // draws no new question.
  std::size_t asked = questions(s->screen()).size();
  answer(*s, "abc")();
  // The refusal text is matched in full, including the parse error and the quoted input.
  ASSERT_TRUE(s->waitFor("Sorry, your reply was invalid: invalid pipeline ID: strconv.ParseInt: parsing \"abc\": "
                         "invalid syntax"))
      << s->screen();
  EXPECT_EQ(questions(s->screen()).size(), asked) << s->screen();
  // The last question is still the pipeline ID one: the same prompt stays open for a new reply.
  EXPECT_TRUE(questions(s->screen()).back().starts_with("? Enter pipeline ID:")) << s->screen();
  // Blanks around the number are trimmed before it is parsed. Exactly one GET for that pipeline
  // follows.
  ASSERT_TRUE(menu(*s, answer(*s, " " + std::to_string(older) + " "), "CI/CD Pipelines")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  EXPECT_EQ(count(gl, "GET /projects/group/proj/pipelines/" + std::to_string(older)), 1);
  auto viewed = after(s->screen(), "? Enter pipeline ID:");
  // A succeeded pipeline is shown with a check mark and "Success", followed by its ref.
  EXPECT_TRUE(has(viewed, "Pipeline #" + std::to_string(older) + "\n  Status:  ✓ Success\n  Ref:     main\n")) << viewed;

  ASSERT_TRUE(then(*s, choose(*s, "4"), "Enter ref branch:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "main"), "CI/CD Pipelines")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  // The trigger is a POST to ".../pipeline", in the singular, distinct from the listing path.
  EXPECT_EQ(count(gl, "POST /projects/group/proj/pipeline"), 1);
  auto triggered = after(s->screen(), "? Enter ref branch:");
  // The new pipeline's ref comes back in the printed view.
  EXPECT_TRUE(has(triggered, "\n  Ref:     main\n")) << triggered;

  // Cancelling asks no yes/no question.
  ASSERT_TRUE(then(*s, choose(*s, "5"), "Enter pipeline ID:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, std::to_string(newer)), "CI/CD Pipelines")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  // The fake records the cancel as "canceled", spelt with one l.
  EXPECT_EQ(gl.pipeline("group/proj", newer)["status"], "canceled");

  // The trace is added after start-up, under job id 5, which is the id typed next.
  gl.addJobTrace("group/proj", 5, "Running with gitlab-runner\nJob succeeded");
  ASSERT_TRUE(then(*s, choose(*s, "7"), "Enter job ID:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "5"), "CI/CD Pipelines")) << s->screen();
  auto logs = after(s->screen(), "? Enter job ID: 5");
  // The log is printed on lines of its own, framed by newlines, after the echoed answer.
  EXPECT_TRUE(has(logs, "\nRunning with gitlab-runner\nJob succeeded\n")) << logs;

  leave(*s, {"Delivery", "KOV"});
}

// Parameterised by server kind, so each mirror test runs once against a Gitea fake and once
// against a Forgejo one.
class TerminalUIMirrors : public TerminalUIRepo, public ::testing::WithParamInterface<FakeGitea::Kind> {};

// The name generator makes the test names end in /Gitea and /Forgejo.
INSTANTIATE_TEST_SUITE_P(Kinds, TerminalUIMirrors, ::testing::Values(FakeGitea::Kind::Gitea, FakeGitea::Kind::Forgejo),
                         [](const auto& info) { return info.param == FakeGitea::Kind::Gitea ? "Gitea" : "Forgejo"; });

// Push mirrors: added with the stored account of the mirror's host (the
// questions left empty say so), listed, synchronised and removed; the
// stored token reaches the server but never the screen.
TEST_P(TerminalUIMirrors, AddListSyncRemove) {
  FakeGitea gt(GetParam());
  useGitea(gt);
  gt.addToken("tok-alice", "alice");
  const std::string kind = GetParam() == FakeGitea::Kind::Gitea ? "gitea" : "forgejo";
  // Two stored hosts: the fake's own, as alice with the platform set from the parameter, and
  // mirror.example.com, as mirrorbot with its own token. Alice is the active account for the
  // fake's host. The file is written mode 0600.
  env.writeFile("data/auth.yml",
                "hosts:\n  " + host() + ":\n    token: tok-alice\n    user: alice\n    platform: " + kind + "\n"
                "  mirror.example.com:\n    token: tok-mirror-secret\n    user: mirrorbot\n    platform: gitea\n"
                "activeaccounts:\n  " + host() + ": alice\n",
                0600);
  // No token in the environment, so every credential has to come from the file above.
  auto s = start();
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "3"), "Repository")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Repository Actions")) << s->screen();

  ASSERT_TRUE(then(*s, choose(*s, "5"), "Enter destination git remote URL:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "https://mirror.example.com/alice/repo.git"),
                   "Optional destination username (leave empty to use stored auth):"))
      << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, ""), "Optional auth host override (leave empty to infer from URL):")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, ""), "Optional stored destination account (leave empty for active/default):"))
      << s->screen();
  // The default interval 8h0m0s is taken by the empty answer and sent as that text.
  ASSERT_TRUE(then(*s, answer(*s, ""), "Enter mirror interval (0 disables periodic sync): (8h0m0s)")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, ""), "Sync mirror when commits are pushed? (Y/n)")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, ""), "Repository Actions")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  auto stored = gt.pushMirrors("alice", "repo");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].remoteAddress, "https://mirror.example.com/alice/repo.git");
  EXPECT_EQ(stored[0].remoteUsername, "mirrorbot");
  // The host inferred from the URL is mirror.example.com, so the stored mirrorbot account and its
  // token are sent as the mirror's credentials.
  EXPECT_EQ(stored[0].remotePassword, "tok-mirror-secret");
  EXPECT_EQ(stored[0].interval, "8h0m0s");
  EXPECT_TRUE(stored[0].syncOnCommit);
  // The remote name is chosen by the server. The listing and the removal below use it.
  const std::string remote = stored[0].remoteName;
  EXPECT_TRUE(has(after(s->screen(), "Sync mirror when commits are pushed?"), remote)) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "4"), "Repository Actions")) << s->screen();
  auto listed = after(s->screen(), "? Repository Actions [4] List Push Mirrors");
  EXPECT_TRUE(has(listed, remote)) << listed;
  EXPECT_TRUE(has(listed, "https://mirror.example.com/alice/repo.git")) << listed;

  ASSERT_TRUE(menu(*s, choose(*s, "7"), "Repository Actions")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? Repository Actions [7] Sync Push Mirrors"), "Mirror sync queued")) << s->screen();
  // One sync request reached the fake for this repository.
  EXPECT_EQ(gt.mirrorSyncs("alice", "repo"), 1);

  ASSERT_TRUE(then(*s, choose(*s, "6"), "Enter push mirror remote name:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, remote), "Repository Actions")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  // Removal by that remote name leaves no mirror behind.
  EXPECT_TRUE(gt.pushMirrors("alice", "repo").empty());

  // The mirror token went out in the POST body, yet neither token was ever drawn on the screen.
  EXPECT_FALSE(has(s->screen(), "tok-mirror-secret")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "tok-alice")) << s->screen();
  EXPECT_EQ(count(gt, "POST /repos/alice/repo/push_mirrors"), 1);
  EXPECT_EQ(count(gt, "DELETE /repos/alice/repo/push_mirrors/" + remote), 1);

  leave(*s, {"Repository", "KOV"});
}

// Gitea releases and CI: a release listed and created, the CI status of a
// branch read.
TEST_F(TerminalUIRepo, GiteaReleaseCreateAndCIStatus) {
  FakeGitea gt;
  useGitea(gt);
  gt.addToken("tok-alice", "alice");
  gt.addRelease("alice", "repo", {.tag = "v0.9", .name = "Old"});
  gt.addStatus("alice", "repo", "main", {.context = "ci/build", .state = "success"});
  // The token is given here through KOV_TOKEN rather than a platform-named variable.
  auto s = start({"KOV_TOKEN=tok-alice"});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "4"), "Delivery")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Releases")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Releases")) << s->screen();
  EXPECT_TRUE(has(after(s->screen(), "? Releases [1] List Releases"), "v0.9")) << s->screen();
  ASSERT_TRUE(then(*s, choose(*s, "3"), "Enter release tag (e.g., v1.0.0):")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "v1.0"), "Enter title:")) << s->screen();
  ASSERT_TRUE(then(*s, answer(*s, "One"), "Enter body/description")) << s->screen();
  // The comma operator runs the text and then two Enters: a body of one line, "Notes".
  ASSERT_TRUE(menu(*s, [&] { s->text("Notes"), s->keys({"Enter", "Enter"}); }, "Releases")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  auto all = gt.releases("alice", "repo");
  // Any release tagged v1.0 is enough, since the v0.9 release stays beside it.
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& r) { return r["tag_name"] == "v1.0"; }));
  ASSERT_TRUE(menu(*s, choose(*s, "Back"), "Delivery")) << s->screen();

  ASSERT_TRUE(menu(*s, choose(*s, "1"), "CI/CD Pipelines")) << s->screen();
  // In the CI menu, item 1 asks for a ref and reads its status; main carries one successful
  // ci/build status.
  ASSERT_TRUE(then(*s, choose(*s, "1"), "Enter ref branch:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "main"), "CI/CD Pipelines")) << s->screen();
  EXPECT_FALSE(has(s->screen(), "Error:")) << s->screen();
  auto status = after(s->screen(), "? Enter ref branch:");
  // The success state is drawn as in the GitLab pipeline view, followed by the ref.
  EXPECT_TRUE(has(status, "\n  Status:  ✓ Success\n  Ref:     main\n")) << status;

  leave(*s, {"Delivery", "KOV"});
}

}  // namespace
}  // namespace kov::testing
