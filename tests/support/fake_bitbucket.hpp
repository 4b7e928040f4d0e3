#pragma once
// A fake Bitbucket Cloud REST API 2.0 on 127.0.0.1 for tests, built on
// FakeServer. It keeps users, workspaces (each user has a personal one named
// after its nickname), repositories with pull requests, issues, comments,
// commits, branches and pipelines with steps and logs, snippets and the
// users' SSH keys, and answers like the API: the documented field names and
// nesting (objects with "type", "links", UUIDs in braces), pages
// {"pagelen", "size", "page", "values", "next", "previous"} cut by "page" and
// "pagelen" (10 by default, 100 at most) with full "next" URLs, filters in
// the query language ("q=state=\"new\" OR state=\"open\""), and the error body
// {"type": "error", "error": {"message": ...}}.
//
//   FakeBitbucket bb;                             // knows the user bob
//   bb.addToken("bbtok", "bob");                  // then only credentials pass
//   bb.addAppPassword("bob", "app-pass");         // basic auth bob:app-pass
//   bb.addRepo("bob", "repo");
//   auto id = bb.addPull("bob", "repo", {.title = "Fix", .source = "fix"});
//   auto p = bb.addPipeline("bob", "repo", {.result = "FAILED"});
//   ... the code under test, API base bb.apiURL() ...
//   EXPECT_EQ(bb.pull("bob", "repo", id)["state"], "MERGED");
//   EXPECT_EQ(bb.requests().back().rawPath, "/repositories/bob/repo/pipelines/" + p.encodedUUID + "/stopPipeline");
//
// The API lives under "/2.0". A trailing "/" on a path is accepted, as the
// API does. Every request is checked against the table of routes the
// published description allows: an unknown path is 404 ("Resource not
// found"), a known path with another method 405, a JSON body without a
// required field 400 ("title: This field is required."). The objects'
// "type" is not required of a request body: the API fills it in itself.
// Such a refused request also fails the test when the fake goes away,
// unless the test expects refusals (expectRefusals()). Stubs added to
// server() take precedence over the fake.
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/fake_server.hpp"
#include "support/route_table.hpp"

namespace kov::testing {

struct BBUser {
  std::string nickname;
  std::string displayName;
  std::string uuid;       // "{...}"; empty: made up
  std::string accountId;  // empty: made up
};

struct BBRepo {
  std::string description;
  bool isPrivate = false;
  std::string language;
  std::string project = "Default project";  // empty: none
  std::string mainBranch = "main";
  std::string parent;  // "workspace/slug" of the repository this is a fork of
  bool hasIssues = true;
  // The user name in the https clone link ("https://<user>@bitbucket.org/...",
  // as Bitbucket names the signed-in user there); empty: none.
  std::string cloneUser;
};

struct BBPull {
  std::string title;
  std::string description;
  std::string source = "feature";
  std::string destination = "main";
  std::string author;                  // nickname; empty: the default user
  std::string state = "OPEN";          // OPEN, MERGED, DECLINED, SUPERSEDED
  std::vector<std::string> reviewers;  // nicknames
  bool closeSourceBranch = false;
  std::string diff;
};

struct BBIssue {
  std::string title;
  std::string content;
  std::string reporter;  // nickname; empty: the default user
  std::string state = "new";
  std::string kind = "bug";
  std::string priority = "major";
  std::string assignee;  // nickname; empty: none
};

struct BBStep {
  std::string name = "Build";
  std::string state = "COMPLETED";    // PENDING, IN_PROGRESS, COMPLETED
  std::string result = "SUCCESSFUL";  // of a COMPLETED step
  std::string log = "+ make\nok\n";
};

struct BBPipeline {
  std::string refName = "main";
  std::string refType = "branch";
  std::string state = "COMPLETED";    // PENDING, IN_PROGRESS, COMPLETED (also PAUSED, HALTED)
  std::string result = "SUCCESSFUL";  // of a COMPLETED one: SUCCESSFUL, FAILED, STOPPED, ERROR, EXPIRED
  std::string creator;                // nickname; empty: the default user
  std::int64_t buildNumber = 0;       // 0: the next one
  std::vector<BBStep> steps = {BBStep{}};
  std::int64_t durationSeconds = 90;
};

// What addPipeline made: the build number and UUID, with the UUID as a path
// carries it ("%7B...%7D").
struct BBPipelineRef {
  std::int64_t buildNumber;
  std::string uuid;
  std::string encodedUUID;
  std::vector<std::string> stepUUIDs;
};

struct BBSnippet {
  std::string title;
  bool isPrivate = true;
  std::string owner;                         // workspace slug; empty: the default user's
  std::map<std::string, std::string> files;  // name -> content
};

class FakeBitbucket {
 public:
  FakeBitbucket();
  ~FakeBitbucket();
  FakeBitbucket(const FakeBitbucket&) = delete;
  FakeBitbucket& operator=(const FakeBitbucket&) = delete;

  FakeServer& server() { return server_; }
  // The API base as a configuration names it: "http://127.0.0.1:PORT/2.0".
  std::string apiURL() const { return server_.url() + "/2.0"; }
  // The address the web pages of the answers use.
  std::string webURL() const { return "https://bitbucket.org"; }
  static constexpr const char* kDefaultUser = "bob";

  // --- seeding ---
  BBUser addUser(BBUser user);  // also makes the user's personal workspace
  void addWorkspace(const std::string& slug, const std::string& name, std::vector<std::string> members);
  // Once a credential is added only added credentials pass:
  // "Authorization: Bearer <token>" or basic auth nickname:app-password.
  void addToken(const std::string& token, const std::string& nickname);
  void addAppPassword(const std::string& nickname, const std::string& password);
  void addRepo(const std::string& workspace, const std::string& slug, BBRepo repo = {});
  void addBranch(const std::string& workspace, const std::string& slug, const std::string& branch);
  std::int64_t addPull(const std::string& workspace, const std::string& slug, BBPull pull);
  std::int64_t addIssue(const std::string& workspace, const std::string& slug, BBIssue issue);
  std::int64_t addPullComment(const std::string& workspace, const std::string& slug, std::int64_t id,
                              const std::string& author, const std::string& body);
  std::int64_t addIssueComment(const std::string& workspace, const std::string& slug, std::int64_t id,
                               const std::string& author, const std::string& body);
  // A commit by the user (newest first in listings, as the API lists them).
  std::string addCommit(const std::string& workspace, const std::string& slug, const std::string& author,
                        const std::string& message);
  BBPipelineRef addPipeline(const std::string& workspace, const std::string& slug, BBPipeline pipeline);
  // Returns the snippet's id.
  std::string addSnippet(BBSnippet snippet);
  // Returns the key's UUID.
  std::string addSSHKey(const std::string& nickname, const std::string& label, const std::string& key);

  // The largest "pagelen" a listing takes (100; 50 for pull requests).
  void setMaxPagelen(int pagelen);
  // Requests that the route table refuses are what the test is about; they
  // do not fail it.
  void expectRefusals();

  // The next `times` requests with this method and API path (decoded,
  // without "/2.0", trailing "/" removed; query ignored) are answered with
  // the status and an error body carrying the message.
  void failNext(const std::string& method, const std::string& path, int status, const std::string& message = "",
                int times = 1);

  // --- inspection (as the API would answer) ---
  bool hasRepo(const std::string& workspace, const std::string& slug);
  nlohmann::json repo(const std::string& workspace, const std::string& slug);
  nlohmann::json pull(const std::string& workspace, const std::string& slug, std::int64_t id);
  nlohmann::json issue(const std::string& workspace, const std::string& slug, std::int64_t id);
  nlohmann::json pipeline(const std::string& workspace, const std::string& slug, std::int64_t buildNumber);
  std::vector<nlohmann::json> pullComments(const std::string& workspace, const std::string& slug, std::int64_t id);
  std::vector<nlohmann::json> issueComments(const std::string& workspace, const std::string& slug, std::int64_t id);
  // What the merge was asked for: {"merge_strategy", "close_source_branch",
  // "message"}; null until merged through the API.
  nlohmann::json mergeRequest(const std::string& workspace, const std::string& slug, std::int64_t id);
  // The nicknames that approved a pull request.
  std::vector<std::string> approvals(const std::string& workspace, const std::string& slug, std::int64_t id);
  nlohmann::json snippet(const std::string& workspace, const std::string& id);
  std::map<std::string, std::string> snippetFiles(const std::string& workspace, const std::string& id);
  std::vector<nlohmann::json> sshKeys(const std::string& nickname);
  // The UUID of a user, braces and all; empty for none.
  std::string uuidOf(const std::string& nickname) const;
  bool hasBranch(const std::string& workspace, const std::string& slug, const std::string& branch);
  // The recorded requests with "/2.0" taken off their paths.
  std::vector<RecordedRequest> requests() const;
  // The requests the route table refused, as "METHOD target".
  std::vector<std::string> refused() const;

 private:
  struct Comment {
    std::int64_t id;
    std::string author, body;
    std::int64_t created;
  };
  struct Pull {
    std::int64_t id;
    BBPull p;
    std::int64_t created, updated;
    std::vector<std::string> approvedBy;
    std::vector<Comment> comments;
    nlohmann::json merge;
    std::string closedBy;
  };
  struct Issue {
    std::int64_t id;
    BBIssue i;
    std::int64_t created, updated;
    std::vector<Comment> comments;
  };
  struct Step {
    std::string uuid;
    BBStep s;
  };
  struct Pipeline {
    std::string uuid;
    BBPipeline p;
    std::string sha;
    std::int64_t created;
    std::vector<Step> steps;
  };
  struct Commit {
    std::string hash, author, message;
    std::int64_t date;
  };
  struct Repo {
    std::string uuid, workspace, slug;
    BBRepo info;
    std::int64_t created, updated;
    std::map<std::int64_t, Pull> pulls;
    std::map<std::int64_t, Issue> issues;
    std::vector<Pipeline> pipelines;
    std::vector<Commit> commits;
    std::set<std::string> branches;
  };
  struct Workspace {
    std::string uuid, slug, name;
    std::vector<std::string> members;
    bool personal = false;
  };
  struct Snippet {
    std::string id;
    BBSnippet s;
    std::string creator;
    std::int64_t created, updated;
  };
  struct Key {
    std::string uuid, owner, label, key, comment;
    std::int64_t created;
  };
  struct Failure {
    std::string method, path, message;
    int status, remaining;
  };
  struct Call;

  std::optional<Reply> handle(const RecordedRequest& req);
  std::optional<Reply> dispatch(Call& c);
  std::string authenticate(const RecordedRequest& req, std::optional<Reply>& refusal) const;

  Repo* findRepo(const std::string& workspace, const std::string& slug);
  Repo& repoRef(const std::string& workspace, const std::string& slug);
  const BBUser* user(const std::string& who) const;  // nickname, UUID or account id
  const Workspace* workspace(const std::string& slug) const;
  bool member(const std::string& ws, const std::string& nickname) const;
  bool readable(const Repo& r, const std::string& viewer) const;
  std::int64_t tick();
  std::string stamp(std::int64_t t) const;
  std::string makeUUID();
  std::string hash(std::int64_t n) const;

  nlohmann::json userJSON(const std::string& nickname) const;
  nlohmann::json workspaceJSON(const Workspace& w) const;
  nlohmann::json ownerJSON(const std::string& ws) const;
  nlohmann::json repoJSON(const Repo& r) const;
  nlohmann::json repoRefJSON(const Repo& r) const;
  nlohmann::json pullJSON(const Repo& r, const Pull& p) const;
  nlohmann::json participantJSON(const Pull& p, const std::string& nickname) const;
  nlohmann::json issueJSON(const Repo& r, const Issue& i) const;
  nlohmann::json commentJSON(const Repo& r, const std::string& kind, std::int64_t parent, const Comment& c) const;
  nlohmann::json commitJSON(const Repo& r, const Commit& c) const;
  nlohmann::json pipelineJSON(const Repo& r, const Pipeline& p) const;
  nlohmann::json stepJSON(const Repo& r, const Pipeline& p, const Step& s) const;
  nlohmann::json snippetJSON(const Snippet& s) const;
  nlohmann::json keyJSON(const Key& k) const;
  Reply pageReply(const RecordedRequest& req, std::vector<nlohmann::json> all, std::int64_t maxPagelen = 100) const;
  Reply errorReply(int status, const std::string& message, const nlohmann::json& fields = nullptr) const;

  RouteTable routes_;
  mutable std::recursive_mutex mu_;
  std::vector<BBUser> users_;
  std::vector<Workspace> workspaces_;
  std::map<std::string, std::string> tokens_;     // token -> nickname
  std::map<std::string, std::string> passwords_;  // nickname -> app password
  std::map<std::string, Repo> repos_;             // "workspace/slug"
  std::vector<Snippet> snippets_;
  std::vector<Key> keys_;
  std::vector<Failure> failures_;
  std::vector<std::string> refused_;
  bool refusalsExpected_ = false;
  int maxPagelen_ = 100;
  std::int64_t clock_ = 0;
  std::int64_t nextID_ = 0;
  // Last, so that it stops answering before the state above goes away.
  FakeServer server_;
};

}  // namespace kov::testing
