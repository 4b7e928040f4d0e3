// The CI, snippet, SSH-key, workspace, repository, status and browse
// commands run as a user runs them, in a working copy whose origin is a fake
// Bitbucket Cloud repository: what is sent (credentials, paths, "next"
// paging), standard output in table and JSON, standard error and the exit
// status.
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"
#include "url/url.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// Fixture for the Bitbucket resource tests. Each test starts with an empty fake, and every kov run
// signs in as bob through BITBUCKET_TOKEN.
class BitbucketResources : public ForgeE2E {
 protected:
  void SetUp() override {
    useBitbucket(bb);
    bb.addToken("bbtok", "bob");
    alwaysSet("BITBUCKET_TOKEN=bbtok");
  }
  // Checks the bearer token on every request recorded so far.
  void expectBearer() {
    for (const auto& req : bb.requests()) EXPECT_EQ(req.header("Authorization"), "Bearer bbtok") << req.path;
  }
  FakeBitbucket bb;
};

TEST_F(BitbucketResources, CIListAndStatusOfAFailedPipeline) {
  bb.addPipeline("bob", "repo", {.refName = "main"});
  // The failed pipeline is added last, and the status must pick it over the successful one.
  auto failed = bb.addPipeline("bob", "repo", {.refName = "main", .result = "FAILED"});
  const std::string n = std::to_string(failed.buildNumber);

  auto s = kov({"ci", "status"});
  ASSERT_EQ(s.exitCode, 0) << s.err;
  EXPECT_TRUE(has(s.out, "Pipeline #" + n)) << s.out;
  EXPECT_TRUE(has(s.out, "Status:  ✗ Failure")) << s.out;
  EXPECT_TRUE(has(s.out, "URL:     https://bitbucket.org/bob/repo/pipelines/results/" + n)) << s.out;
  EXPECT_EQ(withoutLogLines(s.err), "");
  // The sign-in check and one pipelines request are sent, filtered by target.ref_name, as the next
  // line checks.
  EXPECT_EQ(sent(bb), (Words{"GET /user", "GET /repositories/bob/repo/pipelines/"}));
  EXPECT_EQ(bb.requests().back().param("target.ref_name"), "main");

  auto sj = kov({"ci", "status", "main", "-o", "json"});
  ASSERT_EQ(sj.exitCode, 0) << sj.err;
  auto p = json::parse(sj.out);
  EXPECT_EQ(p["ID"], failed.buildNumber);
  // A pipeline's Name is its UUID.
  EXPECT_EQ(p["Name"], failed.uuid);
  EXPECT_EQ(p["Status"], "failure");
  EXPECT_EQ(p["Platform"], "bitbucket");

  auto l = kov({"ci", "list"});
  ASSERT_EQ(l.exitCode, 0) << l.err;
  // The table row starts with the build number, padded, then a tab and the branch.
  EXPECT_TRUE(has(l.out, n + " \tmain\t")) << l.out;
  EXPECT_TRUE(has(l.out, "✗ Failure")) << l.out;
  EXPECT_TRUE(has(l.out, "✓ Success")) << l.out;
  // Both pipelines fit in one page, so the footer reads 2 of 2.
  EXPECT_TRUE(has(l.out, "Showing 2 of 2 pipelines")) << l.out;
  auto lj = kov({"ci", "list", "-o", "json"});
  ASSERT_EQ(lj.exitCode, 0) << lj.err;
  auto runs = json::parse(lj.out);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["Status"], "failure");
  // Newest first, because the list asks for sort=-created_on.
  EXPECT_EQ(runs[1]["Status"], "success");
  EXPECT_EQ(bb.requests().back().param("sort"), "-created_on");

  // One pipeline by its number: the API is asked for it by its UUID, braces
  // and all.
  auto v = kov({"ci", "view", n, "-o", "json"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_EQ(json::parse(v.out)["Status"], "failure");
  // The cancel is given the build number, but the stop request names the pipeline by its UUID.
  auto running = bb.addPipeline("bob", "repo", {.state = "IN_PROGRESS"});
  auto c = kov({"ci", "cancel", std::to_string(running.buildNumber), "-y"});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  EXPECT_TRUE(running.encodedUUID.starts_with("%7B")) << running.encodedUUID;
  // The POST to stopPipeline puts the UUID in the path, with its braces percent-encoded.
  EXPECT_EQ(bb.requests().back().method + " " + bb.requests().back().rawPath,
            "POST /repositories/bob/repo/pipelines/" + running.encodedUUID + "/stopPipeline");
  expectBearer();
}

TEST_F(BitbucketResources, SnippetCreateIsMultipartAndListed) {
  auto m = kov({"gist", "create", "-d", "notes", "-f", "a.txt", "-c", "hello", "-o", "json"});
  ASSERT_EQ(m.exitCode, 0) << m.err;
  auto g = json::parse(m.out);
  EXPECT_EQ(g["Description"], "notes");
  // A new snippet is private: IsPublic is false here and is_private is true in the fake.
  EXPECT_EQ(g["IsPublic"], false);
  EXPECT_EQ(g["Platform"], "bitbucket");
  std::string id = g["ID"];
  EXPECT_EQ(g["URL"], "https://bitbucket.org/snippets/bob/" + id);

  // The user's snippets are named by the user's UUID.
  const std::string uuid = bb.uuidOf("bob");
  auto req = bb.requests().back();
  // The snippet is posted under the user's UUID, not under the nickname.
  EXPECT_EQ(req.method + " " + req.path, "POST /snippets/" + uuid);
  EXPECT_TRUE(req.header("Content-Type").starts_with("multipart/form-data; boundary=")) << req.header("Content-Type");
  EXPECT_TRUE(has(req.body, "Content-Disposition: form-data; name=\"file\"; filename=\"a.txt\"")) << req.body;
  // Either a CRLF or an LF line break is accepted between the part's header and its value.
  EXPECT_TRUE(has(req.body, "name=\"title\"\r\n\r\nnotes") || has(req.body, "name=\"title\"\n\nnotes")) << req.body;
  EXPECT_EQ(bb.snippetFiles("bob", id), (std::map<std::string, std::string>{{"a.txt", "hello"}}));
  EXPECT_EQ(bb.snippet("bob", id)["is_private"], true);

  auto l = kov({"gist", "list"});
  ASSERT_EQ(l.exitCode, 0) << l.err;
  EXPECT_TRUE(has(l.out, id + "\tnotes")) << l.out;
  EXPECT_EQ(withoutLogLines(l.err), "");
  EXPECT_EQ(sent(bb).back(), "GET /snippets/" + uuid);
  // The list asks only for snippets the user owns.
  EXPECT_EQ(bb.requests().back().param("role"), "owner");
  expectBearer();
}

TEST_F(BitbucketResources, SSHKeyOnTheSecondPageIsListedAndDeleted) {
  std::vector<std::string> uuids;
  // Twelve keys, with the fake returning at most 10 per page. That makes two pages, and key11 is
  // on the second.
  for (int i = 0; i < 12; ++i) {
    uuids.push_back(bb.addSSHKey("bob", "key" + std::to_string(i), "ssh-ed25519 AAAA" + std::to_string(i)));
  }
  bb.setMaxPagelen(10);
  auto l = kov({"ssh-key", "list"});
  ASSERT_EQ(l.exitCode, 0) << l.err;
  EXPECT_TRUE(has(l.out, "key11\tssh-ed25519 AAAA11")) << l.out;
  // The user's keys are named by the user's UUID.
  const std::string keys = "/users/" + bb.uuidOf("bob") + "/ssh-keys";
  // /user is read twice, and then both key pages are fetched under the user's UUID.
  EXPECT_EQ(sent(bb), (Words{"GET /user", "GET /user", "GET " + keys, "GET " + keys}));
  EXPECT_EQ(bb.requests().back().param("page"), "2");

  auto lj = kov({"ssh-key", "list", "-o", "json"});
  ASSERT_EQ(lj.exitCode, 0) << lj.err;
  auto listed = json::parse(lj.out);
  ASSERT_EQ(listed.size(), 12u);
  EXPECT_EQ(listed[11]["Title"], "key11");
  // The key ID comes out of the JSON as a number and is given back to the delete command as text.
  const std::string id = std::to_string(listed[11]["ID"].get<std::int64_t>());

  auto d = kov({"ssh-key", "delete", id});
  ASSERT_EQ(d.exitCode, 0) << d.err;
  EXPECT_EQ(d.out, "SSH key " + id + " deleted\n");
  auto reqs = bb.requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.back().method, "DELETE");
  // The delete is given the numeric ID, but the path names the key by its braced UUID,
  // percent-encoded.
  EXPECT_TRUE(reqs.back().rawPath.starts_with("/users/" + url::PathEscape(bb.uuidOf("bob")) + "/ssh-keys/%7B"))
      << reqs.back().rawPath;
  auto left = bb.sshKeys("bob");
  EXPECT_EQ(left.size(), 11u);
  // The deleted key is key11, the last one added.
  for (const auto& k : left) EXPECT_NE(k["uuid"], uuids[11]);
  expectBearer();
}

TEST_F(BitbucketResources, WorkspacesAndRepository) {
  bb.addWorkspace("team", "The Team", {"bob"});
  auto o = kov({"org", "list"});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_TRUE(has(o.out, "team\tThe Team")) << o.out;
  auto oj = kov({"org", "list", "-o", "json"});
  ASSERT_EQ(oj.exitCode, 0) << oj.err;
  auto orgs = json::parse(oj.out);
  // Two workspaces are listed. Only the second, "team", is checked.
  ASSERT_EQ(orgs.size(), 2u);
  EXPECT_EQ(orgs[1]["Name"], "team");
  EXPECT_EQ(orgs[1]["DisplayName"], "The Team");

  auto v = kov({"repo", "view"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_TRUE(has(v.out, "bob/repo\n")) << v.out;
  EXPECT_TRUE(has(v.out, "URL:         https://bitbucket.org/bob/repo")) << v.out;
  auto vj = kov({"repo", "view", "-o", "json"});
  ASSERT_EQ(vj.exitCode, 0) << vj.err;
  auto r = json::parse(vj.out);
  EXPECT_EQ(r["FullName"], "bob/repo");
  EXPECT_EQ(r["DefaultBranch"], "main");
  EXPECT_EQ(r["SSHURL"], "git@bitbucket.org:bob/repo.git");
  // The repository view reads /repositories/bob/repo, and its output comes from that response.
  EXPECT_EQ(sent(bb).back(), "GET /repositories/bob/repo");
  expectBearer();

  auto st = kov({"status"});
  ASSERT_EQ(st.exitCode, 0) << st.err;
  // The status command prints the owner and repository found from the working copy.
  EXPECT_TRUE(has(st.out, "  Owner:    bob\n  Repo:     repo\n")) << st.out;
  EXPECT_TRUE(has(st.out, "Platform: bitbucket")) << st.out;
}

TEST_F(BitbucketResources, BrowseStartsTheOpenerWithTheWebAddress) {
  // A fake xdg-open records how it is called.
  FakeTool opener(env, "xdg-open");
  opener.otherwise("");
  auto r = kov({"browse"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<ToolCall> calls;
  // The opener may start after kov has already returned, so the test polls for up to about 2
  // seconds (100 × 20 ms).
  for (int i = 0; i < 100 && calls.empty(); ++i) {
    calls = opener.calls();
    if (calls.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(calls.size(), 1u);
  // The opener gets exactly one argument: the repository's web address.
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"https://bitbucket.org/bob/repo"});
}

TEST_F(BitbucketResources, LabelsAndReleasesAreNotSupported) {
  struct Case {
    Words args;
    std::string want;
  };
  for (const auto& c : {Case{{"label", "list"}, "Bitbucket does not support list labels"},
                        Case{{"release", "list"}, "Bitbucket does not support releases"}}) {
    auto r = kov(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    // The error names the command ("label list" or "release list") on one line, then the reason.
    EXPECT_TRUE(has(errorText(r.err), "Error: Command: " + c.args[0] + " list\n" + c.want)) << r.err;
  }
  // Besides sign-in checks, nothing is sent for either command.
  for (const auto& path : sent(bb)) EXPECT_EQ(path, "GET /user");
}

}  // namespace
}  // namespace kov::testing
