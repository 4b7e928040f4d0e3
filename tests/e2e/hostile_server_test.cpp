// The built kov against platforms that answer what no platform should: an
// answer without end, a small compressed answer that inflates to a
// gigabyte, listings whose pages never stop, records that are no records.
// kov ends each with an error that names the request, in little memory,
// and reports what is done as done: a comment answered with an empty 201,
// every release of a long listing, tens of thousands of pull requests, the
// SSH keys and snippets of the user Bitbucket names by UUID.
#include <cctype>

#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"
#include "support/gzip_bomb.hpp"
#include "support/sanitizers.hpp"
#include "url/url.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// The most memory kov may take to refuse an answer without end (the
// answers it keeps are bounded at 32 MiB); 0 where memory is not measured.
constexpr long kMaxRSSKiB = kMeasuresMemory ? 100 * 1024 : 0;

// A stub answer of the fake's own server, labelled as the platforms label
// theirs (which the fake server sends uncompressed: large pages cost
// little).
Reply answer(std::string body) {
  Reply r;
  r.body = std::move(body);
  r.contentType = "application/json; charset=utf-8";
  return r;
}

class HostileServer : public ForgeE2E {
 protected:
  // Expects a failed run whose standard error names the request and the
  // fault, and whose standard output printed no record.
  void expectFailure(const RunResult& r, const std::string& fault) {
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.err, fault)) << r.err;
    EXPECT_FALSE(has(r.out, "#0")) << r.out;
  }
};

TEST_F(HostileServer, AnAnswerWithoutEndEndsWithTheErrorInLittleMemory) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  gh.server().on("GET", "/api/v3/repos/o/r/pulls").handle([](const RecordedRequest&) {
    return Reply{.endless = true};
  });
  auto r = kov({"pr", "list"});
  expectFailure(r, "/api/v3/repos/o/r/pulls?");
  EXPECT_TRUE(has(r.err, "answer body larger than the limit of 32 MiB")) << r.err;
  if (kMaxRSSKiB) EXPECT_LT(r.maxRSSKiB, kMaxRSSKiB);
}

TEST_F(HostileServer, ACompressedAnswerIsBoundedOnceInflated) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  // About 1 MB on the wire, 1 GiB inflated.
  std::string bomb = GzipOfZeros(std::uint64_t{1} << 30);
  ASSERT_LT(bomb.size(), 2u << 20);
  gh.server().on("GET", "/api/v3/repos/o/r/pulls/1").reply(200, bomb, {{"Content-Encoding", "gzip"}});
  auto r = kov({"pr", "view", "1"});
  expectFailure(r, "Get \"" + gh.apiURL() + "/repos/o/r/pulls/1\": answer body larger than the limit of 32 MiB");
  if (kMaxRSSKiB) EXPECT_LT(r.maxRSSKiB, kMaxRSSKiB);
}

TEST_F(HostileServer, EmptyPagesThatNameANextPageEndTheListing) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  gh.server().on("GET", "/api/v3/repos/o/r/pulls").handle([&](const RecordedRequest& req) {
    int page = req.param("page").empty() ? 1 : std::stoi(req.param("page"));
    Reply r = answer("[]");
    r.headers = {{"Link", "<" + gh.apiURL() + "/repos/o/r/pulls?page=" + std::to_string(page + 1) + ">; rel=\"next\""}};
    return r;
  });
  auto r = kov({"pr", "list", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out), json::array());
  EXPECT_EQ(gh.server().requestsTo("GET", "/api/v3/repos/o/r/pulls").size(), 1u);
}

// A page of n thousand empty objects: what a server that ignores the page
// size asked for may send, cheap to make and to read.
// n thousand pull requests, each with the member that names it (`number`
// on GitHub, `id` on Bitbucket) and nothing more.
std::string thousandsOfItems(int n, const std::string& key) {
  std::string out = "[";
  for (int i = 1; i <= n * 1000; ++i) out += (i > 1 ? ",{\"" : "{\"") + key + "\":" + std::to_string(i) + "}";
  return out + "]";
}

TEST_F(HostileServer, PagesThatNeverEndStopAtTheBoundWithAnError) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok");
  const std::string path = "/2.0/repositories/bob/repo/pullrequests/";
  // Each page holds 10000 items and names the next page, for ever: the
  // listing stops once it has read a million.
  const std::string values = thousandsOfItems(10, "id");
  bb.server().on("GET", path).handle([&](const RecordedRequest& req) {
    int page = req.param("page").empty() ? 1 : std::stoi(req.param("page"));
    return answer(R"({"values": )" + values + R"(, "next": ")" + bb.apiURL() +
                  "/repositories/bob/repo/pullrequests/?page=" + std::to_string(page + 1) + "\"}");
  });
  auto r = kov({"pr", "list", "--limit", "0"});
  expectFailure(r, "listing GET repositories/bob/repo/pullrequests/ stopped after 1000000 items");
  EXPECT_FALSE(has(r.err, "server")) << r.err;
  EXPECT_EQ(bb.server().requestsTo("GET", path).size(), 100u);
}

TEST_F(HostileServer, PagesThatNeverEndStopAtTheBoundOnGitHub) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  const std::string values = thousandsOfItems(10, "number");
  gh.server().on("GET", "/api/v3/repos/o/r/pulls").handle([&](const RecordedRequest& req) {
    int page = req.param("page").empty() ? 1 : std::stoi(req.param("page"));
    Reply r = answer(values);
    r.headers = {{"Link", "<" + gh.apiURL() + "/repos/o/r/pulls?per_page=100&state=open&page=" +
                              std::to_string(page + 1) + ">; rel=\"next\""}};
    return r;
  });
  // Without a limit: a million items read, then the error.
  auto r = kov({"pr", "list", "--limit", "0"});
  expectFailure(r, "listing GET repos/o/r/pulls stopped after 1000000 items");
  EXPECT_EQ(gh.server().requestsTo("GET", "/api/v3/repos/o/r/pulls").size(), 100u);
  // With one: the limit ends it.
  auto some = kov({"pr", "list", "-l", "25000"});
  ASSERT_EQ(some.exitCode, 0) << some.err;
  EXPECT_TRUE(has(some.out, "\nShowing 25000 of 25000 pull requests\n")) << some.out.substr(some.out.size() - 200);
  EXPECT_EQ(gh.server().requestsTo("GET", "/api/v3/repos/o/r/pulls").size(), 103u);
}

// The numbers of a pull-request table's rows: the first cells of the lines
// that start with a digit.
std::vector<std::string> rowNumbers(const std::string& table) {
  std::vector<std::string> out;
  for (const auto& line : core::Split(table, "\n")) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    out.emplace_back(core::TrimSpace(line.substr(0, line.find('\t'))));
  }
  return out;
}

// Listings far longer than any page count a listing used to be held to are
// read whole: up to the limit asked for, or every page without one.
TEST_F(HostileServer, ThirtyOneThousandPullRequestsAreListedWholeOnGitHub) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  gh.addGeneratedPulls("o", "r", 31000);
  for (const Words& args : {Words{"pr", "list", "-l", "31000"}, Words{"pr", "list", "--limit", "0"}}) {
    SCOPED_TRACE(args[2]);
    const auto before = gh.requests().size();
    auto r = kov(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(has(r.out, "\nShowing 31000 of 31000 pull requests\n")) << r.out.substr(r.out.size() - 200);
    auto rows = rowNumbers(r.out);
    ASSERT_EQ(rows.size(), 31000u);
    EXPECT_EQ(rows.front(), "31000");
    EXPECT_EQ(rows.back(), "1");
    // Pages of 100, the largest GitHub hands out: 310 of them.
    auto lines = RequestLines(gh.requests(), before);
    ASSERT_EQ(lines.size(), 311u);  // the user, then the pages
    EXPECT_EQ(lines[1], "GET /repos/o/r/pulls?per_page=100&state=open");
    EXPECT_EQ(lines.back(), "GET /repos/o/r/pulls?page=310&per_page=100&state=open");
  }
}

// 15500 pull requests on a Gitea or Forgejo of the kind, listed whole with
// -l 15500.
class LongGiteaListing : public HostileServer {
 protected:
  void expectListedWhole(FakeGitea::Kind kind) {
    FakeGitea gt(kind);
    useGitea(gt);
    gt.addToken("tok-alice", "alice");
    alwaysSet("KOV_TOKEN=tok-alice");
    gt.addGeneratedPulls("alice", "repo", 15500);
    auto r = kov({"pr", "list", "-l", "15500"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(has(r.out, "\nShowing 15500 of 15500 pull requests\n")) << r.out.substr(r.out.size() - 200);
    auto rows = rowNumbers(r.out);
    ASSERT_EQ(rows.size(), 15500u);
    EXPECT_EQ(rows.front(), "15500");
    EXPECT_EQ(rows.back(), "1");
    // Pages of 50, the largest the server hands out: 310 of them.
    auto pages = gt.server().requestsTo("GET", "/api/v1/repos/alice/repo/pulls");
    ASSERT_EQ(pages.size(), 310u);
    EXPECT_EQ(pages.back().param("page"), "310");
    EXPECT_EQ(pages.back().param("limit"), "50");
  }
};

TEST_F(LongGiteaListing, FifteenThousandFiveHundredPullRequestsOnGitea) { expectListedWhole(FakeGitea::Kind::Gitea); }

TEST_F(LongGiteaListing, FifteenThousandFiveHundredPullRequestsOnForgejo) {
  expectListedWhole(FakeGitea::Kind::Forgejo);
}

// `pr view 1` of an answer that is no object, and `pr list` of a listing
// holding a number: both fail with the error naming the request, and never
// print an empty record.
class NonRecords : public HostileServer {
 protected:
  // view and list: the stubbed paths as the server sees them; what: the
  // record and the listing as errors name them; listing: a listing answer
  // around its items.
  void expectNonRecordsFail(FakeServer& srv, const std::string& view, const std::string& list,
                            const std::string& whatView, const std::string& whatList,
                            const std::function<std::string(const std::string&)>& listing) {
    for (const char* body : {"42", "[]", "\"x\""}) {
      SCOPED_TRACE(body);
      srv.on("GET", view).reply(200, body);
      expectFailure(kov({"pr", "view", "1"}), "decoding the answer of " + whatView + ": not an object");
    }
    srv.on("GET", list).reply(200, listing(R"([{"id": 1, "number": 1, "iid": 1}, 42])"));
    expectFailure(kov({"pr", "list"}), "decoding the answer of " + whatList + ": item 2 is not an object");
  }
  static std::string bare(const std::string& items) { return items; }
};

TEST_F(NonRecords, FailOnGitHub) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  expectNonRecordsFail(gh.server(), "/api/v3/repos/o/r/pulls/1", "/api/v3/repos/o/r/pulls", "GET repos/o/r/pulls/1",
                       "GET repos/o/r/pulls", bare);
  // A member of the wrong type fails as well.
  gh.server().on("GET", "/api/v3/repos/o/r/pulls/1").reply(200, R"({"number": "1", "title": "T"})");
  expectFailure(kov({"pr", "view", "1"}),
                "decoding the answer of GET repos/o/r/pulls/1: member \"number\" is a string, not a number");
}

TEST_F(NonRecords, FailOnGitLab) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  expectNonRecordsFail(gl.server(), "/api/v4/projects/group%2Fproj/merge_requests/1",
                       "/api/v4/projects/group%2Fproj/merge_requests", "GET projects/group%2Fproj/merge_requests/1",
                       "GET projects/group%2Fproj/merge_requests", bare);
}

TEST_F(NonRecords, FailOnGitea) {
  FakeGitea gt;
  useGitea(gt);
  gt.addToken("tok-alice", "alice");
  alwaysSet("KOV_TOKEN=tok-alice");
  expectNonRecordsFail(gt.server(), "/api/v1/repos/alice/repo/pulls/1", "/api/v1/repos/alice/repo/pulls",
                       "GET repos/alice/repo/pulls/1", "GET repos/alice/repo/pulls", bare);
}

TEST_F(NonRecords, FailOnBitbucket) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok");
  expectNonRecordsFail(bb.server(), "/2.0/repositories/bob/repo/pullrequests/1",
                       "/2.0/repositories/bob/repo/pullrequests/", "GET repositories/bob/repo/pullrequests/1",
                       "GET repositories/bob/repo/pullrequests/",
                       [](const std::string& items) { return R"({"values": )" + items + "}"; });
}

TEST_F(HostileServer, ABitbucketCommentAnsweredWithAnEmpty201IsDone) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok");
  auto id = bb.addIssue("bob", "repo", {.title = "Bug"});
  auto r = kov({"issue", "comment", std::to_string(id), "-b", "Seen it"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Comment added to issue #" + std::to_string(id) + "\n");
  // Made once, and the platform answered as its description says: 201 and
  // no body.
  auto comments = bb.issueComments("bob", "repo", id);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0]["content"]["raw"], "Seen it");
  EXPECT_EQ(bb.server().requestsTo("POST", "/2.0/repositories/bob/repo/issues/" + std::to_string(id) + "/comments").size(),
            1u);
}

TEST_F(HostileServer, BitbucketNamesTheUserOfSSHKeysAndSnippetsByUUID) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok");
  bb.addSSHKey("bob", "laptop", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKey1 bob@laptop");
  bb.addSnippet({.title = "notes", .files = {{"a.txt", "a"}}});
  const std::string uuid = url::PathEscape(bb.uuidOf("bob"));
  ASSERT_TRUE(uuid.starts_with("%7B")) << uuid;

  auto keys = kov({"ssh-key", "list", "-o", "json"});
  ASSERT_EQ(keys.exitCode, 0) << keys.err;
  EXPECT_EQ(json::parse(keys.out)[0]["Title"], "laptop");
  EXPECT_EQ(RequestLines(bb.requests()).back(), "GET /users/" + uuid + "/ssh-keys?pagelen=100");

  auto snippets = kov({"gist", "list", "-o", "json"});
  ASSERT_EQ(snippets.exitCode, 0) << snippets.err;
  EXPECT_EQ(json::parse(snippets.out)[0]["Description"], "notes");
  EXPECT_TRUE(RequestLines(bb.requests()).back().starts_with("GET /snippets/" + uuid + "?")) << RequestLines(bb.requests()).back();
  for (const auto& line : RequestLines(bb.requests())) {
    EXPECT_FALSE(has(line, "/users/bob/") || has(line, "/snippets/bob")) << line;
  }
}

TEST_F(HostileServer, ReleaseListWithoutALimitReturnsEveryRelease) {
  FakeGitea gt;
  useGitea(gt);
  gt.addToken("tok-alice", "alice");
  alwaysSet("KOV_TOKEN=tok-alice");
  gt.setPageSizes(10, 20);
  for (int i = 1; i <= 45; ++i) gt.addRelease("alice", "repo", {.tag = "v" + std::to_string(i)});
  auto r = kov({"release", "list", "--limit", "0", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out).size(), 45u);
  // Every page, at the largest size the server gives.
  EXPECT_EQ(gt.server().requestsTo("GET", "/api/v1/repos/alice/repo/releases").size(), 3u);
}

TEST_F(HostileServer, ReleaseListWithoutALimitReturnsEveryReleaseOnGitHub) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  for (int i = 1; i <= 45; ++i) gh.addRelease("o", "r", {.tag = "v" + std::to_string(i)});
  auto r = kov({"release", "list", "--limit", "0", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out).size(), 45u);
  EXPECT_EQ(gh.requests().back().param("per_page"), "100");
}

TEST_F(HostileServer, ReleaseListWithoutALimitReturnsEveryReleaseOnGitLab) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  for (int i = 1; i <= 45; ++i) gl.addRelease("group/proj", {.tag = "v" + std::to_string(i)});
  auto r = kov({"release", "list", "--limit", "0", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out).size(), 45u);
}

}  // namespace
}  // namespace kov::testing
