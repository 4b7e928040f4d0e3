// The built kov reading the platforms' answers as their own clients read
// them: a character that is no valid UTF-8 (a stray byte, a lone surrogate
// escape) reads as U+FFFD and the rest of the answer is shown; a record
// without the member that names it (a pull request without its number)
// fails with the decoding error; a change the server accepted is reported
// done even when a member of its answer does not read, and is never sent
// twice; a server's error body is cut when it is large on the error line,
// and kept to one short line on the failure line.
#include <functional>

#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// How often part stands in text.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// U+FFFD as UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

class AnswerReading : public ForgeE2E {};

// --- characters ---

// A GitHub pull request listing with one title of each kind: hostile
// (a stray byte, a lone high and a lone low surrogate escape) and
// legitimate (accented letters, an emoji as a surrogate pair escape and as
// its own UTF-8 bytes).
TEST_F(AnswerReading, InvalidCharactersReadAsReplacementAndTheRestIsListed) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  struct Title {
    std::string raw;   // as the answer spells it, inside the quotes
    std::string read;  // what kov shows
  };
  const Title titles[] = {
      {"Fix \xFF byte", "Fix " + kReplacement + " byte"},
      {"High \\ud83d alone", "High " + kReplacement + " alone"},
      {"Low \\ude80 alone", "Low " + kReplacement + " alone"},
      {"High then letter \\ud83d\\u0041", "High then letter " + kReplacement + "A"},
      {"Caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC",
       "Caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"Rocket \\ud83d\\ude80 escaped", "Rocket \xF0\x9F\x9A\x80 escaped"},
      {"Rocket \xF0\x9F\x9A\x80 as bytes", "Rocket \xF0\x9F\x9A\x80 as bytes"},
  };
  std::string body = "[";
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    if (i) body += ",";
    body += R"({"id": )" + std::to_string(100 + i) + R"(, "number": )" + std::to_string(i + 1) + R"(, "title": ")" +
            titles[i].raw + R"(", "state": "open", "user": {"login": "octocat"}, "head": {"ref": "b)" +
            std::to_string(i) + R"("}, "base": {"ref": "main"}, "html_url": "https://github.com/o/r/pull/)" +
            std::to_string(i + 1) + R"("})";
  }
  body += "]";
  gh.server().on("GET", "/api/v3/repos/o/r/pulls").reply(200, body).times(2);

  auto table = kov({"pr", "list"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  for (const auto& t : titles) EXPECT_TRUE(has(table.out, t.read)) << t.read << "\n" << table.out;

  auto listed = kov({"pr", "list", "-o", "json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  auto j = json::parse(listed.out);
  ASSERT_EQ(j.size(), std::size(titles)) << listed.out;
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    EXPECT_EQ(j[i]["Title"], titles[i].read) << i;
    EXPECT_EQ(j[i]["Number"], i + 1);
  }
}

// --- records without the member that names them ---

// `pr view` of {} and `pr list` of [{}]: both
// fail with the decoding error naming the request and the member, and
// print no record.
class NamelessRecords : public AnswerReading {
 protected:
  void expectFailures(FakeServer& srv, const std::string& view, const std::string& list, const std::string& whatView,
                      const std::string& whatList, const std::string& key,
                      const std::function<std::string(const std::string&)>& listing = nullptr) {
    srv.on("GET", view).reply(200, "{}");
    auto shown = kov({"pr", "view", "1"});
    EXPECT_EQ(shown.exitCode, 1) << shown.out << shown.err;
    EXPECT_TRUE(has(shown.err, "decoding the answer of " + whatView + ": member \"" + key + "\" is missing"))
        << shown.err;
    EXPECT_EQ(shown.out, "");

    srv.on("GET", list).reply(200, listing ? listing("[{}]") : "[{}]");
    auto listed = kov({"pr", "list"});
    EXPECT_EQ(listed.exitCode, 1) << listed.out << listed.err;
    EXPECT_TRUE(has(listed.err, "decoding the answer of " + whatList + ": item 1: member \"" + key + "\" is missing"))
        << listed.err;
    EXPECT_FALSE(has(listed.out, "#0")) << listed.out;
  }
};

TEST_F(NamelessRecords, FailOnGitHub) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  expectFailures(gh.server(), "/api/v3/repos/o/r/pulls/1", "/api/v3/repos/o/r/pulls", "GET repos/o/r/pulls/1",
                 "GET repos/o/r/pulls", "number");
}

TEST_F(NamelessRecords, FailOnGitLab) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  expectFailures(gl.server(), "/api/v4/projects/group%2Fproj/merge_requests/1",
                 "/api/v4/projects/group%2Fproj/merge_requests", "GET projects/group%2Fproj/merge_requests/1",
                 "GET projects/group%2Fproj/merge_requests", "iid");
}

TEST_F(NamelessRecords, FailOnGitea) {
  FakeGitea gt;
  useGitea(gt);
  gt.addToken("tok-alice", "alice");
  alwaysSet("KOV_TOKEN=tok-alice");
  expectFailures(gt.server(), "/api/v1/repos/alice/repo/pulls/1", "/api/v1/repos/alice/repo/pulls",
                 "GET repos/alice/repo/pulls/1", "GET repos/alice/repo/pulls", "number");
}

TEST_F(NamelessRecords, FailOnBitbucket) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok");
  expectFailures(bb.server(), "/2.0/repositories/bob/repo/pullrequests/1", "/2.0/repositories/bob/repo/pullrequests/",
                 "GET repositories/bob/repo/pullrequests/1", "GET repositories/bob/repo/pullrequests/", "id",
                 [](const std::string& items) { return R"({"values": )" + items + "}"; });
}

// --- changes the server accepted ---

// Creations answered with one member of an odd type: created, the address
// shown (the number when the address is what does not read), a warning
// naming the member, and one request.
TEST_F(AnswerReading, AnAcceptedCreationWithAnOddMemberIsReportedCreated) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  const std::string mrs = "/api/v4/projects/group%2Fproj/merge_requests";
  const std::string releases = "/api/v4/projects/group%2Fproj/releases";
  struct Case {
    const char* name;
    std::string path, answer;
    Words args;
    std::string out, spinner, member;
  };
  const Case cases[] = {
      {"a merge request with a number for its title", mrs,
       R"({"id": 901, "iid": 5, "title": 42, "state": "opened", "source_branch": "feature", "target_branch": "main",
           "web_url": "https://gitlab.example.com/group/proj/-/merge_requests/5"})",
       {"pr", "create", "-t", "Add feature", "-H", "feature", "-B", "main"},
       "✓ Pull request created: https://gitlab.example.com/group/proj/-/merge_requests/5\n", "✓ Pull request created\n",
       R"(member "title" is a number, not a string)"},
      {"a merge request whose address does not read", mrs,
       R"({"id": 902, "iid": 6, "title": "Add more", "state": "opened", "web_url": {"href": "x"}})",
       {"pr", "create", "-t", "Add more", "-H", "more", "-B", "main"}, "✓ Pull request created: #6\n",
       "✓ Pull request created\n", R"(member "web_url" is an object, not a string)"},
      {"a release with a list for its name", releases,
       R"({"tag_name": "v1.0", "name": ["v1.0"], "description": "",
           "commit": {"id": "abc", "web_url": "https://gitlab.example.com/group/proj/-/commit/abc"}})",
       {"release", "create", "v1.0", "-t", "v1.0"},
       "✓ Release created: https://gitlab.example.com/group/proj/-/commit/abc\n", "✓ Release created\n",
       R"(member "name" is a list, not a string)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& stub = gl.server().on("POST", c.path).times(1).reply(201, c.answer);
    auto before = gl.requests().size();

    auto r = kov(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    auto err = plain(withoutLogLines(r.err));
    const std::string request = "POST " + c.path.substr(std::string("/api/v4/").size());
    EXPECT_TRUE(has(err, c.spinner + "Warning: the server accepted " + request +
                             ", but its answer could not be read whole: " + c.member + "\n"))
        << err;
    EXPECT_FALSE(has(r.err, "Failed")) << r.err;
    EXPECT_EQ(stub.calls(), 1);
    std::size_t posts = 0;
    auto all = gl.requests();
    for (auto i = before; i < all.size(); ++i) posts += all[i].method == "POST";
    EXPECT_EQ(posts, 1u);
  }
}

// --- error bodies ---

// A 500 whose body is ten megabytes of text, and one whose body is short:
// the short one whole, the long one cut on the error's own line; the
// spinner's failure line says why on one short line, and the log line
// keeps its words and leaves the body to the error's own line.
TEST_F(AnswerReading, AServerErrorBodyIsShownOnceAndCutWhenLarge) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  const std::string path = "/api/v4/projects/group%2Fproj/merge_requests";
  std::string big = "Upstream exploded: ";
  while (big.size() < (10u << 20)) big += "0123456789abcdef\n";
  big += " THE END";
  const std::string small = "Upstream exploded briefly";
  gl.server().on("POST", path).sequence({Reply{.status = 500, .body = big, .contentType = "text/plain"},
                                         Reply{.status = 500, .body = small, .contentType = "text/plain"}});
  const std::string request = "POST " + gl.apiURL() + "/projects/group%2Fproj/merge_requests: 500";

  auto r = kov({"pr", "create", "-t", "Add feature", "-H", "feature", "-B", "main"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(count(r.err, "Upstream exploded:"), 2u);
  EXPECT_FALSE(has(r.err, "THE END"));
  EXPECT_LT(r.err.size(), 16u << 10);
  auto text = errorText(r.err);
  EXPECT_TRUE(has(text, request + " failed to parse unknown error format: Upstream exploded: 0123456789abcdef\n"))
      << text.substr(0, 1000);
  EXPECT_TRUE(has(text, "… (")) << text.substr(text.size() - 300);
  EXPECT_TRUE(has(text, " more bytes not shown)\n")) << text.substr(text.size() - 300);
  // The failure line: the reason on one line, cut short.
  const std::string failed = "✗ Failed to create pull request: " + request +
                             " failed to parse unknown error format: Upstream exploded: 0123456789abcdef 0123456789abcdef";
  auto shown = plain(r.err);
  auto at = shown.find(failed);
  ASSERT_NE(at, std::string::npos) << shown.substr(0, 2000);
  std::string line = shown.substr(at, shown.find('\n', at) - at);
  EXPECT_TRUE(line.ends_with("…")) << line;
  EXPECT_LE(line.size(), 400u) << line;
  // The log line leaves the body to the error line.
  auto end = r.err.find("Command failed");
  ASSERT_NE(end, std::string::npos) << r.err.substr(0, 2000);
  auto start = r.err.rfind('\n', end);
  std::string logged = r.err.substr(start == std::string::npos ? 0 : start + 1, end - start);
  EXPECT_TRUE(has(logged, request)) << logged;
  EXPECT_FALSE(has(logged, "Upstream")) << logged;

  auto s = kov({"pr", "create", "-t", "Add feature", "-H", "feature", "-B", "main"});
  EXPECT_EQ(s.exitCode, 1);
  // Whole on the failure line and on the error line.
  EXPECT_EQ(count(s.err, small), 2u) << s.err;
  EXPECT_TRUE(has(plain(s.err), "✗ Failed to create pull request: " + request +
                                    " failed to parse unknown error format: " + small + "\n"))
      << s.err;
  EXPECT_TRUE(has(errorText(s.err), request + " failed to parse unknown error format: " + small + "\n")) << s.err;
  EXPECT_FALSE(has(s.err, "not shown")) << s.err;
}

}  // namespace
}  // namespace kov::testing
