#pragma once
// A fake Gitea or Forgejo API v1 on 127.0.0.1 for tests, built on FakeServer.
// One implementation serves both; its kind chooses the differences of the
// two servers' published descriptions (Forgejo has no Actions runs, names
// the merge fields "Do"/"MergeTitleField" where Gitea has "do"/
// "merge_title_field", reports its version as "11.0.3+gitea-1.22.0", and
// carries a few fields of its own in users, repositories, releases and push
// mirrors).
//
// It keeps users, organisations, repositories with issues and pull requests
// (one number space per repository), comments, labels, milestones,
// releases with assets, commit statuses, Actions runs and tasks, push
// mirrors, stars and topics, and the users' SSH keys. It answers like the
// servers: the documented field names and nesting, paging by "page" and
// "limit" (30 by default, 50 at most) with "Link" and "X-Total-Count"
// headers, error bodies {"message": ..., "url": ...} (a missing object also
// carries "errors"), validation failures as 422 "[Field]: Required".
//
//   FakeGitea gt;                                // Gitea; knows the user alice
//   FakeGitea fj(FakeGitea::Kind::Forgejo);      // Forgejo
//   gt.addToken("tok", "alice");                 // then only credentials pass
//   gt.addPassword("alice", "s3cret");           // basic auth alice:s3cret
//   auto n = gt.addPull("alice", "repo", {.title = "Fix", .head = "fix"});
//   auto a = gitea::New("gitea.example", gt.baseURL(), "tok");
//   ... the code under test ...
//   EXPECT_EQ(gt.pull("alice", "repo", n)["merged"], true);
//   EXPECT_EQ(gt.requests().back().path, "/repos/alice/repo/pulls/1/merge");
//
// The API is served under "/api/v1"; the web side serves release asset
// downloads ("/{owner}/{repo}/releases/download/{tag}/{name}", anonymous for
// public repositories). Every API request is checked against the table of
// routes the description allows before it is answered: an unknown path is
// 404, a known path with another method 405, a body without a required
// field 422. Such a refused request also fails the test when the fake goes
// away (a client that shrugs off the 404 would pass silently otherwise),
// unless the test expects refusals (expectRefusals()). Stubs added to
// server() take precedence over the fake.
#include <cstdint>
#include <functional>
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

struct GTUser {
  std::string login;
  std::int64_t id = 0;  // 0: the next free one
  std::string fullName;
  std::string email;
  bool isAdmin = false;
};

struct GTRepo {
  std::string description;
  bool isPrivate = false;
  bool archived = false;
  bool mirror = false;
  std::string defaultBranch = "main";
  std::string language;
  std::vector<std::string> topics;
  std::string parent;  // "owner/name" of the repository this is a fork of
};

struct GTIssue {
  std::string title;
  std::string body;
  std::string author;  // empty: the default user
  std::string state = "open";
  std::vector<std::string> labels;  // names (made when missing)
  std::vector<std::string> assignees;
  std::string milestone;  // title (made when missing)
};

struct GTPull {
  std::string title;
  std::string body;
  std::string head = "feature";
  std::string base = "main";
  std::string author;  // empty: the default user
  std::string state = "open";
  bool merged = false;
  bool draft = false;
  std::vector<std::string> labels;
  std::vector<std::string> assignees;
  std::vector<std::string> reviewers;
  std::string milestone;
  std::int64_t additions = 0, deletions = 0, changedFiles = 0;
  std::string diff;
};

struct GTRelease {
  std::string tag;
  std::string name;
  std::string body;
  bool draft = false;
  bool prerelease = false;
  std::string target = "main";
  std::string author;  // empty: the default user
};

struct GTStatus {
  std::string context = "ci/build";
  std::string state = "success";  // pending, success, error, failure, warning
  std::string targetURL;
  std::string description;
};

struct GTRun {
  std::string title = "CI";
  std::string status = "completed";    // queued, in_progress, completed, ...
  std::string conclusion = "success";  // success, failure, cancelled, skipped or empty
  std::string branch = "main";
  std::string sha;  // empty: made up
  std::string event = "push";
  std::int64_t durationMinutes = 3;  // 0: not completed
};

struct GTPushMirror {
  std::string remoteName;
  std::string remoteAddress;
  std::string remoteUsername;
  std::string remotePassword;  // kept for inspection; never answered
  std::string interval;
  bool syncOnCommit = false;
  std::string lastError;
};

class FakeGitea {
 public:
  enum class Kind { Gitea, Forgejo };

  explicit FakeGitea(Kind kind = Kind::Gitea);
  ~FakeGitea();
  FakeGitea(const FakeGitea&) = delete;
  FakeGitea& operator=(const FakeGitea&) = delete;

  Kind kind() const { return kind_; }
  FakeServer& server() { return server_; }
  // The server's base URL, as a configuration's api_url names it
  // ("http://127.0.0.1:PORT"); the API lives under apiURL().
  std::string baseURL() const { return server_.url(); }
  std::string apiURL() const { return server_.url() + "/api/v1"; }
  // The login of the user every request is made as while no credential has
  // been added.
  static constexpr const char* kDefaultUser = "alice";

  // --- seeding ---
  GTUser addUser(GTUser user);
  // An organisation with its members (each must be a user).
  void addOrg(const std::string& name, const std::string& fullName = "", std::vector<std::string> members = {});
  // Once a credential is added only added credentials pass:
  // "Authorization: token <t>" (or "Bearer <t>"), or basic auth with a
  // user's password or with a token as the password.
  void addToken(const std::string& token, const std::string& login);
  void addPassword(const std::string& login, const std::string& password);
  // The tokens made through POST /users/{username}/tokens: token -> login.
  std::map<std::string, std::string> createdTokens() const;
  void addRepo(const std::string& owner, const std::string& name, GTRepo repo = {});
  void addBranch(const std::string& owner, const std::string& repo, const std::string& branch);
  void addStar(const std::string& owner, const std::string& repo, const std::string& login);
  std::int64_t addIssue(const std::string& owner, const std::string& repo, GTIssue issue);
  std::int64_t addPull(const std::string& owner, const std::string& repo, GTPull pull);
  // `count` open pull requests made only when a page of the listing needs
  // them, for listings of tens of thousands: numbered 1 to count, older than
  // every issue or pull request added otherwise (which take the numbers
  // after them), "Generated pull request <n>" from branch "gen-<n>" into
  // main by the default user, in a short form of the listing's records.
  // Only GET .../pulls serves them.
  void addGeneratedPulls(const std::string& owner, const std::string& repo, std::int64_t count);
  std::int64_t addComment(const std::string& owner, const std::string& repo, std::int64_t number,
                          const std::string& author, const std::string& body);
  // Returns the label's id.
  std::int64_t addLabel(const std::string& owner, const std::string& repo, const std::string& name,
                        const std::string& color = "ee0701", const std::string& description = "");
  std::int64_t addRelease(const std::string& owner, const std::string& repo, GTRelease release);
  // An asset of the release with the tag; its download answers `content`.
  std::int64_t addAsset(const std::string& owner, const std::string& repo, const std::string& tag,
                        const std::string& name, const std::string& content);
  // A commit status on a ref (a branch, tag or commit id), newest last.
  std::int64_t addStatus(const std::string& owner, const std::string& repo, const std::string& ref, GTStatus status);
  // The commit id a ref names: a commit id itself, else one made up for it.
  std::string commitOf(const std::string& ref) const;
  // An Actions run (Gitea) and its task (both kinds). Returns the run's id.
  std::int64_t addRun(const std::string& owner, const std::string& repo, GTRun run);
  std::int64_t addKey(const std::string& login, const std::string& title, const std::string& key);
  void addPushMirror(const std::string& owner, const std::string& repo, GTPushMirror mirror);

  // The page size of a listing without "limit" (30) and the largest one
  // (50), the servers' DEFAULT_PAGING_NUM and MAX_RESPONSE_ITEMS.
  void setPageSizes(int defaultLimit, int maxLimit);
  // Asset downloads answer with a redirect to "/attachments/{uuid}", as a
  // server with its attachments elsewhere does.
  void redirectDownloads(bool on = true);
  // Requests that the route table refuses are what the test is about; they
  // do not fail it.
  void expectRefusals();

  // The next `times` requests with this method and API path (without
  // "/api/v1"; query ignored) are answered with the status and an error body
  // carrying the message (default: the status text).
  void failNext(const std::string& method, const std::string& path, int status, const std::string& message = "",
                int times = 1);

  // --- inspection (as the API would answer) ---
  bool hasRepo(const std::string& owner, const std::string& repo);
  nlohmann::json repo(const std::string& owner, const std::string& repo);
  nlohmann::json issue(const std::string& owner, const std::string& repo, std::int64_t number);
  nlohmann::json pull(const std::string& owner, const std::string& repo, std::int64_t number);
  std::vector<nlohmann::json> comments(const std::string& owner, const std::string& repo, std::int64_t number);
  std::vector<nlohmann::json> labels(const std::string& owner, const std::string& repo);
  std::vector<nlohmann::json> releases(const std::string& owner, const std::string& repo);
  std::vector<nlohmann::json> keys(const std::string& login);
  // The push mirrors as stored, passwords included.
  std::vector<GTPushMirror> pushMirrors(const std::string& owner, const std::string& repo);
  // How many times the repository's push mirrors were synchronised.
  int mirrorSyncs(const std::string& owner, const std::string& repo);
  // What a merge was asked with ("" until merged): the style ("merge",
  // "squash", ...) and the title and message fields.
  std::string mergeStyle(const std::string& owner, const std::string& repo, std::int64_t number);
  std::string mergeTitle(const std::string& owner, const std::string& repo, std::int64_t number);
  // How many times an asset was downloaded.
  std::int64_t downloads(const std::string& owner, const std::string& repo, std::int64_t assetID);
  // The recorded requests with "/api/v1" taken off their paths.
  std::vector<RecordedRequest> requests() const;
  // The requests the route table refused, as "METHOD target".
  std::vector<std::string> refused() const;

 private:
  struct Comment {
    std::int64_t id;
    std::string author, body;
    std::int64_t created, updated;
  };
  struct Item {
    std::int64_t id = 0, number = 0;
    bool isPull = false;
    std::string title, body, author, state = "open";
    std::vector<std::int64_t> labels;  // label ids
    std::vector<std::string> assignees, reviewers;
    std::int64_t milestone = 0;  // id; 0: none
    std::int64_t created = 0, updated = 0, closed = 0, mergedAt = 0;
    std::string head, base, diff, mergeStyle, mergeTitle, mergeMessage;
    bool draft = false;
    std::int64_t additions = 0, deletions = 0, changedFiles = 0;
    std::vector<Comment> comments;
  };
  struct Label {
    std::int64_t id;
    std::string name, color, description;
  };
  struct Milestone {
    std::int64_t id;
    std::string title, state;
    std::int64_t created;
  };
  struct Asset {
    std::int64_t id;
    std::string uuid;
    std::string name, content;
    std::int64_t created, downloads = 0;
  };
  struct Release {
    std::int64_t id;
    std::string tag, name, body, target, author;
    bool draft, prerelease;
    std::int64_t created;
    std::vector<Asset> assets;
  };
  struct Status {
    std::int64_t id;
    std::string ref, context, state, targetURL, description, creator;
    std::int64_t created;
  };
  struct Run {
    std::int64_t id, number;
    GTRun run;
    std::string sha;
    std::int64_t started;
  };
  struct Mirror {
    GTPushMirror m;
    std::int64_t created;
  };
  struct Repo {
    std::int64_t id;
    std::string owner, name;
    GTRepo info;
    std::int64_t created, updated;
    std::map<std::int64_t, Item> items;
    std::vector<Label> labels;
    std::vector<Milestone> milestones;
    std::vector<Release> releases;
    std::vector<Status> statuses;
    std::vector<Run> runs;
    std::vector<Mirror> mirrors;
    std::set<std::string> branches;
    std::vector<std::string> stars;
    int syncs = 0;
    std::int64_t generatedPulls = 0;  // see addGeneratedPulls
  };
  struct Org {
    std::int64_t id;
    std::string name, fullName, description;
    std::vector<std::string> members;
  };
  struct Key {
    std::int64_t id;
    std::string login, title, key;
    bool readOnly;
    std::int64_t created;
  };
  struct Failure {
    std::string method, path, message;
    int status, remaining;
  };
  struct Call;

  std::optional<Reply> handle(const RecordedRequest& req);
  std::optional<Reply> dispatch(Call& c);
  std::optional<Reply> download(const RecordedRequest& req, const std::string& viewer);
  std::string authenticate(const RecordedRequest& req, std::optional<Reply>& refusal);

  Repo* findRepo(const std::string& owner, const std::string& repo);
  Repo& repoRef(const std::string& owner, const std::string& repo);
  std::int64_t tick();
  std::string stamp(std::int64_t t) const;
  std::int64_t labelID(Repo& r, const std::string& name);
  std::int64_t milestoneID(Repo& r, const std::string& title);
  const GTUser* user(const std::string& login) const;
  const Org* org(const std::string& name) const;
  bool readable(const Repo& r, const std::string& viewer) const;
  bool writable(const Repo& r, const std::string& viewer) const;
  std::string sha(std::int64_t n) const;

  nlohmann::json userJSON(const std::string& login) const;
  nlohmann::json repoJSON(const Repo& r, const std::string& viewer = "") const;
  nlohmann::json labelJSON(const Repo& r, const Label& l) const;
  nlohmann::json milestoneJSON(const Repo& r, std::int64_t id) const;
  nlohmann::json issueJSON(const Repo& r, const Item& i) const;
  nlohmann::json pullJSON(const Repo& r, const Item& i) const;
  nlohmann::json commentJSON(const Repo& r, const Item& i, const Comment& c) const;
  nlohmann::json releaseJSON(const Repo& r, const Release& rel) const;
  nlohmann::json assetJSON(const Repo& r, const Release& rel, const Asset& a) const;
  nlohmann::json statusJSON(const Repo& r, const Status& s) const;
  nlohmann::json combinedJSON(const Repo& r, const std::string& ref) const;
  nlohmann::json runJSON(const Repo& r, const Run& run) const;
  nlohmann::json taskJSON(const Repo& r, const Run& run) const;
  nlohmann::json orgJSON(const Org& o) const;
  nlohmann::json keyJSON(const Key& k) const;
  nlohmann::json mirrorJSON(const Repo& r, const Mirror& m) const;
  Reply listReply(const RecordedRequest& req, const std::vector<nlohmann::json>& all) const;
  // The same for `total` items of which only the page's are made, each as
  // its JSON text (itemText(k), counted from 0).
  Reply listReply(const RecordedRequest& req, std::int64_t total,
                  const std::function<std::string(std::int64_t)>& itemText) const;
  // A generated pull request (see addGeneratedPulls) made at `made`.
  std::string generatedPullText(const Repo& r, std::int64_t number, const std::string& made) const;
  Reply errorReply(int status, const std::string& message) const;
  Reply notFound(const std::string& detail = "") const;

  Kind kind_;
  std::string kindName_;
  RouteTable routes_;
  mutable std::recursive_mutex mu_;
  std::vector<GTUser> users_;
  std::vector<Org> orgs_;
  std::map<std::string, std::string> tokens_;     // token -> login
  std::map<std::string, std::string> passwords_;  // login -> password
  std::map<std::string, std::string> created_;    // token -> login, made through the API
  std::map<std::string, Repo> repos_;             // "owner/name"
  std::vector<Key> keys_;
  std::vector<Failure> failures_;
  std::vector<std::string> refused_;
  bool refusalsExpected_ = false;
  bool redirectDownloads_ = false;
  int defaultLimit_ = 30, maxLimit_ = 50;
  std::int64_t clock_ = 0;
  std::int64_t nextID_ = 100;
  // Last, so that it stops answering before the state above goes away.
  FakeServer server_;
};

}  // namespace kov::testing
