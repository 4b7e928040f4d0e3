// The pull-request and issue commands run as a user runs them, in a working
// copy whose origin is a fake Gitea or Forgejo reached through a `platforms`
// entry: the requests sent (with the credential), standard output in table
// and JSON form, standard error and the exit status.
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;
using Kind = FakeGitea::Kind;

// Each TEST_P runs once per Kind, and every test gets a fresh fixture with a new fake server built
// from that Kind.
class GiteaCommands : public ForgeE2E, public ::testing::WithParamInterface<Kind> {
 protected:
  GiteaCommands() : gt(GetParam()) {}
  // alice/repo with open pull request #1 (fix -> main, by bert), open issue
  // #2 (label bug) and closed issue #3; KOV_TOKEN signs in as alice.
  void SetUp() override {
    useGitea(gt);
    gt.addToken("tok-alice", "alice");
    gt.addUser({.login = "bert", .fullName = "Bert"});
    gt.addPull("alice", "repo", {.title = "Fix the thing", .body = "Body text", .head = "fix", .author = "bert"});
    gt.addIssue("alice", "repo", {.title = "Broken build", .body = "It breaks", .labels = {"bug"}});
    gt.addIssue("alice", "repo", {.title = "Old report", .state = "closed"});
    // This applies to every kov run in the suite, so each command signs in with the token unless a
    // test overrides the variable itself, as the basic-authentication test does.
    alwaysSet("KOV_TOKEN=tok-alice");
  }
  bool forgejo() const { return GetParam() == Kind::Forgejo; }
  // This string must match the "Platform" field in JSON output and the platform name passed to
  // storeAccount.
  std::string kindName() const { return forgejo() ? "forgejo" : "gitea"; }
  // "METHOD path?query" of the requests from the n-th on.
  Words lines(std::size_t from = 0) const {
    Words out;
    auto reqs = gt.requests();
    for (auto i = from; i < reqs.size(); ++i) {
      // For example, GET with path /repos/alice/repo/pulls and query limit=5&state=open gives "GET
      // /repos/alice/repo/pulls?limit=5&state=open", while an empty query gives no "?", as in "GET
      // /user".
      out.push_back(reqs[i].method + " " + reqs[i].path + (reqs[i].query.empty() ? "" : "?" + reqs[i].query));
    }
    return out;
  }
  // Taking this count before a command and passing it to lines() keeps only the requests that
  // command made.
  std::size_t count() const { return gt.requests().size(); }

  FakeGitea gt;
};

// The name generator gives each test the suffix Gitea or Forgejo, so a failure shows which server
// kind it came from.
INSTANTIATE_TEST_SUITE_P(Kinds, GiteaCommands, ::testing::Values(Kind::Gitea, Kind::Forgejo),
                         [](const auto& info) { return info.param == Kind::Gitea ? "Gitea" : "Forgejo"; });

TEST_P(GiteaCommands, PRListInTableAndJSON) {
  auto r = kov({"pr", "list", "-p=false"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "#\tTITLE")) << r.out;
  // The trailing spaces are part of the expected row, so any change to column padding breaks this
  // check.
  EXPECT_TRUE(has(r.out, "1\tFix the thing\tbert  \tfix   \t● Open")) << r.out;
  EXPECT_TRUE(has(r.out, "Showing 1 of 1 pull requests")) << r.out;
  EXPECT_EQ(withoutLogLines(r.err), "");
  // Every request made by the listing, including the user lookup, must use the "token" scheme.
  for (const auto& req : gt.requests()) EXPECT_EQ(req.header("Authorization"), "token tok-alice");

  auto from = count();
  auto j = kov({"pr", "list", "-p=false", "-l", "5", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto list = json::parse(j.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["Number"], 1);
  EXPECT_EQ(list[0]["SourceBranch"], "fix");
  EXPECT_EQ(list[0]["Platform"], kindName());
  // The user lookup comes first, and -l 5 becomes limit=5 next to the default state=open.
  EXPECT_EQ(lines(from), (Words{"GET /user", "GET /repos/alice/repo/pulls?limit=5&state=open"}));
}

TEST_P(GiteaCommands, PRViewCreateMergeClose) {
  auto v = kov({"pr", "view", "1", "-o", "json"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  auto pr = json::parse(v.out);
  EXPECT_EQ(pr["Body"], "Body text");
  EXPECT_EQ(pr["Author"]["login"], "bert");

  gt.addBranch("alice", "repo", "feature");
  auto from = count();
  // Pull #1 and issues #2 and #3 share one numbering, so the new pull request is expected to be
  // #4.
  auto c = kov({"pr", "create", "-t", "Add feature", "-b", "Details", "-H", "feature", "-B", "main", "-r", "bert"});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  EXPECT_TRUE(has(c.out, "✓ Pull request created: ")) << c.out;
  EXPECT_TRUE(has(c.out, "/alice/repo/pulls/4\n")) << c.out;
  // The URL goes to standard output, and standard error carries only the short confirmation.
  EXPECT_EQ(plain(withoutLogLines(c.err)), "✓ Pull request created\n");
  auto created = gt.pull("alice", "repo", 4);
  EXPECT_EQ(created["title"], "Add feature");
  EXPECT_EQ(created["requested_reviewers"][0]["login"], "bert");
  // Forgejo takes the reviewers in a request of their own.
  Words want = {"GET /user", "POST /repos/alice/repo/pulls"};
  // Gitea gets the reviewers in the create request, so it has one request fewer.
  if (forgejo()) want.push_back("POST /repos/alice/repo/pulls/4/requested_reviewers");
  EXPECT_EQ(lines(from), want);

  auto m = kov({"pr", "merge", "4", "--squash", "--yes"});
  ASSERT_EQ(m.exitCode, 0) << m.err;
  EXPECT_TRUE(has(m.out, "✓ Pull request #4 merged")) << m.out;
  EXPECT_EQ(gt.mergeStyle("alice", "repo", 4), "squash");
  // With Forgejo the squash merge carries the title "Merge pull request"; with Gitea the title is
  // empty.
  EXPECT_EQ(gt.mergeTitle("alice", "repo", 4), forgejo() ? "Merge pull request" : "");

  auto cl = kov({"pr", "close", "1", "--yes"});
  ASSERT_EQ(cl.exitCode, 0) << cl.err;
  // Exact equality means nothing else may appear on standard output.
  EXPECT_EQ(cl.out, "✓ Pull request #1 closed\n");
  EXPECT_EQ(gt.pull("alice", "repo", 1)["state"], "closed");
}

TEST_P(GiteaCommands, PRFailuresComeFromTheServer) {
  gt.expectRefusals();
  auto r = kov({"pr", "view", "99"});
  EXPECT_EQ(r.exitCode, 1);
  // The refusal is turned into a three-part message naming the command, the cause and a suggestion
  // that includes the number and repository.
  EXPECT_EQ(errorText(r.err),
            "Error: Command: pr view\nThe target couldn't be found.\nSuggestion: Check if PR #99 exists in alice/repo\n");
  EXPECT_EQ(r.out, "");
  // The failed lookup is the last request, so no further request follows it.
  EXPECT_EQ(lines().back(), "GET /repos/alice/repo/pulls/99");
}

TEST_P(GiteaCommands, TheTokenNeverReachesTheLog) {
  // Verbose debug logging is the most output the tool gives, so the token must be absent from both
  // streams even then.
  auto r = kov({"pr", "list", "-p=false", "--verbose", "--log-level", "debug"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(has(r.err, "tok-alice")) << r.err;
  EXPECT_FALSE(has(r.out, "tok-alice")) << r.out;
}

TEST_P(GiteaCommands, IssueListLeavesPullRequestsOut) {
  auto r = kov({"issue", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Broken build")) << r.out;
  EXPECT_FALSE(has(r.out, "Fix the thing")) << r.out;
  // The closed issue is left out because the default state is open.
  EXPECT_FALSE(has(r.out, "Old report")) << r.out;
  EXPECT_TRUE(has(r.out, "Showing 1 of 1 issues")) << r.out;
  EXPECT_EQ(withoutLogLines(r.err), "");
  // The type=issues parameter is what keeps pull request #1 out of the list.
  EXPECT_EQ(gt.requests().back().param("type"), "issues");

  // "issues ls" is accepted as an alias, and --state all brings in the closed issue; the titles
  // are sorted because the order of results is not checked.
  auto j = kov({"issues", "ls", "--state", "all", "--limit", "5", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  std::vector<std::string> titles;
  for (const auto& i : json::parse(j.out)) titles.push_back(i["Title"]);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Broken build", "Old report"}));
  EXPECT_EQ(lines().back(), "GET /repos/alice/repo/issues?limit=5&state=all&type=issues");
}

TEST_P(GiteaCommands, IssueCreateCommentClose) {
  // bugID holds the id the fake returns for the "urgent" label.
  auto bugID = gt.addLabel("alice", "repo", "urgent");
  auto c = kov({"issue", "create", "-t", "Crash on start", "-b", "Steps", "-L", "bug,urgent", "-a", "bert"});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  EXPECT_TRUE(has(c.out, "✓ Issue created: ")) << c.out;
  auto issue = gt.issue("alice", "repo", 4);
  EXPECT_EQ(issue["title"], "Crash on start");
  EXPECT_EQ(issue["labels"].size(), 2u);
  EXPECT_EQ(issue["assignees"][0]["login"], "bert");
  auto posted = gt.server().requestsTo("POST", "/api/v1/repos/alice/repo/issues");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0].json()["labels"].is_array());
  // Labels are sent as numeric ids in -L order, so the last id is the one for "urgent".
  EXPECT_EQ(posted[0].json()["labels"].back(), bugID);

  auto cm = kov({"issue", "comment", "4", "-b", "More detail"});
  ASSERT_EQ(cm.exitCode, 0) << cm.err;
  EXPECT_EQ(gt.comments("alice", "repo", 4).back()["body"], "More detail");

  auto cl = kov({"issue", "close", "4", "--yes"});
  ASSERT_EQ(cl.exitCode, 0) << cl.err;
  EXPECT_TRUE(has(cl.out, "✓ Issue #4 closed")) << cl.out;
  EXPECT_EQ(gt.issue("alice", "repo", 4)["state"], "closed");

  // An unknown label stops the creation before anything is made.
  auto before = gt.requests().size();
  auto bad = kov({"issue", "create", "-t", "X", "-L", "nope"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(has(errorText(bad.err), "label not found: nope")) << bad.err;
  // The count of issue POSTs is still one, so no issue was created.
  EXPECT_TRUE(gt.server().requestsTo("POST", "/api/v1/repos/alice/repo/issues").size() == 1u);
  // Requests were still made, because the label lookup has to happen before the tool can reject
  // the name.
  EXPECT_GT(gt.requests().size(), before);
}

TEST_P(GiteaCommands, LabelListInTableAndJSON) {
  // The "bug" label already exists from SetUp, so the JSON list is expected to hold both "bug" and
  // "urgent".
  gt.addLabel("alice", "repo", "urgent", "d73a4a", "Needs attention now");
  auto r = kov({"label", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "urgent")) << r.out;
  EXPECT_TRUE(has(r.out, "Needs attention now")) << r.out;
  EXPECT_EQ(withoutLogLines(r.err), "");
  auto j = kov({"label", "list", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  std::vector<std::string> names;
  for (const auto& l : json::parse(j.out)) names.push_back(l["name"]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bug", "urgent"}));
  // Without -l, the label listing asks for 50 at a time.
  EXPECT_EQ(lines().back(), "GET /repos/alice/repo/labels?limit=50");
}

TEST_P(GiteaCommands, StoredUserAndPasswordGoAsBasicAuthentication) {
  gt.addPassword("alice", "pa:ss");
  // The password contains a colon, so the whole "alice:pa:ss" string must reach the header
  // unsplit.
  storeAccount("alice", "'alice:pa:ss'", kindName());
  // Setting KOV_TOKEN to empty removes the token so the stored account is used.
  auto r = kov({"issue", "list", "-o", "json"}, "", {"KOV_TOKEN="});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto reqs = gt.requests();
  ASSERT_FALSE(reqs.empty());
  for (const auto& req : reqs) {
    // Every request, including the user lookup, must carry Basic credentials built from the full
    // stored string.
    EXPECT_EQ(req.header("Authorization"), "Basic " + core::Base64Encode("alice:pa:ss")) << req.path;
  }
}

}  // namespace
}  // namespace kov::testing
