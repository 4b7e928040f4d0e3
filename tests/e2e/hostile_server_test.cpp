// The built kov against platforms that answer what no platform should: an
// answer without end, a small compressed answer that inflates to a
// gigabyte, listings whose pages never stop, records that are no records.
// kov ends each with an error that names the request, in little memory,
// and reports what is done as done: a comment answered with an empty 201,
// every release of a long listing, tens of thousands of pull requests, the
// SSH keys and snippets of the user Bitbucket names by UUID.
#include <algorithm>
#include <cctype>
#include <functional>

#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"
#include "support/gzip_bomb.hpp"
#include "support/sanitizers.hpp"
#include "url/url.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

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
  // The platform as the origin's, with a token for it in the environment.
  void connect(FakeGitHub& gh) {
    useGitHub(gh);
    gh.addToken("ghp_t", "octocat");
    alwaysSet("GH_TOKEN=ghp_t");
  }
  void connect(FakeGitLab& gl) {
    useGitLab(gl);
    gl.addToken("glpat-t", "root");
    alwaysSet("GITLAB_TOKEN=glpat-t");
  }
  void connect(FakeGitea& gt) {
    useGitea(gt);
    gt.addToken("tok-alice", "alice");
    alwaysSet("KOV_TOKEN=tok-alice");
  }
  void connect(FakeBitbucket& bb) {
    useBitbucket(bb);
    bb.addToken("bbtok", "bob");
    alwaysSet("BITBUCKET_TOKEN=bbtok");
  }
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
  connect(gh);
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
  connect(gh);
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
  connect(gh);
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

// Page `page` of a listing of n thousand pull requests a page (what a
// server that ignores the page size asked for may send, cheap to make and
// to read), each with the member that names it (`number` on GitHub, `id` on
// Bitbucket) and nothing more: the page's own, numbered on from the last.
std::string thousandsOfItems(int page, int n, const std::string& key) {
  std::string out = "[";
  for (int i = 1; i <= n * 1000; ++i) {
    out += (i > 1 ? ",{\"" : "{\"") + key + "\":" + std::to_string((page - 1) * n * 1000 + i) + "}";
  }
  return out + "]";
}

TEST_F(HostileServer, PagesThatNeverEndStopAtTheBoundWithAnError) {
  FakeBitbucket bb;
  connect(bb);
  const std::string path = "/2.0/repositories/bob/repo/pullrequests/";
  // Each page holds 10000 new items and names the next page, for ever: the
  // listing stops once it has read a million.
  bb.server().on("GET", path).handle([&](const RecordedRequest& req) {
    int page = req.param("page").empty() ? 1 : std::stoi(req.param("page"));
    return answer(R"({"values": )" + thousandsOfItems(page, 10, "id") + R"(, "next": ")" + bb.apiURL() +
                  "/repositories/bob/repo/pullrequests/?page=" + std::to_string(page + 1) + "\"}");
  });
  auto r = kov({"pr", "list", "--limit", "0"});
  expectFailure(r, "listing GET repositories/bob/repo/pullrequests/ stopped after 1000000 items");
  EXPECT_FALSE(has(r.err, "server")) << r.err;
  EXPECT_EQ(bb.server().requestsTo("GET", path).size(), 100u);
}

TEST_F(HostileServer, PagesThatNeverEndStopAtTheBoundOnGitHub) {
  FakeGitHub gh;
  connect(gh);
  gh.server().on("GET", "/api/v3/repos/o/r/pulls").handle([&](const RecordedRequest& req) {
    int page = req.param("page").empty() ? 1 : std::stoi(req.param("page"));
    Reply r = answer(thousandsOfItems(page, 10, "number"));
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
  connect(gh);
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
    connect(gt);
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
  connect(gh);
  expectNonRecordsFail(gh.server(), "/api/v3/repos/o/r/pulls/1", "/api/v3/repos/o/r/pulls", "GET repos/o/r/pulls/1",
                       "GET repos/o/r/pulls", bare);
  // A member of the wrong type fails as well.
  gh.server().on("GET", "/api/v3/repos/o/r/pulls/1").reply(200, R"({"number": "1", "title": "T"})");
  expectFailure(kov({"pr", "view", "1"}),
                "decoding the answer of GET repos/o/r/pulls/1: member \"number\" is a string, not a number");
}

TEST_F(NonRecords, FailOnGitLab) {
  FakeGitLab gl;
  connect(gl);
  expectNonRecordsFail(gl.server(), "/api/v4/projects/group%2Fproj/merge_requests/1",
                       "/api/v4/projects/group%2Fproj/merge_requests", "GET projects/group%2Fproj/merge_requests/1",
                       "GET projects/group%2Fproj/merge_requests", bare);
}

TEST_F(NonRecords, FailOnGitea) {
  FakeGitea gt;
  connect(gt);
  expectNonRecordsFail(gt.server(), "/api/v1/repos/alice/repo/pulls/1", "/api/v1/repos/alice/repo/pulls",
                       "GET repos/alice/repo/pulls/1", "GET repos/alice/repo/pulls", bare);
}

TEST_F(NonRecords, FailOnBitbucket) {
  FakeBitbucket bb;
  connect(bb);
  expectNonRecordsFail(bb.server(), "/2.0/repositories/bob/repo/pullrequests/1",
                       "/2.0/repositories/bob/repo/pullrequests/", "GET repositories/bob/repo/pullrequests/1",
                       "GET repositories/bob/repo/pullrequests/",
                       [](const std::string& items) { return R"({"values": )" + items + "}"; });
}

TEST_F(HostileServer, ABitbucketCommentAnsweredWithAnEmpty201IsDone) {
  FakeBitbucket bb;
  connect(bb);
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
  connect(bb);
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
  connect(gt);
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
  connect(gh);
  for (int i = 1; i <= 45; ++i) gh.addRelease("o", "r", {.tag = "v" + std::to_string(i)});
  auto r = kov({"release", "list", "--limit", "0", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out).size(), 45u);
  EXPECT_EQ(gh.requests().back().param("per_page"), "100");
}

TEST_F(HostileServer, ReleaseListWithoutALimitReturnsEveryReleaseOnGitLab) {
  FakeGitLab gl;
  connect(gl);
  for (int i = 1; i <= 45; ++i) gl.addRelease("group/proj", {.tag = "v" + std::to_string(i)});
  auto r = kov({"release", "list", "--limit", "0", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out).size(), 45u);
}

// Pull requests from..to, each with the member each platform names them
// by.
std::string pullRequests(int from, int to) {
  json out = json::array();
  for (int n = from; n <= to; ++n) {
    out.push_back({{"id", n}, {"number", n}, {"iid", n}, {"title", "PR " + std::to_string(n)}});
  }
  return out.dump();
}

// The numbers of a listing printed as JSON, in the order printed.
std::vector<std::int64_t> numbersOf(const std::string& out) {
  std::vector<std::int64_t> numbers;
  for (const auto& item : json::parse(out)) numbers.push_back(item["Number"].get<std::int64_t>());
  return numbers;
}

// Numbers 1 to n, each once, whatever the order.
void expectOneToN(std::vector<std::int64_t> numbers, std::int64_t n) {
  std::sort(numbers.begin(), numbers.end());
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) ASSERT_EQ(numbers[i], i + 1);
}

// A platform tool's runs other than its probes and credential lookups.
Words toolRuns(const FakeTool& tool) {
  Words out;
  for (const auto& c : tool.calls()) {
    const std::string first = c.args.empty() ? "" : c.args[0];
    if (first != "--version" && first != "auth" && first != "logins" && first != "config") {
      out.push_back(core::Join(c.args, " "));
    }
  }
  return out;
}

// `-l 0` lists every item on every platform: seven hundred merge requests
// and issues on GitLab, seven hundred pull requests and issues on a Gitea
// or a Forgejo, in pages of the largest size each server gives. With glab
// or tea installed the listing goes to the API all the same: one run of
// the tool gives one page at most.
TEST_F(HostileServer, SevenHundredMergeRequestsAndIssuesAreListedWholeOnGitLab) {
  FakeGitLab gl;
  connect(gl);
  for (int i = 1; i <= 700; ++i) {
    gl.addMergeRequest("group/proj", {.title = "MR " + std::to_string(i), .source = "b" + std::to_string(i)});
    gl.addIssue("group/proj", {.title = "Issue " + std::to_string(i)});
  }
  auto listWhole = [&](const std::string& command, const std::string& path) {
    SCOPED_TRACE(command);
    const auto before = gl.server().requestsTo("GET", path).size();
    auto r = kov({command, "list", "-l", "0", "-o", "json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectOneToN(numbersOf(r.out), 700);
    auto pages = gl.server().requestsTo("GET", path);
    ASSERT_EQ(pages.size() - before, 7u);
    EXPECT_EQ(pages.back().param("page"), "7");
    EXPECT_EQ(pages.back().param("per_page"), "100");
  };
  listWhole("pr", "/api/v4/projects/group/proj/merge_requests");
  listWhole("issue", "/api/v4/projects/group/proj/issues");

  FakeTool glab(env, "glab");
  glab.on({"--version"}, "glab version 1.36.0 (2024-01-10)\n").on({"mr", "list"}, "[]");
  listWhole("pr", "/api/v4/projects/group/proj/merge_requests");
  listWhole("issue", "/api/v4/projects/group/proj/issues");
  EXPECT_TRUE(toolRuns(glab).empty()) << core::Join(toolRuns(glab), "\n");
  // A listing glab gives whole is glab's.
  ASSERT_EQ(kov({"pr", "list", "-l", "5"}).exitCode, 0);
  EXPECT_EQ(toolRuns(glab).size(), 1u);
}

class WholeGiteaListing : public HostileServer {
 protected:
  void expectListedWhole(FakeGitea::Kind kind) {
    FakeGitea gt(kind);
    connect(gt);
    gt.addGeneratedPulls("alice", "repo", 700);
    for (int i = 1; i <= 700; ++i) gt.addIssue("alice", "repo", {.title = "Issue " + std::to_string(i)});
    auto listWhole = [&](const std::string& command, const std::string& path, std::int64_t first) {
      SCOPED_TRACE(command);
      const auto before = gt.server().requestsTo("GET", path).size();
      auto r = kov({command, "list", "-l", "0", "-o", "json"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      auto numbers = numbersOf(r.out);
      for (auto& n : numbers) n -= first - 1;
      expectOneToN(numbers, 700);
      auto pages = gt.server().requestsTo("GET", path);
      ASSERT_EQ(pages.size() - before, 14u);
      EXPECT_EQ(pages.back().param("page"), "14");
      EXPECT_EQ(pages.back().param("limit"), "50");
    };
    // The issues take the numbers after the pull requests'.
    auto listBoth = [&] {
      listWhole("pr", "/api/v1/repos/alice/repo/pulls", 1);
      listWhole("issue", "/api/v1/repos/alice/repo/issues", 701);
    };
    listBoth();

    FakeTool tea(env, "tea");
    tea.on({"--version"}, "tea version 0.9.2\n")
        .on({"logins", "list"}, "- name: work\n  url: http://" + host() + "\n  token: tok-alice\n")
        .on({"pulls"}, "[]");
    listBoth();
    EXPECT_TRUE(toolRuns(tea).empty()) << core::Join(toolRuns(tea), "\n");
    // A listing tea gives whole is tea's.
    ASSERT_EQ(kov({"pr", "list", "-l", "5"}).exitCode, 0);
    EXPECT_EQ(toolRuns(tea).size(), 1u);
  }
};

TEST_F(WholeGiteaListing, SevenHundredPullRequestsAndIssuesOnGitea) { expectListedWhole(FakeGitea::Kind::Gitea); }

TEST_F(WholeGiteaListing, SevenHundredPullRequestsAndIssuesOnForgejo) {
  expectListedWhole(FakeGitea::Kind::Forgejo);
}

// The other listings that take --limit read every page without one too:
// more items than the server's largest page, read whole.
class ListingsWithoutALimit : public HostileServer {
 protected:
  // Runs each command with `-l 0 -o json` and expects at least n items.
  void expectEachReadWhole(const std::vector<Words>& commands, std::size_t n) {
    for (Words args : commands) {
      SCOPED_TRACE(core::Join(args, " "));
      args.insert(args.end(), {"-l", "0", "-o", "json"});
      auto r = kov(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_GE(json::parse(r.out).size(), n) << r.out.substr(0, 300);
    }
  }
};

TEST_F(ListingsWithoutALimit, AreReadWholeOnGitLab) {
  FakeGitLab gl;
  connect(gl);
  for (int i = 1; i <= 120; ++i) {
    gl.addPipeline("group/proj", "main", "success");
    gl.addProject("root/p" + std::to_string(i));
  }
  expectEachReadWhole({{"ci", "list"}, {"repo", "list"}}, 120);
}

TEST_F(ListingsWithoutALimit, AreReadWholeOnGitea) {
  FakeGitea gt;
  connect(gt);
  for (int i = 1; i <= 60; ++i) {
    gt.addRun("alice", "repo", {});
    gt.addRepo("alice", "r" + std::to_string(i));
    gt.addPushMirror("alice", "repo", {.remoteName = "m" + std::to_string(i),
                                       .remoteAddress = "https://example.com/m" + std::to_string(i) + ".git"});
  }
  expectEachReadWhole({{"ci", "list"}, {"repo", "list"}, {"repo", "mirror", "list"}}, 60);
}

TEST_F(ListingsWithoutALimit, AreReadWholeOnGitHub) {
  FakeGitHub gh;
  connect(gh);
  for (int i = 1; i <= 145; ++i) gh.addRun("o", "r", {});
  expectEachReadWhole({{"ci", "list"}}, 145);
}

// A server that names a next page for ever but answers each with the
// items of the first is left at its second page, with the error that says
// how many items were read; a listing whose pages overlap (items moved
// between requests) but each bring new ones is read whole.
enum class Paging { Link, NextPageHeader, JSONNext };

struct RepeatCase {
  std::string platform;
  std::string path;     // of the pull requests' listing, as stubbed and as next links name it
  std::string counted;  // the same as requests record it (decoded)
  std::string what;     // the listing as errors name it
  Paging paging;
};

const RepeatCase kRepeatCases[] = {
    {"GitHub", "/api/v3/repos/o/r/pulls", "/api/v3/repos/o/r/pulls", "repos/o/r/pulls", Paging::Link},
    {"GitLab", "/api/v4/projects/group%2Fproj/merge_requests", "/api/v4/projects/group/proj/merge_requests",
     "projects/group%2Fproj/merge_requests", Paging::NextPageHeader},
    {"Gitea", "/api/v1/repos/alice/repo/pulls", "/api/v1/repos/alice/repo/pulls", "repos/alice/repo/pulls",
     Paging::Link},
    {"Bitbucket", "/2.0/repositories/bob/repo/pullrequests/", "/2.0/repositories/bob/repo/pullrequests/",
     "repositories/bob/repo/pullrequests/", Paging::JSONNext},
};

class RepeatingServer : public HostileServer, public ::testing::WithParamInterface<RepeatCase> {
 protected:
  void SetUp() override {
    const std::string& platform = GetParam().platform;
    if (platform == "GitHub") connect(gh);
    if (platform == "GitLab") connect(gl);
    if (platform == "Gitea") connect(gt);
    if (platform == "Bitbucket") connect(bb);
  }
  FakeServer& server() {
    const std::string& platform = GetParam().platform;
    if (platform == "GitHub") return gh.server();
    if (platform == "GitLab") return gl.server();
    if (platform == "Gitea") return gt.server();
    return bb.server();
  }
  // Serves the listing with pages that name the next one up to lastPage
  // (0: for ever): page p holds pageItems(p). Bitbucket's pages name it in
  // the body, the others in headers.
  void serve(const std::function<std::string(int)>& pageItems, int lastPage = 0) {
    FakeServer& srv = server();
    const RepeatCase c = GetParam();
    srv.on("GET", c.path).handle([=, &srv](const RecordedRequest& req) {
      int page = req.param("page").empty() ? 1 : std::stoi(req.param("page"));
      bool more = lastPage == 0 || page < lastPage;
      std::string nextURL = srv.url() + c.path + "?page=" + std::to_string(page + 1);
      if (c.paging == Paging::JSONNext) {
        return answer(R"({"values": )" + pageItems(page) + (more ? R"(, "next": ")" + nextURL + "\"" : "") + "}");
      }
      Reply r = answer(pageItems(page));
      if (more && c.paging == Paging::Link) r.headers = {{"Link", "<" + nextURL + ">; rel=\"next\""}};
      if (more && c.paging == Paging::NextPageHeader) r.headers = {{"X-Next-Page", std::to_string(page + 1)}};
      return r;
    });
  }
  std::size_t pagesRead() { return server().requestsTo("GET", GetParam().counted).size(); }

  FakeGitHub gh;
  FakeGitLab gl;
  FakeGitea gt;
  FakeBitbucket bb;
};

TEST_P(RepeatingServer, IsLeftAtItsFirstPageOfNothingNew) {
  serve([](int) { return pullRequests(1, 10); });
  for (const char* limit : {"0", "50"}) {
    SCOPED_TRACE(limit);
    const auto before = pagesRead();
    auto r = kov({"pr", "list", "-l", limit});
    expectFailure(r, "listing GET " + GetParam().what + " stopped after 20 items");
    EXPECT_EQ(pagesRead() - before, 2u);
  }
  // Ten pages of ten, each sharing five with the one before.
  serve([](int page) { return pullRequests(5 * page - 4, 5 * page + 5); }, 10);
  const auto before = pagesRead();
  auto r = kov({"pr", "list", "-l", "0", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto numbers = numbersOf(r.out);
  ASSERT_EQ(numbers.size(), 100u);
  EXPECT_EQ(numbers.back(), 55);
  EXPECT_EQ(pagesRead() - before, 10u);
}

INSTANTIATE_TEST_SUITE_P(Platforms, RepeatingServer, ::testing::ValuesIn(kRepeatCases),
                         [](const auto& info) { return info.param.platform; });

// A Link header longer than the HTTP library keeps fails with an error that
// says so and names the request; one that is large but within its limit is
// read as any other.
TEST_F(HostileServer, ALinkHeaderTooLargeIsSaidToBeSo) {
  FakeGitHub gh;
  connect(gh);
  const std::string base = gh.apiURL() + "/repos/o/r/pulls";
  // A next link, then links to pages that do not exist, up to `size` bytes.
  auto linkOf = [&](std::size_t size) {
    std::string link = "<" + base + "?page=2>; rel=\"next\"";
    for (int p = 3; link.size() < size; ++p) link += ", <" + base + "?page=" + std::to_string(p) + ">; rel=\"p\"";
    return link;
  };
  std::vector<std::pair<std::string, std::string>> firstPageHeaders;
  gh.server().on("GET", "/api/v3/repos/o/r/pulls").handle([&](const RecordedRequest& req) {
    if (req.param("page") == "2") return answer(pullRequests(3, 4));
    Reply r = answer(pullRequests(1, 2));
    r.headers = firstPageHeaders;
    return r;
  });
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  const Case tooLarge[] = {
      {"one header line of 200 KiB", {{"Link", linkOf(200 * 1024)}}},
      {"header lines of 1 MiB in all", std::vector<std::pair<std::string, std::string>>(
                                            12, {"X-Padding", std::string(90 * 1024, 'x')})},
  };
  for (const auto& c : tooLarge) {
    SCOPED_TRACE(c.name);
    firstPageHeaders = c.headers;
    auto r = kov({"pr", "list"});
    expectFailure(r, "Get \"" + base + "?per_page=30&state=open\": the answer's headers are too large");
    EXPECT_FALSE(has(r.err, "Out of memory")) << r.err;
  }
  // 60 KiB of links: the next page is read.
  firstPageHeaders = {{"Link", linkOf(60 * 1024)}};
  auto r = kov({"pr", "list", "-l", "0", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(numbersOf(r.out), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kov::testing
