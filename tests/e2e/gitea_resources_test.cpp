// The repository, release, CI, organisation, SSH key, status and browse
// commands run as a user runs them, in a working copy whose origin is a fake
// Gitea or Forgejo: the requests sent (with the credential), standard output
// in table and JSON form, standard error and the exit status.
#include <nlohmann/json.hpp>

#include <chrono>
#include <algorithm>
#include <thread>

#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;
using Kind = FakeGitea::Kind;

class GiteaResources : public ForgeE2E, public ::testing::WithParamInterface<Kind> {
 protected:
  // The fake's kind is fixed here from the test parameter, before SetUp seeds it, so every test in
  // the suite runs once against Gitea and once against Forgejo.
  GiteaResources() : gt(GetParam()) {}
  void SetUp() override {
    gt.addRepo("alice", "repo", {.description = "The main repo", .language = "C++", .topics = {"cli"}});
    gt.addRepo("alice", "tools", {.description = "Little helpers", .isPrivate = true});
    useGitea(gt);
    gt.addToken("tok-alice", "alice");
    gt.addOrg("acme", "Acme Corp", {"alice"});
    gt.addRelease("alice", "repo", {.tag = "v1.0", .name = "First", .body = "Notes one"});
    gt.addRelease("alice", "repo", {.tag = "v1.1", .name = "Second", .prerelease = true});
    gt.addKey("alice", "laptop", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKey alice@laptop");
    // The token set for every run is the one registered for alice just above, which is why
    // expectTokenOnEveryRequest looks for "token tok-alice".
    alwaysSet("KOV_TOKEN=tok-alice");
  }
  bool forgejo() const { return GetParam() == Kind::Forgejo; }
  std::string kindName() const { return forgejo() ? "forgejo" : "gitea"; }
  // Renders each recorded request from index `from` on as "METHOD path", adding "?query" only when
  // there is one. Paired with count() taken before a run, it isolates that run: count() of 3
  // before a run that sends two requests makes lines(3) give exactly those two.
  Words lines(std::size_t from = 0) const {
    Words out;
    auto reqs = gt.requests();
    for (auto i = from; i < reqs.size(); ++i) {
      out.push_back(reqs[i].method + " " + reqs[i].path + (reqs[i].query.empty() ? "" : "?" + reqs[i].query));
    }
    return out;
  }
  std::size_t count() const { return gt.requests().size(); }
  // Checks every request the fake has recorded in the test, across all runs so far, not only the
  // last run's.
  void expectTokenOnEveryRequest() const {
    for (const auto& req : gt.requests()) EXPECT_EQ(req.header("Authorization"), "token tok-alice") << req.path;
  }

  FakeGitea gt;
};

// The name generator gives the two instances readable suffixes, Gitea and Forgejo, instead of
// numeric indices.
INSTANTIATE_TEST_SUITE_P(Kinds, GiteaResources, ::testing::Values(Kind::Gitea, Kind::Forgejo),
                         [](const auto& info) { return info.param == Kind::Gitea ? "Gitea" : "Forgejo"; });

// The JSON text of a run's output, after the "Using repository: ..." lines a
// command may print before its results.
json results(const std::string& out) {
  // Parsing starts at the first bracket or brace. When there is none, the whole output goes to
  // json::parse, which throws on text that is not JSON.
  auto start = out.find_first_of("[{");
  return json::parse(start == std::string::npos ? out : out.substr(start));
}

// Each read-only command in table and JSON form: the requests it sends after
// signing in, a line of its table, and a field of the first JSON record.
TEST_P(GiteaResources, ReadCommandsInTableAndJSON) {
  struct Case {
    Words args;
    Words sent;  // after "GET /user"
    std::string tableLine;
    std::string jsonKey;
    json jsonValue;
    // For example, repo list expects 2 records, the two repositories SetUp adds; release list
    // expects 1, because the pre-release v1.1 is left out without --prerelease.
    std::size_t jsonRecords;  // 0: a single object
  };
  const std::vector<Case> cases = {
      {{"repo", "view"}, {"GET /repos/alice/repo"}, "  Description: The main repo", "FullName", "alice/repo", 0},
      {{"repo", "list"}, {"GET /user/repos?limit=30"}, "Showing 2 of 2 repositories", "FullName", "alice/repo", 2},
      {{"release", "list"}, {"GET /repos/alice/repo/releases?limit=20"}, "v1.0\tFirst\t0     \t2024-01-01 00:03:00",
       "TagName", "v1.0", 1},
      {{"release", "view", "v1.0"}, {"GET /repos/alice/repo/releases/tags/v1.0"}, "  Name:   First", "Body",
       "Notes one", 0},
      {{"org", "list"}, {"GET /user/orgs?limit=30"}, "acme\tAcme Corp", "DisplayName", "Acme Corp", 1},
      {{"ssh-key", "list"}, {"GET /user/keys?limit=50"}, "laptop\tssh-ed25519 AAAAC3NzaC1lZDI...", "Title", "laptop",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::Join(c.args, " "));
    // Every run signs in with GET /user before the command's own requests, so each expected
    // sequence starts with it.
    Words want = {"GET /user"};
    want.insert(want.end(), c.sent.begin(), c.sent.end());

    auto from = count();
    auto t = kov(c.args);
    ASSERT_EQ(t.exitCode, 0) << t.err;
    EXPECT_TRUE(has(t.out, c.tableLine)) << t.out;
    // Nothing on standard error but log lines and the informational repository line.
    auto errText = withoutLogLines(t.err);
    // Drops the informational repository line up to and including the blank line after it, so any
    // other text left on standard error fails the check below.
    if (errText.rfind("Using repository: ", 0) == 0) errText.erase(0, errText.find("\n\n") + 2);
    EXPECT_EQ(errText, "");
    EXPECT_EQ(lines(from), want);

    // Runs the same command again with -o json and expects the same request sequence, so the
    // output format does not change what is fetched.
    auto args = c.args;
    args.insert(args.end(), {"-o", "json"});
    from = count();
    auto j = kov(args);
    ASSERT_EQ(j.exitCode, 0) << j.err;
    auto doc = results(j.out);
    // A jsonRecords of 0 selects a single object. Any other count must match the array's length,
    // and the field is read from element 0.
    if (c.jsonRecords == 0) {
      ASSERT_TRUE(doc.is_object()) << j.out;
      EXPECT_EQ(doc[c.jsonKey], c.jsonValue);
    } else {
      ASSERT_EQ(doc.size(), c.jsonRecords) << j.out;
      EXPECT_EQ(doc[0][c.jsonKey], c.jsonValue);
    }
    EXPECT_EQ(lines(from), want);
  }
  expectTokenOnEveryRequest();
}

TEST_P(GiteaResources, RepositoryAndReleaseDetails) {
  auto v = results(kov({"repo", "view", "-o", "json"}).out);
  EXPECT_EQ(v["Platform"], kindName());
  EXPECT_EQ(v["Topics"], json::array({"cli"}));
  EXPECT_EQ(v["CloneURL"], gt.baseURL() + "/alice/repo.git");
  auto list = results(kov({"repo", "list", "-o", "json"}).out);
  ASSERT_EQ(list.size(), 2u);
  // Expects the second record of the listing to be tools, the repository SetUp adds as private.
  EXPECT_EQ(list[1]["IsPrivate"], true);

  // A pre-release is left out unless asked for.
  auto rel = kov({"release", "list"});
  ASSERT_EQ(rel.exitCode, 0) << rel.err;
  EXPECT_TRUE(has(rel.err, "Using repository: alice/repo (detected from working directory)\n")) << rel.err;
  EXPECT_FALSE(has(rel.out, "v1.1")) << rel.out;
  // This uses the ls spelling of the command. Tags are sorted before comparing, so the order the
  // server returns releases in does not matter.
  auto pre = results(kov({"release", "ls", "--prerelease", "-o", "json"}).out);
  std::vector<std::string> tags;
  for (const auto& r : pre) tags.push_back(r["TagName"]);
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<std::string>{"v1.0", "v1.1"}));
  expectTokenOnEveryRequest();
}

TEST_P(GiteaResources, ReleaseViewOfAMissingTagFails) {
  gt.expectRefusals();
  auto r = kov({"release", "view", "v9"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has(errorText(r.err), "Error: Command: release view")) << r.err;
  // The last request is the tag lookup for v9, so the failure comes from the server's answer, not
  // from a check made before asking.
  EXPECT_EQ(lines().back(), "GET /repos/alice/repo/releases/tags/v9");
}

// Gitea lists its Actions runs; Forgejo has no runs API and says so without
// asking the server. Commit statuses serve both.
TEST_P(GiteaResources, CIRunsAndStatus) {
  gt.addRun("alice", "repo", {.title = "Build"});
  gt.addStatus("alice", "repo", "main", {});

  auto from = count();
  auto l = kov({"ci", "list"});
  // On Forgejo the command fails after signing in without any runs request, so only GET /user is
  // recorded.
  if (forgejo()) {
    EXPECT_EQ(l.exitCode, 1);
    EXPECT_EQ(l.out, "");
    EXPECT_EQ(errorText(l.err),
              "Error: Command: ci list\nForgejo does not support CI pipelines\n"
              "Suggestion: Check if the repository alice/repo exists and has CI configured\n");
    EXPECT_EQ(lines(from), Words{"GET /user"});
  } else {
    ASSERT_EQ(l.exitCode, 0) << l.err;
    EXPECT_TRUE(has(l.out, "\tmain\t907e5c3\t✓ Success\t2024-01-01")) << l.out;
    EXPECT_TRUE(has(l.out, "Showing 1 of 1 pipelines")) << l.out;
    EXPECT_EQ(withoutLogLines(l.err), "");
    EXPECT_EQ(lines(from), (Words{"GET /user", "GET /repos/alice/repo/actions/runs?limit=20"}));
    auto j = results(kov({"ci", "list", "-o", "json"}).out);
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["Name"], "Build");
    EXPECT_EQ(j[0]["Status"], "success");
    EXPECT_EQ(j[0]["Platform"], "gitea");
  }

  from = count();
  auto s = kov({"ci", "status"});
  ASSERT_EQ(s.exitCode, 0) << s.err;
  // The expected SHA comes from the fake's own commit for main, not from a fixed string.
  EXPECT_TRUE(has(s.out, "  Status:  ✓ Success\n  Ref:     main\n  SHA:     " + gt.commitOf("main") + "\n")) << s.out;
  EXPECT_EQ(lines(from), (Words{"GET /user", "GET /repos/alice/repo/commits/main/status"}));
  // The output is parsed whole, not through results(), so ci status -o json must put nothing
  // before its JSON on standard output.
  auto sj = json::parse(kov({"ci", "status", "-o", "json"}).out);
  EXPECT_EQ(sj["SHA"], gt.commitOf("main"));
  expectTokenOnEveryRequest();
}

TEST_P(GiteaResources, StatusNamesTheDetectedRepository) {
  auto r = kov({"status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Repository Status:\n\n  Owner:    alice\n  Repo:     repo\n  Remote:   origin\n  Platform: " +
                       kindName() + "\n\n");
  EXPECT_EQ(withoutLogLines(r.err), "");
  expectTokenOnEveryRequest();
}

TEST_P(GiteaResources, BrowseStartsTheOpenerWithTheWebAddress) {
  // The fake xdg-open answers any call with empty output; its recorded calls show what kov asked
  // it to open.
  FakeTool opener(env, "xdg-open");
  opener.otherwise("");
  auto r = kov({"browse"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<ToolCall> calls;
  // This polls up to 100 times at 20 ms, about two seconds, so an opener call recorded after kov
  // has returned is still seen.
  for (int i = 0; i < 100 && calls.empty(); ++i) {
    calls = opener.calls();
    if (calls.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(calls.size(), 1u);
  // The opener gets the repository's web address, the clone address without ".git".
  EXPECT_EQ(calls[0].args, Words{gt.baseURL() + "/alice/repo"});
  expectTokenOnEveryRequest();
}

}  // namespace
}  // namespace kov::testing
