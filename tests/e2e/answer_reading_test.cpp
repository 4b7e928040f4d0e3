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

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "forge_fixture.hpp"
#include "url/url.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// How often part stands in text.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Arrays nested `depth` deep, around `inside`.
std::string nested(std::size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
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

// Creations on each forge answered 201 with a body that is no object at
// all: JSON null, an empty list, a proxy's page. Each is reported created
// by its creation line alone, with the warning and where to find the new
// item, after exactly one request, and no field of a record is printed; a
// GET answered the same way still fails.
class AcceptedWithoutARecord : public AnswerReading {
 protected:
  struct Creation {
    Words args;
    std::string path;  // as the server sees it
    std::string line;  // the result line, all of standard output
    std::string hint;
  };

  // path: as the server sees it; prefix: the API's part of it, which the
  // requests in messages leave out.
  void expectCreated(FakeServer& srv, const std::string& prefix, const std::vector<Creation>& creations) {
    for (const auto& answer : answers()) {
      for (const auto& c : creations) {
        SCOPED_TRACE(core::Join(c.args, " ") + " answered " + answer.body.substr(0, 20));
        auto& stub = srv.on("POST", c.path).times(1).reply(201, answer.body).contentType(answer.type);
        const auto before = srv.requests().size();

        auto r = kov(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.line);
        auto err = plain(withoutLogLines(r.err));
        const std::string request = "POST " + c.path.substr(prefix.size());
        EXPECT_TRUE(has(err, "Warning: the server accepted " + request + ", but its answer could not be read whole: " +
                                 answer.fault))
            << err;
        EXPECT_TRUE(has(err, c.hint + "\n")) << err;
        // The hint follows the warning that says why it is needed.
        EXPECT_LT(err.find("Warning: "), err.find(c.hint)) << err;
        EXPECT_FALSE(has(err, "Failed")) << err;
        EXPECT_FALSE(has(err, "attempting recovery")) << err;
        EXPECT_EQ(stub.calls(), 1);
        std::size_t posts = 0;
        auto all = srv.requests();
        for (auto i = before; i < all.size(); ++i) posts += all[i].method == "POST";
        EXPECT_EQ(posts, 1u);
      }
    }
  }

  // The same answers to a read fail it.
  void expectReadFails(FakeServer& srv, const std::string& prefix, const std::string& view) {
    for (const auto& answer : answers()) {
      SCOPED_TRACE(answer.body.substr(0, 20));
      srv.on("GET", view).reply(200, answer.body).contentType(answer.type);
      auto r = kov({"pr", "view", "1"});
      EXPECT_EQ(r.exitCode, 1) << r.out;
      EXPECT_TRUE(has(errorText(r.err), "decoding the answer of GET " + view.substr(prefix.size()) + ": " + answer.fault))
          << r.err;
      EXPECT_FALSE(has(r.err, "Warning:")) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }

  // Gitea and Forgejo: one adapter, one table.
  void onGitea(FakeGitea::Kind kind) {
    FakeGitea gt(kind);
    useGitea(gt);
    gt.addToken("tok-alice", "alice");
    alwaysSet("KOV_TOKEN=tok-alice");
    const std::string api = "/api/v1/";
    const std::string repo = api + "repos/alice/repo/";
    expectCreated(gt.server(), api,
                  {{{"pr", "create", "-t", "Add feature", "-H", "feature", "-B", "main"}, repo + "pulls",
                    "✓ Pull request created\n", "Run 'kov pr list' to find the new pull request"},
                   {{"issue", "create", "-t", "Crash"}, repo + "issues", "✓ Issue created\n",
                    "Run 'kov issue list' to find the new issue"},
                   {{"release", "create", "v1.0", "-t", "v1.0"}, repo + "releases", "✓ Release created\n",
                    "Run 'kov release list' to find the new release"},
                   {{"repo", "create", "fresh"}, api + "user/repos", "✓ Repository created\n",
                    "Run 'kov repo list' to find the new repository"},
                   {{"label", "create", "--name", "ui", "--color", "00ff00"}, repo + "labels", "✓ Label created\n",
                    "Run 'kov label list' to find the new label"},
                   {{"ssh-key", "add", "-t", "laptop", "-k", "ssh-ed25519 AAAAC3Nz"}, api + "user/keys",
                    "✓ SSH key created\n", "Run 'kov ssh-key list' to find the new SSH key"}});
    expectReadFails(gt.server(), api, repo + "pulls/1");
  }

 private:
  struct Answer {
    std::string body, type, fault;  // fault: how the warning begins
  };
  static std::vector<Answer> answers() {
    return {{"null", "application/json", "not an object\n"},
            {"[]", "application/json", "not an object\n"},
            {"<html><body><h1>201 Created</h1>The proxy took your request.</body></html>", "text/html",
             "[json.exception.parse_error.101] parse error at line 1, column 1"}};
  }
};

TEST_F(AcceptedWithoutARecord, OnGitHub) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  const std::string api = "/api/v3/";
  expectCreated(gh.server(), api,
                {{{"pr", "create", "-t", "Add feature", "-H", "feature", "-B", "main"}, api + "repos/o/r/pulls",
                  "✓ Pull request created\n", "Run 'kov pr list' to find the new pull request"},
                 {{"issue", "create", "-t", "Crash"}, api + "repos/o/r/issues", "✓ Issue created\n",
                  "Run 'kov issue list' to find the new issue"},
                 {{"release", "create", "v1.0", "-t", "v1.0"}, api + "repos/o/r/releases", "✓ Release created\n",
                  "Run 'kov release list' to find the new release"},
                 {{"repo", "create", "fresh"}, api + "user/repos", "✓ Repository created\n",
                  "Run 'kov repo list' to find the new repository"},
                 {{"label", "create", "--name", "ui", "--color", "00ff00"}, api + "repos/o/r/labels",
                  "✓ Label created\n", "Run 'kov label list' to find the new label"},
                 {{"gist", "create", "-f", "a.txt", "-c", "hello"}, api + "gists", "✓ Gist created\n",
                  "Run 'kov gist list' to find the new gist"},
                 {{"ssh-key", "add", "-t", "laptop", "-k", "ssh-ed25519 AAAAC3Nz"}, api + "user/keys",
                  "✓ SSH key created\n", "Run 'kov ssh-key list' to find the new SSH key"}});
  expectReadFails(gh.server(), api, api + "repos/o/r/pulls/1");
}

TEST_F(AcceptedWithoutARecord, OnGitLab) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  const std::string api = "/api/v4/";
  const std::string project = api + "projects/group%2Fproj/";
  expectCreated(gl.server(), api,
                {{{"pr", "create", "-t", "Add feature", "-H", "feature", "-B", "main"}, project + "merge_requests",
                  "✓ Pull request created\n", "Run 'kov pr list' to find the new pull request"},
                 {{"issue", "create", "-t", "Crash"}, project + "issues", "✓ Issue created\n",
                  "Run 'kov issue list' to find the new issue"},
                 {{"release", "create", "v1.0", "-t", "v1.0"}, project + "releases", "✓ Release created\n",
                  "Run 'kov release list' to find the new release"},
                 {{"repo", "create", "fresh"}, api + "projects", "✓ Repository created\n",
                  "Run 'kov repo list' to find the new repository"},
                 {{"label", "create", "--name", "ui", "--color", "00ff00"}, project + "labels", "✓ Label created\n",
                  "Run 'kov label list' to find the new label"},
                 {{"gist", "create", "-f", "a.txt", "-c", "hello"}, api + "snippets", "✓ Gist created\n",
                  "Run 'kov gist list' to find the new gist"},
                 {{"ssh-key", "add", "-t", "laptop", "-k", "ssh-ed25519 AAAAC3Nz"}, api + "user/keys",
                  "✓ SSH key created\n", "Run 'kov ssh-key list' to find the new SSH key"}});
  expectReadFails(gl.server(), api, project + "merge_requests/1");
}

TEST_F(AcceptedWithoutARecord, OnGitea) { onGitea(FakeGitea::Kind::Gitea); }

TEST_F(AcceptedWithoutARecord, OnForgejo) { onGitea(FakeGitea::Kind::Forgejo); }

TEST_F(AcceptedWithoutARecord, OnBitbucket) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok");
  const std::string api = "/2.0/";
  const std::string repo = api + "repositories/bob/repo/";
  // The user's resources are named by the user's UUID, escaped.
  const std::string user = url::PathEscape(bb.uuidOf("bob"));
  expectCreated(bb.server(), api,
                {{{"pr", "create", "-t", "Add feature", "-H", "feature", "-B", "main"}, repo + "pullrequests/",
                  "✓ Pull request created\n", "Run 'kov pr list' to find the new pull request"},
                 {{"issue", "create", "-t", "Crash"}, repo + "issues", "✓ Issue created\n",
                  "Run 'kov issue list' to find the new issue"},
                 {{"repo", "create", "fresh"}, api + "repositories/bob/fresh", "✓ Repository created\n",
                  "Run 'kov repo list' to find the new repository"},
                 {{"ssh-key", "add", "-t", "laptop", "-k", "ssh-ed25519 AAAAC3Nz"},
                  api + "users/" + user + "/ssh-keys", "✓ SSH key created\n",
                  "Run 'kov ssh-key list' to find the new SSH key"},
                 {{"gist", "create", "-f", "a.txt", "-c", "hello"},
                  api + "snippets/" + user, "✓ Gist created\n",
                  "Run 'kov gist list' to find the new gist"}});
  expectReadFails(bb.server(), api, repo + "pullrequests/1");
}

// An SSH key added on GitHub and on Bitbucket. Answered null: the creation
// line (in JSON the success notice), the warning and where to find the key,
// and no field at all: no ID (on Bitbucket none made up from a missing
// UUID), no empty key. Answered with its record: the record, as it always
// was, in a table and in JSON.
class AddedSSHKeys : public AnswerReading {
 protected:
  // keys: the path keys are added at; api: the API's part of it; record:
  // the platform's answer to a key added; id: the ID it gives (0: one
  // made from a UUID).
  void expectShown(FakeServer& srv, const std::string& keys, const std::string& api, const std::string& record,
                   std::int64_t id) {
    const Words add = {"ssh-key", "add", "-t", "laptop", "-k", "ssh-ed25519 AAAAC3Nz"};
    Words addJSON = add;
    addJSON.insert(addJSON.end(), {"-o", "json"});
    const std::string warning = "Warning: the server accepted POST " + keys.substr(api.size()) +
                                ", but its answer could not be read whole: not an object\n";
    const std::string hint = "Run 'kov ssh-key list' to find the new SSH key\n";

    auto& stub = srv.on("POST", keys).times(2).reply(201, "null");
    auto table = kov(add);
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out, "✓ SSH key created\n");
    EXPECT_TRUE(has(plain(withoutLogLines(table.err)), warning + hint)) << table.err;
    auto asJSON = kov(addJSON);
    ASSERT_EQ(asJSON.exitCode, 0) << asJSON.err;
    EXPECT_EQ(json::parse(asJSON.out), json({{"message", "SSH key created"}, {"status", "success"}})) << asJSON.out;
    EXPECT_TRUE(has(plain(withoutLogLines(asJSON.err)), warning + hint)) << asJSON.err;
    for (const auto* shown : {&table, &asJSON}) {
      for (const char* field : {"ID", "Key:", "SSH Key", "0001", "3750763034362895579"}) {
        EXPECT_FALSE(has(shown->out + withoutLogLines(shown->err), field)) << field << "\n" << shown->out << shown->err;
      }
    }
    EXPECT_EQ(stub.calls(), 2);

    // The neighbour: the record, shown whole.
    srv.on("POST", keys).times(2).reply(201, record);
    auto recorded = kov(add);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    auto recordedJSON = kov(addJSON);
    ASSERT_EQ(recordedJSON.exitCode, 0) << recordedJSON.err;
    auto k = json::parse(recordedJSON.out);
    EXPECT_EQ(k["Title"], "laptop");
    EXPECT_EQ(k["Key"], "ssh-ed25519 AAAAC3Nz");
    if (id) {
      EXPECT_EQ(k["ID"], id);
    }
    EXPECT_NE(k["ID"], 0);
    EXPECT_EQ(recorded.out, "SSH Key: laptop\n  ID:    " + std::to_string(k["ID"].get<std::int64_t>()) +
                                "\n  Key:   ssh-ed25519 AAAAC3Nz\n");
    for (const auto* shown : {&recorded, &recordedJSON}) {
      EXPECT_FALSE(has(shown->err, "Warning:")) << shown->err;
      EXPECT_FALSE(has(shown->err, hint)) << shown->err;
    }
  }
};

TEST_F(AddedSSHKeys, OnGitHub) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  expectShown(gh.server(), "/api/v3/user/keys", "/api/v3/",
              R"({"id": 42, "key": "ssh-ed25519 AAAAC3Nz", "title": "laptop", "url": "https://api.github.com/user/keys/42",
                  "created_at": "2024-05-01T10:00:00Z", "verified": true, "read_only": false})",
              42);
}

TEST_F(AddedSSHKeys, OnBitbucket) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok");
  expectShown(bb.server(), "/2.0/users/" + url::PathEscape(bb.uuidOf("bob")) + "/ssh-keys", "/2.0/",
              R"({"type": "ssh_key", "uuid": "{b6f1c2d3-0000-4000-8000-000000000042}", "label": "laptop",
                  "key": "ssh-ed25519 AAAAC3Nz", "comment": "", "created_on": "2024-05-01T10:00:00Z"})",
              0);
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

// A reason whose one character carries 3,000 combining marks, and one of
// wide characters: the failure line is cut short in bytes and in columns
// alike (the error's own line keeps its cut of the body).
TEST_F(AnswerReading, AFailureLineIsShortWhateverItsCharactersHold) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  const std::string path = "/api/v4/projects/group%2Fproj/merge_requests";
  const std::string request = "POST " + gl.apiURL() + "/projects/group%2Fproj/merge_requests: 500";
  const std::string failed = "✗ Failed to create pull request: " + request + " failed to parse unknown error format: ";
  std::string marks = "x", wide;
  for (int i = 0; i < 3000; ++i) marks += "\u0301";
  for (int i = 0; i < 200; ++i) wide += "上游";
  struct Case {
    const char* name;
    std::string reason, head;  // what the line shows of the reason before "…"
  } cases[] = {
      {"combining marks", "Upstream exploded: " + marks + " and more", "Upstream exploded: "},
      // Two columns each, as many as the columns after the ASCII words.
      {"wide characters", wide, wide.substr(0, 3 * ((300 - (failed.size() - std::string("✗ ").size())) / 2))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gl.server().on("POST", path).sequence({Reply{.status = 500, .body = c.reason, .contentType = "text/plain"}});
    auto r = kov({"pr", "create", "-t", "Add feature", "-H", "feature", "-B", "main"});
    EXPECT_EQ(r.exitCode, 1);
    auto shown = plain(r.err);
    auto at = shown.find(failed);
    ASSERT_NE(at, std::string::npos) << shown.substr(0, 2000);
    std::string line = shown.substr(at, shown.find('\n', at) - at);
    EXPECT_TRUE(line.starts_with(failed + c.head)) << line;
    EXPECT_TRUE(line.ends_with("…")) << line;
    EXPECT_LE(line.size(), 1300u);
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size();) {
      auto g = core::NextGrapheme(line, i);
      columns += static_cast<std::size_t>(g.width);
      i += g.size;
    }
    EXPECT_LE(columns, 2u + 300u + 1u) << line;  // the mark and a blank, the reason, "…"
  }
}

// An error body nested 20,000 deep (40 KB) on each forge: the request fails
// with the platform's error, exit status 1, its text cut to a few
// kilobytes; nothing crashes. On GitLab, whose error texts render the body,
// it is the cut text of a body that does not parse; one nested as deep as
// kov reads (core::MaxJSONDepth) is rendered.
class DeepErrorBodies : public AnswerReading {
 protected:
  // A listing answered with an error body nested `depth` deep fails so.
  void expectCut(const RunResult& r, const std::string& part) {
    EXPECT_EQ(r.exitCode, 1) << r.err.substr(0, 2000);
    EXPECT_EQ(r.out, "");
    EXPECT_LT(r.err.size(), 16u << 10);
    auto text = errorText(r.err);
    EXPECT_TRUE(has(text, part)) << text.substr(0, 2000);
  }
  // The other forges read no more of such a body than its status.
  void expectFailed(FakeServer& srv, const std::string& list) {
    srv.on("GET", list).reply(422, nested(20000));
    expectCut(kov({"pr", "list"}), ": 422");
  }
};

TEST_F(DeepErrorBodies, FailWithTheCutErrorOnGitLab) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  const std::string list = "/api/v4/projects/group%2Fproj/merge_requests";
  gl.server().on("GET", list).sequence(
      {Reply{.status = 422, .body = nested(20000)}, Reply{.status = 422, .body = nested(core::MaxJSONDepth)}});
  auto deep = kov({"pr", "list"});
  expectCut(deep, ": 422 failed to parse unknown error format: [[[[");
  EXPECT_TRUE(has(deep.err, "… (35942 more bytes not shown)\n")) << deep.err.substr(0, 2000);
  // As deep as kov reads: rendered whole.
  auto limit = kov({"pr", "list"});
  expectCut(limit, ": 422 " + nested(core::MaxJSONDepth) + "\n");
  // A validation error is rendered whole, as it was.
  gl.server().on("GET", list).reply(422, R"({"message": {"title": ["is too long", "has 401 characters"]}})");
  auto small = kov({"pr", "list"});
  expectCut(small, ": 422 {message: {title: [is too long, has 401 characters]}}\n");
  EXPECT_FALSE(has(small.err, "not shown")) << small.err;
}

TEST_F(DeepErrorBodies, FailOnGitHub) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  expectFailed(gh.server(), "/api/v3/repos/o/r/pulls");
}

TEST_F(DeepErrorBodies, FailOnGitea) {
  FakeGitea gt;
  useGitea(gt);
  gt.addToken("tok-alice", "alice");
  alwaysSet("KOV_TOKEN=tok-alice");
  expectFailed(gt.server(), "/api/v1/repos/alice/repo/pulls");
}

TEST_F(DeepErrorBodies, FailOnBitbucket) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addToken("bbtok", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok");
  expectFailed(bb.server(), "/2.0/repositories/bob/repo/pullrequests/");
}

// Successful answers nested 20,000 deep: a read fails with the decoding
// error, a creation the server accepted is reported created with the
// warning; one nested within what the platforms' clients read is read as
// any answer is (a member of the wrong type fails the read).
TEST_F(AnswerReading, ASuccessfulAnswerNestedDeepDoesNotCrash) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_t", "octocat");
  alwaysSet("GH_TOKEN=ghp_t");
  const std::string tooDeep = "nested more than " + std::to_string(core::MaxJSONDepth) + " levels deep";
  auto pull = [](const std::string& body) {
    return R"({"id": 1, "number": 1, "title": "Deep", "state": "open", "user": {"login": "octocat"},
               "head": {"ref": "b"}, "base": {"ref": "main"}, "body": )" +
           body + "}";
  };

  gh.server().on("GET", "/api/v3/repos/o/r/pulls").reply(200, nested(20000));
  auto list = kov({"pr", "list"});
  EXPECT_EQ(list.exitCode, 1) << list.err.substr(0, 2000);
  EXPECT_TRUE(has(errorText(list.err), "decoding the answer of GET repos/o/r/pulls: " + tooDeep)) << list.err;

  gh.server().on("GET", "/api/v3/repos/o/r/pulls/1").sequence({Reply{.body = pull(nested(20000, "\"x\""))},
                                                               Reply{.body = pull(nested(core::MaxJSONDepth - 1, "\"x\""))}});
  auto view = kov({"pr", "view", "1"});
  EXPECT_EQ(view.exitCode, 1) << view.err.substr(0, 2000);
  EXPECT_TRUE(has(errorText(view.err), "decoding the answer of GET repos/o/r/pulls/1: " + tooDeep)) << view.err;
  auto within = kov({"pr", "view", "1"});
  EXPECT_EQ(within.exitCode, 1) << within.err.substr(0, 2000);
  EXPECT_TRUE(has(errorText(within.err), R"(decoding the answer of GET repos/o/r/pulls/1: member "body" is a list)"))
      << within.err.substr(0, 2000);

  gh.server().on("POST", "/api/v3/repos/o/r/pulls").times(1).reply(201, pull(nested(20000)));
  auto made = kov({"pr", "create", "-t", "Deep", "-H", "feature", "-B", "main"});
  ASSERT_EQ(made.exitCode, 0) << made.err.substr(0, 2000);
  EXPECT_EQ(made.out, "✓ Pull request created\n");
  EXPECT_TRUE(has(plain(made.err), "Warning: the server accepted POST repos/o/r/pulls, but its answer could not be "
                                   "read whole: " + tooDeep + "\n"))
      << made.err.substr(0, 2000);
}

// Deep answers on a small call stack (ulimit -s): GitLab error bodies
// nested 9,000 deep, of lists and of objects, under 1 MiB, and a listing
// item nested 10,000 deep under 2 MiB fail with their errors, never a
// signal; as deep as kov reads, an error is rendered and a listing item
// read. The neighbours on the same stack, an ordinary nested error and an
// ordinary listing, read as ever.
TEST_F(AnswerReading, DeepAnswersOnASmallStackAreReadOrRefused) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  const std::string list = "/api/v4/projects/group%2Fproj/merge_requests";
  auto objects = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"message": )";
    return text + "1" + std::string(depth, '}');
  };
  auto listing = [](const std::string& extra) {
    return R"([{"id": 901, "iid": 5, "title": "Deep one", "state": "opened", "source_branch": "feature",
                "target_branch": "main", "author": {"username": "root"},
                "web_url": "https://gitlab.example.com/group/proj/-/merge_requests/5", "extra": )" +
           extra + "}]";
  };
  // How such an error begins once rendered (the rest is cut).
  std::string rendered;
  for (int i = 0; i < 20; ++i) rendered += "{message: ";
  const std::string tooDeep = "nested more than " + std::to_string(core::MaxJSONDepth) + " levels deep";
  struct Case {
    const char* name;
    std::size_t stackKiB;
    int status;
    std::string body;
    std::string shown;  // in the error text; empty: listed
  };
  const Case cases[] = {
      {"an error of lists 9,000 deep", 1024, 422, nested(9000), ": 422 failed to parse unknown error format: [[[["},
      {"an error of objects 9,000 deep", 1024, 422, objects(9000),
       R"(: 422 failed to parse unknown error format: {"message": {"message": )"},
      {"a listing item 10,000 deep", 2048, 200, listing(nested(10000)),
       "decoding the answer of GET projects/group%2Fproj/merge_requests: " + tooDeep},
      {"a listing item of objects 10,000 deep", 2048, 200, listing(objects(10000)),
       "decoding the answer of GET projects/group%2Fproj/merge_requests: " + tooDeep},
      {"an error of lists as deep as kov reads", 1024, 422, nested(core::MaxJSONDepth),
       ": 422 " + nested(core::MaxJSONDepth) + "\n"},
      {"an error of objects as deep as kov reads", 1024, 422, objects(core::MaxJSONDepth), ": 422 " + rendered},
      {"a listing item as deep as kov reads", 1024, 200, listing(nested(core::MaxJSONDepth - 2)), ""},
      // The neighbours.
      {"an ordinary nested error", 1024, 422, R"({"message": {"title": ["is too long", "has 401 characters"]}})",
       ": 422 {message: {title: [is too long, has 401 characters]}}\n"},
      {"an ordinary listing", 1024, 200, listing("null"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gl.server().on("GET", list).reply(c.status, c.body).times(1);
    auto r = kovOnStack(c.stackKiB, {"pr", "list"});
    ASSERT_FALSE(r.timedOut);
    if (c.shown.empty()) {
      ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
      EXPECT_TRUE(has(r.out, "Deep one")) << r.out;
      continue;
    }
    ASSERT_EQ(r.exitCode, 1) << "killed by a signal, or not the error: " << r.err.substr(0, 2000);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(errorText(r.err), c.shown)) << r.err.substr(0, 2000);
  }
}

// --- GitLab releases shown to a guest ---

// GitLab versions that hide tag names from Guest members list releases
// without "tag_name", named "Release-<id>": they are listed by name with an
// empty tag. A release with neither name nor tag still fails the listing.
TEST_F(AnswerReading, GitLabReleasesWithoutTheirTagAreListedByName) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat-t", "root");
  alwaysSet("GITLAB_TOKEN=glpat-t");
  const std::string releases = "/api/v4/projects/group%2Fproj/releases";
  const std::string guest = R"([{"name": "Release-12", "description": "", "released_at": "2024-05-01T10:00:00Z",
                                  "assets": {"links": []}},
                                 {"tag_name": "v1.0", "name": "First", "released_at": "2024-04-01T10:00:00Z"},
                                 {"tag_name": "v0.9"}])";
  gl.server().on("GET", releases).reply(200, guest).times(2);

  auto table = kov({"release", "list"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_TRUE(has(table.out, "Release-12")) << table.out;
  EXPECT_TRUE(has(table.out, "v1.0")) << table.out;
  EXPECT_TRUE(has(table.out, "Showing 3 of 3 releases")) << table.out;

  auto listed = kov({"release", "list", "-o", "json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  auto j = json::parse(listed.out);
  ASSERT_EQ(j.size(), 3u) << listed.out;
  EXPECT_EQ(j[0]["TagName"], "");
  EXPECT_EQ(j[0]["Name"], "Release-12");
  EXPECT_EQ(j[1]["TagName"], "v1.0");
  EXPECT_EQ(j[1]["Name"], "First");
  EXPECT_EQ(j[2]["TagName"], "v0.9");
  EXPECT_EQ(j[2]["Name"], "");

  gl.server().on("GET", releases).reply(200, R"([{"tag_name": "v1.0", "name": "First"}, {}])");
  auto nameless = kov({"release", "list"});
  EXPECT_EQ(nameless.exitCode, 1) << nameless.out;
  EXPECT_TRUE(has(errorText(nameless.err), "decoding the answer of GET projects/group%2Fproj/releases: item 2: members "
                                           "\"tag_name\" and \"name\" are both missing"))
      << nameless.err;
  EXPECT_FALSE(has(nameless.out, "v1.0")) << nameless.out;
}

}  // namespace
}  // namespace kov::testing
